/*
 * Checks the three table comparators used with qsort and std::sort against the sort specs
 * published in AppGuiSortSpecs. The reference test runs sort_reference.py, reads its CASE, ROW and
 * EXPECT lines, builds records from the tab-separated fields and compares the sorted IDs with the
 * expected list. Each sort is wrapped in a SortScope, which sets the global spec pointer and
 * clears it on destruction, so a comparator called outside a scope sees no specs. The worked cases
 * then pin tie-breaking by ID, passing over columns, unterminated texts, far-apart values, NaN and
 * unsigned fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/panels/AppSortCompare.h"
#include "db/AppMemoryRecord.h"
#include "base/WsjtxCallerRecord.h"
#include "db/RecScheduleRecord.h"
#include "app/ReferenceScript.h"
#include "tests/app/ReferenceScript.h"

namespace {

std::vector<std::string> SplitTabs(const std::string& line)
{
    // Every tab ends a field, so empty fields are kept: "a\t\tb" gives {"a", "", "b"} and an empty
    // line gives {""}, which keeps f[0] valid for the caller.
    std::vector<std::string> f;
    size_t from = 0;
    while (true) {
        const size_t tab = line.find('\t', from);
        f.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) {
            break;
        }
        from = tab + 1;
    }
    return f;
}

template <size_t N>
void SetText(char (&field)[N], const std::string& s)
{
    // Leaves room for the terminating zero; the whole field is zeroed first so no bytes of an
    // earlier text remain after the copy.
    ASSERT_LT(s.size(), N) << s;
    memset(field, 0, N);
    memcpy(field, s.data(), s.size());
}

// Owns the column specs and publishes them through AppGuiSortSpecs for the
// duration of one sort, the way a table owner does.
class SortScope {
public:
    // Each pair is (column, direction); the column number fills both ColumnUserID and ColumnIndex,
    // and the list position becomes SortOrder, so the first pair is the primary key.
    explicit SortScope(const std::vector<std::pair<int, int>>& columns)
    {
        for (size_t i = 0; i < columns.size(); ++i) {
            ImGuiTableColumnSortSpecs s;
            s.ColumnUserID = static_cast<ImGuiID>(columns[i].first);
            s.ColumnIndex = static_cast<ImS16>(columns[i].first);
            s.SortOrder = static_cast<ImS16>(i);
            s.SortDirection = columns[i].second;
            _columns.push_back(s);
        }
        // _columns is not changed after this, so the data pointer stays valid for the scope's
        // life; an empty list publishes a null Specs with a count of 0.
        _specs.Specs = _columns.empty() ? nullptr : _columns.data();
        _specs.SpecsCount = static_cast<int>(_columns.size());
        _specs.SpecsDirty = true;
        AppGuiSortSpecs = &_specs;
    }
    // Clearing the pointer lets later comparisons run without specs; the reference test checks
    // that it is null once all cases are done.
    ~SortScope() { AppGuiSortSpecs = nullptr; }

private:
    std::vector<ImGuiTableColumnSortSpecs> _columns;
    ImGuiTableSortSpecs _specs;
};

// Reads whitespace-separated "column:direction" tokens, for example "4:2 0:1" gives {(4, 2), (0,
// 1)}; an empty text gives no specs.
std::vector<std::pair<int, int>> ParseSpecs(const std::string& text)
{
    std::vector<std::pair<int, int>> specs;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const size_t colon = item.find(':');
        specs.emplace_back(std::stoi(item.substr(0, colon)), std::stoi(item.substr(colon + 1)));
    }
    return specs;
}

// Field order of a memories ROW: ID, frequency, name, mode, latitude, longitude.
AppMemoryRecord MemoryRow(const std::vector<std::string>& f)
{
    AppMemoryRecord r{};
    r.ID = std::stoll(f[0]);
    r.FreqHz = std::stoi(f[1]);
    SetText(r.Name, f[2]);
    SetText(r.ModeDesc, f[3]);
    r.latitude = strtof(f[4].c_str(), nullptr);
    r.longitude = strtof(f[5].c_str(), nullptr);
    return r;
}

// A callers ROW has 18 fields; the first and last call times take three integers each.
WsjtxCallerRecord CallerRow(const std::vector<std::string>& f)
{
    WsjtxCallerRecord r{};
    r.id = std::stoi(f[0]);
    r.type = std::stoi(f[1]);
    r.dialFrequency = static_cast<uint32_t>(std::stoul(f[2]));
    r.firstCall = {std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5])};
    r.lastCall = {std::stoi(f[6]), std::stoi(f[7]), std::stoi(f[8])};
    SetText(r.caller, f[9]);
    SetText(r.locator, f[10]);
    SetText(r.called, f[11]);
    r.deltaFrequency = std::stoi(f[12]);
    r.power = std::stoi(f[13]);
    r.snr = std::stoi(f[14]);
    r.count = std::stoi(f[15]);
    r.latitude = strtof(f[16].c_str(), nullptr);
    r.longitude = strtof(f[17].c_str(), nullptr);
    return r;
}

// A schedules ROW: ID, six start date and time parts, time type, duration, name.
RecScheduleRecord ScheduleRow(const std::vector<std::string>& f)
{
    RecScheduleRecord r{};
    r.ID = std::stoll(f[0]);
    r.start.nYear = std::stoi(f[1]);
    r.start.nMonth = std::stoi(f[2]);
    r.start.nDay = std::stoi(f[3]);
    r.start.nHour = std::stoi(f[4]);
    r.start.nMinute = std::stoi(f[5]);
    r.start.nSecond = std::stoi(f[6]);
    r.TimeType = static_cast<uint8_t>(std::stoi(f[7]));
    r.durationMinutes = std::stoi(f[8]);
    SetText(r.NameRec, f[9]);
    return r;
}

// Sorts with qsort, which is not stable, so the ID list matches a stable reference only where the
// comparator itself orders every pair; the IDs come back space-separated, for example "3 5 1".
template <class Row, class Make, class GetId>
std::string SortAndList(const std::vector<std::vector<std::string>>& rowFields, Make make, GetId getId,
                        int (*compare)(const void*, const void*))
{
    std::vector<Row> rows;
    for (const auto& f : rowFields) {
        rows.push_back(make(f));
    }
    qsort(rows.data(), rows.size(), sizeof(Row), compare);
    std::string ids;
    for (const auto& r : rows) {
        ids += (ids.empty() ? "" : " ") + std::to_string(getId(r));
    }
    return ids;
}

TEST(SortReference, AllThreeTablesMatchPythonStableSorts)
{
    const std::vector<std::string> lines = RunReferenceScript("sort_reference.py");
    int cases = 0;
    std::string table;
    std::string specText;
    std::vector<std::vector<std::string>> rows;
    // CASE starts a new table and spec list and drops the previous rows; ROW adds a row without
    // its tag; EXPECT sorts the rows gathered so far and compares the IDs.
    for (const auto& line : lines) {
        const auto f = SplitTabs(line);
        if (f[0] == "CASE") {
            table = f[1];
            specText = f.size() > 2 ? f[2] : "";
            rows.clear();
        } else if (f[0] == "ROW") {
            rows.emplace_back(f.begin() + 1, f.end());
        } else if (f[0] == "EXPECT") {
            // The scope lives only for this EXPECT line, so each case publishes its own specs and
            // the pointer is cleared before the next line is read.
            SortScope scope(ParseSpecs(specText));
            std::string got;
            if (table == "memories") {
                got = SortAndList<AppMemoryRecord>(rows, MemoryRow, [](const AppMemoryRecord& r) { return r.ID; },
                                                   AppGuiCompareMemories);
            } else if (table == "callers") {
                got = SortAndList<WsjtxCallerRecord>(rows, CallerRow, [](const WsjtxCallerRecord& r) { return r.id; },
                                                     AppGuiCompareLocators);
            } else {
                got = SortAndList<RecScheduleRecord>(rows, ScheduleRow,
                                                     [](const RecScheduleRecord& r) { return r.ID; },
                                                     AppGuiCompareSchedules);
            }
            EXPECT_EQ(f[1], got) << table << " specs [" << specText << "]";
            ++cases;
        }
    }
    // A shortened reference output would otherwise pass with fewer cases checked.
    EXPECT_EQ(180, cases);
    EXPECT_EQ(nullptr, AppGuiSortSpecs);
}

// ---- Worked cases ------------------------------------------------------------

AppMemoryRecord Memory(int64_t id, float lat, const char* name = "", int32_t freq = 0)
{
    AppMemoryRecord r{};
    r.ID = id;
    r.latitude = lat;
    r.FreqHz = freq;
    // Copies at most one byte less than the field, so the zeroed last byte keeps Name terminated.
    strncpy(r.Name, name, sizeof(r.Name) - 1);
    return r;
}

std::vector<int64_t> Ids(const std::vector<AppMemoryRecord>& rows)
{
    std::vector<int64_t> ids;
    for (const auto& r : rows) {
        ids.push_back(r.ID);
    }
    return ids;
}

TEST(CompareMemories, DescendingLatitudeWithAscendingIdTieBreak)
{
    std::vector<AppMemoryRecord> rows = {Memory(7, 45.3f), Memory(3, 45.8f), Memory(9, 45.3f), Memory(1, 45.3f),
                                         Memory(5, 45.8f)};
    {
        // Column 4 compares latitude here: the 45.8 rows (3, 5) come before the 45.3 rows (1, 7,
        // 9), and each tie is in ascending ID even though the direction is descending.
        SortScope scope({{4, ImGuiSortDirection_Descending}});
        qsort(rows.data(), rows.size(), sizeof(AppMemoryRecord), AppGuiCompareMemories);
    }
    EXPECT_EQ((std::vector<int64_t>{3, 5, 1, 7, 9}), Ids(rows));
}

TEST(CompareMemories, ColumnsWithoutKeyPassOnAndNoSpecsSortById)
{
    std::vector<AppMemoryRecord> rows = {Memory(4, 1.0f, "b", 200), Memory(2, 1.0f, "a", 100),
                                         Memory(3, 1.0f, "a", 300)};
    {
        // Traced expectation: 4, whose name is "b", goes ahead of both "a" rows, and the remaining
        // columns then put 3 before 2.
        SortScope scope({{2, ImGuiSortDirection_Ascending}, {12, ImGuiSortDirection_Descending},
                         {1, ImGuiSortDirection_Descending}, {0, ImGuiSortDirection_Descending}});
        qsort(rows.data(), rows.size(), sizeof(AppMemoryRecord), AppGuiCompareMemories);
    }
    EXPECT_EQ((std::vector<int64_t>{4, 3, 2}), Ids(rows));
    // With the scope gone the comparator falls back to ascending ID, turning 4 3 2 into 2 3 4.
    qsort(rows.data(), rows.size(), sizeof(AppMemoryRecord), AppGuiCompareMemories);  // no specs set
    EXPECT_EQ((std::vector<int64_t>{2, 3, 4}), Ids(rows));
}

TEST(CompareMemories, UnterminatedTextsAreReadWithinTheField)
{
    AppMemoryRecord a = Memory(1, 0.0f);
    AppMemoryRecord b = Memory(2, 0.0f);
    // Both texts fill their whole fields with no terminating zero, so the comparator must stop at
    // the field size.
    memset(a.Name, 'x', sizeof(a.Name));
    memset(b.Name, 'x', sizeof(b.Name));
    memset(a.ModeDesc, 'M', sizeof(a.ModeDesc));
    memset(b.ModeDesc, 'M', sizeof(b.ModeDesc));
    SortScope scope({{1, ImGuiSortDirection_Ascending}, {3, ImGuiSortDirection_Ascending}});
    EXPECT_LT(AppGuiCompareMemories(&a, &b), 0);  // equal texts: the ID decides
    // Changing byte 63 makes b's name greater, which shows the comparison reaches that byte and
    // still orders both ways.
    b.Name[63] = 'y';
    EXPECT_LT(AppGuiCompareMemories(&a, &b), 0);
    EXPECT_GT(AppGuiCompareMemories(&b, &a), 0);
}

TEST(CompareMemories, FarApartValuesDoNotWrap)
{
    // A wrapping 32-bit difference would put these the wrong way round.
    AppMemoryRecord lowId = Memory(INT32_MIN, 0.0f, "", INT32_MIN + 5);
    // INT32_MIN and INT32_MAX differ by more than INT32_MAX, and so do the two frequencies, so a
    // 32-bit subtraction would overflow; both the no-spec path and column 0 ascending must still
    // put lowId first.
    AppMemoryRecord highId = Memory(INT32_MAX, 0.0f, "", INT32_MAX);
    EXPECT_LT(AppGuiCompareMemories(&lowId, &highId), 0);
    EXPECT_GT(AppGuiCompareMemories(&highId, &lowId), 0);
    SortScope scope({{0, ImGuiSortDirection_Ascending}});
    EXPECT_LT(AppGuiCompareMemories(&lowId, &highId), 0);
}

TEST(CompareMemories, NotANumberIsAConsistentLastValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<AppMemoryRecord> rows;
    // Rows whose index is divisible by 3, 67 of the 200, get NaN; the rest take latitudes 0 to 10.
    for (int i = 0; i < 200; ++i) {
        rows.push_back(Memory(i, (i % 3 == 0) ? nan : static_cast<float>((i * 37) % 11)));
    }
    SortScope scope({{4, ImGuiSortDirection_Ascending}});
    // Antisymmetric over every pair, so any sort algorithm stays within bounds.
    for (const auto& a : rows) {
        for (const auto& b : rows) {
            const int ab = AppGuiCompareMemories(&a, &b);
            const int ba = AppGuiCompareMemories(&b, &a);
            ASSERT_EQ(ab > 0, ba < 0);
            ASSERT_EQ(ab == 0, ba == 0);
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const AppMemoryRecord& a, const AppMemoryRecord& b) { return AppGuiCompareMemories(&a, &b) < 0; });
    // After sorting, all NaN rows form a tail and the rows before it ascend by latitude.
    const auto firstNan = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return std::isnan(r.latitude); });
    EXPECT_TRUE(std::all_of(firstNan, rows.end(), [](const auto& r) { return std::isnan(r.latitude); }));
    EXPECT_TRUE(std::is_sorted(rows.begin(), firstNan,
                               [](const auto& a, const auto& b) { return a.latitude < b.latitude; }));
}

TEST(CompareLocators, UnsignedDialFrequencyAndTimes)
{
    WsjtxCallerRecord a{};
    WsjtxCallerRecord b{};
    a.id = 1;
    b.id = 2;
    // 3000000000 exceeds INT32_MAX, so a comes out greater only if the frequency is compared as
    // unsigned.
    a.dialFrequency = 3000000000u;
    b.dialFrequency = 14074000u;
    a.firstCall = {0, 59, 59};
    b.firstCall = {1, 0, 0};
    {
        SortScope scope({{2, ImGuiSortDirection_Ascending}});
        EXPECT_GT(AppGuiCompareLocators(&a, &b), 0);
    }
    {
        // a's first call {0, 59, 59} is earlier than b's {1, 0, 0} when compared field by field;
        // descending puts the later time first, so a comes after b.
        SortScope scope({{3, ImGuiSortDirection_Descending}});
        EXPECT_GT(AppGuiCompareLocators(&a, &b), 0);
    }
}

TEST(CompareSchedules, MonthEndsShareAStartDateKey)
{
    RecScheduleRecord a{};
    RecScheduleRecord b{};
    a.ID = 10;
    b.ID = 20;
    a.start = {9, 0, 0, 2024, 1, 31, 0};  // 31 January
    b.start = {8, 0, 0, 2024, 2, 1, 0};   // 1 February: the same key
    {
        // The two dates share a key, so column 2 ties and column 3's start time, 9 against 8, puts
        // a after b.
        SortScope scope({{2, ImGuiSortDirection_Ascending}, {3, ImGuiSortDirection_Ascending}});
        EXPECT_GT(AppGuiCompareSchedules(&a, &b), 0);  // the start time decides
    }
    {
        SortScope scope({{2, ImGuiSortDirection_Descending}});
        EXPECT_LT(AppGuiCompareSchedules(&a, &b), 0);  // full tie: ID ascending whatever the direction
    }
    // The last check expects a first under column 4 descending once a's TimeType differs from b's
    // 0.
    a.TimeType = 1;
    {
        SortScope scope({{4, ImGuiSortDirection_Descending}});
        EXPECT_LT(AppGuiCompareSchedules(&a, &b), 0);
    }
}

} // namespace
