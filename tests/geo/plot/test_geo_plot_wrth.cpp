// Broadcast list of the geo plot: on-air windows (also across midnight),
// the time, day and frequency filters, the passband ids, a row selection
// and a sort kept across rebuilds; the no-list notice in the harness.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "ui/ImGuiHeadless.h"

namespace {

WrthRecord Row(int id, float khz, int sh, int sm, int eh, int em, const char* program, float power = 100,
               bool daily = true)
{
    WrthRecord r;
    r.id = id;
    r.frequency = khz;
    r.startHour = sh;
    r.startMinute = sm;
    r.endHour = eh;
    r.endMinute = em;
    r.program = program;
    r.power = power;
    r.days = daily ? "daily" : ".2.....";
    for (int d = 0; d < 7; ++d)
        r.dayFlags[d] = daily || d == 1 ? 1 : 0;
    r.longitude = 10.0f + id;
    r.latitude = 45.0f;
    return r;
}

AppDateTime At(int h, int m, int s)
{
    AppDateTime t{};
    t.nHour = h;
    t.nMinute = m;
    t.nSecond = s;
    t.nYear = 2026;
    t.nMonth = 5;
    t.nDay = 4;
    return t;
}

// Monday 2026-05-04 at h:m:s UTC.
int64_t Monday(int h, int m, int s) { return 1777852800 + h * 3600 + m * 60 + s; }

struct Wrth : ::testing::Test {
    WsjtxCallerTable table;
    NoaaFileExchange exchange;
    WrthList list;
    std::unique_ptr<AppGuiGEOplot> plot;
    void SetUp() override
    {
        appGuiSettings.bHighlightMemories = false;
        appGuiSettings.bCenterSelectedMemory = false;
        plot = std::make_unique<AppGuiGEOplot>(0, nullptr, &exchange, &table, &list);
    }
};

}  // namespace

TEST(WrthOnAir, WindowsAcrossMidnight)
{
    const WrthRecord night = Row(1, 9410, 22, 0, 2, 0, "Night");
    const WrthRecord morning = Row(2, 6000, 8, 0, 9, 0, "Morning");
    const struct {
        const WrthRecord* r;
        int h, m, s;
        bool on;
    } cases[] = {{&night, 23, 30, 0, true},  {&night, 1, 59, 0, true},   {&night, 2, 0, 0, true},
                 {&night, 2, 1, 0, false},   {&night, 21, 59, 59, false}, {&night, 22, 0, 0, true},
                 {&morning, 9, 0, 0, false}, {&morning, 8, 59, 59, true}, {&morning, 8, 0, 0, true},
                 {&morning, 7, 59, 59, false}};
    for (const auto& c : cases)
        EXPECT_EQ(AppGuiGEOplot::WrthOnAir(*c.r, At(c.h, c.m, c.s)), c.on)
            << c.r->program << " " << c.h << ":" << c.m << ":" << c.s;
}

TEST_F(Wrth, FiltersAndPassband)
{
    list.records = {Row(1, 9410, 22, 0, 2, 0, "Night"), Row(2, 9410, 8, 0, 9, 0, "Morning"),
                    Row(3, 6000, 8, 0, 9, 0, "Low"), Row(4, 9420, 8, 0, 9, 0, "Tuesday", 100, false)};
    plot->fixedNowUnix = Monday(8, 30, 0);
    plot->FilterWrthTable(9000, 10000, 9405, 9415);
    ASSERT_EQ(plot->wrthShown.size(), 1u);  // on air, in the view, on Monday
    EXPECT_EQ(plot->wrthShown[0].id, 2);
    EXPECT_EQ(plot->wrthRefilter, 0);
    EXPECT_TRUE(plot->wrthPassbandIds.empty());  // highlight option off
    // Nothing changes without a refilter request.
    plot->wrthTimeFilter = 0;
    plot->FilterWrthTable(9000, 10000, 9405, 9415);
    EXPECT_EQ(plot->wrthShown.size(), 1u);
    plot->wrthRefilter = 1;
    plot->FilterWrthTable(9000, 10000, 9405, 9415);
    EXPECT_EQ(plot->wrthShown.size(), 3u);
    plot->wrthFreqFilter = 0;
    plot->wrthRefilter = 1;
    plot->FilterWrthTable(9000, 10000, 9405, 9415);
    EXPECT_EQ(plot->wrthShown.size(), 4u);
    // Highlight option: rebuilt every frame, passband ids collected.
    appGuiSettings.bHighlightMemories = true;
    plot->FilterWrthTable(9000, 10000, 9405, 9415);
    EXPECT_EQ(plot->wrthPassbandIds, (std::vector<int64_t>{1, 2}));
    appGuiSettings.bHighlightMemories = false;
}

TEST_F(Wrth, SelectionMarksTheSiteAndAsksForATune)
{
    list.records = {Row(1, 9410, 0, 0, 23, 59, "A very long programme name that is longer than sixty-four "
                                               "characters in all, to be cut")};
    plot->wrthTimeFilter = plot->wrthFreqFilter = 0;
    plot->FilterWrthTable(0, 30000, 0, 0);
    plot->SelectWrthRow(0);
    EXPECT_EQ(plot->selectedWrthId, 1);
    EXPECT_FLOAT_EQ(plot->wrthTuneRequest, 9410000.0f);
    EXPECT_EQ(std::string(plot->markCaller.name).size(), 63u);
    EXPECT_FLOAT_EQ(plot->markCaller.longitude, 11.0f);
    EXPECT_EQ(plot->markCalled.longitude, kGeoNoPosition);
    EXPECT_EQ(plot->redrawRequest, 1);
}

TEST_F(Wrth, SortKeptAcrossRebuilds)
{
    list.records = {Row(1, 9410, 0, 0, 23, 59, "A", 250), Row(2, 9420, 0, 0, 23, 59, "B", 0.5f),
                    Row(3, 9430, 0, 0, 23, 59, "C", 100)};
    plot->wrthTimeFilter = plot->wrthFreqFilter = 0;
    plot->wrthSortColumn = 5;  // "Pwr(kW)"
    plot->wrthSortDirection = ImGuiSortDirection_Ascending;
    plot->FilterWrthTable(0, 30000, 0, 0);
    ASSERT_EQ(plot->wrthShown.size(), 3u);
    EXPECT_EQ(plot->wrthShown[0].id, 2);
    EXPECT_EQ(plot->wrthShown[1].id, 3);
    EXPECT_EQ(plot->wrthShown[2].id, 1);
}

TEST_F(Wrth, NoticeWithoutConnectionAndTunedRowFollowed)
{
    ImGuiHeadless gui(ImVec2(900, 400));
    list.resultCode = 0x100;  // no internet connection
    plot->wrthTimeFilter = plot->wrthFreqFilter = 0;
    bool notice = false;
    gui.Frame([&] {
        plot->WrthTable(ImVec2(800, 300), 9410.2, 0, 30000, 0, 0);
        notice = gui.Context()->CurrentWindow->DC.CursorPos.y > 0;  // drawn without crash
    });
    EXPECT_TRUE(notice);
    EXPECT_TRUE(plot->wrthShown.empty());
    // With rows: the row on the tuned kHz becomes the selection without a click.
    list.resultCode = 0;
    list.records = {Row(1, 6000, 0, 0, 23, 59, "A"), Row(2, 9410, 0, 0, 23, 59, "B"), Row(3, 9410, 0, 0, 23, 59, "C")};
    plot->wrthRefilter = 1;
    gui.Frames(2, [&] { plot->WrthTable(ImVec2(800, 300), 9410.2, 0, 30000, 0, 0); });
    EXPECT_EQ(plot->selectedWrthId, 2);
    EXPECT_FLOAT_EQ(plot->selectedWrthFreq, 9410000.0f);
    EXPECT_EQ(plot->markCaller.longitude, kGeoNoPosition);  // marked only after a click
}
