// The geo workers' download: each kind of download has its own body cap and
// time limit, and a reply that trickles in for ever fails at the limit of
// its kind like any failed download, keeping nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "geo/downloads/AppGuiUrlDownload.h"
#include "geo/GeoTestDir.h"
#include "platform/net/LocalHttpServer.h"

using namespace geotest;
namespace fs = std::filesystem;

namespace {

struct KindCase {
    UrlDownloadKind kind;
    const char* name;
    int64_t maxBytes;
    int64_t timeLimitMs;
};
const KindCase kKinds[] = {
    {UrlDownloadKind::CallsignReply, "callsign reply", URL_DL_MAX_CALLSIGN_REPLY, URL_DL_TIME_CALLSIGN_REPLY_MS},
    {UrlDownloadKind::StationList, "station list", URL_DL_MAX_STATION_LIST, URL_DL_TIME_STATION_LIST_MS},
    {UrlDownloadKind::Forecast, "forecast", URL_DL_MAX_FORECAST, URL_DL_TIME_FORECAST_MS},
};

} // namespace

TEST(UrlDownloadLimits, EachKindHasItsCapAndTimeLimitAndOnlyAShorterLimitReplacesIt)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UrlDownloadMaxBytes(c.kind), c.maxBytes);
        EXPECT_EQ(UrlDownloadTimeLimitMs(c.kind), c.timeLimitMs);
        const struct {
            int64_t asked;
            int64_t taken;
        } shorter[] = {{0, c.timeLimitMs},      {-5, c.timeLimitMs},     {1, 1},
                       {700, 700},              {c.timeLimitMs - 1, c.timeLimitMs - 1},
                       {c.timeLimitMs, c.timeLimitMs}, {c.timeLimitMs + 1, c.timeLimitMs},
                       {int64_t{1} << 40, c.timeLimitMs}};
        for (const auto& s : shorter)
            EXPECT_EQ(UrlDownloadTimeLimitMs(c.kind, s.asked), s.taken) << s.asked;
    }
    // A lookup or login frees its worker within seconds; the long files get minutes.
    EXPECT_LE(URL_DL_TIME_CALLSIGN_REPLY_MS, 30 * 1000);
    EXPECT_GE(URL_DL_TIME_STATION_LIST_MS, 2 * 60 * 1000);
    EXPECT_GE(URL_DL_TIME_FORECAST_MS, 2 * 60 * 1000);
}

// A server that sends a byte every 50 ms of a body that never ends: only the
// download's time limit ends it (without one the server gives up after a
// minute). Every kind's download takes the limit it is given, fails with
// the code of a failed transfer and leaves the old file and nothing else.
TEST(UrlDownload, ATricklingReplyFailsAtTheTimeLimitAndKeepsNothing)
{
    const fs::path dir = EnterFreshFolder("url_download");
    setenv("ORVANE_NET_PROBE", "up", 1);
    LocalHttpServer server;
    // An announced length within every kind's cap: the cap does not refuse it.
    constexpr size_t kTrickledLength = 60000;
    static_assert(kTrickledLength < URL_DL_MAX_CALLSIGN_REPLY);
    LocalHttpServer::Response trickle{200, std::string(kTrickledLength, 't')};
    trickle.trickleEveryMs = 50;
    server.Route("/slow", trickle);
    const fs::path target = dir / "GeoFiles" / "reply.bin";
    int hangUps = 0;
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        WriteFile(target, "old contents");
        UrlDownloadExtra extra;
        extra.timeLimitMs = 1000;
        testing::internal::CaptureStdout();
        const int32_t r = CAppGuiUrlDownload::DownloadFromUrl(server.url("/slow").c_str(), target.c_str(), "_user",
                                                             "pass", c.kind, &extra);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, URL_DL_FAILED);
        EXPECT_EQ(extra.httpStatus, 200);
        EXPECT_NE(said.find("HttpDownloadToFile: transfer failed: time limit reached\n"), std::string::npos) << said;
        EXPECT_EQ(ReadFile(target), "old contents");
        EXPECT_EQ(FolderFiles(dir / "GeoFiles"), std::vector<std::string>{"reply.bin"});
        // The download hung up; the server did not give up first.
        ++hangUps;
        EXPECT_TRUE(WaitFor([&] { return server.tricklesEnded() >= hangUps; }, 60000));
        EXPECT_EQ(server.trickleHangUps(), hangUps);
        EXPECT_EQ(server.trickleGuardsExpired(), 0);
    }
}
