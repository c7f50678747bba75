// HTTP file download against a local server: stored bodies, error statuses,
// unwritable targets, credentials, redirects, stalls, time limits and
// cancellation. The target is replaced only by a complete 2xx body.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/net/HttpDownload.h"
#include "platform/net/LocalHttpServer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text)
{
    std::ofstream f(p, std::ios::binary);
    f << text;
}

class HttpDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("orvane_http_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        target = dir / "out.bin";
        WriteFile(target, "old contents");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Only the target remains in the folder (no temporary file left behind).
    void ExpectOnlyTarget()
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            (void)e;
            ++n;
        }
        EXPECT_EQ(n, 1);
    }

    LocalHttpServer server;
    fs::path dir;
    fs::path target;
};

} // namespace

TEST_F(HttpDownload, StatusTable)
{
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131u) >> 3);
    server.Route("/ok", {200, big});
    server.Route("/empty", {200, ""});
    server.Route("/created", {201, "made"});
    server.Route("/gone", {500, "<html>server error</html>"});
    struct Case {
        const char* path;
        int32_t code;
        long status;
        const char* expectedBody;   // null = the big body
    } cases[] = {
        {"/ok", HTTP_DL_OK, 200, nullptr},
        {"/empty", HTTP_DL_OK, 200, ""},
        {"/created", HTTP_DL_OK, 201, "made"},
        {"/missing", HTTP_DL_FAILED, 404, "old contents"},
        {"/gone", HTTP_DL_FAILED, 500, "old contents"},
    };
    for (const auto& c : cases) {
        WriteFile(target, "old contents");
        HttpDownloadOptions o;
        const HttpDownloadResult r = HttpDownloadToFile(server.url(c.path).c_str(), target.c_str(), o);
        EXPECT_EQ(r.code, c.code) << c.path;
        EXPECT_EQ(r.httpStatus, c.status) << c.path;
        EXPECT_EQ(ReadFile(target), c.expectedBody ? std::string(c.expectedBody) : big) << c.path;
        ExpectOnlyTarget();
    }
    ASSERT_EQ(server.requestCount(), 5u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/ok");
}

TEST_F(HttpDownload, NoAnswerIsNoConnectionNotAFailedTransfer)
{
    // A local port where nothing listens, and a name that never resolves
    // (RFC 6761 reserves .invalid).
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/file";
    for (const std::string& url : {closed, std::string("http://orvane-download.invalid/file")}) {
        WriteFile(target, "old contents");
        const HttpDownloadResult r = HttpDownloadToFile(url.c_str(), target.c_str(), HttpDownloadOptions{});
        EXPECT_EQ(r.code, HTTP_DL_NO_CONNECTION) << url;
        EXPECT_EQ(r.httpStatus, 0) << url;
        EXPECT_EQ(ReadFile(target), "old contents") << url;
        ExpectOnlyTarget();
    }
}

TEST_F(HttpDownload, FileModeAndQuery)
{
    server.Route("/key", {200, "<Key>abc</Key>"});
    HttpDownloadOptions o;
    o.fileMode = 0600;
    const auto r = HttpDownloadToFile(server.url("/key?username=a;password=p%26q").c_str(), target.c_str(), o);
    ASSERT_EQ(r.code, HTTP_DL_OK);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(server.requests().at(0).target, "/key?username=a;password=p%26q");
}

TEST_F(HttpDownload, UnwritableFolderKeepsNothing)
{
    server.Route("/ok", {200, "body"});
    const fs::path missing = dir / "no-such-folder" / "out.bin";
    const auto r = HttpDownloadToFile(server.url("/ok").c_str(), missing.c_str(), HttpDownloadOptions{});
    EXPECT_EQ(r.code, HTTP_DL_FILE_ERROR);
    EXPECT_FALSE(fs::exists(missing));
    // The request was made; only storing failed.
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(ReadFile(target), "old contents");
}

TEST_F(HttpDownload, BasicAuthorization)
{
    server.Route("/list", {200, "a;b"});
    struct Case {
        const char* user;
        const char* password;
        const char* header;   // null = none sent
    } cases[] = {
        {"", "", "Basic Og=="},                          // ":"
        {"_user", "pass", "Basic X3VzZXI6cGFzcw=="},     // "_user:pass"
        {"Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},   // RFC 7617 example
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        HttpDownloadOptions o;
        o.user = c.user;
        o.password = c.password;
        ASSERT_EQ(HttpDownloadToFile(server.url("/list").c_str(), target.c_str(), o).code, HTTP_DL_OK);
        const auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        const auto it = reqs[0].headers.find("authorization");
        if (c.header == nullptr)
            EXPECT_TRUE(it == reqs[0].headers.end());
        else
            EXPECT_TRUE(it != reqs[0].headers.end() && it->second == c.header) << (c.user ? c.user : "null");
    }
}

TEST_F(HttpDownload, SecretsStayOffPlainHttpToOtherHosts)
{
    HttpDownloadOptions o;
    o.secretInUrl = true;
    // 192.0.2.0/24 is a documentation network: refused before any connection
    // is tried. A connection tried there ends as no connection (unreachable,
    // or no answer within the connect time-out), never as a plain failure.
    testing::internal::CaptureStdout();
    const auto r = HttpDownloadToFile("http://192.0.2.1/xml/?username=a;password=b", target.c_str(), o);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.code, HTTP_DL_FAILED);
    EXPECT_EQ(r.httpStatus, 0);
    EXPECT_EQ(said, "HttpDownloadToFile: a request carrying a secret needs https\n");
    EXPECT_EQ(ReadFile(target), "old contents");

    EXPECT_TRUE(HttpIsLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(HttpIsLoopbackHost("127.5.6.7"));
    EXPECT_TRUE(HttpIsLoopbackHost("localhost"));
    EXPECT_TRUE(HttpIsLoopbackHost("[::1]"));
    EXPECT_FALSE(HttpIsLoopbackHost("128.0.0.1"));
    EXPECT_FALSE(HttpIsLoopbackHost("127.0.0.1.example.org"));
    EXPECT_FALSE(HttpIsLoopbackHost(nullptr));
}

TEST_F(HttpDownload, RedirectsOnlyToHttps)
{
    server.Route("/moved", {302, "", {"Location: " + server.url("/ok")}});
    server.Route("/ok", {200, "new"});
    const auto r = HttpDownloadToFile(server.url("/moved").c_str(), target.c_str(), HttpDownloadOptions{});
    EXPECT_EQ(r.code, HTTP_DL_FAILED);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(ReadFile(target), "old contents");
}

TEST_F(HttpDownload, RefusedUrls)
{
    for (const char* url : {"", "not a url", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
        EXPECT_EQ(HttpDownloadToFile(url, target.c_str(), HttpDownloadOptions{}).code, HTTP_DL_FAILED) << url;
    }
    EXPECT_EQ(ReadFile(target), "old contents");
}

TEST_F(HttpDownload, OverlongBodyFails)
{
    // A body up to the cap is stored; one byte more is refused with one
    // message, whether the server announced its length (refused before the
    // body comes) or not (refused as it grows beyond the cap), and nothing
    // of it is kept.
    constexpr int64_t kCap = 4096;
    const struct {
        int64_t length;
        bool announced;
        bool taken;
    } cases[] = {{kCap, true, true}, {kCap + 1, true, false}, {5000, true, false},
                 {kCap, false, true}, {kCap + 1, false, false}, {1 << 20, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.announced ? " bytes, length announced" : " bytes, no length"));
        WriteFile(target, "old contents");
        LocalHttpServer::Response r{200, std::string(static_cast<size_t>(c.length), 'x')};
        r.withoutLength = !c.announced;
        server.Route("/big", r);
        HttpDownloadOptions o;
        o.maxBodyBytes = kCap;
        testing::internal::CaptureStdout();
        const HttpDownloadResult got = HttpDownloadToFile(server.url("/big").c_str(), target.c_str(), o);
        const std::string said = testing::internal::GetCapturedStdout();
        if (c.taken) {
            EXPECT_EQ(got.code, HTTP_DL_OK);
            EXPECT_EQ(ReadFile(target).size(), static_cast<size_t>(c.length));
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(got.code, HTTP_DL_FAILED);
            EXPECT_EQ(ReadFile(target), "old contents");
            EXPECT_EQ(said, "HttpDownloadToFile: transfer failed: body too long\n");
        }
        ExpectOnlyTarget();
    }
}

TEST_F(HttpDownload, StallEndsOnCancel)
{
    // The server sends part of the body, then holds the connection open: the
    // transfer can end only on the cancel or, after the low-speed time, as a
    // failure. The cancel is raised once the part has arrived.
    constexpr long kStallAfter = 1000;
    LocalHttpServer::Response stall{200, std::string(100000, 's')};
    stall.stallAfter = kStallAfter;
    server.Route("/stall", stall);
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};
    HttpDownloadOptions o;
    o.cancel = &cancel;
    o.lowSpeedTimeS = 30;
    HttpDownloadResult r;
    std::thread t([&] {
        r = HttpDownloadToFile(server.url("/stall").c_str(), target.c_str(), o);
        ended = true;
    });
    // The part is in the temporary file beside the target.
    const auto partArrived = [&] {
        for (const auto& e : fs::directory_iterator(dir)) {
            std::error_code ec;
            if (e.path() != target && fs::file_size(e.path(), ec) == static_cast<std::uintmax_t>(kStallAfter))
                return true;
        }
        return false;
    };
    while (!partArrived() && !ended.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool endedEarly = ended.load();
    cancel = true;
    t.join();
    ASSERT_FALSE(endedEarly) << "the transfer ended before its stall: " << r.code;
    // Ended by the cancel, not by the low-speed time.
    EXPECT_EQ(r.code, HTTP_DL_CANCELLED);
    EXPECT_EQ(r.bytes, kStallAfter);
    EXPECT_EQ(ReadFile(target), "old contents");
    ExpectOnlyTarget();

    // Raised before the start: no request at all.
    server.clearRequests();
    EXPECT_EQ(HttpDownloadToFile(server.url("/stall").c_str(), target.c_str(), o).code, HTTP_DL_CANCELLED);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpDownload, StallWithoutCancelTimesOut)
{
    LocalHttpServer::Response stall{200, std::string(100000, 's')};
    stall.stallAfter = 10;
    server.Route("/stall", stall);
    HttpDownloadOptions o;
    o.lowSpeedTimeS = 1;
    const auto r = HttpDownloadToFile(server.url("/stall").c_str(), target.c_str(), o);
    EXPECT_EQ(r.code, HTTP_DL_FAILED);
    EXPECT_EQ(ReadFile(target), "old contents");
    ExpectOnlyTarget();
}

// A server that sends a byte every 50 ms keeps clear of the low-speed rule
// and never finishes its body: only the time limit ends the transfer, as a
// failure that keeps nothing of it. (Without a limit the server gives up
// after a minute and the transfer ends as a short body instead.)
TEST_F(HttpDownload, TricklingBodyEndsAtTheTimeLimit)
{
    constexpr long kLimitMs = 1500;
    constexpr long kEveryMs = 50;
    const struct {
        const char* path;
        bool announced;
    } cases[] = {{"/trickle", true}, {"/trickle-unsized", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LocalHttpServer::Response trickle{200, std::string(100000, 't')};
        trickle.trickleEveryMs = kEveryMs;
        trickle.withoutLength = !c.announced;
        server.Route(c.path, trickle);
    }
    int hangUps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WriteFile(target, "old contents");
        HttpDownloadOptions o;
        o.timeLimitMs = kLimitMs;
        testing::internal::CaptureStdout();
        const HttpDownloadResult r = HttpDownloadToFile(server.url(c.path).c_str(), target.c_str(), o);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.code, HTTP_DL_FAILED);
        EXPECT_EQ(r.httpStatus, 200);
        EXPECT_GT(r.bytes, 0);   // a part was stored, and its temporary file went
        EXPECT_EQ(said, "HttpDownloadToFile: transfer failed: time limit reached\n");
        EXPECT_EQ(ReadFile(target), "old contents");
        ExpectOnlyTarget();
        // The client hung up; the server did not give up first.
        ++hangUps;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (server.tricklesEnded() < hangUps && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(server.trickleHangUps(), hangUps);
        EXPECT_EQ(server.trickleGuardsExpired(), 0);
    }
}

TEST_F(HttpDownload, ConcurrentDownloadsOfOneTarget)
{
    const std::string a(200000, 'a'), b(200000, 'b');
    server.Route("/a", {200, a});
    server.Route("/b", {200, b});
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            if (HttpDownloadToFile(server.url(i % 2 ? "/a" : "/b").c_str(), target.c_str(), HttpDownloadOptions{})
                    .code == HTTP_DL_OK)
                ++ok;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 8);
    const std::string got = ReadFile(target);
    EXPECT_TRUE(got == a || got == b);
    ExpectOnlyTarget();
}

// Temporary files left by killed downloads: only old ones of the
// downloader's own naming go, whatever their target; a user's files of any
// name (those of the naming of earlier versions included) stay.
TEST_F(HttpDownload, StaleTemporariesAreRemoved)
{
    struct Case {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {"lastNoaaNetCDF.nc.orvane-download-Ab12Z9", true, true},
        {"wfs.t06z.ipe05.20240305_134500_2.nc.orvane-download-q0W9e1", true, true},
        {"W1AW.xml.orvane-download-0aZ9bY", true, true},
        {"QRZkey.xml.orvane-download-k3k3k3", true, true},
        {"wrthswlist.csv.orvane-download-ZZ9z9Z", true, true},
        {"lastNoaaNetCDF.nc.orvane-download-Ab12Z8", false, false},   // a transfer may still write it
        {"myforecast.nc.backup", true, false},
        {"lastNoaaNetCDF.nc.Ab12Z9", true, false},
        {"wrthswlist.csv.Ab12Z9", true, false},
        {"lastNoaaNetCDF.nc", true, false},
        {"x.nc.orvane-download-Ab12Z", true, false},
        {"x.nc.orvane-download-Ab12Z9x", true, false},
        {"x.nc.orvane-download-Ab-2Z9", true, false},
        {"x.nc.orvane-downloads-Ab12Z9", true, false},
        {".orvane-download-Ab12Z9", true, false},
        {"notes.txt", true, false},
    };
    const time_t past = time(nullptr) - 3600;
    for (const auto& c : cases) {
        WriteFile(dir / c.name, "partial");
        if (c.old) {
            const utimbuf t{past, past};
            ASSERT_EQ(utime((dir / c.name).c_str(), &t), 0);
        }
    }
    fs::create_directory(dir / "d.nc.orvane-download-Ab12Z7");
    const utimbuf t{past, past};
    utime((dir / "d.nc.orvane-download-Ab12Z7").c_str(), &t);
    EXPECT_EQ(HttpRemoveStaleTemporaries(dir.c_str(), 600), 5);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir / "d.nc.orvane-download-Ab12Z7"));
    EXPECT_EQ(HttpRemoveStaleTemporaries((dir / "missing").c_str(), 600), 0);
}

// The file a transfer writes is one the sweep knows: left by a transfer
// that stalls (as one cut short by a kill would be) and made old, it goes.
TEST_F(HttpDownload, TheTransfersOwnTemporaryIsSwept)
{
    LocalHttpServer::Response stall{200, std::string(100000, 's')};
    stall.stallAfter = 1000;
    server.Route("/stall", stall);
    WriteFile(dir / "out.bin.Ab12Z9", "a user's file");
    std::atomic<bool> cancel{false};
    HttpDownloadOptions o;
    o.cancel = &cancel;
    HttpDownloadResult r;
    std::thread t([&] { r = HttpDownloadToFile(server.url("/stall").c_str(), target.c_str(), o); });
    fs::path temp;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (temp.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != target && e.path().filename() != "out.bin.Ab12Z9" && fs::file_size(e.path()) >= 1000)
                temp = e.path();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.filename().string().rfind("out.bin.orvane-download-", 0), 0u) << temp;
    EXPECT_EQ(HttpRemoveStaleTemporaries(dir.c_str(), 600), 0);   // still written to
    const time_t past = time(nullptr) - 3600;
    const utimbuf old{past, past};
    ASSERT_EQ(utime(temp.c_str(), &old), 0);
    EXPECT_EQ(HttpRemoveStaleTemporaries(dir.c_str(), 600), 1);
    EXPECT_FALSE(fs::exists(temp));
    cancel = true;
    t.join();
    EXPECT_EQ(r.code, HTTP_DL_CANCELLED);
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_EQ(ReadFile(dir / "out.bin.Ab12Z9"), "a user's file");
}
