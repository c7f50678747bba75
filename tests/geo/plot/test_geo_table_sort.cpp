// The sort shared by the geo plot's caller table and broadcast list: when a
// header request sorts, what is kept of it, the dirty mark, the specs
// pointer handed back, and a remembered order applied to rebuilt rows; for
// both row types with their own comparators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/panels/AppSortCompare.h"
#include "geo/downloads/AppGuiWRTH.h"
#include "geo/plot/GeoTableSort.h"
#include "base/WsjtxCallerRecord.h"

namespace {

WsjtxCallerRecord Caller(int id, const char* call, int snr)
{
    WsjtxCallerRecord r{};
    r.id = id;
    std::strncpy(r.caller, call, sizeof(r.caller) - 1);
    r.snr = snr;
    return r;
}

WrthRecord Station(int id, float khz, const char* program, float power)
{
    WrthRecord r;
    r.id = id;
    r.frequency = khz;
    r.program = program;
    r.power = power;
    return r;
}

// Callers: column 5 is the callsign, 10 the SNR (user id = index).
std::vector<WsjtxCallerRecord> Callers()
{
    return {Caller(1, "K3CC", -5), Caller(2, "G4AA", -20), Caller(3, "JA1BB", 3), Caller(4, "DL2DD", -5)};
}
// Stations: column 2 is the program, 5 the power.
std::vector<WrthRecord> Stations()
{
    return {Station(1, 9410, "Delta", 250), Station(2, 6000, "Alpha", 0.5f), Station(3, 7300, "Charlie", 100),
            Station(4, 11700, "Bravo", 100)};
}

template <class Row>
std::vector<int> Ids(const std::vector<Row>& rows)
{
    std::vector<int> ids;
    for (const Row& r : rows)
        ids.push_back(r.id);
    return ids;
}

// Sort specs as the table hands them over: one column, dirty.
struct HeaderSpecs {
    ImGuiTableColumnSortSpecs column{};
    ImGuiTableSortSpecs specs{};
    HeaderSpecs(int index, ImGuiSortDirection direction)
    {
        column.ColumnIndex = static_cast<ImS16>(index);
        column.ColumnUserID = static_cast<ImGuiID>(index);
        column.SortDirection = direction;
        specs.Specs = &column;
        specs.SpecsCount = 1;
        specs.SpecsDirty = true;
    }
};

struct HeaderCase {
    int column;
    ImGuiSortDirection direction;
    std::vector<int> order;
};

template <class Row>
void CheckHeaderSorts(std::vector<Row> (*make)(), GeoRowCompare compare, const std::vector<HeaderCase>& cases)
{
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + " direction " + std::to_string(c.direction));
        std::vector<Row> rows = make();
        HeaderSpecs h(c.column, c.direction);
        int32_t column = -1, direction = 0;
        EXPECT_TRUE(GeoSortTableRows(&h.specs, false, rows, compare, &column, &direction));
        EXPECT_EQ(Ids(rows), c.order);
        EXPECT_FALSE(h.specs.SpecsDirty);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(direction, c.direction);
        EXPECT_EQ(AppGuiSortSpecs, nullptr);
        // The remembered order gives the same rows from the unsorted list.
        std::vector<Row> rebuilt = make();
        GeoSortRowsBy(rebuilt, column, direction, compare);
        EXPECT_EQ(Ids(rebuilt), c.order);
        EXPECT_EQ(AppGuiSortSpecs, nullptr);
    }
}

}  // namespace

TEST(GeoTableSort, HeaderRequestSortsCallersAndKeepsTheOrder)
{
    // Equal SNRs (ids 1 and 4) fall back to the id in either direction.
    CheckHeaderSorts<WsjtxCallerRecord>(Callers, AppGuiCompareLocators,
                                        {{5, ImGuiSortDirection_Ascending, {4, 2, 3, 1}},
                                         {5, ImGuiSortDirection_Descending, {1, 3, 2, 4}},
                                         {10, ImGuiSortDirection_Ascending, {2, 1, 4, 3}},
                                         {10, ImGuiSortDirection_Descending, {3, 1, 4, 2}}});
}

TEST(GeoTableSort, HeaderRequestSortsStationsAndKeepsTheOrder)
{
    CheckHeaderSorts<WrthRecord>(Stations, CompareWrthRecords,
                                 {{2, ImGuiSortDirection_Ascending, {2, 4, 3, 1}},
                                  {2, ImGuiSortDirection_Descending, {1, 3, 4, 2}},
                                  {5, ImGuiSortDirection_Ascending, {2, 3, 4, 1}},
                                  {0, ImGuiSortDirection_Descending, {4, 1, 3, 2}}});
}

// When the rows are left alone: clean specs without a re-sort request, no
// specs (table not sortable), fewer than two rows (the request stays
// pending until there is something to order), and no remembered column.
TEST(GeoTableSort, NothingToDoLeavesRowsAndRequest)
{
    std::vector<WsjtxCallerRecord> rows = Callers();
    const std::vector<int> before = Ids(rows);
    HeaderSpecs clean(5, ImGuiSortDirection_Ascending);
    clean.specs.SpecsDirty = false;
    int32_t column = -1, direction = 0;
    EXPECT_FALSE(GeoSortTableRows(&clean.specs, false, rows, AppGuiCompareLocators, &column, &direction));
    EXPECT_EQ(Ids(rows), before);
    EXPECT_EQ(column, -1);
    EXPECT_FALSE(GeoSortTableRows<WsjtxCallerRecord>(nullptr, true, rows, AppGuiCompareLocators));
    EXPECT_EQ(Ids(rows), before);

    std::vector<WsjtxCallerRecord> one = {Caller(7, "K1AA", 0)};
    HeaderSpecs dirty(5, ImGuiSortDirection_Ascending);
    EXPECT_FALSE(GeoSortTableRows(&dirty.specs, true, one, AppGuiCompareLocators));
    EXPECT_TRUE(dirty.specs.SpecsDirty);

    std::vector<WrthRecord> stations = Stations();
    GeoSortRowsBy(stations, -1, ImGuiSortDirection_Ascending, CompareWrthRecords);
    EXPECT_EQ(Ids(stations), (std::vector<int>{1, 2, 3, 4}));
}

// A caller added or dropped re-sorts with the specs already in force.
TEST(GeoTableSort, ResortRequestUsesCleanSpecs)
{
    std::vector<WsjtxCallerRecord> rows = Callers();
    HeaderSpecs h(10, ImGuiSortDirection_Descending);
    ASSERT_TRUE(GeoSortTableRows(&h.specs, false, rows, AppGuiCompareLocators));
    rows.push_back(Caller(5, "W1EE", 10));
    EXPECT_FALSE(GeoSortTableRows(&h.specs, false, rows, AppGuiCompareLocators));
    EXPECT_EQ(Ids(rows).back(), 5);
    EXPECT_TRUE(GeoSortTableRows(&h.specs, true, rows, AppGuiCompareLocators));
    EXPECT_EQ(Ids(rows), (std::vector<int>{5, 3, 1, 4, 2}));
}
