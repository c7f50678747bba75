/*
 * Builds and tears down a channel's geo plot and runs its end-of-frame cycle. Forecast grids are
 * taken from the reader, and a drawing is posted to the drawing worker when any input changed. A
 * finished image is then copied into the plot's texture. The constructor creates the GL texture
 * and starts the drawer, both lookup workers and the forecast reader, so it needs the GL context
 * current, as does the destructor. Reads are tracked by number: forecastPosted, forecastTaken and
 * forecastStopped decide whether a read is under way.
 */
#include "geo/plot/AppGuiGEOplot.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/settings/AppSettings.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/map/GeoMapTexture.h"
#include "geo/downloads/NoaaFileExchange.h"

// Indexed by deleteTimeoutIndex and timeStepIndex respectively.
const int kGeoTimeoutMinutes[kGeoTimeoutCount] = {1, 2, 5, 10, 20, 30, 60};
const int kGeoTimeStepMinutes[kGeoTimeStepCount] = {5, 15, 30, 60, 180};

void GeoMapMark::Reset()
{
    std::memset(name, 0, sizeof(name));
    std::memset(locator, 0, sizeof(locator));
    longitude = kGeoNoPosition;
    latitude = kGeoNoPosition;
    id = -1;
    source = 1;
}

void GeoMapMark::ClearKeepId()
{
    std::memset(name, 0, sizeof(name));
    std::memset(locator, 0, sizeof(locator));
    longitude = kGeoNoPosition;
    latitude = kGeoNoPosition;
}

AppGuiGEOplot::AppGuiGEOplot(uint32_t channel, std::vector<GeoPolygon>* shapes, NoaaFileExchange* exchange,
                             WsjtxCallerTable* table, WrthList* list)
{
    drawer = std::make_unique<CKalvexGeoDrawActive>(table, shapes);
    polygons = shapes;
    callerTable = table;
    wrthList = list;
    noaaExchange = exchange;
    wrthShown.clear();
    markCaller.Reset();
    markCalled.Reset();
    lookupBackground = std::make_unique<CAppGuiGEOLookup>();
    lookupSelection = std::make_unique<CAppGuiGEOLookup>();
    for (auto& r : lookupResults) {
        // Each lookup slot is zeroed, then given kGeoNoPosition so an empty slot has no position.
        std::memset(&r, 0, sizeof(r));
        r.longitude = r.latitude = kGeoNoPosition;
    }
    channelIndex = channel;
    // AllocBuffers sizes the three grids to FORECAST_GRID_SIZE, which ShownGrid and the drawer's
    // Resize read.
    AllocBuffers();
    // utcTime still holds its member default of 1 here, so both clocks start in UTC.
    plotTime = std::make_unique<CAppDateTime>(utcTime != 0, true);
    nowClock = std::make_unique<CAppDateTime>(utcTime != 0, false);
    hoveredCallerIndex = -1;
    hoverActive = 0;
    lookupBackground->Start();
    lookupSelection->Start();
    GLuint name = 0;
    // name starts at 0, so if nothing is generated textureId stays 0 and GeoUploadMapImage refuses
    // every upload.
    glGenTextures(1, &name);
    textureId = name;
    // A failed allocation leaves texturePixels null, and UpdateTexture then takes no image.
    texturePixels.reset(new (std::nothrow) uint8_t[kGeoImageBytesMax]);
    textureWidth = textureHeight = kGeoImageMax;
    drawer->Start();
    redrawRequest = 0;
    forecastReader = std::make_unique<CGeoForecastReader>();
    forecastReader->Start();
}

AppGuiGEOplot::~AppGuiGEOplot()
{
    std::printf("~AppGuiGEOplot ch %d\n", static_cast<int>(channelIndex));
    // A read under way is stopped, not waited for.
    forecastReader.reset();
    texturePixels.reset();
    plotTime.reset();
    nowClock.reset();
    lookupSelection.reset();
    lookupBackground.reset();
    wrthShown.clear();
    // The drawer, and with it its thread, goes before the texture is deleted.
    drawer.reset();
    if (textureId != 0) {
        GLuint name = textureId;
        glDeleteTextures(1, &name);
        textureId = 0;
    }
}

void AppGuiGEOplot::AllocBuffers()
{
    tecField.assign(FORECAST_GRID_SIZE, 0.0f);
    hmf2Field.assign(FORECAST_GRID_SIZE, 0.0f);
    nmf2Field.assign(FORECAST_GRID_SIZE, 0.0f);
    std::memset(tecUnits, 0, sizeof(tecUnits));
    std::memset(hmf2Units, 0, sizeof(hmf2Units));
    std::memset(nmf2Units, 0, sizeof(nmf2Units));
    projection = shownField = tableMode = 0;
    paletteChoice = backgroundLevel = 0;
    callersChanged = 0;
    // -1 stands for no selected row and no scroll target.
    selectedCallerRow = callerScrollRow = selectedWrthRow = wrthScrollRow = -1;
}

AppDateTime AppGuiGEOplot::NowUtc() const
{
    CAppDateTime now(true, false);
    // A set fixedNowUnix replaces the system clock's value; 0 keeps the system clock.
    if (fixedNowUnix != 0)
        now.SetFromUnixTime(fixedNowUnix, true);
    return now.dt;
}

const float* AppGuiGEOplot::ShownGrid() const
{
    // shownField 1 selects nmf2, 2 selects hmf2, and any other value selects tec.
    switch (shownField) {
    case 1:
        return nmf2Field.data();
    case 2:
        return hmf2Field.data();
    default:
        return tecField.data();
    }
}

GeoDrawRequest AppGuiGEOplot::MakeDrawRequest(const DmsPosition& home) const
{
    GeoDrawRequest r;
    r.latCenter = viewLatCenter;
    r.lonCenter = viewLonCenter;
    r.latSpan = viewLatSpan;
    r.lonSpan = viewLonSpan;
    r.lonShift = viewLonShift;
    r.latShift = viewLatShift;
    r.homeLon = DmsLongitude(home);
    r.homeLat = DmsLatitude(home);
    r.markLon = markCaller.longitude;
    r.markLat = markCaller.latitude;
    r.projection = projection;
    r.table = tableMode;
    GeoPaletteKeys(paletteChoice, &r.keyColors, &r.keyCount);
    // GeoFieldRange gets the six bounds as min/max pairs in this order, together with shownField,
    // and writes the drawing's value range.
    const double ranges[6] = {tecMin, tecMax, fof2Min, fof2Max, hmf2Min, hmf2Max};
    GeoFieldRange(shownField, ranges, &r.valueMin, &r.valueMax);
    r.background = backgroundLevel;
    r.showCallers = viewAllMsg;
    r.mark2Lon = markCalled.longitude;
    r.mark2Lat = markCalled.latitude;
    return r;
}

void AppGuiGEOplot::RequestForecastRead(const char* path)
{
    // ForecastReading compares this number with forecastTaken and forecastStopped.
    forecastPosted = forecastReader->Post(path);
}

bool AppGuiGEOplot::StopForecastRead()
{
    if (!ForecastReading() || !forecastReader->Cancel())
        return false;
    // Marking this read as stopped makes ForecastReading false; forecastReread makes the next
    // frame ask for the file again.
    forecastStopped = forecastPosted;
    ++forecastStops;
    forecastReread = true;
    return true;
}

bool AppGuiGEOplot::ForecastReadDue() const
{
    // Without an exchange no read is ever due.
    return noaaExchange != nullptr && (noaaExchange->changeCounter != lastNoaaCounter || forecastReread);
}

bool AppGuiGEOplot::TakeForecast()
{
    int result = 0;
    uint32_t number = 0;
    // Fails until the reader has a finished read, and the grids keep their values meanwhile.
    if (!forecastReader->TakeResult(tecField.data(), hmf2Field.data(), nmf2Field.data(), tecUnits, hmf2Units,
                                    nmf2Units, &result, &number))
        return false;
    lastReadResult = result;
    // Taking the same read number again does not count as another read.
    if (number != forecastTaken)
        ++forecastReads;
    forecastTaken = number;
    // The drawing of the new grids (an unchanged grid is not drawn again).
    redrawRequest = 1;
    return true;
}

bool AppGuiGEOplot::EndOfFrame(float plotWidth, float plotHeight, const DmsPosition& home)
{
    // Negative sizes become 0, and Resize refuses to post those.
    const float w = std::max(plotWidth, 0.0f), h = std::max(plotHeight, 0.0f);
    // The image is never larger than 2000 x 2000: compare the size it is
    // drawn at, so that a larger plot does not post every frame.
    const float drawnW = static_cast<float>(CKalvexGeoDrawActive::ClampedSide(w));
    const float drawnH = static_cast<float>(CKalvexGeoDrawActive::ClampedSide(h));
    // Taken first, so that new grids set redrawRequest and are posted in this same frame.
    TakeForecast();
    // Without an exchange the last counter is reused, so the counter never looks changed.
    const int16_t counter = noaaExchange != nullptr ? noaaExchange->changeCounter : lastNoaaCounter;
    // E.g. a 2400 x 900 plot compares 2000 x 900 with shownSize, the size of the last uploaded
    // image. Until that image comes back the sizes differ, so Resize's own duplicate test keeps
    // the same drawing from being posted every frame.
    const bool same = counter == lastNoaaCounter && !forecastReread && drawnW == shownSize.x &&
                      drawnH == shownSize.y && redrawRequest == 0 && callersChanged == 0 &&
                      std::memcmp(&home, &lastHome, sizeof(home)) == 0;
    bool posted = false;
    if (!same) {
        // A new file (or the one whose read the closing window stopped) is
        // read on the reader; until its grids come, the map keeps the last
        // ones.
        if (ForecastReadDue()) {
            // ForecastReadDue is true only with noaaExchange set, so this dereference happens only
            // when it is present.
            RequestForecastRead(noaaExchange->fileName);
            lastNoaaCounter = counter;
        }
        forecastReread = false;
        // callersChanged forces the post even when the request and grid equal the last posted
        // ones.
        posted = drawer->Resize(w, h, ShownGrid(), MakeDrawRequest(home), callersChanged != 0);
        if (posted) {
            ++postedDrawings;
            callersChanged = 0;   // carried by the request just posted
        }
        // Home and redraw state are recorded even when Resize posted nothing, so the same inputs
        // do not retry next frame.
        lastHome = home;
        redrawRequest = 0;
    }
    float tw = 0, th = 0;
    // shownSize follows only an image actually taken from the drawer.
    if (UpdateTexture(&tw, &th))
        shownSize = ImVec2(tw, th);
    if (ForecastReading()) {
        // The frame is -1 when there is no GUI context.
        const int frame = ImGui::GetCurrentContext() != nullptr ? ImGui::GetFrameCount() : -1;
        // Counts the frames that end with a read under way, and records the first of them.
        if (forecastReadFrames++ == 0)
            forecastReadFirstFrame = frame;
        forecastReadLastFrame = frame;
    }
    return posted;
}

bool AppGuiGEOplot::UpdateTexture(float* width, float* height)
{
    // Results are taken only while the drawer is idle, as TakeResult requires.
    if (drawer->GetState() != EACTIVE_IDLE || texturePixels == nullptr)
        return false;
    int w = 0, h = 0;
    // shownDrawing receives the number of the request this image was drawn for.
    if (!drawer->TakeResult(texturePixels.get(), kGeoImageBytesMax, &w, &h, &shownDrawing))
        return false;
    textureWidth = static_cast<float>(w);
    textureHeight = static_cast<float>(h);
    *width = textureWidth;
    *height = textureHeight;
    GeoUploadMapImage(textureId, w, h, texturePixels.get());
    ++textureUploads;
    return true;
}
