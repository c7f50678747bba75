/*
 * Looks up callsigns in the callsign service's XML interface on a worker thread and caches each
 * reply on disk. The GUI thread posts up to two callsigns with SetParams and receives a sequence
 * number. OnIdle copies the posted fields into the work fields and switches to running. OnRunning
 * performs both lookups and stores them into results under _resultLock, then sets ready, which
 * GetResult reports. A lookup reuses a fresh cache file or downloads one with loginKey. When the
 * reply's Error is anything but "Not found", it logs in again once through DownloadKey and
 * retries. Each field is then read from the cached reply with ReadXmlNodeValue.
 */
#include "geo/downloads/AppGuiGEOLookup.h"

#include <rapidxml/rapidxml.hpp>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "base/AppTextUtf8.h"
#include "geo/downloads/AppGuiUrlDownload.h"
#include "geo/GeoServices.h"
#include "platform/RegularFile.h"
#include "platform/XmlNesting.h"

namespace {

// A cached reply younger than this many seconds is reused without a download: one written 86399 s
// ago is read, one written 86400 s ago is fetched again.
constexpr int64_t kCacheSeconds = 86400;
// Mode of the stored replies: the login reply and every callsign reply hold
// the session key.
constexpr unsigned kReplyFileMode = 0600;

// RFC 3986 percent-encoding of everything but the unreserved characters.
std::string PercentEncode(const char* text)
{
    // Indexed by each half of the byte, so '/' (0x2F) becomes "%2F" through hex[2] and hex[15].
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // A null text yields an empty string, since p is checked before it is read.
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The unsigned cast keeps isalnum defined for bytes above 127; such bytes are always
        // encoded, as in UTF-8 text.
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void ZeroResult(QrzLookupResult* r)
{
    // Every text becomes empty and every number 0, dxcc and flags included; callers set dxcc or
    // flags afterwards where they need other values.
    std::memset(r, 0, sizeof *r);
}

// Bounded by the prefix length, so a text shorter than the prefix differs at its terminator and
// compares unequal.
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A coordinate of a reply: one decimal number (blanks around it allowed)
// that is finite and within -limit..limit; anything else counts as no
// coordinate. Independent of the C locale.
bool ParseCoordinate(const char* text, double limit, float* out)
{
    const char* p = text;
    const char* end = text + std::strlen(text);
    // from_chars accepts neither leading blanks nor '+', so both are skipped here: " +45.5 "
    // parses as 45.5.
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc())
        return false;
    // Any trailing character other than a blank refuses the text, so "12.5N" counts as no
    // coordinate.
    for (const char* q = r.ptr; q < end; ++q)
        if (!std::isspace(static_cast<unsigned char>(*q)))
            return false;
    // This also refuses "inf" and "nan", which from_chars can return. With limit 180, "-181" is
    // refused.
    if (!std::isfinite(v) || v < -limit || v > limit)
        return false;
    *out = static_cast<float>(v);
    return true;
}

// Both the session key and a password travel in the query: shown nowhere.
constexpr const char* kPlaceholderUser = "_user";
constexpr const char* kPlaceholderPassword = "pass";

} // namespace

// The checks run on the raw text, so the brackets count toward the minimum length: "<K1A>" (5
// characters) passes and yields "K1A", while "K1A" alone is refused. When refused, out is left
// unchanged.
int32_t ValidateCallsign(const char* callsign, char* out)
{
    if (callsign == nullptr || out == nullptr || callsign[0] == '\0')
        return 1;
    const size_t len = std::strlen(callsign);
    if (StartsWith(callsign, "CQ") || std::strpbrk(callsign, "+,-. ") != nullptr || len < 4)
        return 1;
    if (callsign[0] == '<' && std::strchr(callsign + 1, '>') != nullptr) {
        // Drops the first and the last character, taken as the brackets.
        const std::string inner(callsign + 1, len - 2);
        AppCopyTextCut(out, 16, inner.c_str());
    } else {
        AppCopyTextCut(out, 16, callsign);
    }
    return 0;
}

// Reads and parses the whole file on each call, so every field a lookup reads costs one parse.
int32_t ReadXmlNodeValue(const char* path, const char* name, char* out, int n)
{
    std::string text;
    if (out == nullptr || n <= 0 || !ReadRegularFile(path, &text))
        return 1;
    size_t start = 0;
    // Skips a UTF-8 byte order mark, so the parser starts at the first tag.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        start = 3;
    // A reply nested deeper than any real one would exhaust the parser's
    // recursion: refused like any reply that is not well-formed.
    if (!XmlNestingWithin(std::string_view(text).substr(start)))
        return 2;
    // rapidxml parses in place and needs a terminated, writable buffer, so the file text is copied
    // and terminated here.
    std::vector<char> buffer(text.begin() + static_cast<std::ptrdiff_t>(start), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<> doc;
    try {
        doc.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error&) {
        return 2;
    }
    // Goes from the root element to its first child element, skipping text or comments before it;
    // the wanted element is searched among that child's children.
    const rapidxml::xml_node<>* root = doc.first_node();
    const rapidxml::xml_node<>* first = root != nullptr ? root->first_node() : nullptr;
    while (first != nullptr && first->type() != rapidxml::node_element)
        first = first->next_sibling();
    if (first == nullptr)
        return 1;
    for (const rapidxml::xml_node<>* c = first->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() == rapidxml::node_element && std::strcmp(c->name(), name) == 0) {
            // The value is cut to fit: with n = 100, a 150-byte value keeps 99 bytes plus the
            // terminator.
            const size_t keep = std::min(c->value_size(), static_cast<size_t>(n - 1));
            std::memcpy(out, c->value(), keep);
            out[keep] = '\0';
            return 0;
        }
    }
    return 1;
}

CAppGuiGEOLookup::CAppGuiGEOLookup() : CGeoWorker(10, true)
{
    for (auto& r : results) {
        ZeroResult(&r);
        // dxcc -1 marks a slot that no lookup has filled yet.
        r.dxcc = -1;
    }
    std::printf("CAppGuiGEOLookup start\n");
}

CAppGuiGEOLookup::~CAppGuiGEOLookup()
{
    StopThread();
    // The wipe takes the account lock, so it cannot interleave with DownloadKey copying the
    // password.
    std::lock_guard<std::mutex> g(_accountLock);
    std::memset(_password, 0, sizeof _password);
}

void CAppGuiGEOLookup::SetAccount(const char* user, const char* password)
{
    // Under the lock because DownloadKey copies both fields on the worker thread.
    std::lock_guard<std::mutex> g(_accountLock);
    AppCopyTextCut(_user, sizeof _user, user);
    AppCopyTextCut(_password, sizeof _password, password);
}

uint32_t CAppGuiGEOLookup::SetParams(int32_t firstSlotIn, const char* firstIn, const char* fallbackIn,
                                     int32_t secondSlotIn, const char* secondIn, bool repeat)
{
    char f[16], l[16], s[16];
    AppCopyTextCut(f, 16, firstIn);
    AppCopyTextCut(l, 16, fallbackIn);
    AppCopyTextCut(s, 16, secondIn);
    // An unchanged request without repeat posts nothing and returns 0.
    if (!repeat && firstSlotIn == firstSlot && secondSlotIn == secondSlot && std::memcmp(f, firstCallsign, 16) == 0 &&
        std::memcmp(l, fallbackLocator, 16) == 0 && std::memcmp(s, secondCallsign, 16) == 0)
        return 0;
    // Skips 0 on wrap-around (0xFFFFFFFF is followed by 1), because 0 means nothing was posted.
    const uint32_t sequence = _nextSequence + 1 == 0 ? 1 : _nextSequence + 1;
    const bool accepted = PostBlock([&] {
        firstSlot = firstSlotIn;
        secondSlot = secondSlotIn;
        std::memcpy(firstCallsign, f, 16);
        std::memcpy(fallbackLocator, l, 16);
        std::memcpy(secondCallsign, s, 16);
        postedSequence = sequence;
    });
    if (!accepted)
        return 0;
    // Advanced only when the post was accepted, so a dropped request uses up no number.
    _nextSequence = sequence;
    return sequence;
}

uint8_t CAppGuiGEOLookup::GetResult(int32_t slot, QrzLookupResult* out)
{
    if (GetState() != EACTIVE_IDLE)
        return 0;
    const uint8_t r = ready.load();
    // GetResult copies only when ready is 1; a slot of 6 or more reads slot 0, and a negative slot
    // copies nothing.
    if (r == 1 && out != nullptr && slot >= 0) {
        std::lock_guard<std::mutex> g(_resultLock);
        *out = results[slot >= QRZ_SLOTS ? 0 : slot];
    }
    return r;
}

void CAppGuiGEOLookup::OnIdle()
{
    // The work fields are a snapshot, so OnRunning uses stable values while the GUI thread posts
    // new ones. A pending post is turned into a request here and snapshotted on a later idle pass.
    if (request.load()) {
        pending = 0;
        std::memcpy(workFirstCallsign, firstCallsign, 16);
        std::memcpy(workFallbackLocator, fallbackLocator, 16);
        workFirstSlot = firstSlot;
        std::memcpy(workSecondCallsign, secondCallsign, 16);
        workSecondSlot = secondSlot;
        workSequence = postedSequence;
        _state = EACTIVE_RUNNING;
        request = 0;
        return;
    }
    if (pending.load())
        request = 1;
}

void CAppGuiGEOLookup::OnRunning()
{
    QrzLookupResult first;
    // The lookups run outside _resultLock, so GetResult is not held up by downloads. With a first
    // slot out of range, the lookup still runs, but its result is discarded.
    DownloadKeyFromQRZ(workFirstCallsign, workFallbackLocator, &first);
    first.sequence = workSequence;
    QrzLookupResult second;
    const bool secondSlotValid = workSecondSlot >= 0 && workSecondSlot < QRZ_SLOTS;
    // With the second slot out of range, nothing is stored for it; an empty second callsign stores
    // a zeroed result that carries only the sequence.
    if (secondSlotValid) {
        if (workSecondCallsign[0] != '\0')
            DownloadKeyFromQRZ(workSecondCallsign, "", &second);
        else
            ZeroResult(&second);
        second.sequence = workSequence;
    }
    {
        std::lock_guard<std::mutex> g(_resultLock);
        if (workFirstSlot >= 0 && workFirstSlot < QRZ_SLOTS)
            results[workFirstSlot] = first;
        if (secondSlotValid)
            results[workSecondSlot] = second;
    }
    ready = 1;
    _state = EACTIVE_IDLE;
}

bool CAppGuiGEOLookup::CachePath(const char* callsign, char* out, size_t size)
{
    // A callsign names a file of its own: letters, digits and '/' only.
    const size_t len = std::strlen(callsign);
    // Refuses empty callsigns and callsigns over 15 characters; the refusal happens before
    // anything is downloaded.
    if (len == 0 || len > 15)
        return false;
    std::string name;
    for (size_t i = 0; i < len; ++i) {
        const char c = callsign[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/')
            return false;
        // "W1AW/P" becomes "W1AW_P", so the path is "GeoFiles/xml/W1AW_P.xml".
        name += c == '/' ? '_' : c;
    }
    // The folder also holds the session key file: no callsign may name it,
    // in any case (a case-blind file system takes "qrzkey.xml" for it).
    const std::string file = name + ".xml";
    // A callsign "qrzkey" would name "qrzkey.xml", which equals the key file name when case is
    // ignored; such a callsign is refused.
    if (strcasecmp(file.c_str(), QRZ_KEY_FILE) == 0)
        return false;
    const int w = std::snprintf(out, size, "%s%s", QRZ_FOLDER, file.c_str());
    // The limit of 63 fits the 64-byte path buffer of DownloadKeyFromQRZ.
    return w > 0 && static_cast<size_t>(w) < size && w <= 63;
}

int32_t CAppGuiGEOLookup::DownloadFileFromQRZ(const char* cachePath, const char* callsign)
{
    // The callsign goes into the query unencoded; DownloadKeyFromQRZ calls this only after
    // CachePath has accepted it (letters, digits and '/').
    const std::string url = GeoServicesGet().callsignUrl + "/xml/current/?s=" + PercentEncode(loginKey) +
                            ";callsign=" + callsign;
    // Every reply carries the session key: owner-only, like the key file.
    UrlDownloadExtra extra;
    extra.secretInUrl = true;
    extra.fileMode = kReplyFileMode;
    extra.timeLimitMs = downloadTimeLimitMs.load();
    const int32_t r = CAppGuiUrlDownload::DownloadFromUrl(url.c_str(), cachePath, kPlaceholderUser,
                                                          kPlaceholderPassword, UrlDownloadKind::CallsignReply, &extra);
    if (r > 0)
        return 4;
    // r == -1: closing; the cache file was not touched.
    return 0;
}

int32_t CAppGuiGEOLookup::DownloadKey()
{
    char user[32], password[32];
    {
        // The credentials are copied under the lock, and the lock is released before the network
        // call.
        std::lock_guard<std::mutex> g(_accountLock);
        std::memcpy(user, _user, sizeof user);
        std::memcpy(password, _password, sizeof password);
    }
    std::string url = GeoServicesGet().callsignUrl + "/xml/1.31/?username=" + PercentEncode(user) +
                      ";password=" + PercentEncode(password);
    // The local password copy is wiped once it is in the URL; the URL itself is wiped after the
    // download.
    std::memset(password, 0, sizeof password);
    char keyPath[255];
    std::snprintf(keyPath, sizeof keyPath, "%s%s", QRZ_FOLDER, QRZ_KEY_FILE);
    UrlDownloadExtra extra;
    extra.secretInUrl = true;
    extra.fileMode = kReplyFileMode;
    extra.timeLimitMs = downloadTimeLimitMs.load();
    const int32_t r = CAppGuiUrlDownload::DownloadFromUrl(url.c_str(), keyPath, kPlaceholderUser,
                                                          kPlaceholderPassword, UrlDownloadKind::CallsignReply, &extra);
    std::fill(url.begin(), url.end(), '\0');
    // On success the new key replaces loginKey; when the reply has no Key element, loginKey stays
    // as the caller left it (cleared). The caller ignores the return value.
    if (r == 0) {
        char key[100] = {};
        const int32_t read = ReadXmlNodeValue(keyPath, "Key", key, sizeof key);
        if (read == 0)
            AppCopyTextCut(loginKey, sizeof loginKey, key);
        else if (read == 2)
            std::remove(keyPath);   // a reply that does not parse is not kept
    } else if (std::remove(keyPath) != 0) {
        std::printf("CAppGuiGEOLookup::DownloadKeyFromQRZ delete file on closing app!\n");
    }
    return r;
}

void CAppGuiGEOLookup::DownloadKeyFromQRZ(const char* callsign, const char* fallbackLocator,
                                          QrzLookupResult* result)
{
    // The result always starts zeroed, so dxcc is 0, not -1, when the reply lacks that element.
    ZeroResult(result);
    if (callsign == nullptr || callsign[0] == '\0') {
        result->flags = QRZ_DONE;
        return;
    }
    AppCopyTextCut(result->callsign, sizeof result->callsign, callsign);
    char path[64];
    if (!CachePath(callsign, path, sizeof path)) {
        result->flags = QRZ_FILE_ERROR | QRZ_DONE;
        return;
    }

    int32_t flags = 0;
    struct stat st {};
    // When fixedNow is 0, the wall clock is used; a stat failure (no cache file) counts as not
    // fresh.
    const int64_t now = fixedNow.load() != 0 ? fixedNow.load() : static_cast<int64_t>(time(nullptr));
    const bool fresh = stat(path, &st) == 0 && now - static_cast<int64_t>(st.st_mtime) < kCacheSeconds;
    char error[100] = {};
    auto readError = [&]() {
        std::memset(error, 0, sizeof error);
        return ReadXmlNodeValue(path, "Error", error, sizeof error);
    };
    // A malformed reply is dropped from the cache, so the next lookup asks again.
    auto malformed = [&]() {
        std::remove(path);
        result->flags = flags | QRZ_FILE_ERROR | QRZ_DONE;
    };

    // On a download failure, the result keeps the asked callsign and the failure flags only.
    if (!fresh && DownloadFileFromQRZ(path, callsign) != 0) {
        result->flags = QRZ_DOWNLOAD_FAILED | QRZ_DONE;
        return;
    }
    // When the reply has no Error element (return 1), error stays empty and the reply is read as
    // data.
    if (readError() == 2)
        return malformed();
    if (StartsWith(error, "Not found")) {
        AppCopyTextCut(result->call, sizeof result->call, callsign);
        result->flags = QRZ_NOT_FOUND | QRZ_DONE;
        return;
    }
    // Any other error text leads to exactly one login and one retry; a second error is reported
    // without another login.
    if (error[0] != '\0') {
        // The service refused the session key: log in and ask again.
        flags |= QRZ_NEW_KEY;
        std::memset(loginKey, 0, sizeof loginKey);
        DownloadKey();
        if (DownloadFileFromQRZ(path, callsign) != 0) {
            result->flags = flags | QRZ_DOWNLOAD_FAILED | QRZ_DONE;
            return;
        }
        if (readError() == 2)
            return malformed();
        if (error[0] != '\0') {
            AppCopyTextCut(result->call, sizeof result->call, callsign);
            result->flags = flags | (StartsWith(error, "Not found") ? QRZ_NOT_FOUND : QRZ_SERVICE_ERROR) | QRZ_DONE;
            return;
        }
    }

    char value[100];
    // Each field is parsed anew from the file. A missing element leaves its field as zeroed, and a
    // longer value is cut to the field.
    auto read = [&](const char* element, char* field, size_t size) {
        std::memset(value, 0, sizeof value);
        const int32_t r = ReadXmlNodeValue(path, element, value, sizeof value);
        if (r == 0)
            AppCopyTextCut(field, size, value);
        return r == 0;
    };
    read("call", result->call, sizeof result->call);
    read("xref", result->xref, sizeof result->xref);
    char number[100] = {};
    if (read("dxcc", number, sizeof number))
        result->dxcc = std::atoi(number);
    if (read("grid", result->grid, sizeof result->grid)) {
        // "fn31pr" becomes "FN31PR". Without a grid element the fallback is used, which is "" for
        // the second callsign.
        for (char* p = result->grid; *p != '\0'; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    } else {
        AppCopyTextCut(result->grid, sizeof result->grid, fallbackLocator);
    }
    read("country", result->country, sizeof result->country);
    read("name", result->name, sizeof result->name);
    read("fname", result->fname, sizeof result->fname);
    read("addr1", result->addr1, sizeof result->addr1);
    read("addr2", result->addr2, sizeof result->addr2);
    // A position needs both coordinates, each a finite number in its range;
    // otherwise the reply has none (-361) and the grid square stands in.
    float longitude = 0, latitude = 0;
    std::memset(number, 0, sizeof number);
    const bool hasLongitude = read("lon", number, sizeof number) && ParseCoordinate(number, 180.0, &longitude);
    std::memset(number, 0, sizeof number);
    const bool hasLatitude = read("lat", number, sizeof number) && ParseCoordinate(number, 90.0, &latitude);
    // For example, lon "-72.5" with lat "95" fails the latitude range, so both become -361.
    result->longitude = hasLongitude && hasLatitude ? longitude : -361.0f;
    result->latitude = hasLongitude && hasLatitude ? latitude : -361.0f;
    result->flags = flags | QRZ_DATA_READ | QRZ_DONE;
}
