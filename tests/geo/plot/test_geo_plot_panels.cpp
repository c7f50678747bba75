// The geo plot's settings panel and status line: typed times and dates,
// time steps, level bounds, the Data Time commit, the live follow, the
// status-line value under the cursor, the lookup result texts, options
// loaded from the settings; and the panel drawn in the headless harness
// with a typed time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "ui/ImGuiHeadless.h"
#include "channel/geo/ChannelGeoOptions.h"
#include "channel/window/ChannelWindowSettings.h"

namespace {

// Fixture that builds a fresh plot for every test, with no polygons and a default exchange, caller
// table and list, and pins the plot time to 12:00 on 15/09/2026.
struct Panels : ::testing::Test {
    WsjtxCallerTable table;
    NoaaFileExchange exchange;
    WrthList list;
    std::unique_ptr<AppGuiGEOplot> plot;

    void SetUp() override
    {
        // Cleared before the plot is built, so the constructor sees lookups turned off.
        appGuiSettings.bQrzLookup = false;
        plot = std::make_unique<AppGuiGEOplot>(0, nullptr, &exchange, &table, &list);
        SetPlot(2026, 9, 15, 12, 0);
    }
    // Writes the fields of plotTime->dt directly and zeroes the seconds, so each case starts from
    // a known time without going through the typed-text paths under test.
    void SetPlot(int y, int mo, int d, int h, int mi)
    {
        AppDateTime& t = plot->plotTime->dt;
        t.nYear = y;
        t.nMonth = mo;
        t.nDay = d;
        t.nHour = h;
        t.nMinute = mi;
        t.nSecond = 0;
    }
};

}  // namespace

TEST_F(Panels, TypedTimes)
{
    // Each case gives the typed text, whether EnterTimeText should accept it, and the hour and
    // minute expected afterwards; refused texts leave 12:00 in place.
    const struct {
        const char* text;
        bool taken;
        int hour, minute;
    } cases[] = {{"25:10", false, 12, 0}, {"12:60", false, 12, 0}, {"ab:10", false, 12, 0}, {"7:30", false, 12, 0},
                 {"12:00", false, 12, 0}, {"13:45", true, 13, 45}, {"00:00", true, 0, 0}, {"23:59", true, 23, 59}};
    for (const auto& c : cases) {
        SetPlot(2026, 9, 15, 12, 0);
        // Seconds are set to 30 so the check below can tell a taken time (seconds reset to 0) from
        // a refused one (seconds kept at 30).
        plot->plotTime->dt.nSecond = 30;
        EXPECT_EQ(plot->EnterTimeText(c.text), c.taken) << c.text;
        EXPECT_EQ(+plot->plotTime->dt.nHour, c.hour) << c.text;
        EXPECT_EQ(+plot->plotTime->dt.nMinute, c.minute) << c.text;
        EXPECT_EQ(+plot->plotTime->dt.nSecond, c.taken ? 0 : 30) << c.text;
    }
}

TEST_F(Panels, TypedDatesUseTheRealMonthLength)
{
    const struct {
        const char* text;
        bool taken;
    } cases[] = {{"31/09/2026", false}, {"30/09/2026", true}, {"31/08/2026", true}, {"29/02/2028", true},
                 {"29/02/2027", false}, {"00/05/2026", false}, {"10/13/2026", false}, {"15/09/2026", false},
                 {"1/1/2026", false},   {"01/01/2026", true}};
    for (const auto& c : cases) {
        SetPlot(2026, 9, 15, 12, 0);
        EXPECT_EQ(plot->EnterDateText(c.text), c.taken) << c.text;
        if (c.taken) {
            char back[16];
            // Writes the taken date back in dd/mm/yyyy form; it must match the typed text exactly,
            // so day and month were not swapped.
            std::snprintf(back, sizeof(back), "%02d/%02d/%04d", plot->plotTime->dt.nDay, plot->plotTime->dt.nMonth,
                          plot->plotTime->dt.nYear);
            EXPECT_STREQ(back, c.text);
        } else {
            // A refused date leaves the day at the 15 set above.
            EXPECT_EQ(+plot->plotTime->dt.nDay, 15) << c.text;
        }
    }
}

TEST_F(Panels, StepsCarryIntoTheNextDay)
{
    SetPlot(2026, 12, 31, 22, 0);
    // 180 minutes from 22:00 on 31/12/2026 reaches 01:00, so day, month and year all carry over to
    // 01/01/2027.
    plot->StepPlotTime(180);
    EXPECT_EQ(+plot->plotTime->dt.nHour, 1);
    EXPECT_EQ(+plot->plotTime->dt.nDay, 1);
    EXPECT_EQ(+plot->plotTime->dt.nMonth, 1);
    EXPECT_EQ(+plot->plotTime->dt.nYear, 2027);
    // Stepping back 1440 minutes (one day) returns to 01:00 on 31/12/2026.
    plot->StepPlotTime(-1440);
    EXPECT_EQ(+plot->plotTime->dt.nDay, 31);
    EXPECT_EQ(+plot->plotTime->dt.nYear, 2026);
}

TEST_F(Panels, LevelBoundsChangeOnlyAllInRange)
{
    // The six bounds go in the order TEC min, TEC max, two further bounds, HmF2 min, HmF2 max; one
    // value out of range rejects the whole set and leaves every bound unchanged.
    double c[6] = {0, 101, 0, 28, 0, 1000};  // TecMaxU at 100
    EXPECT_FALSE(plot->ApplyLevels(c));
    EXPECT_EQ(plot->tecMax, 100.0);
    double d[6] = {0, 100, 0, 28, -5, 1000};  // HMF2MinP at 5
    plot->hmf2Min = 5;
    EXPECT_FALSE(plot->ApplyLevels(d));
    EXPECT_EQ(plot->hmf2Min, 5.0);
    // A minimum above its maximum is accepted, so only each bound's own range is checked, not
    // their order.
    double e[6] = {30, 20, 1, 27, 100, 900};  // minimum above maximum is allowed
    EXPECT_TRUE(plot->ApplyLevels(e));
    EXPECT_EQ(plot->tecMin, 30.0);
    EXPECT_EQ(plot->hmf2Max, 900.0);
    // The same values applied a second time return false, because nothing changes.
    EXPECT_FALSE(plot->ApplyLevels(e));  // unchanged
}

TEST_F(Panels, BrowsingForcesUtc)
{
    // Starts in local time with local time one hour behind UTC (-60 minutes).
    plot->utcTime = 0;
    plot->localToUtcMinutes = -60;
    SetPlot(2026, 3, 1, 10, 0);
    // Committing while browsing switches the plot to UTC, leaves the exchange out of live mode
    // with keepAllFiles set, and requests the typed hour 10 as it stands.
    plot->CommitDataTime(0, 1, 0);
    EXPECT_EQ(plot->utcTime, 1);
    EXPECT_EQ(exchange.live, 0);
    EXPECT_EQ(exchange.keepAllFiles, 1);
    EXPECT_EQ(+exchange.requestTime.nHour, 10);
    // Committing in live mode goes back to local time, and the request is moved into UTC: 10:00
    // minus -60 minutes gives 11:00.
    plot->CommitDataTime(1, 0, 0);
    EXPECT_EQ(plot->utcTime, 0);
    EXPECT_EQ(+exchange.requestTime.nHour, 11);  // minute - (-60)
}

TEST_F(Panels, LiveFollowTakesTheFileTime)
{
    exchange.live = 1;
    // The fields run hour, minute, second, year, month, day; 29 February 2028 is a valid leap day.
    exchange.fileTime = AppDateTime{14, 35, 0, 2028, 2, 29, 0};
    plot->wrthRefilter = 0;
    plot->LiveFollow();
    EXPECT_EQ(+plot->plotTime->dt.nHour, 14);
    EXPECT_EQ(+plot->plotTime->dt.nMinute, 35);
    EXPECT_EQ(+plot->plotTime->dt.nDay, 29);
    EXPECT_EQ(+plot->plotTime->dt.nMonth, 2);
    // A taken file time sets wrthRefilter, so the list is filtered again for the new time.
    EXPECT_EQ(plot->wrthRefilter, 1);
    // Hour 25 and month 13 make the file time invalid; plot time and the refilter flag must both
    // stay as they were.
    exchange.fileTime = AppDateTime{25, 0, 0, 2028, 13, 1, 0};  // nothing valid
    plot->wrthRefilter = 0;
    plot->LiveFollow();
    EXPECT_EQ(+plot->plotTime->dt.nHour, 14);
    EXPECT_EQ(+plot->plotTime->dt.nMonth, 2);
    EXPECT_EQ(plot->wrthRefilter, 0);   // nothing taken, nothing to filter again
}

TEST_F(Panels, StatusValueUnderTheCursor)
{
    // Grid value = row * 1000 + column, in the grid's own order.
    for (int r = 0; r < FORECAST_GRID_ROWS; ++r)
        for (int c = 0; c < FORECAST_GRID_COLS; ++c)
            plot->tecField[static_cast<std::size_t>(r) * 360 + c] = static_cast<float>(r * 1000 + c);
    // Four characters, matching the unit text the status value is expected to contain.
    std::memcpy(plot->tecUnits, "TECu", 4);
    plot->textureWidth = 720;
    plot->textureHeight = 360;
    // With downloads off, the fixed message is returned whatever the cursor position.
    EXPECT_EQ(plot->StatusValueText(false), "Download NOAA file not enabled!");
    // kGeoNoPosition marks a cursor outside the map; both the value and the position texts then
    // show "-".
    plot->cursorLon = plot->cursorLat = kGeoNoPosition;
    EXPECT_EQ(plot->StatusValueText(true), "-");
    EXPECT_EQ(plot->StatusPositionText(), "-");
    // Pixel (540, 90): 270 degrees east of -180 (longitude 90: column 90),
    // row = 364 x (1 - 90 / 360) = 273.
    plot->cursorLon = 90.0f;
    plot->cursorLat = 45.0f;
    plot->cursorPixel = ImVec2(540, 90);
    const std::string v = plot->StatusValueText(true);
    EXPECT_NE(v.find("273"), std::string::npos) << v;
    EXPECT_NE(v.find("TECu"), std::string::npos) << v;
    // Field 1 shows foF2 taken from nmf2Field, so the value is in MHz rather than TECu.
    plot->shownField = 1;
    plot->nmf2Field.assign(FORECAST_GRID_SIZE, 1e12f);  // foF2 = 9 MHz
    EXPECT_NE(plot->StatusValueText(true).find("MHz"), std::string::npos);
    EXPECT_NE(plot->StatusValueText(true).find('9'), std::string::npos);
    // 45 and 90 whole degrees with zero minutes; \xC2\xB0 is the UTF-8 degree sign.
    EXPECT_EQ(plot->StatusPositionText(), " 45\xC2\xB0 0'N  90\xC2\xB0 0'E");
}

TEST_F(Panels, LookupStateTexts)
{
    // Each set bit of the code adds its own message after the header line; 0 gives the header
    // alone.
    EXPECT_EQ(AppGuiGEOplot::LookupStateText(0), "Lookup exit code 0x0.\n");
    // 0x21 has bits 0x20 and 0x01 set and gives two messages.
    EXPECT_EQ(AppGuiGEOplot::LookupStateText(0x21),
              "Lookup exit code 0x21.\nCallsign not found.Lookup download new key.\n");
    // 0x0E has bits 0x02, 0x04 and 0x08 set and gives three messages in a row.
    EXPECT_EQ(AppGuiGEOplot::LookupStateText(0x0E),
              "Lookup exit code 0xe.\nLookup xml key error.\n Verify connection and \n QRZ Username / Password."
              "Lookup file error.\nLookup download file error.\n");
}

TEST_F(Panels, OptionsLoadedWithRangeChecks)
{
    ChannelWindowSettings s;
    // Out-of-range quantity, palette, background, table tab and step index are each expected to
    // fall back to 0.
    s.geoMapQuantity = 7;
    s.geoPalette = 9;
    s.geoBackground = 17;
    s.geoTableTab = -2;
    // -1 is kept as -1, meaning no expiry; an index of 9 is expected to give 1 further down.
    s.wsjtxTimeoutIndex = -1;
    s.geoBrowseStepIndex = 12;
    // A TEC max of 500 is refused and the default 100 stays, while the in-range HmF2 min of 50 is
    // taken; each bound is checked on its own.
    s.geoLevelRange[1] = 500;   // TEC max out of range
    s.geoLevelRange[4] = 50;    // HmF2 min fine
    GeoPlotLoadOptions(*plot, s);
    EXPECT_EQ(plot->shownField, 0);
    EXPECT_EQ(plot->paletteChoice, 0);
    EXPECT_EQ(plot->backgroundLevel, 0);
    EXPECT_EQ(plot->tableMode, 0);
    EXPECT_EQ(plot->deleteTimeoutIndex, -1);  // no expiry
    EXPECT_EQ(plot->timeStepIndex, 0);
    EXPECT_EQ(plot->tecMax, 100.0);
    EXPECT_EQ(plot->hmf2Min, 50.0);
    s.wsjtxTimeoutIndex = 9;
    GeoPlotLoadOptions(*plot, s);
    EXPECT_EQ(plot->deleteTimeoutIndex, 1);
    // Round trip of stored values.
    s = ChannelWindowSettings{};
    s.geoPalette = 1;
    s.geoBackground = 255;
    s.geoTableTab = 2;
    s.geoUndockQrz = true;
    GeoPlotLoadOptions(*plot, s);
    ChannelWindowSettings out;
    GeoPlotSaveOptions(*plot, out);
    EXPECT_EQ(out.geoPalette, 1);
    EXPECT_EQ(out.geoBackground, 255);
    EXPECT_EQ(out.geoTableTab, 2);
    EXPECT_TRUE(out.geoUndockQrz);
}

TEST_F(Panels, TimeFieldTypedInTheHarness)
{
    // A 400 x 900 window, tall enough that the open Data Time section is laid out inside it.
    ImGuiHeadless gui(ImVec2(400, 900));
    ImGuiIO& io = gui.IO();
    // Key code 13 stands for Enter here; the same index of KeysDown is pressed below to end the
    // edit.
    io.KeyMap[ImGuiKey_Enter] = 13;
    // Opens header 3, the Data Time section, so its time field is laid out and recorded.
    plot->headerOpen[3] = 1;   // "Data Time" open
    exchange.live = 0;         // browsing: the fields are enabled
    SetPlot(2026, 9, 15, 12, 0);
    // The prefix is added to the item names recorded by AppStateEnableItems, hence the lookup
    // "Geo/##TimeNetCDF" below.
    plot->itemPrefix = "Geo/";
    AppStateEnableItems(true);
    const auto panel = [&] {
        AppStateClearItems();
        plot->SettingsPanel();
    };
    // Several frames let the layout settle before the field's rectangle is looked up.
    gui.Frames(3, panel);
    ImVec2 fieldMin, fieldMax;
    ASSERT_TRUE(AppStateFindItem("Geo/##TimeNetCDF", &fieldMin, &fieldMax));
    // Hovers the centre of the time field so the press below lands in it.
    gui.MoveMouse(ImVec2((fieldMin.x + fieldMax.x) / 2, (fieldMin.y + fieldMax.y) / 2));
    gui.Frame(panel);
    // Select all, type 25:10, Enter: refused; then 21:35: taken.
    for (const char* typed : {"25:10", "21:35"}) {
        // Enter ends the edit: click into the field again.
        gui.PressMouse(ImGuiMouseButton_Left);
        gui.Frame(panel);
        gui.ReleaseMouse(ImGuiMouseButton_Left);
        gui.Frame(panel);
        io.KeyCtrl = true;
        // The harness's key code for A (ImGui 1.86 maps named keys to the
        // platform's codes through KeyMap).
        constexpr int kKeyA = 'A';
        io.KeyMap[ImGuiKey_A] = kKeyA;
        // Ctrl+A selects the whole field, so the typed characters replace the time rather than
        // adding to it.
        io.KeysDown[kKeyA] = true;
        gui.Frame(panel);
        io.KeysDown[kKeyA] = false;
        io.KeyCtrl = false;
        gui.Frame(panel);
        for (const char* p = typed; *p != '\0'; ++p)
            io.AddInputCharacter(static_cast<unsigned>(*p));
        gui.Frame(panel);
        io.KeysDown[13] = true;
        gui.Frame(panel);
        io.KeysDown[13] = false;
        gui.Frame(panel);
        if (std::string(typed) == "25:10") {
            // Item recording is turned off after the first pass, since the field was already
            // found.
            AppStateEnableItems(false);
            EXPECT_EQ(+plot->plotTime->dt.nHour, 12);
            // A refused time still posts a request on Enter, with the unchanged hour 12.
            EXPECT_EQ(+exchange.requestTime.nHour, 12);  // Enter posts the request again
        }
    }
    // The second pass, 21:35, is accepted and carried into both the plot time and the request.
    EXPECT_EQ(+plot->plotTime->dt.nHour, 21);
    EXPECT_EQ(+plot->plotTime->dt.nMinute, 35);
    EXPECT_EQ(+exchange.requestTime.nHour, 21);
}
