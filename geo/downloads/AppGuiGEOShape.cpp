/*
 * Downloads the ionosphere forecast file of one channel on a worker thread. Each frame, the GUI
 * thread calls ExchangeFrame, which posts through SetParams only when the settings differ and then
 * collects through GetNoaaFile. OnIdle snapshots the posted settings into the work fields; in live
 * mode it also starts a run every five minutes. OnRunning derives the server path and local name
 * with NoaaForecastNames and downloads the file. It then publishes the result, file name, valid
 * time and change counter under _resultLock, then sets ready.
 */
#include "geo/downloads/AppGuiGEOShape.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "geo/downloads/AppGuiUrlDownload.h"
#include "geo/GeoServices.h"

namespace {

constexpr const char* kProduct = "wfs";

// The server's folder of the product's runs, after the base address.
std::string ProductFolder() { return std::string("/pub/data/nccf/com/") + kProduct + "/prod/"; }

// Compares the raw bytes, so every member, weekday included, must match.
bool SameTime(const AppDateTime& a, const AppDateTime& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

tm Utc(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    tm out{};
    // gmtime_r gives UTC without sharing the static result buffer of gmtime.
    gmtime_r(&t, &out);
    return out;
}

} // namespace

std::string NoaaForecastFolderUrl() { return GeoServicesGet().forecastUrl + ProductFolder(); }

NoaaForecastTarget NoaaForecastNames(int64_t when, bool keepAllFiles, int32_t channel)
{
    NoaaForecastTarget out;
    // Six hours earlier; at 03:17 UTC the cycle falls on the previous day's date, at hour 18.
    const tm cycle = Utc(when - 21600);
    const tm valid = Utc(when);
    char cycleDate[48], validDate[48], validTime[48];
    std::snprintf(cycleDate, sizeof cycleDate, "%04d%02d%02d", cycle.tm_year + 1900, cycle.tm_mon + 1, cycle.tm_mday);
    const int cycleHour = cycle.tm_hour / 6 * 6;
    std::snprintf(validDate, sizeof validDate, "%04d%02d%02d", valid.tm_year + 1900, valid.tm_mon + 1, valid.tm_mday);
    // The valid time is rounded down, so 03:17 gives "031500".
    const int minute5 = valid.tm_min / 5 * 5;
    std::snprintf(validTime, sizeof validTime, "%02d%02d00", valid.tm_hour, minute5);

    char path[1024];
    std::snprintf(path, sizeof path, "%s%s.%s/%02d/%s.t%02dz.ipe05.%s_%s.nc", ProductFolder().c_str(), kProduct,
                  cycleDate, cycleHour, kProduct, cycleHour, validDate, validTime);
    out.path = path;
    char file[160];
    // Kept files carry the channel, so channels never share one; in overwrite mode every channel
    // writes the same file name.
    if (keepAllFiles)
        std::snprintf(file, sizeof file, "%s/%s.t%02dz.ipe05.%s_%s_%d.nc", NOAA_FOLDER, kProduct, cycleHour, validDate,
                      validTime, static_cast<int>(channel));
    else
        std::snprintf(file, sizeof file, "%s/%s", NOAA_FOLDER, NOAA_OVERWRITE_FILE);
    // Cut to 63 characters to fit the 64-byte fileName buffers.
    out.fileName = std::string(file).substr(0, 63);
    out.validTime.nHour = valid.tm_hour;
    out.validTime.nMinute = minute5;
    out.validTime.nSecond = 0;
    out.validTime.nYear = valid.tm_year + 1900;
    out.validTime.nMonth = valid.tm_mon + 1;
    out.validTime.nDay = valid.tm_mday;
    out.validTime.nWeekday = 0;
    return out;
}

CAppGuiGEOShape::CAppGuiGEOShape() : CGeoWorker(5) {}

CAppGuiGEOShape::~CAppGuiGEOShape()
{
    std::printf("~CAppGuiGEOShape close\n");
    StopThread();
}

int64_t CAppGuiGEOShape::NowNs()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;   // the counter runs at 1e9 counts per second
}

// The live timer counts from initialization, so the first timed run comes five minutes later.
void CAppGuiGEOShape::Initialize() { lastRunNs = NowNs(); }

void CAppGuiGEOShape::SetParams(uint8_t enableIn, uint8_t refreshIn, uint8_t liveIn, uint8_t keepIn,
                                const AppDateTime& requestIn)
{
    if (_verbose)
        std::printf("CAppGuiGEOShape::SetParams() \n");
    PostBlock([&] {
        enable = enableIn;
        refresh = refreshIn;
        live = liveIn;
        keepAllFiles = keepIn;
        requestTime = requestIn;
    });
}

int16_t CAppGuiGEOShape::GetNoaaFile(NoaaFileExchange& exchange)
{
    if (GetState() != EACTIVE_IDLE || ready.load() != 1)
        return 0;
    int16_t flags = 0;
    {
        std::lock_guard<std::mutex> g(_resultLock);
        std::memcpy(exchange.fileName, fileName, sizeof exchange.fileName);
        exchange.fileName[sizeof exchange.fileName - 1] = '\0';
        exchange.changeCounter = changeCounter;
        // Only the low 16 bits of the result reach the exchange.
        exchange.lastResult = static_cast<int16_t>(result & 0xFFFF);
        exchange.fileTime = fileTime;
        // A forecast not published yet is shown by the status line only;
        // a download ended by the closing application is no warning.
        if (!notAvailable && result > 0)
            flags = static_cast<int16_t>(result & 0xFFFF);
    }
    // Cleared so that each result is collected once.
    ready = 0;
    return flags;
}

int16_t CAppGuiGEOShape::ExchangeFrame(NoaaFileExchange& exchange, uint8_t enableSwitch)
{
    // A nonzero refresh always posts. Clearing refresh afterwards makes one press post only once.
    const bool unchanged = enable == enableSwitch && exchange.refresh == 0 && live == exchange.live &&
                           keepAllFiles == exchange.keepAllFiles && SameTime(requestTime, exchange.requestTime);
    if (!unchanged)
        SetParams(enableSwitch, exchange.refresh, exchange.live, exchange.keepAllFiles, exchange.requestTime);
    exchange.refresh = 0;
    return GetNoaaFile(exchange);
}

void CAppGuiGEOShape::OnIdle()
{
    if (request.load()) {
        pending = 0;
        if (_verbose)
            std::printf("CAppGuiGEOShape::OnIdle() Attivato!\n");
        if (refresh == 0 && live == workLive && SameTime(requestTime, workRequestTime))
            std::printf("CAppGuiGEOShape::OnIdle() NON DEVO ESSERE QUI!\n");
        workEnable = enable;
        workLive = live;
        workKeep = keepAllFiles;
        workRequestTime = requestTime;
        _state = EACTIVE_RUNNING;
        request = 0;
        ++idlePasses;
        return;
    }
    const int64_t now = NowNs();
    // Whole minutes: 299 s counts as 4, so no run; 300 s counts as 5 and starts a run with the
    // current work settings.
    if (workLive == 1 && (now - lastRunNs.load()) / (int64_t{60} * 1000000000) >= 5) {
        _state = EACTIVE_RUNNING;
        lastRunNs = now;
    }
    if (pending.load()) {
        request = 1;
        if (_verbose)
            std::printf("CAppGuiGEOShape::OnIdle() terminato, con ancora parametri\n");
    }
    ++idlePasses;
}

void CAppGuiGEOShape::OnRunning()
{
    // A disabled channel goes back to idle without touching results or ready.
    if (workEnable == 0) {
        _state = EACTIVE_IDLE;
        ++jobsRun;
        return;
    }
    std::memset(workFileName, 0, sizeof workFileName);
    int64_t when = 0;
    if (workLive) {
        when = static_cast<int64_t>(time(nullptr));
    } else {
        tm t{};
        t.tm_year = workRequestTime.nYear - 1900;
        t.tm_mon = workRequestTime.nMonth - 1;
        t.tm_mday = workRequestTime.nDay;
        t.tm_hour = workRequestTime.nHour;
        t.tm_min = workRequestTime.nMinute;
        t.tm_sec = 0;
        // timegm reads the requested time as UTC.
        when = static_cast<int64_t>(timegm(&t));
    }
    const NoaaForecastTarget target = NoaaForecastNames(when, workKeep != 0, channel);
    std::snprintf(workFileName, sizeof workFileName, "%s", target.fileName.c_str());
    const std::string url = GeoServicesGet().forecastUrl + target.path;

    int32_t runResult = 0;
    bool runNotAvailable = false;
    struct stat st {};
    // When a kept file already exists, nothing is downloaded and the run counts as a success with
    // result 0.
    if (!(workKeep && stat(workFileName, &st) == 0)) {
        UrlDownloadExtra extra;
        runResult = CAppGuiUrlDownload::DownloadFromUrl(url.c_str(), workFileName, "_user", "pass",
                                                        UrlDownloadKind::Forecast, &extra);
        // Set only for a failure with an HTTP status outside 2xx, such as 404.
        runNotAvailable = runResult == URL_DL_FAILED && extra.httpStatus != 0 &&
                          (extra.httpStatus < 200 || extra.httpStatus >= 300);
    }
    lastRunNs = NowNs();
    {
        std::lock_guard<std::mutex> g(_resultLock);
        result = runResult;
        notAvailable = runNotAvailable;
        if (runResult == 0) {
            // The counter wraps from 0x7FFF to 1, skipping 0 and negative values. A failure leaves
            // the previous file name and time in place.
            changeCounter = changeCounter == 0x7FFF ? 1 : static_cast<int16_t>(changeCounter + 1);
            fileTime = target.validTime;
            std::memcpy(fileName, workFileName, sizeof fileName);
        }
    }
    ready = 1;
    _state = EACTIVE_IDLE;
    ++jobsRun;
}
