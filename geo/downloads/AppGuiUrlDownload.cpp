/*
 * Gives each download kind its body cap and time limit, and runs one download from start to end.
 * The download checks the connection first. It then runs the HTTP transfer with the credentials,
 * the kind's limits, the shared closing flag and the caller's extras. Last, it turns the
 * transfer's code into this module's result codes. SetClosingFlag stores the flag's pointer once,
 * and each later download reads it at its own start.
 */
#include "geo/downloads/AppGuiUrlDownload.h"

#include <cstdio>

#include "platform/net/HttpDownload.h"
#include "platform/net/NetProbe.h"

namespace {
// Pointer to the shell's closing flag, held in an atomic because one thread sets it and worker
// threads load it. It is loaded once per download, so a flag set later reaches only downloads
// started after that.
std::atomic<const std::atomic<bool>*> g_closing{nullptr};
}

int64_t UrlDownloadMaxBytes(UrlDownloadKind kind)
{
    switch (kind) {
    case UrlDownloadKind::CallsignReply:
        return URL_DL_MAX_CALLSIGN_REPLY;
    case UrlDownloadKind::StationList:
        return URL_DL_MAX_STATION_LIST;
    case UrlDownloadKind::Forecast:
        return URL_DL_MAX_FORECAST;
    }
    // Reached only when `kind` holds a value outside the three enumerators, such as one cast from
    // an integer.
    return URL_DL_MAX_CALLSIGN_REPLY;   // an unknown kind gets the smallest
}

int64_t UrlDownloadTimeLimitMs(UrlDownloadKind kind, int64_t shorterMs)
{
    int64_t limit = URL_DL_TIME_CALLSIGN_REPLY_MS;   // an unknown kind gets the shortest
    switch (kind) {
    case UrlDownloadKind::CallsignReply:
        limit = URL_DL_TIME_CALLSIGN_REPLY_MS;
        break;
    case UrlDownloadKind::StationList:
        limit = URL_DL_TIME_STATION_LIST_MS;
        break;
    case UrlDownloadKind::Forecast:
        limit = URL_DL_TIME_FORECAST_MS;
        break;
    }
    // Worked example for StationList: shorterMs 5000 gives 5000, while 0, -1 or 400000 each give
    // the kind's 300000.
    return shorterMs > 0 && shorterMs < limit ? shorterMs : limit;
}

void CAppGuiUrlDownload::SetClosingFlag(const std::atomic<bool>* flag) { g_closing = flag; }

int32_t CAppGuiUrlDownload::CheckInternet() { return NetCheckInternet(); }

int32_t CAppGuiUrlDownload::DownloadFromUrl(const char* url, const char* file, const char* user,
                                            const char* password, UrlDownloadKind kind, UrlDownloadExtra* extra)
{
    // The check runs before every transfer. A failed check (128) is reported apart from "not
    // connected", and any other nonzero value is reported as 256.
    const int32_t net = CheckInternet();
    if (net == URL_DL_CHECK_FAILED) {
        std::printf("CAppGuiUrlDownload::DownloadFromUrl() ERROR: check internet connection failed\n");
        return URL_DL_CHECK_FAILED;
    }
    if (net != 0) {
        std::printf("CAppGuiUrlDownload::DownloadFromUrl() ERROR: no internet connection\n");
        return URL_DL_NO_INTERNET;
    }
    HttpDownloadOptions o;
    // Null credentials become empty texts, so the options never carry a null user or password.
    o.user = user != nullptr ? user : "";
    o.password = password != nullptr ? password : "";
    o.cancel = g_closing.load();
    o.maxBodyBytes = UrlDownloadMaxBytes(kind);
    // The caller's limit can only shorten the kind's limit. Without `extra` it is 0, which means
    // the kind's own limit.
    o.timeLimitMs = static_cast<long>(UrlDownloadTimeLimitMs(kind, extra != nullptr ? extra->timeLimitMs : 0));
    if (extra != nullptr) {
        o.fileMode = extra->fileMode;
        o.secretInUrl = extra->secretInUrl;
    }
    const HttpDownloadResult r = HttpDownloadToFile(url, file, o);
    // httpStatus is written back on every outcome, so a caller can tell a server's non-2xx answer
    // from a transfer that got no response (0).
    if (extra != nullptr)
        extra->httpStatus = r.httpStatus;
    if (r.code == HTTP_DL_FILE_ERROR)
        std::printf("DownloadFromUrl_Authentication:Failed to open output file.\n");
    else if (r.code == HTTP_DL_FAILED && r.httpStatus != 0 && (r.httpStatus < 200 || r.httpStatus >= 300))
        std::printf("CAppGuiUrlDownload::DownloadFromUrl() HTTP status %ld\n", r.httpStatus);
    switch (r.code) {
    case HTTP_DL_OK:
        return URL_DL_OK;
    case HTTP_DL_FILE_ERROR:
        return URL_DL_FILE_ERROR;
    case HTTP_DL_CANCELLED:
        return URL_DL_CLOSING;
    // A connection failure found by the transfer itself maps to the same 256 as a failed
    // pre-check.
    case HTTP_DL_NO_CONNECTION:
        std::printf("CAppGuiUrlDownload::DownloadFromUrl() ERROR: no internet connection\n");
        return URL_DL_NO_INTERNET;
    // Every other transfer code, such as a refused body or the time limit, becomes 2.
    default:
        return URL_DL_FAILED;
    }
}
