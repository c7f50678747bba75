// The shell's download duties: start-up builds and starts the workers and
// loads the map, the frame step posts and collects forecasts and the
// station list, shutdown stops everything in order.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/core/AppGuiFrameShared.h"
#include "app/settings/AppSettings.h"
#include "geo/downloads/AppGuiGEOShape.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/downloads/AppGuiWRTH.h"
#include "geo/downloads/GeoDownloads.h"
#include "geo/GeoServices.h"
#include "geo/GeoTestDir.h"
#include "platform/net/LocalHttpServer.h"

using namespace geotest;
namespace fs = std::filesystem;

TEST(GeoDownloads, StartupFrameAndShutdown)
{
    const fs::path dir = EnterFreshFolder("geo_downloads");
    fs::copy_file(fs::path(ORVANE_SOURCE_DIR) / "geo/GeoFiles/mappe.csv", dir / "GeoFiles" / "mappe.csv");
    setenv("ORVANE_NET_PROBE", "up", 1);
    LocalHttpServer server;
    server.Handler("/talwyn/getdata.php", [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Response{200, "h\n6070;0000-2400;;A;;;;1;;daily\n"};
    });
    GeoServiceConfig cfg;
    cfg.forecastUrl = "http://127.0.0.1:" + std::to_string(server.port());
    cfg.stationListUrl = cfg.forecastUrl;
    GeoServicesSet(cfg);

    AppGuiSettings settings = AppGuiSettingsDefaults();
    settings.bNoaaDownload = true;
    settings.bWrthList = true;
    std::strcpy(settings.szWrthUser, "u");
    std::strcpy(settings.szWrthPassword, "p");
    bWrthApply = true;
    GeoErrorFlags = 0;

    // Partial downloads of an earlier run that was killed go, in every
    // folder the downloads write into; one that a transfer may still write
    // stays, and so do a user's own files beside them, old as they are.
    struct Folder {
        const char* folder;
        const char* target;
        const char* userFile;
    } folders[] = {
        {"GeoFiles/nc", "lastNoaaNetCDF.nc", "myforecast.nc.backup"},
        {"GeoFiles/nc", "wfs.t06z.ipe05.20240305_134500_2.nc", "lastNoaaNetCDF.nc.Xk3f9Q"},
        {"GeoFiles/xml", "W1AW.xml", "W1AW.xml.backup"},
        {"GeoFiles/xml", "QRZkey.xml", "QRZkey.xml.Xk3f9Q"},
        {"GeoFiles", "wrthswlist.csv", "wrthswlist.csv.backup"},
    };
    const utimbuf past{time(nullptr) - 3600, time(nullptr) - 3600};
    for (const auto& f : folders) {
        const fs::path in = dir / f.folder;
        WriteFile(in / (std::string(f.target) + ".orvane-download-Xk3f9Q"), std::string(1500, 'x'));
        WriteFile(in / (std::string(f.target) + ".orvane-download-Pq7Lm2"), std::string(1500, 'x'));
        WriteFile(in / f.userFile, "the user's own");
        ASSERT_EQ(utime((in / (std::string(f.target) + ".orvane-download-Xk3f9Q")).c_str(), &past), 0);
        ASSERT_EQ(utime((in / f.userFile).c_str(), &past), 0);
    }

    GeoDownloadsStartup();
    ASSERT_NE(GeoMapLoader(), nullptr);
    for (const auto& f : folders) {
        const fs::path in = dir / f.folder;
        EXPECT_FALSE(fs::exists(in / (std::string(f.target) + ".orvane-download-Xk3f9Q"))) << f.target;
        EXPECT_TRUE(fs::exists(in / (std::string(f.target) + ".orvane-download-Pq7Lm2"))) << f.target;
        EXPECT_EQ(ReadFile(in / f.userFile), "the user's own") << f.userFile;
    }
    // Live forecasts of all four channels (not on the server: quietly not
    // available), the list, and the map.
    ASSERT_TRUE(WaitFor([&] {
        GeoDownloadsManageFrame(settings);
        bool all = g_wrthList.records.size() == 1 && GeoMapLoader()->loadDone.load() == 1;
        for (int i = 0; i < 4; ++i)
            all = all && (g_noaaExchange[i].lastResult & 0x2) != 0;
        return all;
    }, 10000));
    EXPECT_EQ(GeoErrorFlags, 0);
    EXPECT_FALSE(bWrthApply);
    EXPECT_GE(g_geoPolygons.size(), 170u);
    size_t forecastRequests = 0;
    for (const auto& r : server.requests())
        forecastRequests += r.target.rfind("/pub/data/nccf/com/wfs/prod/", 0) == 0 ? 1 : 0;
    EXPECT_EQ(forecastRequests, 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GeoForecastDownloader(i)->channel, i);

    GeoDownloadsWaitForLoader();
    GeoDownloadsShutdown();
    EXPECT_EQ(GeoForecastDownloader(0), nullptr);
    EXPECT_EQ(GeoMapLoader(), nullptr);
    EXPECT_EQ(GeoStationListWorker(), nullptr);
    GeoDownloadsShutdown();   // twice is harmless
}
