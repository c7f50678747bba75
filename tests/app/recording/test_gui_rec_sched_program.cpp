// The "Recordings Scheduler" window in the running program: opened from the
// panel's "Scheduler" button, drawn over an empty schedule table, and closed
// again by the same button; its table sorted by a click on a column header.
#include "app/ShellProgram.h"

#include <algorithm>
#include <utility>

#include "db/DbTestUtil.h"

namespace {

using shell_test::ShellProgram;

bool HasWindow(const json_read::Value& dump, const std::string& name)
{
    const json_read::Value& w = dump["windows"];
    for (std::size_t i = 0; i < w.items.size(); ++i)
        if (w[i]["name"].Str() == name)
            return true;
    return false;
}

TEST_F(ShellProgram, SchedulerWindowOpensAndClosesFromThePanel)
{
    const std::string script = "3 click @\"General Settings/Recording/Playback\"\n"
                               "6 click @\"General Settings/Scheduler\"\n" + DumpLine(10) +
                               "12 click @\"General Settings/Scheduler\"\n" + DumpLine(16);
    const auto r = Run({}, 18, script, true);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    EXPECT_TRUE(HasWindow(Dump(10), "Recordings Scheduler"));
    EXPECT_FALSE(HasWindow(Dump(16), "Recordings Scheduler"));
}

// The labels of the table's rows from the top down, as drawn (the rows'
// items by their place), and the scheduler's vector in its order.
std::string DrawnLabels(const json_read::Value& dump)
{
    const json_read::Value& rows = dump["recSched"]["schedules"];
    std::vector<std::pair<double, std::string>> drawn;
    for (const auto& r : rows.items) {
        const json_read::Value& item =
            dump["items"]["Recordings Scheduler/Row " + std::to_string(static_cast<long long>(r["id"].Num()))];
        if (item.items.size() == 4)
            drawn.emplace_back(item[1].Num(), r["label"].Str());
    }
    std::sort(drawn.begin(), drawn.end());
    std::string out;
    for (const auto& d : drawn)
        out += d.second;
    return out;
}

std::string VectorLabels(const json_read::Value& dump)
{
    std::string out;
    for (const auto& r : dump["recSched"]["schedules"].items)
        out += r["label"].Str();
    return out;
}

// At the first-start layout: three schedules labelled b, c, a (in the order
// of their starts). A row is selected; a click on the "Label" header (the
// pointer rests on it for a frame first, as a header takes no click from a
// pointer that arrives with the press) sorts
// the rows a, b, c and clears the selection, the next click c, b, a. "Sort"
// puts them back in the order of their starts, and the header's order is
// not applied again until the header is clicked.
TEST_F(ShellProgram, SchedulerTableSortsByAClickOnItsHeader)
{
    {
        // The first start creates the station database.
        const auto r = Run({}, 3, "", true);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::filesystem::path db = Path("db/dborvane.db");
    ASSERT_EQ(dbtest::Query(db, "INSERT INTO tbl_RecSchedule (idx, StartTime, StartDate, StopTime, StopDate, "
                                "TimeType, NameRec, Note) VALUES "
                                "(0, '10:00:00', '2030/01/01', '10:05:00', '2030/01/01', 1, 'b', ''),"
                                "(0, '11:00:00', '2030/01/01', '11:05:00', '2030/01/01', 1, 'c', ''),"
                                "(0, '12:00:00', '2030/01/01', '12:05:00', '2030/01/01', 1, 'a', '');"
                                "SELECT NameRec FROM tbl_RecSchedule ORDER BY ID;"),
              "b\nc\na");
    const std::string head = "@\"Recordings Scheduler/head/Label\"";
    const std::string script = "3 click @\"General Settings/Recording/Playback\"\n"
                               "6 click @\"General Settings/Scheduler\"\n"
                               "9 click @\"Recordings Scheduler/Row 2\"\n" + DumpLine(12) +
                               "13 move " + head + "\n14 click " + head + "\n" + DumpLine(18) +
                               "19 move " + head + "\n20 click " + head + "\n" + DumpLine(24) +
                               "26 click @\"Recordings Scheduler/Sort\"\n" + DumpLine(30) +
                               "32 click @\"Recordings Scheduler/Row 1\"\n" + DumpLine(36);
    const auto r = Run({}, 38, script, true);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    const json_read::Value first = Dump(12);
    EXPECT_EQ(first["items"]["Recordings Scheduler/head/Label"].items.size(), 4u) << "the header cell is named";
    EXPECT_EQ(first["recSched"]["selectedId"].Num(), 2);
    const struct {
        int frame;
        const char* order;
        int selectedId;
    } steps[] = {
        {12, "bca", 2},   // as the scheduler sorted them: by start
        {18, "abc", -1},  // "Label" ascending, the selection cleared
        {24, "cba", -1},  // "Label" descending
        {30, "bca", -1},  // "Sort": by start again
        {36, "bca", 1},   // a click on a row does not bring the header's order back
    };
    for (const auto& s : steps) {
        const json_read::Value d = Dump(s.frame);
        EXPECT_EQ(VectorLabels(d), s.order) << "frame " << s.frame;
        EXPECT_EQ(DrawnLabels(d), s.order) << "frame " << s.frame;
        EXPECT_EQ(d["recSched"]["selectedId"].Num(), s.selectedId) << "frame " << s.frame;
    }

    // The next start restores the header's last order ("Label" descending)
    // with the table (the Recording/Playback panel is open from the last
    // run): the rows stay in the order of their starts until the header is
    // clicked, which turns it to ascending.
    const std::string again = "6 click @\"General Settings/Scheduler\"\n" + DumpLine(12) +
                              "13 move " + head + "\n14 click " + head + "\n" + DumpLine(18);
    const auto r2 = Run({}, 20, again, true);
    ASSERT_EQ(r2.exitCode, 0) << r2.err;
    ASSERT_EQ(r2.err.find("not found"), std::string::npos) << r2.err;
    EXPECT_EQ(DrawnLabels(Dump(12)), "bca");
    EXPECT_EQ(DrawnLabels(Dump(18)), "abc");
}

}  // namespace
