// Callsign lookups against a local server with canned XML replies: found,
// not found, refused key -> login -> retry, cache age, malformed replies,
// slots and sequence numbers, replies that trickle in for ever; the password
// never reaches the console.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "geo/downloads/AppGuiGEOLookup.h"
#include "geo/downloads/AppGuiUrlDownload.h"
#include "geo/GeoServices.h"
#include "geo/GeoTestDir.h"
#include "platform/net/LocalHttpServer.h"

using namespace geotest;
namespace fs = std::filesystem;

namespace {

const char* kPassword = "p&ss word/+=";
const char* kPasswordEncoded = "p%26ss%20word%2F%2B%3D";

std::string Found(const std::string& call, const std::string& extra)
{
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<QRZDatabase version=\"1.31\">\n<Callsign>\n<call>" +
           call + "</call>\n<xref>OLD1</xref>\n<dxcc>291</dxcc>\n" + extra +
           "<country>United States</country>\n<name>A very long name that goes on and on beyond sixty-three characters in all</name>\n"
           "<fname>Hiram</fname>\n<addr1>225 Main St</addr1>\n<addr2>Newington</addr2>\n"
           "<lon>-72.727</lon>\n<lat>41.714</lat>\n</Callsign>\n<Session>\n<Key>newkey123</Key>\n</Session>\n</QRZDatabase>\n";
}

// Coordinates as a reply may carry them: callsign "POS" + letter (A, B, ...)
// answers with the row of that letter.
struct PositionCase {
    const char* lon;   // element text; null: no element
    const char* lat;
    bool kept;         // the reply's position is taken
    float lonValue, latValue;
};
const PositionCase kPositionCases[] = {
    {"-72.727", "41.714", true, -72.727f, 41.714f},
    {" 180 ", "-90", true, 180.0f, -90.0f},
    {"+12.5", "+0", true, 12.5f, 0.0f},
    {"nan", "41.7", false, 0, 0},
    {"-72.7", "NaN", false, 0, 0},
    {"inf", "41.7", false, 0, 0},
    {"-72.7", "-infinity", false, 0, 0},
    {"99999", "41.7", false, 0, 0},
    {"-72.7", "99819", false, 0, 0},
    {"180.01", "0", false, 0, 0},
    {"0", "-90.5", false, 0, 0},
    {"1e400", "0", false, 0, 0},
    {"12abc", "0", false, 0, 0},
    {"", "41.7", false, 0, 0},
    {nullptr, "41.7", false, 0, 0},
    {"-72.7", nullptr, false, 0, 0},
};

std::string FoundAt(const std::string& call, const PositionCase& c)
{
    std::string body = "<QRZDatabase version=\"1.31\"><Callsign><call>" + call + "</call><grid>FN31pr</grid>";
    if (c.lon != nullptr)
        body += std::string("<lon>") + c.lon + "</lon>";
    if (c.lat != nullptr)
        body += std::string("<lat>") + c.lat + "</lat>";
    return body + "</Callsign><Session><Key>newkey123</Key></Session></QRZDatabase>";
}

// The beginning of an element nesting depth levels deep.
std::string DeepNest(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    return s;
}

// Nesting of the deep replies the service sends: far beyond what the reader
// takes (32 levels), within the length a reply may have (3 bytes a level).
constexpr int kServedDepth = 20000;
static_assert(3 * kServedDepth + 64 < URL_DL_MAX_CALLSIGN_REPLY);

std::string DeepClose(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

// A reply sent a byte every 50 ms that never ends: only the download's time
// limit ends it (the server gives up after a minute, for a download without
// one). Its announced length is within the cap, which so does not refuse it.
constexpr size_t kTrickledLength = 60000;
static_assert(kTrickledLength < URL_DL_MAX_CALLSIGN_REPLY);

LocalHttpServer::Response Trickling()
{
    LocalHttpServer::Response r{200, "<QRZDatabase><Callsign><call>" + std::string(kTrickledLength, 'x')};
    r.trickleEveryMs = 50;
    return r;
}

// The time limit the trickling tests give each download instead of the
// callsign reply's own.
constexpr int64_t kShortLimitMs = 1000;

class CallsignLookup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterFreshFolder("callsign"); }
    void SetUp() override
    {
        setenv("ORVANE_NET_PROBE", "up", 1);
        fs::remove_all("GeoFiles/xml");
        fs::create_directories("GeoFiles/xml");
        GeoServiceConfig cfg;
        cfg.callsignUrl = "http://127.0.0.1:" + std::to_string(server.port());
        GeoServicesSet(cfg);
        lookup.SetAccount("listener", kPassword);
        server.Handler("/xml/1.31/", [](const LocalHttpServer::Request& r) {
            if (r.target.find(std::string("username=listener;password=") + kPasswordEncoded) != std::string::npos)
                return LocalHttpServer::Response{200, "<QRZDatabase><Session><Key>newkey123</Key></Session></QRZDatabase>"};
            return LocalHttpServer::Response{200, "<QRZDatabase><Session><Error>Username/password incorrect</Error></Session></QRZDatabase>"};
        });
        server.Handler("/xml/current/", [](const LocalHttpServer::Request& r) {
            if (r.target.find("callsign=SLOW1") != std::string::npos)
                return Trickling();   // whatever the key
            if (r.target.find("s=newkey123;") == std::string::npos)
                return LocalHttpServer::Response{200, "<QRZDatabase><Session><Error>Session Timeout</Error></Session></QRZDatabase>"};
            const std::string call = r.target.substr(r.target.find("callsign=") + 9);
            if (call == "ZZ9ZZZ")
                return LocalHttpServer::Response{200, "<QRZDatabase><Session><Error>Not found: ZZ9ZZZ</Error><Key>newkey123</Key></Session></QRZDatabase>"};
            if (call == "BAD1XML")
                return LocalHttpServer::Response{200, "<QRZDatabase><Callsign><call>BAD1XML</call><grid>x</Callsign>"};
            if (call == "DEEP1")
                return LocalHttpServer::Response{200, "<QRZDatabase><Callsign>" + DeepNest(kServedDepth)};
            if (call == "NOGRID")
                return LocalHttpServer::Response{200, Found(call, "")};
            if (call == "EMPTYGRID")
                return LocalHttpServer::Response{200, Found(call, "<grid></grid>\n")};
            if (call.size() == 4 && call.compare(0, 3, "POS") == 0 &&
                static_cast<size_t>(call[3] - 'A') < std::size(kPositionCases))
                return LocalHttpServer::Response{200, FoundAt(call, kPositionCases[call[3] - 'A'])};
            // A malformed reply to any spelling of the key file's name.
            if (strcasecmp(call.c_str(), "QRZkey") == 0)
                return LocalHttpServer::Response{200, "<QRZDatabase><Callsign><call>" + call + "</call>"};
            // A reply of exactly the cap, and one byte longer.
            if (call == "FULL1" || call == "OVER1") {
                std::string body = Found(call, "<grid>fn31pr</grid>\n<pad>");
                const std::string tail = "</pad>\n" + std::string("</Callsign>\n</QRZDatabase>\n");
                body = body.substr(0, body.find("</Callsign>"));
                const size_t length = static_cast<size_t>(URL_DL_MAX_CALLSIGN_REPLY) + (call == "OVER1" ? 1 : 0);
                body.append(length - body.size() - tail.size(), 'x');
                return LocalHttpServer::Response{200, body + tail};
            }
            if (call == "DENIED")
                return LocalHttpServer::Response{200, "<QRZDatabase><Session><Error>Subscription required</Error></Session></QRZDatabase>"};
            return LocalHttpServer::Response{200, Found(call, "<grid>fn31pr</grid>\n")};
        });
    }

    QrzLookupResult Lookup(const char* call, const char* fallback = "JO01")
    {
        QrzLookupResult r;
        lookup.DownloadKeyFromQRZ(call, fallback, &r);
        return r;
    }

    LocalHttpServer server;
    CAppGuiGEOLookup lookup;
};

} // namespace

TEST_F(CallsignLookup, KeyErrorLoginRetryAndData)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const QrzLookupResult r = Lookup("W1AW");
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.flags, QRZ_NEW_KEY | QRZ_DATA_READ | QRZ_DONE);
    EXPECT_STREQ(r.callsign, "W1AW");
    EXPECT_STREQ(r.call, "W1AW");
    EXPECT_STREQ(r.xref, "OLD1");
    EXPECT_EQ(r.dxcc, 291);
    EXPECT_STREQ(r.grid, "FN31PR");
    EXPECT_STREQ(r.country, "United States");
    EXPECT_EQ(std::strlen(r.name), 63u);
    EXPECT_STREQ(r.addr2, "Newington");
    EXPECT_FLOAT_EQ(r.longitude, -72.727f);
    EXPECT_FLOAT_EQ(r.latitude, 41.714f);
    EXPECT_STREQ(lookup.loginKey, "newkey123");

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].target, "/xml/current/?s=;callsign=W1AW");
    EXPECT_EQ(reqs[1].target, std::string("/xml/1.31/?username=listener;password=") + kPasswordEncoded);
    EXPECT_EQ(reqs[2].target, "/xml/current/?s=newkey123;callsign=W1AW");
    // The password and the session key appear in no console line.
    EXPECT_EQ(out.find("ss word"), std::string::npos) << out;
    EXPECT_EQ(out.find(kPasswordEncoded), std::string::npos) << out;
    EXPECT_EQ(out.find("newkey123"), std::string::npos) << out;
    struct stat st {};
    ASSERT_EQ(stat("GeoFiles/xml/QRZkey.xml", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fs::exists("GeoFiles/xml/W1AW.xml"));
}

TEST_F(CallsignLookup, CacheAgeDecidesTheDownload)
{
    Lookup("K1ABC");
    const size_t asked = server.requestCount();
    struct Case {
        int64_t age;
        bool download;
    } cases[] = {{10, false}, {86399, false}, {86400, true}, {200000, true}};
    for (const auto& c : cases) {
        struct stat st {};
        ASSERT_EQ(stat("GeoFiles/xml/K1ABC.xml", &st), 0);
        lookup.fixedNow = static_cast<int64_t>(st.st_mtime) + c.age;
        server.clearRequests();
        const QrzLookupResult r = Lookup("K1ABC");
        EXPECT_EQ(r.flags & QRZ_DATA_READ, QRZ_DATA_READ);
        EXPECT_EQ(server.requestCount(), c.download ? 1u : 0u) << c.age;
        // Keep the file's time where it was for the next case.
        utimbuf t{st.st_atime, st.st_mtime};
        utime("GeoFiles/xml/K1ABC.xml", &t);
    }
    EXPECT_GE(asked, 1u);
    lookup.fixedNow = 0;
}

TEST_F(CallsignLookup, NotFoundAndServiceErrors)
{
    QrzLookupResult r = Lookup("ZZ9ZZZ");
    EXPECT_EQ(r.flags, QRZ_NEW_KEY | QRZ_NOT_FOUND | QRZ_DONE);
    EXPECT_STREQ(r.call, "ZZ9ZZZ");
    EXPECT_EQ(r.dxcc, 0);
    // Cached "not found": a day without asking.
    server.clearRequests();
    r = Lookup("ZZ9ZZZ");
    EXPECT_EQ(r.flags, QRZ_NOT_FOUND | QRZ_DONE);
    EXPECT_EQ(server.requestCount(), 0u);

    r = Lookup("DENIED");
    EXPECT_EQ(r.flags, QRZ_NEW_KEY | QRZ_SERVICE_ERROR | QRZ_DONE);
    EXPECT_STREQ(r.call, "DENIED");

    // A wrong account: no key, the repeated query fails.
    lookup.SetAccount("listener", "wrong");
    std::memset(lookup.loginKey, 0, sizeof lookup.loginKey);
    r = Lookup("W2XYZ");
    EXPECT_EQ(r.flags, QRZ_NEW_KEY | QRZ_SERVICE_ERROR | QRZ_DONE);
    EXPECT_STREQ(lookup.loginKey, "");
}

TEST_F(CallsignLookup, APositionOutsideTheGlobeOrNotANumberIsNoPosition)
{
    for (size_t i = 0; i < std::size(kPositionCases); ++i) {
        const PositionCase& c = kPositionCases[i];
        const std::string call = std::string("POS") + static_cast<char>('A' + i);
        SCOPED_TRACE(call + " lon " + (c.lon ? c.lon : "(none)") + " lat " + (c.lat ? c.lat : "(none)"));
        const QrzLookupResult r = Lookup(call.c_str());
        EXPECT_EQ(r.flags & QRZ_DATA_READ, QRZ_DATA_READ);
        EXPECT_STREQ(r.grid, "FN31PR");   // the rest of the reply stands
        if (c.kept) {
            EXPECT_FLOAT_EQ(r.longitude, c.lonValue);
            EXPECT_FLOAT_EQ(r.latitude, c.latValue);
        } else {
            EXPECT_EQ(r.longitude, -361.0f);
            EXPECT_EQ(r.latitude, -361.0f);
        }
    }
}

TEST_F(CallsignLookup, GridFallbackSlashAndRefusedNames)
{
    QrzLookupResult r = Lookup("NOGRID", "io91wm");
    EXPECT_STREQ(r.grid, "io91wm");
    r = Lookup("EMPTYGRID", "IO91");
    EXPECT_STREQ(r.grid, "");
    server.clearRequests();
    r = Lookup("PJ4/K1ABC");
    EXPECT_EQ(r.flags & QRZ_DATA_READ, QRZ_DATA_READ);
    EXPECT_TRUE(fs::exists("GeoFiles/xml/PJ4_K1ABC.xml"));
    EXPECT_EQ(server.requests().back().target, "/xml/current/?s=newkey123;callsign=PJ4/K1ABC");

    server.clearRequests();
    for (const char* bad : {"../../etc/x", "A_B1", "W1AW%00", "ABCDEFGHIJKLMNOP"}) {
        r = Lookup(bad);
        EXPECT_EQ(r.flags, QRZ_FILE_ERROR | QRZ_DONE) << bad;
    }
    EXPECT_EQ(server.requestCount(), 0u);
    r = Lookup("");
    EXPECT_EQ(r.flags, QRZ_DONE);

    setenv("ORVANE_NET_PROBE", "down", 1);
    r = Lookup("N0NET");
    EXPECT_EQ(r.flags, QRZ_DOWNLOAD_FAILED | QRZ_DONE);
    EXPECT_EQ(r.dxcc, 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(CallsignLookup, NoCallsignTakesTheKeyFile)
{
    ASSERT_EQ(Lookup("W1AW").flags & QRZ_DATA_READ, QRZ_DATA_READ);   // logs in: the key file is written
    const std::string key = ReadFile("GeoFiles/xml/QRZkey.xml");
    ASSERT_NE(key.find("newkey123"), std::string::npos);
    server.clearRequests();
    // Typed in the lookup form or sent by WSJT-X, in every case: refused
    // before anything is asked or written, the key file stays as it was.
    for (const char* call : {"QRZkey", "qrzkey", "QRZKEY", "qRzKeY"}) {
        const QrzLookupResult r = Lookup(call);
        EXPECT_EQ(r.flags, QRZ_FILE_ERROR | QRZ_DONE) << call;
        EXPECT_STREQ(r.callsign, call);
        EXPECT_EQ(ReadFile("GeoFiles/xml/QRZkey.xml"), key) << call;
    }
    EXPECT_EQ(server.requestCount(), 0u);
    // The worker's request path refuses it the same way, and the session
    // key still serves the next callsign without a new login.
    lookup.Start();
    uint32_t seq = 0;
    ASSERT_TRUE(WaitFor([&] { return (seq = lookup.SetParams(0, "QRZkey", "", 1, "K4KEY")) != 0; }));
    QrzLookupResult first{}, second{};
    ASSERT_TRUE(WaitFor([&] {
        return lookup.GetResult(0, &first) == 1 && first.sequence == seq && lookup.GetResult(1, &second) == 1;
    }));
    EXPECT_EQ(first.flags, QRZ_FILE_ERROR | QRZ_DONE);
    EXPECT_EQ(second.flags, QRZ_DATA_READ | QRZ_DONE);
    EXPECT_EQ(ReadFile("GeoFiles/xml/QRZkey.xml"), key);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/xml/current/?s=newkey123;callsign=K4KEY");
    // Callsigns that merely contain the name have files of their own.
    EXPECT_FALSE(fs::exists("GeoFiles/xml/qrzkey.xml"));
}

TEST_F(CallsignLookup, RepliesAreReadableByTheOwnerOnly)
{
    // A process umask that lets everyone read must not widen the files, at
    // any moment: the side file is made owner-only before a byte is written.
    const mode_t oldMask = umask(0);
    // A reply cached by an earlier run with wider bits, a day old: replaced.
    WriteFile("GeoFiles/xml/K5OLD.xml", Found("K5OLD", "<grid>EM12</grid>\n"));
    ASSERT_EQ(chmod("GeoFiles/xml/K5OLD.xml", 0644), 0);
    const utimbuf dayOld{time(nullptr) - 2 * 86400, time(nullptr) - 2 * 86400};
    ASSERT_EQ(utime("GeoFiles/xml/K5OLD.xml", &dayOld), 0);
    const QrzLookupResult fresh = Lookup("W1AW");   // with a login
    const QrzLookupResult renewed = Lookup("K5OLD");
    const QrzLookupResult slashed = Lookup("VE3/K5ABC");
    const QrzLookupResult notFound = Lookup("ZZ9ZZZ");
    umask(oldMask);
    EXPECT_EQ(fresh.flags, QRZ_NEW_KEY | QRZ_DATA_READ | QRZ_DONE);
    EXPECT_EQ(renewed.flags, QRZ_DATA_READ | QRZ_DONE);
    EXPECT_EQ(slashed.flags, QRZ_DATA_READ | QRZ_DONE);
    EXPECT_EQ(notFound.flags, QRZ_NOT_FOUND | QRZ_DONE);
    for (const char* file : {"QRZkey.xml", "W1AW.xml", "K5OLD.xml", "VE3_K5ABC.xml", "ZZ9ZZZ.xml"}) {
        struct stat st {};
        ASSERT_EQ(stat((std::string("GeoFiles/xml/") + file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

TEST_F(CallsignLookup, MalformedReplyIsDroppedAndTheWorkerGoesOn)
{
    lookup.Start();
    uint32_t seq = 0;
    ASSERT_TRUE(WaitFor([&] { return (seq = lookup.SetParams(2, "BAD1XML", "JO01", 3, "W1AW")) != 0; }));
    QrzLookupResult bad{}, good{};
    ASSERT_TRUE(WaitFor([&] {
        return lookup.GetResult(2, &bad) == 1 && bad.sequence == seq && lookup.GetResult(3, &good) == 1;
    }));
    EXPECT_EQ(bad.flags, QRZ_NEW_KEY | QRZ_FILE_ERROR | QRZ_DONE);
    EXPECT_FALSE(fs::exists("GeoFiles/xml/BAD1XML.xml"));
    EXPECT_EQ(good.sequence, seq);
    EXPECT_EQ(good.flags & QRZ_DATA_READ, QRZ_DATA_READ);
    EXPECT_STREQ(good.grid, "FN31PR");   // second callsign: no fallback

    // The next request is still served; slot -1 looks up but stores nothing,
    // an empty second callsign zeroes its slot.
    uint32_t seq2 = 0;
    ASSERT_TRUE(WaitFor([&] { return (seq2 = lookup.SetParams(-1, "K2ABC", "", 3, "")) != 0; }));
    EXPECT_GT(seq2, seq);
    QrzLookupResult zeroed{};
    ASSERT_TRUE(WaitFor([&] { return lookup.GetResult(3, &zeroed) == 1 && zeroed.sequence == seq2; }));
    EXPECT_EQ(zeroed.flags, 0);
    EXPECT_EQ(zeroed.dxcc, 0);
    EXPECT_TRUE(fs::exists("GeoFiles/xml/K2ABC.xml"));
    QrzLookupResult stale{};
    ASSERT_EQ(lookup.GetResult(2, &stale), 1);
    EXPECT_EQ(stale.sequence, seq);   // older answer, recognisable as such
    // Slot 6 and beyond read slot 0 (never filled: dxcc -1).
    QrzLookupResult s0{};
    ASSERT_EQ(lookup.GetResult(9, &s0), 1);
    EXPECT_EQ(s0.dxcc, -1);
    // Unchanged parameters are not posted again.
    EXPECT_EQ(lookup.SetParams(-1, "K2ABC", "", 3, ""), 0u);
}

TEST_F(CallsignLookup, AReplyLongerThanACallsignRecordIsRefusedAndNotKept)
{
    ASSERT_EQ(Lookup("W1AW").flags & QRZ_DATA_READ, QRZ_DATA_READ);   // logged in
    const std::vector<std::string> before = FolderFiles("GeoFiles/xml");
    // Up to the cap a reply is taken; one byte more is refused with the
    // download's message, and neither the reply nor a part of it is kept.
    QrzLookupResult r = Lookup("FULL1");
    EXPECT_EQ(r.flags, QRZ_DATA_READ | QRZ_DONE);
    EXPECT_STREQ(r.grid, "FN31PR");
    EXPECT_EQ(fs::file_size("GeoFiles/xml/FULL1.xml"), static_cast<uintmax_t>(URL_DL_MAX_CALLSIGN_REPLY));
    testing::internal::CaptureStdout();
    r = Lookup("OVER1");
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.flags, QRZ_DOWNLOAD_FAILED | QRZ_DONE);
    EXPECT_EQ(r.dxcc, 0);
    EXPECT_NE(said.find("HttpDownloadToFile: transfer failed: body too long\n"), std::string::npos) << said;
    std::vector<std::string> expected = before;
    expected.push_back("FULL1.xml");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderFiles("GeoFiles/xml"), expected);

    // A login reply as long: no key, no key file.
    server.Handler("/xml/1.31/", [](const LocalHttpServer::Request&) {
        std::string body = "<QRZDatabase><Session><Key>longkey</Key><pad>";
        body.append(static_cast<size_t>(URL_DL_MAX_CALLSIGN_REPLY), 'x');
        return LocalHttpServer::Response{200, body + "</pad></Session></QRZDatabase>"};
    });
    std::memset(lookup.loginKey, 0, sizeof lookup.loginKey);
    r = Lookup("W3LNG");
    EXPECT_EQ(r.flags, QRZ_NEW_KEY | QRZ_SERVICE_ERROR | QRZ_DONE);
    EXPECT_STREQ(lookup.loginKey, "");
    EXPECT_FALSE(fs::exists("GeoFiles/xml/QRZkey.xml"));
}

TEST_F(CallsignLookup, DeeplyNestedRepliesAreRefusedAndNotKept)
{
    // A reply nesting 20,000 elements: refused as malformed, not cached.
    QrzLookupResult r = Lookup("DEEP1");
    EXPECT_EQ(r.flags, QRZ_NEW_KEY | QRZ_FILE_ERROR | QRZ_DONE);
    EXPECT_FALSE(fs::exists("GeoFiles/xml/DEEP1.xml"));
    // Such a reply cached by an earlier run is refused and dropped as well,
    // without the service.
    WriteFile("GeoFiles/xml/DEEP2.xml", "<QRZDatabase><Callsign>" + DeepNest(100000));
    setenv("ORVANE_NET_PROBE", "down", 1);
    r = Lookup("DEEP2");
    EXPECT_EQ(r.flags, QRZ_FILE_ERROR | QRZ_DONE);
    EXPECT_FALSE(fs::exists("GeoFiles/xml/DEEP2.xml"));
    setenv("ORVANE_NET_PROBE", "up", 1);
    // A login reply as deep gives no key.
    server.Handler("/xml/1.31/", [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{200, "<QRZDatabase><Session><Key>deepkey</Key>" + DeepNest(kServedDepth)};
    });
    std::memset(lookup.loginKey, 0, sizeof lookup.loginKey);
    r = Lookup("W3DEF");
    EXPECT_EQ(r.flags, QRZ_NEW_KEY | QRZ_SERVICE_ERROR | QRZ_DONE);
    EXPECT_STREQ(lookup.loginKey, "");
    EXPECT_FALSE(fs::exists("GeoFiles/xml/QRZkey.xml"));
}

// A reply that trickles in for ever holds the worker only until the time
// limit: the lookup fails without keeping anything, and the second callsign
// of the request and a request posted meanwhile are looked up after it.
TEST_F(CallsignLookup, ATricklingReplyEndsAtTheTimeLimitAndTheLookupsBehindItGoOn)
{
    lookup.downloadTimeLimitMs = kShortLimitMs;
    lookup.Start();
    uint32_t seq = 0;
    ASSERT_TRUE(WaitFor([&] { return (seq = lookup.SetParams(0, "SLOW1", "JO01", 1, "W1AW")) != 0; }));
    // The worker is held by the trickling reply when the next request comes.
    const auto asked = [&](const std::string& call) {
        for (const auto& r : server.requests())
            if (r.target.find("callsign=" + call) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor([&] { return asked("SLOW1"); }, 60000));
    testing::internal::CaptureStdout();
    const uint32_t seq2 = lookup.SetParams(2, "K2ABC", "", -1, "");
    ASSERT_NE(seq2, 0u);
    QrzLookupResult slow{}, second{}, later{};
    const bool done = WaitFor([&] { return lookup.GetResult(2, &later) == 1 && later.sequence == seq2; }, 90000);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    ASSERT_EQ(lookup.GetResult(0, &slow), 1);
    ASSERT_EQ(lookup.GetResult(1, &second), 1);
    EXPECT_EQ(slow.sequence, seq);
    EXPECT_EQ(slow.flags, QRZ_DOWNLOAD_FAILED | QRZ_DONE);
    EXPECT_EQ(slow.dxcc, 0);
    EXPECT_EQ(second.sequence, seq);
    EXPECT_EQ(second.flags, QRZ_NEW_KEY | QRZ_DATA_READ | QRZ_DONE);
    EXPECT_EQ(later.flags, QRZ_DATA_READ | QRZ_DONE);
    EXPECT_STREQ(later.grid, "FN31PR");
    // Ended by the limit: the download hung up, the server did not give up.
    EXPECT_NE(said.find("HttpDownloadToFile: transfer failed: time limit reached\n"), std::string::npos) << said;
    EXPECT_TRUE(WaitFor([&] { return server.tricklesEnded() >= 1; }, 60000));
    EXPECT_EQ(server.trickleHangUps(), 1);
    EXPECT_EQ(server.trickleGuardsExpired(), 0);
    // Nothing of the trickled reply is kept, neither a cache file nor a part.
    EXPECT_EQ(FolderFiles("GeoFiles/xml"), (std::vector<std::string>{"K2ABC.xml", "QRZkey.xml", "W1AW.xml"}));
}

// A login reply that trickles in for ever: no key and no key file, and the
// lookup ends as the service's refusal of the old key.
TEST_F(CallsignLookup, ATricklingLoginEndsAtTheTimeLimit)
{
    server.Handler("/xml/1.31/", [](const LocalHttpServer::Request&) { return Trickling(); });
    lookup.downloadTimeLimitMs = kShortLimitMs;
    testing::internal::CaptureStdout();
    const QrzLookupResult r = Lookup("W4LOG");
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.flags, QRZ_NEW_KEY | QRZ_SERVICE_ERROR | QRZ_DONE);
    EXPECT_STREQ(lookup.loginKey, "");
    EXPECT_NE(said.find("HttpDownloadToFile: transfer failed: time limit reached\n"), std::string::npos) << said;
    EXPECT_TRUE(WaitFor([&] { return server.tricklesEnded() >= 1; }, 60000));
    EXPECT_EQ(server.trickleHangUps(), 1);
    EXPECT_EQ(server.trickleGuardsExpired(), 0);
    // The refusal is cached as the reply it is; no key file, no part of one.
    EXPECT_EQ(FolderFiles("GeoFiles/xml"), std::vector<std::string>{"W4LOG.xml"});
}

TEST(CallsignText, Validate)
{
    struct Case {
        const char* in;
        int32_t result;
        const char* out;
    } cases[] = {
        {"W1AW", 0, "W1AW"},     {"PJ4/K1ABC", 0, "PJ4/K1ABC"}, {"<PJ4/K1ABC>", 0, "PJ4/K1ABC"},
        {"CQ", 1, ""},           {"CQDX", 1, ""},               {"K1A", 1, ""},
        {"K1-ABC", 1, ""},       {"K1+A", 1, ""},               {"K1,AB", 1, ""},
        {"K1.AB", 1, ""},        {"K1 AB", 1, ""},              {"", 1, ""},
    };
    for (const auto& c : cases) {
        char out[16] = {};
        EXPECT_EQ(ValidateCallsign(c.in, out), c.result) << c.in;
        if (c.result == 0) {
            EXPECT_STREQ(out, c.out) << c.in;
        }
    }
}

TEST(CallsignText, ReadXmlNodeValue)
{
    const fs::path p = fs::temp_directory_path() / ("orvane_xml_" + std::to_string(getpid()));
    struct Case {
        std::string xml;
        const char* name;
        int n;
        int32_t result;
        const char* out;
    } cases[] = {
        {"\xEF\xBB\xBF<a><b><c>text</c></b></a>", "c", 16, 0, "text"},
        {"<a><b><c>longer text</c></b></a>", "c", 5, 0, "long"},
        {"<a><b><c>x</c></b><d><e>y</e></d></a>", "e", 16, 1, "-"},   // only the first child is searched
        {"<a><b><C>x</C></b></a>", "c", 16, 1, "-"},                   // exact names
        {"<a></a>", "c", 16, 1, "-"},
        {"", "c", 16, 1, "-"},
        {"<a><b><c>x</b></a>", "c", 16, 2, "-"},
        {"<html><body><p>Error 500</p></body>", "c", 16, 2, "-"},
        {"<a><b><c>x</c></b></a>" + DeepNest(33), "c", 16, 2, "-"},   // well-formed so far, but too deep
        {"<a><b><c>x</c>" + DeepNest(30) + DeepClose(30) + "</b></a>", "c", 16, 0, "x"},   // 32 levels
    };
    for (const auto& c : cases) {
        WriteFile(p, c.xml);
        char out[16] = "-";
        EXPECT_EQ(ReadXmlNodeValue(p.c_str(), c.name, out, c.n), c.result) << c.xml;
        EXPECT_STREQ(out, c.out) << c.xml;
    }
    char out[16] = "-";
    EXPECT_EQ(ReadXmlNodeValue("/nonexistent-orvane.xml", "c", out, 16), 1);
    fs::remove(p);
}
