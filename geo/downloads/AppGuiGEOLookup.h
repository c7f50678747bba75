// Callsign lookup worker: looks up up to two callsigns per request in the
// callsign service's XML interface (name, address, country, DXCC entity,
// grid square, position). Each reply is cached for a day as
// "GeoFiles/xml/<callsign>.xml" ('/' as '_'), readable by the owner only as
// it holds the session key; the service's session key is fetched again
// (login) whenever the service refuses the one in use and kept in
// "GeoFiles/xml/QRZkey.xml", a name no callsign's cache may take.
#pragma once

#include <cstdint>
#include <mutex>

#include "geo/GeoWorker.h"

struct QrzLookupResult {
    char callsign[16];   // as asked
    char call[16];
    char xref[16];
    int32_t dxcc;        // -1 in a slot never filled
    char name[64];
    char grid[16];       // upper case; the fallback locator when the reply has none
    char fname[64];
    char country[64];
    char addr1[64];
    char addr2[64];
    float longitude;     // -361 when missing
    float latitude;      // -361 when missing
    int32_t flags;       // QRZ_* bits
    uint32_t sequence;   // the request that produced it (SetParams' number)
};

constexpr int32_t QRZ_NOT_FOUND = 0x01;
constexpr int32_t QRZ_FILE_ERROR = 0x02;      // refused callsign or malformed reply
constexpr int32_t QRZ_DOWNLOAD_FAILED = 0x04;
constexpr int32_t QRZ_SERVICE_ERROR = 0x08;
constexpr int32_t QRZ_NEW_KEY = 0x20;
constexpr int32_t QRZ_DONE = 0x40;
constexpr int32_t QRZ_DATA_READ = 0x80;

constexpr const char* QRZ_FOLDER = "GeoFiles/xml/";
constexpr const char* QRZ_KEY_FILE = "QRZkey.xml";
constexpr int QRZ_SLOTS = 6;

// 0 with the cleaned callsign in out (16 bytes), 1 when refused: empty,
// beginning with "CQ", containing '+', ',', '-', '.' or a blank, or shorter
// than 4 characters. "<call>" becomes "call".
int32_t ValidateCallsign(const char* callsign, char* out);

// Text of the element `name` among the children of the root element's first
// child element: at most n - 1 bytes and a terminator. 0 found, 1 not found
// (or the file cannot be read; out unchanged), 2 the file is not well-formed
// XML or nests deeper than kXmlMaxNesting (out unchanged).
int32_t ReadXmlNodeValue(const char* path, const char* name, char* out, int n);

class CAppGuiGEOLookup : public CGeoWorker {
public:
    CAppGuiGEOLookup();
    ~CAppGuiGEOLookup() override;

    // Post step (GUI thread). Returns the request's sequence number, 0 when
    // nothing was posted (unchanged, or dropped because a request waits).
    // With `repeat` a block equal to the posted one is posted again (a new
    // lookup of the same callsigns, answered under a new number).
    uint32_t SetParams(int32_t firstSlot, const char* firstCallsign, const char* fallbackLocator,
                       int32_t secondSlot, const char* secondCallsign, bool repeat = false);
    // In state 2: returns ready and, when it is 1, copies the slot (6 or
    // more reads slot 0; a negative slot copies nothing). Else 0.
    uint8_t GetResult(int32_t slot, QrzLookupResult* out);
    // The service account (the settings' user name and password).
    void SetAccount(const char* user, const char* password);

    void OnStart() override {}
    void OnStop() override {}
    void OnRunning() override;
    void OnIdle() override;
    void Initialize() override {}
    void Flush() override {}

    // One lookup (worker thread).
    void DownloadKeyFromQRZ(const char* callsign, const char* fallbackLocator, QrzLookupResult* result);
    // Download of one callsign reply into its cache file: 0 or 4.
    int32_t DownloadFileFromQRZ(const char* cachePath, const char* callsign);

    // Seconds since 1970 used as "now" for the cache age; 0 = the clock.
    std::atomic<int64_t> fixedNow{0};
    // Time limit of each download in ms when shorter than a callsign
    // reply's own (UrlDownloadTimeLimitMs); 0 = that one.
    std::atomic<int64_t> downloadTimeLimitMs{0};

    QrzLookupResult results[QRZ_SLOTS];
    char loginKey[64] = {};
    char workFirstCallsign[16] = {}, firstCallsign[16] = {};
    char workFallbackLocator[16] = {}, fallbackLocator[16] = {};
    int32_t workFirstSlot = 0, firstSlot = 0;
    char workSecondCallsign[16] = {}, secondCallsign[16] = {};
    int32_t workSecondSlot = 0, secondSlot = 0;
    uint32_t postedSequence = 0, workSequence = 0;

private:
    int32_t DownloadKey();
    static bool CachePath(const char* callsign, char* out, size_t size);

    std::mutex _accountLock;
    char _user[32] = {};
    char _password[32] = {};
    uint32_t _nextSequence = 0;
};
