// The geo plot of one channel window: the state behind the channel's Geo
// Plotter window. It keeps the three forecast grids of the channel's latest
// forecast file, the map view and mouse state, the map image its own
// drawing worker renders (shown as an OpenGL texture), the highlighted
// entries and the state of the panels (settings, status line, WSJT-X caller
// table, broadcast list, callsign lookup forms). It owns the drawing worker
// and two callsign lookup workers.
//
// The operations are split by role:
//  - AppGuiGEOplot.cpp: object, options, texture, end-of-frame redraw;
//  - GeoPlotView.cpp: view arithmetic (pan, zooms, pick radius) and the
//    mouse state machine on plain inputs; GeoPlotMap.cpp draws the map item,
//    reads the mouse and draws the tooltips;
//  - GeoPlotPanelLogic.cpp: time and date fields, level bounds, status-line
//    texts; GeoPlotPanels.cpp draws the settings panel and the status line;
//  - GeoPlotCallers.cpp: selection, clearing, expiry, locator links and
//    background lookups; GeoPlotCallerTable.cpp draws the caller table;
//  - GeoPlotWrth.cpp: broadcast-list filter; GeoPlotWrthTable.cpp draws it;
//  - GeoPlotLookup.cpp: the lookup window, forms and result view.
// Everything runs on the GUI thread; the forecast files are read on the
// plot's forecast reader (GeoForecastReader.h), whose grids EndOfFrame takes
// when they are ready.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/AppDateTime.h"
#include "base/DmsPosition.h"
#include "geo/downloads/AppGuiGEOLookup.h"
#include "geo/downloads/AppGuiWRTH.h"
#include "geo/map/GeoDrawRequest.h"
#include "geo/forecast/GeoForecastField.h"
#include "geo/forecast/GeoForecastReader.h"
#include "geo/map/KalvexGeoDrawActive.h"
#include "geo/udp/WsjtxCallerTable.h"

struct GeoPolygon;
struct NoaaFileExchange;

// One highlighted point of the map.
struct GeoMapMark {
    char name[64];
    char locator[16];
    float longitude;
    float latitude;
    int32_t id;
    uint8_t source;   // 1 caller, 0 locator link

    // Empty name and locator, no position, id -1, source 1.
    void Reset();
    // Name and locator emptied, position -361; id and source kept.
    void ClearKeepId();
};

struct GeoLonLat {
    float lon;
    float lat;
};

// What the mouse did over the map item in one frame (read from the GUI
// library by OnMouse; given directly by tests).
struct GeoMouseInput {
    ImVec2 mouse;              // position
    ImVec2 clickPosLeft, clickPosRight;
    bool hovered = false;      // the item is hovered
    bool active = false;       // the item is active
    bool leftDown = false, rightDown = false;   // while the item is active
    bool shift = false;
    float wheel = 0.0f;        // already inverted when the setting says so
};

// Timeout minutes of the caller expiry and browse steps of the time fields.
constexpr int kGeoTimeoutCount = 7;
extern const int kGeoTimeoutMinutes[kGeoTimeoutCount];
constexpr int kGeoTimeStepCount = 5;
extern const int kGeoTimeStepMinutes[kGeoTimeStepCount];

class AppGuiGEOplot {
public:
    AppGuiGEOplot(uint32_t channelIndex, std::vector<GeoPolygon>* polygons, NoaaFileExchange* exchange,
                  WsjtxCallerTable* callerTable, WrthList* wrthList);
    virtual ~AppGuiGEOplot();
    AppGuiGEOplot(const AppGuiGEOplot&) = delete;
    AppGuiGEOplot& operator=(const AppGuiGEOplot&) = delete;

    // ---- object (AppGuiGEOplot.cpp) ----
    // Takes a finished image from the drawer into the texture; the out pair
    // gets its size. False when no new image was ready.
    bool UpdateTexture(float* width, float* height);
    // The drawing of the current members for a given home position.
    GeoDrawRequest MakeDrawRequest(const DmsPosition& home) const;
    const float* ShownGrid() const;
    // End of the Geo Plotter frame: takes the grids of a finished forecast
    // read, asks the reader for a new forecast file, posts a drawing when
    // the counter, the (clamped) size, the redraw request or the home
    // position changed or new grids came, and takes a finished image.
    // Returns true when a drawing was posted.
    bool EndOfFrame(float plotWidth, float plotHeight, const DmsPosition& home);
    // Asks the forecast reader for a read of the file; the grids keep their
    // values until TakeForecast finds the read done.
    void RequestForecastRead(const char* path);
    // The grids, unit texts and result of a finished read into the members;
    // true when one was taken (a new drawing is then requested).
    bool TakeForecast();
    // A read asked for has not come back yet (and was not stopped).
    bool ForecastReading() const { return forecastTaken != forecastPosted && forecastStopped != forecastPosted; }
    // This frame's EndOfFrame will ask for a read: a new file came, or the
    // window shows again after its read was stopped.
    bool ForecastReadDue() const;
    // The Geo Plotter window closed: a read asked for and not yet finished
    // is stopped, so that it neither runs on to its time-out nor holds the
    // program's one read at a time from the other plots; the file is asked
    // for again when the window shows next. Returns whether one was stopped.
    bool StopForecastRead();
    // UTC now (the fixed time when one is set, for tests).
    AppDateTime NowUtc() const;

    // ---- view (GeoPlotView.cpp) ----
    bool OnDragMove(int dx, int dy);
    bool OnRectZoom(GeoLonLat a, GeoLonLat b);
    void OnWheelZoom(GeoLonLat c, double factor);
    void UpdatePickRadius();
    static float PointDistance(GeoLonLat a, GeoLonLat b);
    GeoLonLat ScreenToMap(ImVec2 p, float w, float h) const;
    void MouseStep(const GeoMouseInput& in, float w, float h);
    // The nearest caller or link to the cursor closer than `best` (the
    // tooltip's pick); fills the hovered members. Returns the distance.
    float PickHovered(float best, bool* linkFound);

    // ---- map item (GeoPlotMap.cpp) ----
    void DrawMap(ImVec2 uv0, ImVec2 uv1, ImVec4 tint, ImVec4 border);
    void OnMouse(float w, float h);
    void ViewTooltipOnGeo(ImDrawList* drawList);

    // ---- panels (GeoPlotPanelLogic.cpp, GeoPlotPanels.cpp) ----
    void SettingsPanel();
    void StatusLine();
    // "hh:mm" typed into the time field: true when taken into plotTime.
    bool EnterTimeText(const char* text);
    // "dd/mm/yyyy" typed into the date field: true when taken.
    bool EnterDateText(const char* text);
    // Adds minutes to plotTime, normalised.
    void StepPlotTime(int minutes);
    // The six level copies: stored (true) when all are in range and one
    // differs.
    bool ApplyLevels(const double copies[6]);
    // Line 1 left / line 2 left of the status line.
    std::string StatusValueText(bool downloadEnabled) const;
    std::string StatusPositionText() const;
    // Live follow of the exchange's file time into plotTime.
    void LiveFollow();
    // Reaction to a new table choice.
    void OnTableModeChanged();
    // The Data Time section's commit (its copies of live, keep and UTC).
    void CommitDataTime(uint8_t live, uint8_t keepAll, uint8_t utc);
    // "dd/mm/yyyy hh:mm" of plotTime, in UTC or shifted to local time.
    std::string PlotTimeText() const;

    // ---- WSJT-X callers (GeoPlotCallers.cpp, GeoPlotCallerTable.cpp) ----
    void GeoLocatorTable(ImVec2 size, const char* channelName);
    int SelectCaller(const WsjtxCallerRecord& record, int row);
    void ResetWSJTXTable();
    int UpdateCallerTable();
    bool DeleteExpiredCallers();
    void FindLocatorLinks(std::vector<GeoMapMark>& list, const char* locator, int32_t selectedId);
    void ScheduleLookups();
    bool ApplyLookupToCallers(const QrzLookupResult& result);
    bool ApplyLookupToLinks(const QrzLookupResult& result);

    // ---- broadcast list (GeoPlotWrth.cpp, GeoPlotWrthTable.cpp) ----
    void WrthTable(ImVec2 size, double tunedKHz, double viewLowKHz, double viewHighKHz, double passLowKHz,
                   double passHighKHz);
    void FilterWrthTable(double viewLowKHz, double viewHighKHz, double passLowKHz, double passHighKHz);
    static bool WrthOnAir(const WrthRecord& r, const AppDateTime& now);
    // Selection of a shown row by a click (marks, tune request).
    void SelectWrthRow(int row);

    // ---- lookups (GeoPlotLookup.cpp) ----
    int LookupWindow(uint8_t* open, const char* channelName);
    // The "Caller" and "Called" forms; `items` prefixes the item names they
    // record for the test aids (empty: none).
    void LookupForms(ImVec2 size, bool stacked, const std::string& items);
    void LookupResultView(const QrzLookupResult& result, const std::string& items);
    // The STATE section's text of a result's flags.
    static std::string LookupStateText(int32_t flags);

    // ---- members ----
    std::unique_ptr<CKalvexGeoDrawActive> drawer;
    uint32_t channelIndex = 0;
    unsigned int textureId = 0;
    std::unique_ptr<CGeoForecastReader> forecastReader;
    std::unique_ptr<uint8_t[]> texturePixels;
    float textureWidth = kGeoImageMax, textureHeight = kGeoImageMax;
    ImVec2 imageOrigin{0, 0};
    std::vector<GeoPolygon>* polygons = nullptr;
    WsjtxCallerTable* callerTable = nullptr;
    WrthList* wrthList = nullptr;
    std::vector<WrthRecord> wrthShown;
    uint8_t wrthRefilter = 1;
    int32_t selectedCallerRow = -1, callerScrollRow = -1;
    int32_t selectedWrthRow = -1, wrthScrollRow = -1, selectedWrthId = -1;
    float wrthTuneRequest = -1.0f, selectedWrthFreq = 0.0f;
    int32_t wrthPopupRow = -1;
    float viewLonCenter = 0, viewLonSpan = 360, viewLatCenter = 0, viewLatSpan = 180;
    float viewLonShift = 0, viewLatShift = 0;
    ImVec2 dragCurrent{0, 0}, zoomRectCorner{0, 0};
    uint8_t zoomRectVisible = 0;
    int32_t zoomLevel = 0;
    uint8_t redrawRequest = 0;
    int32_t mouseState = 0;
    ImVec2 pressPos{0, 0}, lastDragPos{0, 0};
    GeoLonLat wheelCenter{0, 0};
    float cursorLon = kGeoNoPosition, cursorLat = kGeoNoPosition;
    ImVec2 cursorPixel{0, 0}, mousePos{0, 0};
    int32_t selectedCallerId = -1, lastCallerCount = 0;
    int32_t wrthSortColumn = -1, wrthSortDirection = 0;
    DmsPosition lastHome{};
    GeoMapMark markCaller{}, markCalled{};
    std::vector<float> tecField, hmf2Field, nmf2Field;
    char tecUnits[32] = {}, hmf2Units[32] = {}, nmf2Units[32] = {};
    ImVec2 shownSize{0, 0};
    int16_t lastNoaaCounter = 0;
    int32_t projection = 0, shownField = 0, tableMode = 0;
    uint8_t viewAllMsg = 1;
    uint8_t updateFreq = 0, deleteMsg = 0, clearMsgOnFreq = 0;
    int32_t deleteTimeoutIndex = 1, timeStepIndex = 0;
    std::tm lastExpiryCheck{}, lastLinkScan{};
    uint8_t lookupWindowOpen = 0, lookupWindowToFront = 0;
    uint8_t callersChanged = 0;
    uint8_t wrthTimeFilter = 1, wrthFreqFilter = 1;
    int32_t localToUtcMinutes = 0;
    NoaaFileExchange* noaaExchange = nullptr;
    uint8_t utcTime = 1;
    std::unique_ptr<CAppDateTime> plotTime, nowClock;
    std::unique_ptr<CAppGuiGEOLookup> lookupBackground, lookupSelection;
    QrzLookupResult lookupResults[QRZ_SLOTS] = {};
    uint8_t hoverActive = 0;
    std::vector<GeoMapMark> locatorLinks;
    WsjtxCallerRecord hoveredCaller{};
    int32_t hoveredCallerIndex = -1;
    WsjtxLocatorLink hoveredLink{};
    float pickRadius = 4.0f;
    int32_t paletteChoice = 0, backgroundLevel = 0;
    uint8_t lookupDocked = 1;
    double tecMin = 0, tecMax = 100, fof2Min = 0, fof2Max = 28, hmf2Min = 0, hmf2Max = 1000;
    uint8_t headerOpen[5] = {};
    uint8_t memoryRequest = 0;
    float memoryRequestFreq = 0;
    DmsPosition memoryRequestPos{};
    char memoryRequestName[64] = {};
    std::vector<int64_t> wrthPassbandIds;
    char pendingCaller[16] = {}, pendingCalled[16] = {};
    uint32_t pendingSequence = 0;   // the background request's number: only its answers are taken

    // Seconds since 1970 used as "now" by the caller upkeep and the list
    // filter; 0 = the system clock (tests set it).
    int64_t fixedNowUnix = 0;
    // Frames that posted a drawing and texture uploads (state dump), and
    // the drawer's number of the request whose image the texture shows.
    int32_t postedDrawings = 0;
    int32_t textureUploads = 0;
    int32_t shownDrawing = 0;
    int32_t lastReadResult = -1;
    // Numbers of the last read asked for and of the last one taken; reads
    // taken, and the frames that ended with a read under way, the first and
    // the last by the GUI library's frame count (state dump).
    uint32_t forecastPosted = 0, forecastTaken = 0;
    int32_t forecastReads = 0;
    // The number of the last read stopped by the window closing, the reads
    // stopped so, and whether the next frame asks for the file again.
    uint32_t forecastStopped = 0;
    int32_t forecastStops = 0;
    bool forecastReread = false;
    int32_t forecastReadFrames = 0, forecastReadFirstFrame = -1, forecastReadLastFrame = -1;
    // The caller table view holds the table's busy flag (SelectCaller then
    // does not take it again).
    bool tableHeld = false;
    // Prefix of the item names the panels record for the test aids (the
    // window title and "/"); empty: none recorded.
    std::string itemPrefix;
    // The channel window's slot (0 HF 1 ... 5 VHF 1 & 2): the place of the
    // undocked lookup window.
    int windowSlot = 0;

private:
    void AllocBuffers();

    // Inputs of the last rebuild of the shown broadcast rows.
    struct WrthFilterKey {
        const void* records = nullptr;
        std::size_t count = 0;
        double viewLow = 0, viewHigh = 0;
        uint8_t timeFilter = 0, freqFilter = 0;
        int secondOfDay = -1, weekday = -1;
        int32_t sortColumn = -1, sortDirection = 0;
        bool operator==(const WrthFilterKey&) const = default;
    };
    WrthFilterKey _wrthKey;
};
