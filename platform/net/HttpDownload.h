// HTTP(S) GET of one URL into one file, over libcurl.
//
// The body goes to a temporary file beside the target
// ("<target>.orvane-download-XXXXXX", a name only this downloader gives a
// file) that is renamed over the target only when the server answered with
// a 2xx status and the whole body arrived; on every other outcome the
// temporary file is removed and the target is left as it was. Several calls
// may run at once on different threads (even for the same target).
//
// Credentials (HTTP Basic, RFC 7617) are sent only over https or to a
// loopback host; redirects are followed only to https, and libcurl never
// passes the credentials on to another host. Nothing here prints a URL.
#pragma once

#include <atomic>
#include <cstdint>

// Result codes.
constexpr int32_t HTTP_DL_OK = 0;          // body stored in the target
constexpr int32_t HTTP_DL_FAILED = 2;      // transfer failed or the status was not 2xx
constexpr int32_t HTTP_DL_NO_CONNECTION = 3;  // the host name did not resolve or no connection was made
constexpr int32_t HTTP_DL_FILE_ERROR = 4;  // the output file cannot be written
constexpr int32_t HTTP_DL_CANCELLED = -1;  // the cancel flag was raised

struct HttpDownloadOptions {
    // Basic authorization; null user = no header. Empty texts still send
    // the header (the encoding of ":").
    const char* user = nullptr;
    const char* password = nullptr;
    // The URL itself carries a secret: refused unless https or loopback.
    bool secretInUrl = false;
    // Read between chunks and at least every 100 ms while the transfer
    // waits; raised -> HTTP_DL_CANCELLED.
    const std::atomic<bool>* cancel = nullptr;
    // Mode bits of the stored file.
    unsigned fileMode = 0644;
    long connectTimeoutS = 60;
    // Below 1 byte/s for this long -> HTTP_DL_FAILED.
    long lowSpeedTimeS = 30;
    // The whole transfer, from the start of the connection to the last
    // byte, may take this long (at least 1 ms): a server that keeps sending
    // a little at a time, fast enough for the low-speed rule, is cut off
    // here. Past it -> HTTP_DL_FAILED ("transfer failed: time limit
    // reached"), or HTTP_DL_NO_CONNECTION while no connection was made yet.
    long timeLimitMs = 10L * 60 * 1000;
    // A longer body -> HTTP_DL_FAILED.
    int64_t maxBodyBytes = int64_t{256} << 20;
};

struct HttpDownloadResult {
    int32_t code = HTTP_DL_FAILED;
    long httpStatus = 0;   // last response status, 0 when none came
    int64_t bytes = 0;     // body bytes received
};

HttpDownloadResult HttpDownloadToFile(const char* url, const char* path, const HttpDownloadOptions& options);

// Removes what downloads cut short by a kill leave behind: the regular files
// of `folder` named "<name>.orvane-download-XXXXXX" (six letters or digits,
// the temporary files of HttpDownloadToFile, whatever their target) that
// were not modified for minAgeSeconds (a transfer in progress writes at
// least every lowSpeedTimeS once connected). Nothing else is touched, a
// user's "<name>.nc.backup" or "<name>.csv.Ab12Z9" included. Returns the
// number removed.
int HttpRemoveStaleTemporaries(const char* folder, int64_t minAgeSeconds);

// True for "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool HttpIsLoopbackHost(const char* host);
