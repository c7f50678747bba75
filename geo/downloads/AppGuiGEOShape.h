// Ionosphere forecast downloader of one channel: a worker that builds the
// name of the forecast file valid at the requested time, downloads it into
// "GeoFiles/nc" and publishes the file name. Live mode repeats the download
// every five minutes for the current time; browse mode downloads the
// forecast for a requested time. The file names follow the forecast data
// server's layout:
//   <base>/pub/data/nccf/com/wfs/prod/wfs.<cycle date>/<cycle hour>/
//        wfs.t<cycle hour>z.ipe05.<valid date>_<valid time>.nc
// with the cycle six hours before the valid time, rounded down to 0, 6, 12
// or 18 h, and the valid time rounded down to five minutes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/AppDateTime.h"
#include "geo/GeoWorker.h"
#include "geo/downloads/NoaaFileExchange.h"

constexpr const char* NOAA_FOLDER = "GeoFiles/nc";
constexpr const char* NOAA_OVERWRITE_FILE = "lastNoaaNetCDF.nc";

struct NoaaForecastTarget {
    std::string path;         // server path and file name, after the base address
    std::string fileName;     // local file (at most 63 characters)
    AppDateTime validTime{};  // hour, minute (multiple of 5), second 0, date; weekday 0
};

// Names for the forecast valid at `when` (seconds since 1970, UTC).
NoaaForecastTarget NoaaForecastNames(int64_t when, bool keepAllFiles, int32_t channel);

// Where the forecast files are fetched from: the configured forecast server
// (GeoFiles/services.conf) and the product's folder, ending in '/'.
std::string NoaaForecastFolderUrl();

class CAppGuiGEOShape : public CGeoWorker {
public:
    CAppGuiGEOShape();
    ~CAppGuiGEOShape() override;

    // Post step (GUI thread).
    void SetParams(uint8_t enable, uint8_t refresh, uint8_t live, uint8_t keepAllFiles, const AppDateTime& requestTime);
    // Collect step (GUI thread): in state 2 with ready set, copies the file
    // name, counter, result and valid time into the exchange and clears
    // ready. Returns the bits to OR into GeoErrorFlags (0 when nothing was
    // collected or the forecast was only not on the server yet).
    int16_t GetNoaaFile(NoaaFileExchange& exchange);
    // One frame of the shell for this channel: post unless the exchange and
    // the switch match the posted values and refresh is 0, clear refresh,
    // collect. Returns the GeoErrorFlags bits.
    int16_t ExchangeFrame(NoaaFileExchange& exchange, uint8_t enableSwitch);

    void OnStart() override {}
    void OnStop() override {}
    void OnRunning() override;
    void OnIdle() override;
    void Initialize() override;
    void Flush() override {}

    // Posted.
    uint8_t enable = 1;
    uint8_t live = 1;
    uint8_t keepAllFiles = 0;
    uint8_t refresh = 0;
    AppDateTime requestTime{};
    // Results (under _resultLock).
    int16_t changeCounter = 0;
    char fileName[64] = {};
    AppDateTime fileTime{};
    int32_t result = 0;
    bool notAvailable = false;   // the last failure was the server's "no such file"
    // Working copies.
    uint8_t workEnable = 1, workKeep = 0, workLive = 1;
    char workFileName[64] = {};
    AppDateTime workRequestTime{};
    std::atomic<int64_t> lastRunNs{0};
    int32_t channel = 0;   // set before Start
    // Steps of the worker, each counted once it is over: jobs (the switched-
    // off ones included) and idle passes. A caller that checks that nothing
    // happened waits for them to move on first.
    std::atomic<uint32_t> jobsRun{0};
    std::atomic<uint32_t> idlePasses{0};

private:
    static int64_t NowNs();
};
