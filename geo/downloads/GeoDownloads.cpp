/*
 * Owns the geo download workers through file-scope unique pointers and drives them from the GUI
 * thread. Start-up creates and starts each worker once. The per-frame step posts settings and
 * collects results into the exchanges, the shared station list and GeoErrorFlags. Shutdown
 * destroys the workers. A state-dump section reports the forecast exchanges, map loading and the
 * station list. Until start-up has run, the accessors return null and the per-frame step does
 * nothing.
 */
#include "geo/downloads/GeoDownloads.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/AppGuiMainGlobals.h"
#include "app/core/AppGuiFrameShared.h"
#include "base/AppJsonWriter.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "geo/downloads/AppGuiGEOLookup.h"
#include "geo/downloads/AppGuiGEOShape.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/downloads/AppGuiUrlDownload.h"
#include "geo/downloads/AppGuiWRTH.h"
#include "platform/net/HttpDownload.h"

namespace {

constexpr int kChannels = 4;
// Older than any transfer in progress could leave its temporary file
// untouched (connection time-out plus stall time-out, with a margin).
constexpr int64_t kStaleTemporarySeconds = 600;
// One forecast downloader per channel, matching the four exchanges.
std::unique_ptr<CAppGuiGEOShape> g_shapes[kChannels];
std::unique_ptr<CAppGuiLoadFiles> g_loader;
std::unique_ptr<CAppGuiWRTH> g_wrth;

// Writes the "geoFiles" dump section. The shape count is read only once the loader reports done,
// and is 0 before.
void WriteState(AppJsonWriter& j)
{
    j.BeginObject();
    j.BeginArray("forecast");
    for (int i = 0; i < kChannels; ++i) {
        const NoaaFileExchange& ex = g_noaaExchange[i];
        j.BeginObject();
        j.Int("index", i);
        j.Int("changeCounter", ex.changeCounter);
        j.Int("lastResult", ex.lastResult);
        j.Bool("live", ex.live != 0);
        j.Bool("keepAllFiles", ex.keepAllFiles != 0);
        j.Text("fileName", ex.fileName, sizeof ex.fileName);
        j.EndObject();
    }
    j.EndArray();
    j.BeginObject("map");
    j.Int("loadStatus", g_loader ? g_loader->loadStatus.load() : 0);
    j.Bool("loadDone", g_loader && g_loader->loadDone.load() == 1);
    j.Int("shapes", g_loader && g_loader->loadDone.load() == 1 ? static_cast<int64_t>(g_geoPolygons.size()) : 0);
    j.EndObject();
    j.BeginObject("stationList");
    j.Int("resultCode", g_wrthList.resultCode);
    j.Int("records", static_cast<int64_t>(g_wrthList.records.size()));
    j.EndObject();
    j.EndObject();
}

} // namespace

void GeoDownloadsStartup()
{
    // Set before any worker starts, so every download they begin carries the closing flag.
    CAppGuiUrlDownload::SetClosingFlag(&bAppClosing);
    // Downloads cut short by a kill leave their temporary files, in every
    // folder the downloads write into: forecasts, callsign replies with the
    // service's key, and the station list.
    const std::string folders[] = {NOAA_FOLDER, QRZ_FOLDER, std::filesystem::path(WRTH_FILE).parent_path().string()};
    int stale = 0;
    for (const std::string& folder : folders)
        stale += HttpRemoveStaleTemporaries(folder.c_str(), kStaleTemporarySeconds);
    if (stale > 0)
        std::printf("GeoDownloadsStartup: %d partial download(s) removed\n", stale);
    for (int i = 0; i < kChannels; ++i) {
        NoaaFileExchangeInit(g_noaaExchange[i]);
        // A worker is created only when absent, so a repeated start-up keeps the running ones,
        // while each exchange is reset every time.
        if (!g_shapes[i]) {
            g_shapes[i] = std::make_unique<CAppGuiGEOShape>();
            g_shapes[i]->channel = i;
            g_shapes[i]->Start();
        }
    }
    if (!g_loader) {
        // The shape vector is emptied before the loader is given it.
        g_geoPolygons.clear();
        g_loader = std::make_unique<CAppGuiLoadFiles>(&g_geoPolygons, &g_wrthList);
        // ORs only the low 16 bits of the loader's status into the 16-bit flags.
        GeoErrorFlags = static_cast<int16_t>(GeoErrorFlags | (g_loader->loadStatus.load() & 0xFFFF));
    }
    if (!g_wrth) {
        g_wrth = std::make_unique<CAppGuiWRTH>();
        if (g_wrth->_verbose)
            std::printf("CAppGuiWRTH init\n");
        g_wrth->Start();
    }
    AppStateAddSection("geoFiles", WriteState);
}

void GeoDownloadsManageFrame(const AppGuiSettings& settings)
{
    for (int i = 0; i < kChannels; ++i) {
        if (g_shapes[i]) {
            const int16_t bits = g_shapes[i]->ExchangeFrame(g_noaaExchange[i], settings.bNoaaDownload ? 1 : 0);
            GeoErrorFlags = static_cast<int16_t>(GeoErrorFlags | bits);
        }
    }
    if (g_wrth) {
        // Called every frame but acts only while bWrthApply is set. Collection runs only while the
        // list is switched on.
        g_wrth->SetParams(bWrthApply, settings.bWrthList ? 1 : 0, settings.szWrthUser, settings.szWrthPassword);
        if (settings.bWrthList)
            g_wrth->GetTable(&g_wrthList, &GeoErrorFlags);
    }
}

void GeoDownloadsWaitForLoader()
{
    if (!g_loader)
        return;
    // Polls every 100 ms with no time limit, and returns only once the loader reports stopped.
    while (g_loader->GetState() != EACTIVE_STOPPED)
        Sleep(100);
    Sleep(100);
}

void GeoDownloadsShutdown()
{
    // Each reset runs the worker's destructor. Resetting a null pointer does nothing, so this also
    // works without a start-up.
    for (auto& s : g_shapes)
        s.reset();
    g_loader.reset();
    g_wrth.reset();
    AppStateRemoveSection("geoFiles");
}

CAppGuiGEOShape* GeoForecastDownloader(int channel)
{
    // Out-of-range channels, negative ones included, give null instead of indexing the array.
    return channel >= 0 && channel < kChannels ? g_shapes[channel].get() : nullptr;
}
CAppGuiLoadFiles* GeoMapLoader() { return g_loader.get(); }
CAppGuiWRTH* GeoStationListWorker() { return g_wrth.get(); }
