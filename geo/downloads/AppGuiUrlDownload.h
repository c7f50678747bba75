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

struct UrlDownloadExtra {
    long httpStatus = 0;       // out: last response status (0 = none came)
    unsigned fileMode = 0644;  // in: mode bits of the stored file
    bool secretInUrl = false;  // in: the URL carries a password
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
