// The memory table's count and list queries, run by the real worker over a
// fixture bank, against an independent Python reader of the same file: for
// every filter, search and window band at injected times the same IDs in
// the same order and the same total.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryTestUtil.h"
#include "RunCommand.h"
#include "memories/MemoryQueries.h"

using namespace memtest;

namespace {

// One search setting of the sweep. When on is false the case file writes -1 in place of the mode,
// although the other fields are still passed to the worker.
struct SearchCase {
    bool on;
    int mode;
    int freq;
    std::string name, channel;
};

// Parses "YYYY-MM-DD HH:MM" into the fields as std::tm keeps them, with no normalisation. For
// example, "2027-01-01 00:10" gives tm_year 127, tm_mon 0, tm_mday 1, tm_hour 0 and tm_min 10;
// fields the text lacks stay zero before the offsets.
std::tm Utc(const char* text)
{
    std::tm t{};
    std::sscanf(text, "%d-%d-%d %d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min);
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return t;
}

// Makes an SQL text literal by doubling each apostrophe, so d'Ivo becomes 'd''Ivo'.
std::string SqlText(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

class MemoryQueriesTest : public MemoryDbTest {
protected:
    std::string Extra() override
    {
        // 69999999, 70000000 and 70000001 straddle the test's spanHigh of 70000000, and 6000000
        // lies below its spanLow, so both edges of the band are probed.
        const int freqs[] = {6000000, 7000000, 69999999, 70000000, 70000001, 90000000};
        // "06:00 08:00" has no dash between its times.
        const char* times[] = {"", "22:00-02:00", "23:00-23:59", "00:00-00:30", "12:00-13:00", "06:00 08:00"};
        const char* dates[][2] = {{"", ""},           {"12-01", "01-31"}, {"2026-12-01", "2027-01-31"},
                                  {"01-01", "12-31"}, {"2026-06-01", "2026-06-30"}, {"06-01", "06-30"}};
        const std::string names[] = {"C\xC3\xB4te d'Ivoire", "Rock'n'Roll", "50%_off", "radio", "RADIO x", "d'Ivo"};
        const int modes[] = {1, 6, 11, 99, 6};
        std::ostringstream sql;
        int k = 0;
        // The 6 frequencies × 6 times × 6 date pairs give 216 combinations, with k running from 0
        // to 215. Names cycle by k % 6, modes by k % 5, latitude and longitude are NULL when k % 4
        // == 0, and the row is disabled when k % 7 == 3.
        for (int f : freqs)
            for (const char* t : times)
                for (const auto& d : dates) {
                    const std::string name = names[k % 6];
                    const int mode = modes[k % 5];
                    // Every fifth combination (44 of them) gets a second row whose channel is "dup
                    // x", so bank 10 gets 260 rows before the twins are added.
                    const int copies = k % 5 == 0 ? 2 : 1;
                    for (int c = 0; c < copies; ++c)
                        sql << "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, ChDescDab, idModo, latitude, "
                               "longitude, TimeUTC, StartDate, StopDate, Enabled) VALUES (10, "
                            << f << ", " << SqlText(name) << ", " << SqlText(c == 1 ? "dup x" : "ch_" + std::to_string(k % 3))
                            << ", " << mode << ", " << (k % 4 == 0 ? "NULL" : std::to_string(k % 90)) << ", "
                            << (k % 4 == 0 ? "NULL" : "12.5") << ", '" << t << "', '" << d[0] << "', '" << d[1]
                            << "', '" << (k % 7 == 3 ? "false" : "true") << "');\n";
                    ++k;
                }
        // Twins whose first rows are deleted: the first enabled one stands
        // for the group, and a group deleted whole shows nothing (it still
        // counts in the total).
        const char* twins[][2] = {{"twin", "false"}, {"twin", "true"}, {"twin", "true"},
                                  {"gone", "false"}, {"gone", "false"}, {"twin", "false"}};
        for (const auto& t : twins)
            sql << "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name, ChDescDab, idModo, Enabled) VALUES (10, 7100000, '"
                << t[0] << "', 'tw', 6, '" << t[1] << "');\n";
        // Another bank that must never show up.
        sql << "INSERT INTO tbl_Memorie (idBanco, FreqHz, Name) VALUES (11, 7000000, 'other');\n";
        return sql.str();
    }
};

TEST_F(MemoryQueriesTest, WorkerMatchesIndependentReader)
{
    const std::vector<SearchCase> searches = {
        {false, 0, 0, "", ""},   {true, 0, 0, "d'I", ""},     {true, 6, 0, "", ""},
        {true, 0, 70000000, "", "x"}, {true, 0, 0, "50%_", ""}, {true, 11, 0, "o", "CH_"},
    };
    // The first two times sit on either side of the New Year midnight, and the others fall in
    // mid-June at midday and at 07:00. Together they hit the fixture's wrapping times and seasons.
    const char* times[] = {"2026-12-31 23:30", "2027-01-01 00:10", "2026-06-15 12:30", "2026-06-15 07:00"};
    const int slots[] = {0, 2, 4};
    const int spanLow = 6500000, spanHigh = 70000000;

    CAppGuiDatabase w(0, 1);
    w.Start();
    std::ostringstream cases;
    std::vector<std::string> got;
    Result r;
    // Each filter gets 6 searches × 3 slots × 4 times = 72 cases, and each case is one worker
    // request.
    for (int filter = 0; filter < kMemFilterCount; ++filter)
        for (const SearchCase& s : searches)
            for (int slot : slots)
                for (const char* now : times) {
                    MemoryQueryInput in;
                    in.bank = 10;
                    in.filter = filter;
                    in.windowSlot = slot;
                    in.spanLow = spanLow;
                    in.spanHigh = spanHigh;
                    in.search = s.on;
                    in.searchMode = s.mode;
                    in.searchFreqHz = s.freq;
                    in.searchName = s.name;
                    in.searchChannel = s.channel;
                    in.utcNow = Utc(now);
                    AppDbRequest req;
                    BuildMemoryQueries(in, &req.list, &req.count);
                    const uint64_t seq = w.SetParams(true, req);
                    ASSERT_GT(seq, 0u);
                    ASSERT_TRUE(WaitIdleResult(w, r, seq));
                    ASSERT_EQ(r.info.errors, 0) << req.list.sql;
                    // Each result is recorded as "total:id,id,…". An empty list leaves the line
                    // ending in ':', which the nonEmpty count below relies on.
                    std::string line = std::to_string(r.info.total) + ":";
                    for (int i = 0; i < r.info.rowsRead; ++i)
                        line += (i ? "," : "") + std::to_string(r.rows[i].ID);
                    got.push_back(line);
                    // One tab-separated line per case, in the same order as got, for the Python
                    // reader. Its column order is the contract with that script.
                    cases << 10 << '\t' << filter << '\t' << slot << '\t' << spanLow << '\t' << spanHigh << '\t'
                          << (s.on ? s.mode : -1) << '\t' << s.freq << '\t' << s.name << '\t' << s.channel << '\t'
                          << now << '\n';
                }

    const fs::path casesFile = base / "cases.txt";
    WriteFile(casesFile, cases.str());
    const test_aids::CommandResult ref = test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/memory_reference.py",
                                                              {StationDb().string(), casesFile.string()});
    ASSERT_EQ(ref.status, 0) << ref.err;
    const std::vector<std::string> want = ref.Lines(true);
    // The sizes must agree first, because the loop below pairs the lines by index.
    ASSERT_EQ(want.size(), got.size());
    int nonEmpty = 0, distinct = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "case " << i;
        nonEmpty += got[i].back() != ':';
        // Only changes between consecutive cases count, so a sweep whose rules never alter the
        // output fails the check below.
        distinct += i > 0 && got[i] != got[i - 1];
    }
    // The fixture exercises the rules: most cases list something, and the
    // cases differ from each other.
    EXPECT_GT(nonEmpty, static_cast<int>(got.size()) / 3);
    EXPECT_GT(distinct, static_cast<int>(got.size()) / 3);
}

// The time filter by hand: schedules across midnight and seasons across New
// Year are listed while they run; the other rules stay (blank texts pass,
// full dates stand as they are, a lone start time never matches).
class TimeFilterCases : public MemoryDbTest {
protected:
    std::string Extra() override
    {
        // IDs are fixed and the frequencies rise by 10 kHz with the ID, so frequency order equals
        // ID order and the expected name lists read in ID order.
        return "INSERT INTO tbl_Memorie (ID, idBanco, FreqHz, Name, idModo, TimeUTC, StartDate, StopDate) VALUES "
               "(1, 10, 6000000, 'night', 6, '22:00-02:00', '', ''),"
               "(2, 10, 6010000, 'day', 6, '08:00-17:00', '', ''),"
               "(3, 10, 6020000, 'allday', 6, '', '', ''),"
               "(4, 10, 6030000, 'winter', 6, '', '10-25', '03-28'),"
               "(5, 10, 6040000, 'summer', 6, '', '03-29', '10-24'),"
               "(6, 10, 6050000, 'fulldates', 6, '', '2026-11-01', '2027-02-01'),"
               "(7, 10, 6060000, 'inverted', 6, '', '2027-02-01', '2026-11-01'),"
               "(8, 10, 6070000, 'nightwinter', 6, '23:00-00:30', '12-01', '01-31'),"
               "(9, 10, 6080000, 'lonestart', 6, '22:00', '', ''),"
               "(10, 10, 6090000, 'tomidnight', 6, '21:00-00:00', '', '');";
    }
};

TEST_F(TimeFilterCases, WindowsWrapPastMidnightAndNewYear)
{
    struct Case {
        const char* now;
        const char* names;   // listed, in frequency order
    };
    // Worked example: at 23:30 on Dec 31, tomidnight (21:00-00:00) is listed, but at 00:10 it is
    // not, while night (22:00-02:00) stays listed until 01:59 and is gone at 02:01. Winter (10-25
    // to 03-28) wraps the year, so it is listed on both 03-28 and 10-25, and summer takes over on
    // 03-29. Inverted and lonestart appear in no case.
    const Case cases[] = {
        {"2026-12-31 23:30", "night allday winter fulldates nightwinter tomidnight"},
        {"2027-01-01 00:10", "night allday winter fulldates nightwinter"},
        {"2027-01-01 01:59", "night allday winter fulldates"},
        {"2027-01-01 02:01", "allday winter fulldates"},
        {"2026-07-01 12:00", "day allday summer"},
        {"2026-07-01 21:30", "allday summer tomidnight"},
        {"2026-03-28 00:00", "night allday winter tomidnight"},
        {"2026-03-29 22:00", "night allday summer tomidnight"},
        {"2026-10-25 00:30", "night allday winter"},
    };
    CAppGuiDatabase w(0, 1);
    w.Start();
    Result r;
    for (const Case& c : cases) {
        MemoryQueryInput in;
        in.bank = 10;
        in.filter = MEMFILTER_TIME;
        in.windowSlot = 0;
        in.utcNow = Utc(c.now);
        AppDbRequest req;
        BuildMemoryQueries(in, &req.list, &req.count);
        const uint64_t seq = w.SetParams(true, req);
        ASSERT_GT(seq, 0u);
        ASSERT_TRUE(WaitIdleResult(w, r, seq));
        ASSERT_EQ(r.info.errors, 0) << req.list.sql;
        std::string names;
        for (int i = 0; i < r.info.rowsRead; ++i)
            names += (i ? " " : "") + std::string(r.rows[i].Name);
        EXPECT_EQ(names, c.names) << c.now;
    }
}

// An injected name and channel must reach the database only as bound parameters. The count
// statement binds just the bank, even with the search on and the time and span filter set, and the
// bank is also the list's first parameter.
TEST(MemoryQueryText, ValuesNeverEnterTheSql)
{
    MemoryQueryInput in;
    in.bank = 3;
    in.filter = MEMFILTER_TIME_SPAN;
    in.windowSlot = 1;
    in.search = true;
    in.searchName = "x' OR 1=1; --";
    in.searchChannel = "'--";
    in.searchMode = 4;
    in.searchFreqHz = 7100000;
    in.spanLow = 1;
    in.spanHigh = 2;
    AppDbStatement list, count;
    BuildMemoryQueries(in, &list, &count);
    EXPECT_EQ(list.sql.find("OR 1=1"), std::string::npos);
    EXPECT_EQ(list.sql.find("'--"), std::string::npos);
    EXPECT_NE(std::find(list.params.begin(), list.params.end(), DbValue(std::string("x' OR 1=1; --"))), list.params.end());
    EXPECT_EQ(count.params, std::vector<DbValue>{DbValue(int64_t{3})});
    EXPECT_EQ(list.params.front(), DbValue(int64_t{3}));

    // Labels of the four filters.
    const char* button[] = {"No Filter", "Time Filter", "Span Filter", "Time+Span Filter"};
    const char* menu[] = {"-", "Time", "Span", "Time+Span"};
    for (int f = 0; f < kMemFilterCount; ++f) {
        EXPECT_STREQ(MemFilterButtonLabel(f), button[f]);
        EXPECT_STREQ(MemFilterMenuLabel(f), menu[f]);
    }
}

// The time filter's date, time and year texts hold every field whole, also
// for values far outside a calendar's range.
TEST(MemoryQueryText, TimeFilterTextsHoldAnyFieldValue)
{
    struct Case {
        // The texts add 1900 to the year and 1 to the month, so the sums must be formed in a type
        // wider than int. For example, INT_MAX + 1900 gives 2147485547, and INT_MAX + 1 as the
        // month gives 2147483648.
        int year, mon, mday, hour, min;  // as std::tm keeps them
        const char *date, *now, *yearText;
    };
    // Year -1895 becomes 5 and is padded to four digits as "0005". INT_MIN + 1900 gives
    // -2147481748, and the minus signs of the fields simply follow the dashes.
    const Case cases[] = {
        {126, 0, 2, 7, 5, "2026-01-02", "2026-01-02 07:05", "2026"},
        {-1895, 8, 9, 0, 0, "0005-09-09", "0005-09-09 00:00", "0005"},
        {INT_MAX, 11, 31, 23, 59, "2147485547-12-31", "2147485547-12-31 23:59", "2147485547"},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, "-2147481748--2147483647--2147483648",
         "-2147481748--2147483647--2147483648 -2147483648:-2147483648", "-2147481748"},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, "2147485547-2147483648-2147483647",
         "2147485547-2147483648-2147483647 2147483647:2147483647", "2147485547"},
    };
    for (const Case& c : cases) {
        MemoryQueryInput in;
        in.bank = 7;
        in.filter = MEMFILTER_TIME;
        in.utcNow.tm_year = c.year;
        in.utcNow.tm_mon = c.mon;
        in.utcNow.tm_mday = c.mday;
        in.utcNow.tm_hour = c.hour;
        in.utcNow.tm_min = c.min;
        AppDbStatement list;
        // The count statement is passed as nullptr here, and only the list statement is checked.
        BuildMemoryQueries(in, &list, nullptr);
        // Parameter 0 is the bank. Parameters 1 to 3 are the date, the date with time, and the
        // year texts, in that order.
        ASSERT_GE(list.params.size(), 4u) << c.date;
        EXPECT_EQ(list.params[1], DbValue(std::string(c.date)));
        EXPECT_EQ(list.params[2], DbValue(std::string(c.now)));
        EXPECT_EQ(list.params[3], DbValue(std::string(c.yearText)));
    }
}

} // namespace
