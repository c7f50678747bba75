#include "platform/net/HttpDownload.h"

#include "platform/SideFile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

std::once_flag g_curlInit;

struct Transfer {
    CURL* easy = nullptr;
    std::string target;
    std::string temp;       // temporary file name, empty until opened
    int fd = -1;
    bool fileError = false;
    bool tooLong = false;
    bool discard = false;   // non-2xx body: read and dropped
    bool statusChecked = false;
    int64_t bytes = 0;
    int64_t maxBytes = 0;
    const std::atomic<bool>* cancel = nullptr;
};

bool Is2xx(long status) { return status >= 200 && status < 300; }

// Marks the temporary files: "<target>.orvane-download-" and six random
// letters or digits. Only these are ever swept away.
constexpr std::string_view kTempMarker = ".orvane-download-";

// Longest wait for the network before the cancel flag and the time limit
// are looked at again.
constexpr int kPollMs = 100;

constexpr const char* kTimeLimitText = "time limit reached";

// Creates the temporary file beside the target, readable by the owner only
// until the finished file gets its mode.
bool OpenTemp(Transfer& t)
{
    t.fd = SideFileCreate(t.target, kTempMarker, 0600, &t.temp);
    if (t.fd < 0) {
        t.temp.clear();
        t.fileError = true;
        return false;
    }
    return true;
}

void DropTemp(Transfer& t)
{
    if (t.fd >= 0) {
        close(t.fd);
        t.fd = -1;
    }
    if (!t.temp.empty()) {
        unlink(t.temp.c_str());
        t.temp.clear();
    }
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t.statusChecked) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        t.discard = !Is2xx(status);
        t.statusChecked = true;
    }
    t.bytes += static_cast<int64_t>(n);
    if (t.bytes > t.maxBytes) {
        t.tooLong = true;
        return 0;
    }
    if (t.discard)
        return n;
    if (t.fd < 0 && !OpenTemp(t))
        return 0;
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write(t.fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            t.fileError = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    return n;
}

// A redirect starts a new response: its status decides afresh.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
        t.statusChecked = false;
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& t = *static_cast<const Transfer*>(user);
    return t.cancel != nullptr && t.cancel->load() ? 1 : 0;
}

struct UrlParts {
    std::string scheme;
    std::string host;
    bool ok = false;
};

UrlParts SplitUrl(const char* url)
{
    UrlParts parts;
    CURLU* h = curl_url();
    if (h == nullptr)
        return parts;
    if (curl_url_set(h, CURLUPART_URL, url, 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            parts.scheme = scheme;
            parts.host = host;
            for (char& c : parts.scheme)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            parts.ok = true;
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(h);
    return parts;
}

} // namespace

int HttpRemoveStaleTemporaries(const char* folder, int64_t minAgeSeconds)
{
    return SideFileRemoveStale(folder, kTempMarker, {}, minAgeSeconds);
}

bool HttpIsLoopbackHost(const char* host)
{
    if (host == nullptr)
        return false;
    std::string h = host;
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    for (char& c : h)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (h == "localhost" || h == "::1")
        return true;
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    return std::sscanf(h.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 && b < 256 && c < 256 &&
           d < 256;
}

HttpDownloadResult HttpDownloadToFile(const char* url, const char* path, const HttpDownloadOptions& options)
{
    HttpDownloadResult result;
    if (url == nullptr || path == nullptr || *path == '\0')
        return result;
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const UrlParts parts = SplitUrl(url);
    if (!parts.ok || (parts.scheme != "http" && parts.scheme != "https"))
        return result;
    const bool trusted = parts.scheme == "https" || HttpIsLoopbackHost(parts.host.c_str());
    if (options.secretInUrl && !trusted) {
        std::printf("HttpDownloadToFile: a request carrying a secret needs https\n");
        return result;
    }
    if (options.cancel != nullptr && options.cancel->load()) {
        result.code = HTTP_DL_CANCELLED;
        return result;
    }

    Transfer t;
    t.target = path;
    t.maxBytes = options.maxBodyBytes;
    t.cancel = options.cancel;
    t.easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (t.easy == nullptr || multi == nullptr) {
        if (t.easy != nullptr)
            curl_easy_cleanup(t.easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        return result;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "orvane download file/1.0");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutS);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeS);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    if (HttpIsLoopbackHost(parts.host.c_str()))
        curl_easy_setopt(e, CURLOPT_PROXY, "");   // a proxy never serves this machine's own servers
    if (options.user != nullptr) {
        if (trusted) {
            curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(e, CURLOPT_USERNAME, options.user);
            curl_easy_setopt(e, CURLOPT_PASSWORD, options.password != nullptr ? options.password : "");
        } else {
            std::printf("HttpDownloadToFile: credentials are not sent over plain http\n");
        }
    }

    // The time limit is kept here rather than by libcurl, whose own timer
    // ends a transfer with the code of the low-speed rule: here it is known
    // which of the two ended it.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(options.timeLimitMs, 1L));
    curl_multi_add_handle(multi, e);
    bool cancelled = false;
    bool overTime = false;
    int running = 1;
    CURLcode done = CURLE_OK;
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            done = CURLE_FAILED_INIT;
            break;
        }
        if (options.cancel != nullptr && options.cancel->load()) {
            cancelled = true;
            break;
        }
        if (running == 0)
            break;
        const auto now = Clock::now();
        if (now >= deadline) {
            overTime = true;
            break;
        }
        // Wake for the cancel flag and for the deadline.
        const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        const int waitMs = static_cast<int>(std::min<decltype(leftMs)>(leftMs, kPollMs));
        if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) {
            done = CURLE_FAILED_INIT;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e)
            done = msg->data.result;
    }
    // A length announced beyond the cap is refused before the body comes:
    // the same refusal as a body that grows beyond it.
    if (done == CURLE_FILESIZE_EXCEEDED)
        t.tooLong = true;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    curl_off_t connectUs = 0;
    curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connectUs);
    result.bytes = t.bytes;
    curl_multi_remove_handle(multi, e);
    curl_easy_cleanup(e);
    curl_multi_cleanup(multi);

    if (cancelled || done == CURLE_ABORTED_BY_CALLBACK) {
        result.code = HTTP_DL_CANCELLED;
    } else if (t.fileError) {
        result.code = HTTP_DL_FILE_ERROR;
    } else if (done == CURLE_COULDNT_RESOLVE_HOST || done == CURLE_COULDNT_RESOLVE_PROXY ||
               done == CURLE_COULDNT_CONNECT || ((done == CURLE_OPERATION_TIMEDOUT || overTime) && connectUs == 0)) {
        // Nothing answered: the network, not the address, is at fault.
        std::printf("HttpDownloadToFile: no connection: %s\n",
                    overTime ? kTimeLimitText : curl_easy_strerror(done));
        result.code = HTTP_DL_NO_CONNECTION;
    } else if (done != CURLE_OK || t.tooLong || overTime) {
        std::printf("HttpDownloadToFile: transfer failed: %s\n",
                    t.tooLong ? "body too long" : overTime ? kTimeLimitText : curl_easy_strerror(done));
        result.code = HTTP_DL_FAILED;
    } else if (!Is2xx(result.httpStatus)) {
        result.code = HTTP_DL_FAILED;
    } else if (t.fd < 0 && !OpenTemp(t)) {
        result.code = HTTP_DL_FILE_ERROR;   // an empty body still makes the file
    } else {
        const bool written = fchmod(t.fd, static_cast<mode_t>(options.fileMode)) == 0;
        const bool closed = close(t.fd) == 0;
        t.fd = -1;
        if (written && closed && std::rename(t.temp.c_str(), t.target.c_str()) == 0) {
            t.temp.clear();
            result.code = HTTP_DL_OK;
        } else {
            result.code = HTTP_DL_FILE_ERROR;
        }
    }
    DropTemp(t);
    return result;
}
