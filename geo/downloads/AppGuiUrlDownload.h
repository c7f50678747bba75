// The geo workers' download: checks the connection, then fetches one URL
// into one file (see platform/net/HttpDownload.h for how the file is
// replaced). Result codes:
//    0  the body is stored in the file
//    2  the transfer failed, the server answered with a status other
//       than 2xx, or the body was longer than its kind allows (the file
//       is left as it was)
//    4  the output file cannot be written
//  128  the connection check failed
//  256  the computer is not connected, or the server's name did not
//       resolve or no connection to it could be made
//   -1  the application started to close
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t URL_DL_OK = 0;
constexpr int32_t URL_DL_FAILED = 2;
constexpr int32_t URL_DL_FILE_ERROR = 4;
constexpr int32_t URL_DL_CHECK_FAILED = 128;
constexpr int32_t URL_DL_NO_INTERNET = 256;
constexpr int32_t URL_DL_CLOSING = -1;

// What a download carries, which sets the longest body it takes: a longer
// one is refused (result 2, "body too long" on the console) and nothing of
// it is kept, the file left as it was. Each cap is many times the largest
// answer of its kind, far below what would strain memory or disk.
enum class UrlDownloadKind {
    // An XML reply of the callsign service, to a lookup or a login: a
    // record of some forty short fields, 0.3 to 3 kB.
    CallsignReply,
    // The broadcast station list: one line of 17 ';'-separated fields
    // (about 80 to 150 bytes) per broadcast, some 10,000 to 20,000 of them,
    // up to about 3 MB; each row is then held three times over as records.
    StationList,
    // An ionosphere forecast file: three 91 x 90 grids of floats and their
    // coordinates (about 100 kB of data); the slowest valid file the
    // program is tested with, with 40,000 extra variables, is 13 MB.
    Forecast,
};
constexpr int64_t URL_DL_MAX_CALLSIGN_REPLY = int64_t{64} << 10;   // 64 KiB
constexpr int64_t URL_DL_MAX_STATION_LIST = int64_t{16} << 20;     // 16 MiB
constexpr int64_t URL_DL_MAX_FORECAST = int64_t{64} << 20;         // 64 MiB

// The longest body a download of `kind` takes, in bytes.
int64_t UrlDownloadMaxBytes(UrlDownloadKind kind);

// How long a download of each kind may take in all, from the connection to
// the last byte. The low-speed rule (below 1 byte/s for 30 s) does not stop
// a server that sends a byte or two a second; this limit does, so a worker
// held by such a server is freed in bounded time (a callsign lookup goes on
// to the next callsign). Past it the download fails like any other (result
// 2, "time limit reached" on the console) and nothing of it is kept.
//  - A callsign reply or login: a few kB that the service sends within a
//    second; 20 s still takes it over a poor mobile link with a slow name
//    lookup and TLS handshake, and a lookup held by a trickling reply lets
//    the callers behind it wait no longer than that.
//  - The station list: up to about 3 MB; 5 minutes take it at 10 kB/s,
//    slower than any link that still serves web pages.
//  - A forecast file: a few hundred kB to a few MB; 4 minutes take 3 MB at
//    13 kB/s and stay under the five minutes after which live mode asks
//    for the next forecast, so a held transfer ends before the next is due.
constexpr int64_t URL_DL_TIME_CALLSIGN_REPLY_MS = 20 * 1000;
constexpr int64_t URL_DL_TIME_STATION_LIST_MS = 5 * 60 * 1000;
constexpr int64_t URL_DL_TIME_FORECAST_MS = 4 * 60 * 1000;

// The time limit of a download of `kind` in ms; a positive `shorterMs`
// below it is taken instead (tests use a short one), a longer one is not.
int64_t UrlDownloadTimeLimitMs(UrlDownloadKind kind, int64_t shorterMs = 0);

struct UrlDownloadExtra {
    long httpStatus = 0;       // out: last response status (0 = none came)
    unsigned fileMode = 0644;  // in: mode bits of the stored file
    bool secretInUrl = false;  // in: the URL carries a password
    int64_t timeLimitMs = 0;   // in: a shorter time limit than the kind's; 0 = the kind's
};

class CAppGuiUrlDownload {
public:
    // 0 connected, 256 not connected, 128 the check failed.
    static int32_t CheckInternet();

    // Basic credentials from user and password (both may be empty); the
    // body may be as long as `kind` allows.
    static int32_t DownloadFromUrl(const char* url, const char* file, const char* user, const char* password,
                                   UrlDownloadKind kind, UrlDownloadExtra* extra = nullptr);

    // The application-closing flag read during transfers (the shell's
    // bAppClosing); null = never closing.
    static void SetClosingFlag(const std::atomic<bool>* flag);
};
