// The geo workers' download: checks the connection, then fetches one URL
// into one file (see platform/net/HttpDownload.h for how the file is
// replaced). Result codes:
//    0  the body is stored in the file
//    2  the transfer failed, or the server answered with a status other
//       than 2xx (the file is left as it was)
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

struct UrlDownloadExtra {
    long httpStatus = 0;       // out: last response status (0 = none came)
    unsigned fileMode = 0644;  // in: mode bits of the stored file
    bool secretInUrl = false;  // in: the URL carries a password
};

class CAppGuiUrlDownload {
public:
    // 0 connected, 256 not connected, 128 the check failed.
    static int32_t CheckInternet();

    // Basic credentials from user and password (both may be empty).
    static int32_t DownloadFromUrl(const char* url, const char* file, const char* user, const char* password,
                                   UrlDownloadExtra* extra = nullptr);

    // The application-closing flag read during transfers (the shell's
    // bAppClosing); null = never closing.
    static void SetClosingFlag(const std::atomic<bool>* flag);
};
