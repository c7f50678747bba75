// Caller table upkeep of the geo plot: expiry frame by frame, locator
// links, caller selection and its marks, lookup results applied to callers
// and links, background lookup planning; and the table drawn in the
// headless harness (sort by a column, selection by a row click).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/settings/AppSettings.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "geo/map/AppGuiLoadFiles.h"
#include "geo/udp/Maidenhead.h"
#include "geo/downloads/NoaaFileExchange.h"
#include "ui/ImGuiHeadless.h"

namespace {

// 2026-05-04 12:00:00 UTC.
constexpr int64_t kNoon = 1777896000;

WsjtxCallerRecord Caller(int id, const char* call, const char* locator, int h, int m, int s,
                         const char* called = "")
{
    WsjtxCallerRecord r{};
    r.id = id;
    r.type = WSJTX_TYPE_DECODE;
    std::strncpy(r.caller, call, 15);
    std::strncpy(r.locator, locator, 15);
    std::strncpy(r.called, called, 15);
    r.longitude = locator[0] ? static_cast<float>(LocatorToLongitude(locator)) : kGeoNoPosition;
    r.latitude = locator[0] ? static_cast<float>(LocatorToLatitude(locator)) : kGeoNoPosition;
    r.lastCall = WsjtxCallTime{h, m, s};
    r.firstCall = r.lastCall;
    r.count = 1;
    return r;
}

WsjtxLocatorLink Link(int id, const char* call, const char* locator)
{
    WsjtxLocatorLink l{};
    l.id = id;
    std::strncpy(l.callsign, call, 15);
    std::strncpy(l.locator, locator, 15);
    l.longitude = l.latitude = kGeoNoPosition;
    return l;
}

QrzLookupResult Result(const char* call, const char* grid, int32_t flags, float lon = kGeoNoPosition,
                       float lat = kGeoNoPosition)
{
    QrzLookupResult r{};
    std::strncpy(r.callsign, call, 15);
    std::strncpy(r.call, call, 15);
    std::strncpy(r.grid, grid, 15);
    r.flags = flags;
    r.longitude = lon;
    r.latitude = lat;
    return r;
}

struct Callers : ::testing::Test {
    WsjtxCallerTable table;
    NoaaFileExchange exchange;
    WrthList list;
    std::unique_ptr<AppGuiGEOplot> plot;

    void SetUp() override
    {
        appGuiSettings.bQrzLookup = false;
        plot = std::make_unique<AppGuiGEOplot>(0, nullptr, &exchange, &table, &list);
        plot->fixedNowUnix = kNoon;
    }
    int Frame()
    {
        EXPECT_EQ(WaitWithTimeout(&table), 0);
        plot->tableHeld = true;
        const int n = plot->UpdateCallerTable();
        plot->tableHeld = false;
        WsjtxReleaseTable(&table);
        return n;
    }
};

}  // namespace

TEST_F(Callers, ThreeExpiredCallersLeaveInThreeFrames)
{
    table.callers = {Caller(1, "K1AA", "FN42", 11, 58, 0), Caller(2, "K2BB", "FN31", 12, 0, 0),
                     Caller(3, "K3CC", "EM10", 11, 57, 30), Caller(4, "K4DD", "DM79", 11, 58, 0)};
    table.links = {Link(1, "DL1X", ""), Link(3, "G4Y", ""), Link(2, "F5Z", "")};
    plot->deleteMsg = 1;
    plot->deleteTimeoutIndex = 0;  // 1 minute
    plot->lastCallerCount = 4;
    EXPECT_EQ(Frame(), 3);
    EXPECT_EQ(Frame(), 2);
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Frame(), 1);
    ASSERT_EQ(table.callers.size(), 1u);
    EXPECT_EQ(table.callers[0].id, 2);
    ASSERT_EQ(table.links.size(), 1u);
    EXPECT_EQ(table.links[0].id, 2);
    EXPECT_EQ(plot->callersChanged, 1);
    EXPECT_EQ(plot->redrawRequest, 1);
}

TEST_F(Callers, ExpiryAcrossMidnightAndWithoutTimeout)
{
    plot->fixedNowUnix = kNoon - 12 * 3600 + 30;  // 00:00:30
    table.callers = {Caller(1, "K1AA", "FN42", 23, 59, 50), Caller(2, "K2BB", "FN31", 23, 50, 0)};
    plot->deleteMsg = 1;
    plot->deleteTimeoutIndex = 0;
    Frame();
    ASSERT_EQ(table.callers.size(), 1u);  // heard 40 s ago stays, 10:30 ago goes
    EXPECT_EQ(table.callers[0].id, 1);
    plot->deleteTimeoutIndex = -1;  // stored time-out in no list entry: nothing expires
    plot->lastExpiryCheck = std::tm{};
    plot->fixedNowUnix += 3600;
    Frame();
    EXPECT_EQ(table.callers.size(), 1u);
}

TEST_F(Callers, AStampAheadOfOurClockIsHeardNowNotADayAgo)
{
    // 12:00:00; time-out 1 minute.
    struct Case {
        int h, m, s;
        bool stays;
    };
    const Case cases[] = {
        {12, 0, 20, true},    // a sender 20 s ahead
        {12, 30, 0, true},    // 30 min ahead
        {23, 59, 59, true},   // 12 h ahead at most: still ahead
        {11, 59, 10, true},   // 50 s ago
        {11, 58, 0, false},   // 2 min ago
        {0, 0, 0, false},     // 12 h ago
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s));
        table.callers = {Caller(1, "K1AA", "FN42", c.h, c.m, c.s)};
        plot->deleteMsg = 1;
        plot->deleteTimeoutIndex = 0;
        plot->lastExpiryCheck = std::tm{};
        Frame();
        EXPECT_EQ(table.callers.size(), c.stays ? 1u : 0u);
    }
    // Just after midnight, a caller heard at 23:59:50 is 40 s old.
    plot->fixedNowUnix = kNoon + 12 * 3600 + 30;   // 00:00:30 the next day
    table.callers = {Caller(1, "K1AA", "FN42", 23, 59, 50), Caller(2, "K2BB", "FN31", 23, 58, 0)};
    plot->lastExpiryCheck = std::tm{};
    Frame();
    ASSERT_EQ(table.callers.size(), 1u);
    EXPECT_EQ(table.callers[0].id, 1);
}

TEST_F(Callers, SelectionMarksAndLocatorLinks)
{
    table.callers = {Caller(1, "K1AA", "FN42", 12, 0, 0, "DL1ABC"), Caller(2, "K2BB", "FN42", 12, 0, 0),
                     Caller(3, "K3CC", "EM10", 12, 0, 0, "CQ DX")};
    table.links = {Link(1, "DL1ABC", "JO62")};
    table.links[0].longitude = 13.0f;
    table.links[0].latitude = 52.5f;
    plot->SelectCaller(table.callers[0], 0);
    EXPECT_EQ(plot->selectedCallerId, 1);
    EXPECT_STREQ(plot->markCaller.name, "K1AA");
    EXPECT_STREQ(plot->markCaller.locator, "FN42");
    EXPECT_STREQ(plot->markCalled.name, "DL1ABC");
    EXPECT_STREQ(plot->markCalled.locator, "JO62");
    EXPECT_FLOAT_EQ(plot->markCalled.longitude, 13.0f);
    Frame();
    ASSERT_EQ(plot->locatorLinks.size(), 1u);  // the other caller in FN42
    EXPECT_EQ(plot->locatorLinks[0].id, 2);
    // A "CQ" called station: no name, no position.
    plot->SelectCaller(table.callers[2], 2);
    EXPECT_STREQ(plot->markCalled.name, "");
    EXPECT_EQ(plot->markCalled.longitude, kGeoNoPosition);
    // A caller with an empty locator gives no links.
    table.callers.push_back(Caller(4, "K4DD", "", 12, 0, 0));
    plot->SelectCaller(table.callers[3], 3);
    Frame();
    EXPECT_TRUE(plot->locatorLinks.empty());
    // Clearing.
    plot->ResetWSJTXTable();
    EXPECT_TRUE(table.callers.empty());
    EXPECT_TRUE(table.links.empty());
    EXPECT_EQ(plot->selectedCallerId, -1);
}

TEST_F(Callers, LookupResultsMarkOrCompleteLocators)
{
    table.callers = {Caller(1, "K1AA", "JN45", 12, 0, 0), Caller(2, "K2BB", "JN45", 12, 0, 0),
                     Caller(3, "K3CC", "JN45", 12, 0, 0), Caller(4, "K4DD", "", 12, 0, 0)};
    EXPECT_TRUE(plot->ApplyLookupToCallers(Result("K1AA", "JN45ab", 0x80, 8.5f, 45.1f)));
    EXPECT_STREQ(table.callers[0].locator, "JN45ab");
    EXPECT_FLOAT_EQ(table.callers[0].longitude, 8.5f);
    EXPECT_FALSE(plot->ApplyLookupToCallers(Result("K2BB", "JN55", 0x80)));
    EXPECT_STREQ(table.callers[1].locator, "JN45 !");
    EXPECT_FALSE(plot->ApplyLookupToCallers(Result("K3CC", "", QRZ_NOT_FOUND)));
    EXPECT_STREQ(table.callers[2].locator, "JN45 ?");
    // A caller without a grid takes the reply's grid and position (the
    // empty locator counts as a mismatch, so no replacement is reported).
    EXPECT_FALSE(plot->ApplyLookupToCallers(Result("K4DD", "IO91wm", 0x80)));
    EXPECT_STREQ(table.callers[3].locator, "IO91wm");
    EXPECT_NEAR(table.callers[3].longitude, LocatorToLongitude("IO91wm"), 1e-4);
    EXPECT_NEAR(table.callers[3].latitude, LocatorToLatitude("IO91wm"), 1e-4);
}

TEST_F(Callers, LinkResultsPlaceTheCalledStation)
{
    table.callers = {Caller(1, "K1AA", "FN42", 12, 0, 0, "DL1ABC")};
    table.links = {Link(1, "DL1ABC", "")};
    plot->SelectCaller(table.callers[0], 0);
    EXPECT_EQ(plot->markCalled.longitude, kGeoNoPosition);
    EXPECT_TRUE(plot->ApplyLookupToLinks(Result("DL1ABC", "JO62qm", 0x80)));
    EXPECT_STREQ(table.links[0].locator, "JO62qm");
    EXPECT_NEAR(table.links[0].longitude, LocatorToLongitude("JO62qm"), 1e-4);
    EXPECT_NEAR(plot->markCalled.longitude, LocatorToLongitude("JO62qm"), 1e-4);
    EXPECT_FALSE(plot->ApplyLookupToLinks(Result("DL1ABC", "", QRZ_NOT_FOUND)));
}

TEST_F(Callers, AFailedLookupChangesNoLinkAndNoCaller)
{
    table.callers = {Caller(1, "K1AA", "", 12, 0, 0, "DL1ABC"), Caller(2, "K2BB", "FN31", 12, 0, 0)};
    table.links = {Link(1, "DL1ABC", "")};
    plot->SelectCaller(table.callers[0], 0);
    // Flags of failed lookups: a refused account (0x68), a failed download,
    // a malformed reply, finished with nothing read.
    const int32_t failures[] = {QRZ_SERVICE_ERROR | QRZ_NEW_KEY | QRZ_DONE, QRZ_DOWNLOAD_FAILED | QRZ_DONE,
                                QRZ_FILE_ERROR | QRZ_DONE, QRZ_DONE, 0};
    for (const int32_t flags : failures) {
        SCOPED_TRACE(flags);
        EXPECT_FALSE(plot->ApplyLookupToLinks(Result("DL1ABC", "", flags, 0.0f, 0.0f)));
        EXPECT_STREQ(table.links[0].locator, "");
        EXPECT_EQ(table.links[0].longitude, kGeoNoPosition);
        EXPECT_EQ(table.links[0].latitude, kGeoNoPosition);
        EXPECT_EQ(plot->markCalled.longitude, kGeoNoPosition);
        EXPECT_FALSE(plot->ApplyLookupToCallers(Result("K1AA", "", flags, 0.0f, 0.0f)));
        EXPECT_FALSE(plot->ApplyLookupToCallers(Result("K2BB", "", flags, 0.0f, 0.0f)));
        EXPECT_STREQ(table.callers[0].locator, "");
        EXPECT_EQ(table.callers[0].longitude, kGeoNoPosition);
        EXPECT_STREQ(table.callers[1].locator, "FN31");
    }
}

TEST_F(Callers, OnlyTheAnswerToTheOutstandingRequestIsTaken)
{
    appGuiSettings.bQrzLookup = true;
    for (int i = 0; i < 10000 && plot->lookupBackground->GetState() != EACTIVE_IDLE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(plot->lookupBackground->GetState(), EACTIVE_IDLE);
    // An answer to an earlier request for the same callsign waits.
    QrzLookupResult old = Result("K1AA", "", QRZ_DOWNLOAD_FAILED | QRZ_DONE);
    old.sequence = 7;
    plot->lookupBackground->results[0] = old;
    plot->lookupBackground->ready = 1;
    table.callers = {Caller(1, "K1AA", "FN42", 12, 0, 0)};
    std::strcpy(plot->pendingCaller, "K1AA");
    plot->pendingSequence = 8;
    Frame();
    EXPECT_STREQ(plot->pendingCaller, "K1AA");   // still waiting for its own
    EXPECT_EQ(plot->lookupResults[0].sequence, 0u);
    QrzLookupResult fresh = Result("K1AA", "FN42ab", QRZ_DATA_READ | QRZ_DONE, -71.5f, 42.1f);
    fresh.sequence = 8;
    plot->lookupBackground->results[0] = fresh;
    Frame();
    EXPECT_STREQ(plot->pendingCaller, "");
    EXPECT_EQ(plot->lookupResults[0].sequence, 8u);
    EXPECT_STREQ(table.callers[0].locator, "FN42ab");
    appGuiSettings.bQrzLookup = false;
}

TEST_F(Callers, ACallerLookedUpBeforeIsLookedUpAgainNotAnsweredFromTheOldResult)
{
    setenv("ORVANE_NET_PROBE", "down", 1);   // lookups fail at once, nothing leaves the machine
    appGuiSettings.bQrzLookup = true;
    table.callers = {Caller(1, "K1AA", "FN42", 12, 0, 0)};
    // The first lookup, answered (it failed) and taken.
    Frame();
    ASSERT_STREQ(plot->pendingCaller, "K1AA");
    const uint32_t first = plot->pendingSequence;
    ASSERT_NE(first, 0u);
    for (int i = 0; i < 10000 && plot->pendingCaller[0] != '\0'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
    }
    ASSERT_STREQ(plot->pendingCaller, "");
    EXPECT_EQ(plot->lookupResults[0].sequence, first);
    // A day later the same caller is due again: a new request, whose own
    // answer is taken.
    plot->fixedNowUnix += 86400;
    table.callers[0].lastCall = WsjtxCallTime{12, 0, 0};
    Frame();
    ASSERT_STREQ(plot->pendingCaller, "K1AA");
    const uint32_t second = plot->pendingSequence;
    EXPECT_NE(second, first);
    for (int i = 0; i < 10000 && plot->pendingCaller[0] != '\0'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
    }
    EXPECT_STREQ(plot->pendingCaller, "");
    EXPECT_EQ(plot->lookupResults[0].sequence, second);
    appGuiSettings.bQrzLookup = false;
}

TEST_F(Callers, BackgroundLookupsArePlannedOncePerDay)
{
    setenv("ORVANE_NET_PROBE", "down", 1);   // lookups fail at once, nothing leaves the machine
    appGuiSettings.bQrzLookup = true;
    // Waits until the worker took the last request (a new one is then kept).
    const auto taken = [&] {
        for (int i = 0; i < 400 && plot->lookupBackground->request.load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    table.callers = {Caller(1, "K1AA", "FN42", 12, 0, 0, "DL1ABC"), Caller(2, "K2BB", "FN31", 12, 0, 0, "DL1ABC")};
    ASSERT_EQ(WaitWithTimeout(&table), 0);
    plot->ScheduleLookups();
    EXPECT_STREQ(plot->pendingCaller, "K1AA");
    EXPECT_STREQ(plot->pendingCalled, "DL1ABC");
    ASSERT_EQ(table.links.size(), 1u);
    EXPECT_EQ(table.links[0].id, 1);
    EXPECT_EQ(table.callers[0].lastLookup.nYear, 2026);
    // The next caller calls the same station: no second link, no second lookup.
    std::memset(plot->pendingCaller, 0, 16);
    std::memset(plot->pendingCalled, 0, 16);
    taken();
    plot->ScheduleLookups();
    EXPECT_STREQ(plot->pendingCaller, "K2BB");
    EXPECT_STREQ(plot->pendingCalled, "");
    EXPECT_EQ(table.links.size(), 1u);
    // Both stamped today: nothing due until tomorrow.
    std::memset(plot->pendingCaller, 0, 16);
    plot->ScheduleLookups();
    EXPECT_STREQ(plot->pendingCaller, "");
    plot->fixedNowUnix += 86400;
    taken();
    plot->ScheduleLookups();
    EXPECT_STREQ(plot->pendingCaller, "K1AA");
    WsjtxReleaseTable(&table);
    appGuiSettings.bQrzLookup = false;
}

TEST_F(Callers, TableSortAndRowClickInTheHarness)
{
    table.callers = {Caller(1, "K1AA", "FN42", 12, 0, 5), Caller(2, "K2BB", "FN31", 11, 0, 0),
                     Caller(3, "K3CC", "EM10", 11, 30, 0)};
    ImGuiHeadless gui(ImVec2(1200, 500));
    const auto draw = [&] { plot->GeoLocatorTable(ImVec2(1100, 400), "HF 1"); };
    gui.Frames(3, draw);
    // Header of "Last Call": column 4. Click on it sorts ascending by the time.
    ImGuiTable* t = gui.Context()->Tables.GetByIndex(0);
    ASSERT_NE(t, nullptr);
    const ImRect header = t->Columns[4].ClipRect;
    gui.MoveMouse(ImVec2(header.Min.x + 5, t->OuterRect.Min.y + 5));
    gui.Frame(draw);
    gui.PressMouse(ImGuiMouseButton_Left);
    gui.Frame(draw);
    gui.ReleaseMouse(ImGuiMouseButton_Left);
    gui.Frames(2, draw);
    ASSERT_EQ(table.callers.size(), 3u);
    EXPECT_EQ(table.callers[0].id, 2);
    EXPECT_EQ(table.callers[1].id, 3);
    EXPECT_EQ(table.callers[2].id, 1);
    // A new caller arrives: sorted in with the same specs.
    table.callers.push_back(Caller(4, "K4DD", "DM79", 11, 15, 0));
    gui.Frames(2, draw);
    EXPECT_EQ(table.callers[1].id, 4);
    // Click on the second data row selects that caller.
    const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
    (void)rowHeight;
    const float y = t->OuterRect.Min.y + t->RowPosY2 - t->RowPosY1;
    gui.MoveMouse(ImVec2(t->OuterRect.Min.x + 10, t->OuterRect.Min.y + 2.5f * (t->RowPosY2 - t->RowPosY1)));
    (void)y;
    gui.Frame(draw);
    gui.PressMouse(ImGuiMouseButton_Left);
    gui.Frame(draw);
    gui.ReleaseMouse(ImGuiMouseButton_Left);
    gui.Frame(draw);
    EXPECT_EQ(plot->selectedCallerId, 4);
    EXPECT_EQ(plot->selectedCallerRow, 1);
    EXPECT_STREQ(plot->markCaller.name, "K4DD");
}
