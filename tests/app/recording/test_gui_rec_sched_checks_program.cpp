// The "Recordings Scheduler" window in the running program on the emulated
// board, driven by scripts, with the station database checked by the
// sqlite3 tool between the runs (one run folder, three runs):
// 1. a schedule typed in for 25 s ahead (room for a slow start and slow
//    frames), 10 s long, UTC, label "sched-1 a_b", added and run: its row in
//    the table's own text forms, a recording under the automatic name of
//    the second it began, started and stopped in the first of the engine's
//    checks at or after the schedule's start and stop (the dump's moments
//    of the checks), holding every packet the board handed over in between;
//    the script waits past the schedule's stop on the clock;
// 2. Delete and Delete All with their questions; the date rules (31/4
//    becomes 30, 29/2/2027 becomes 28); a duration of 60:01 refused with
//    "Warning! Parameter not valid." and no row added;
// 3. a database whose table refuses every write (a trigger raising ABORT):
//    "Warning! Error saving data into Database." and the table unchanged.
// And a stream that fails under a scheduled recording: the occurrence ends
// at once with a line in its log, and the next schedule records as usual;
// the panel shows the failure until the user acts on the scheduler, also
// past the stop of the last schedule, when the engine reloads its table.
#include "app/RecProgramUtil.h"
#include "base/AppDateTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace {

using namespace rec_program;

std::string Sql(const fs::path& db, const std::string& sql)
{
    test_aids::CommandOptions merged;
    merged.mergeErr = true;
    std::string out = test_aids::RunCommand({"sqlite3", db.string(), sql}, merged).out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// One row of the schedule table's VALUES: a UTC recording "label" from
// `from` to `to`.
std::string ScheduleRow(const std::string& label, std::time_t from, std::time_t to)
{
    std::tm a{}, b{};
    ::gmtime_r(&from, &a);
    ::gmtime_r(&to, &b);
    char t[128];
    std::strftime(t, sizeof t, "'%H:%M:%S', '%Y/%m/%d', ", &a);
    std::string v = "(0, " + std::string(t);
    std::strftime(t, sizeof t, "'%H:%M:%S', '%Y/%m/%d', ", &b);
    return v + t + "1, '" + label + "', '')";
}

// The statement that schedules the given rows.
std::string ScheduleInsert(const std::string& rows)
{
    return "INSERT INTO tbl_RecSchedule (idx, StartTime, StartDate, StopTime, StopDate, TimeType, NameRec, Note) "
           "VALUES " + rows + ";";
}

// Script lines that type text into one of the window's fields (click,
// select all, type).
std::string Type(int frame, const std::string& field, const std::string& text)
{
    return std::to_string(frame) + " click @\"Recordings Scheduler/" + field + "\"\n" + std::to_string(frame + 2) +
           " key ctrl+A\n" + std::to_string(frame + 3) + " text \"" + text + "\"\n";
}

std::string Two(int v)
{
    char t[16];
    std::snprintf(t, sizeof t, "%02d", v);
    return t;
}

std::size_t Rows(const json_read::Value& d) { return d["recSched"]["schedules"].items.size(); }

// One action of the engine (its start or stop of a scheduled recording) as
// the dump's `recSched` tells it: the rule held at the check that acted and
// not at the check before, and that check ran in the first frame after its
// period. So the action came no earlier than the rule allows, and its
// lateness is the program's own: the check period and the frame it ran in.
void ExpectFirstDueCheck(const json_read::Value& sched, const char* action,
                         const std::function<bool(int64_t utcMs)>& due)
{
    const json_read::Value& t = sched[action];
    ASSERT_FALSE(t.IsNull()) << action;
    const auto utc = static_cast<int64_t>(t["utcMs"].Num());
    const auto before = static_cast<int64_t>(t["checkBeforeUtcMs"].Num());
    EXPECT_TRUE(due(utc)) << action << " at " << utc << " ms";
    EXPECT_FALSE(due(before)) << action << ": the check before, at " << before << " ms, already had it due";
    const double period = sched["checkPeriodMs"].Num();
    EXPECT_GE(t["tickMs"].Num() - t["checkBeforeTickMs"].Num(), period) << action;
    EXPECT_LT(t["frameBeforeTickMs"].Num() - t["checkBeforeTickMs"].Num(), period)
        << action << ": the frame before had a check due already";
}

// A scheduled recording from `start` to `stop` (seconds since 1970): it
// began in the first check at or after its start, and ended in the first
// check at or after its stop whose millisecond part passed the limit the
// engine took from its start.
void ExpectScheduledTimes(const json_read::Value& sched, std::time_t start, std::time_t stop)
{
    const auto startMs = static_cast<int64_t>(start) * 1000, stopMs = static_cast<int64_t>(stop) * 1000;
    ExpectFirstDueCheck(sched, "started", [&](int64_t ms) { return ms >= startMs; });
    const auto limit = static_cast<int64_t>(sched["stopLimitMs"].Num());
    EXPECT_EQ(limit, std::min<int64_t>(static_cast<int64_t>(sched["startPhaseMs"].Num()) + 50, 500));
    ExpectFirstDueCheck(sched, "stopped", [&](int64_t ms) { return ms >= stopMs && ms % 1000 > limit; });
}

// The time stamp of an automatic recording name ("%Y_%m_%d-%H_%M_%S-UTC-<label>.kx4").
std::time_t NameStamp(const std::string& name, const std::string& label)
{
    std::tm t{};
    const std::string tail = "-UTC-" + label + ".kx4";
    if (name.size() != 19 + tail.size() || name.compare(19, std::string::npos, tail) != 0 ||
        ::strptime(name.substr(0, 19).c_str(), "%Y_%m_%d-%H_%M_%S", &t) == nullptr)
        return -1;
    return ::timegm(&t);
}

TEST_F(RecChecks, SchedulerWindowEndToEnd)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the schedule is typed for a wall-clock second; too slow under a sanitizer";
#endif
    AppGuiSettings s = Automatic("");
    const fs::path db = Path("db/dborvane.db");

    // --- 1. add and run a schedule 25 s ahead: room for a slow start and
    // slow frames. When the scheduler was switched on only after that
    // moment (the program's clock at the switch says so), the run is
    // repeated with the schedule later.
    std::time_t target = 0, stopAt = 0;
    std::tm t{}, e{};
    gui_test::RunResult r;
    for (const int lead : {25, 60, 120}) {
        std::error_code ec;
        fs::remove(db, ec);
        fs::remove_all(Path("Recordings"), ec);
        Prepare(s);
        target = std::time(nullptr) + lead;
        ::gmtime_r(&target, &t);
        stopAt = target + 10;
        ::gmtime_r(&stopAt, &e);
        const std::string script =
            "5 click @\"General Settings/Scheduler\"\n"
            "10 click @\"Recordings Scheduler/UTC\"\n" +
            Type(12, "Start Year", std::to_string(t.tm_year + 1900)) + Type(17, "Start Month", Two(t.tm_mon + 1)) +
            Type(22, "Start Day", Two(t.tm_mday)) + Type(27, "Start Hour", Two(t.tm_hour)) +
            Type(32, "Start Minute", Two(t.tm_min)) + Type(37, "Start Second", Two(t.tm_sec)) +
            Type(42, "Duration Minutes", "00") + Type(47, "Duration Seconds", "10") +
            "52 click @\"Recordings Scheduler/Label\"\n"
            "54 text \"sched-1 a_b\"\n"
            "56 key Enter\n"
            "60 click @\"Recordings Scheduler/Add\"\n" + DumpLine(64) +
            "66 click @\"Recordings Scheduler/Run\"\n" + DumpLine(70) +
            // Past the stop, however late the run got here.
            "71 wait " + std::to_string(lead + 10 + 2) + "\n" + DumpLine(72);
        r = Run({}, 76, script, true, Env(20), 300);
        ASSERT_FALSE(r.timedOut);
        const json_read::Value on = Dump(70)["recSched"];
        if (!(on["running"].Bool() && on["nowUtcMs"].Num() >= static_cast<double>(target) * 1000.0))
            break;
    }
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out-of-range"), std::string::npos) << r.err;
    // The scheduler's clock (time() may still show the second before).
    ASSERT_GT(CAppDateTime::UnixSecondsNow(), stopAt) << "the run ended before the schedule's stop";

    const json_read::Value added = Dump(64);
    ASSERT_EQ(Rows(added), 1u);
    EXPECT_EQ(added["recSched"]["warning"].Str(), "");
    EXPECT_TRUE(Dump(70)["recSched"]["running"].Bool());
    char date[16], start[16], stop[16], stopDate[16];
    std::strftime(date, sizeof date, "%Y/%m/%d", &t);
    std::strftime(start, sizeof start, "%H:%M:%S", &t);
    std::strftime(stop, sizeof stop, "%H:%M:%S", &e);
    std::strftime(stopDate, sizeof stopDate, "%Y/%m/%d", &e);
    EXPECT_EQ(Sql(db, "SELECT ID, idx, Status, StartTime, StartDate, StopTime, StopDate, TimeType, NameRec, Note "
                      "FROM tbl_RecSchedule;"),
              std::string("1|0|0|") + start + "|" + date + "|" + stop + "|" + stopDate + "|1|sched-1 a_b|");
    // Started and stopped by the engine's own checks, no earlier than the
    // schedule says and no later than its check period and frames made it.
    const json_read::Value after = Dump(72)["recSched"];
    ExpectScheduledTimes(after, target, stopAt);
    // The file the engine named, with the time of its start: the schedule's
    // second or, on a slow machine, a later one up to the engine's start.
    const fs::path file = after["recFileName"].Str();
    EXPECT_EQ(file.parent_path(), fs::path("Recordings"));
    const std::time_t stamp = NameStamp(file.filename().string(), "sched-1 a_b");
    EXPECT_GE(stamp, target) << file;
    EXPECT_LE(stamp, static_cast<std::time_t>(after["started"]["utcMs"].Num() / 1000)) << file;
    ASSERT_TRUE(fs::exists(Path(file.string()))) << file << " (" << Recordings(Path("Recordings")).size()
                                                 << " recordings)";
    EXPECT_EQ(Recordings(Path("Recordings")).size(), 1u);
    // The header's start time is no earlier than the schedule's.
    EXPECT_GE(Reader(Path(file.string()))["start_time"].Num(), static_cast<double>(target));
    // Every packet the board handed over between the engine's start and its
    // stop, and only those.
    ExpectEveryDeliveredPacket(Path(file.string()), Dump(72));
    EXPECT_FALSE(after["recordingActive"].Bool());
    ASSERT_EQ(after["schedules"].items.size(), 1u);
    // Over: no longer pending, and nothing comes next.
    EXPECT_FALSE(after["schedules"][0]["pending"].Bool());
    EXPECT_EQ(after["nextId"].Num(), -1);

    // --- 2. Delete, the date rules, a refused duration, Delete All
    std::string script = "5 click @\"General Settings/Scheduler\"\n"
                         "10 click @\"Recordings Scheduler/Row 1\"\n"
                         "13 click @\"Recordings Scheduler/Delete\"\n"
                         "17 click @Warning!/Yes\n" + DumpLine(21) +
                         Type(23, "Start Year", "2026") + Type(28, "Start Month", "03") + Type(33, "Start Day", "31") +
                         Type(38, "Start Month", "04") + DumpLine(43) +
                         Type(45, "Start Year", "2027") + Type(50, "Start Month", "03") + Type(55, "Start Day", "29") +
                         Type(60, "Start Month", "02") + DumpLine(65) +
                         Type(67, "Duration Minutes", "60") + Type(72, "Duration Seconds", "01") +
                         "77 click @\"Recordings Scheduler/Add\"\n" + DumpLine(80) +
                         Type(82, "Duration Seconds", "00") +
                         "88 click @\"Recordings Scheduler/Add\"\n"
                         "91 click @\"Recordings Scheduler/Add\"\n" + DumpLine(94) +
                         "96 click @\"Recordings Scheduler/Delete All\"\n"
                         "100 click @Warning!/Yes\n" + DumpLine(104);
    r = Run({}, 106, script, true, Env(30));
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out-of-range"), std::string::npos) << r.err;
    EXPECT_EQ(Rows(Dump(21)), 0u);
    EXPECT_EQ(Dump(43)["recSched"]["editor"]["start"].Str().substr(0, 10), "30/04/2026");
    EXPECT_EQ(Dump(65)["recSched"]["editor"]["start"].Str().substr(0, 10), "28/02/2027");
    const json_read::Value refused = Dump(80)["recSched"];
    EXPECT_EQ(refused["warning"].Str(), "Warning! Parameter not valid.");
    EXPECT_EQ(refused["editor"]["durationMinutes"].Num(), 60);
    EXPECT_EQ(refused["editor"]["durationSeconds"].Num(), 1);
    EXPECT_EQ(refused["schedules"].items.size(), 0u) << "no row added";
    const json_read::Value two = Dump(94)["recSched"];
    EXPECT_EQ(two["warning"].Str(), "");
    EXPECT_EQ(two["schedules"].items.size(), 2u);
    EXPECT_EQ(Rows(Dump(104)), 0u);
    EXPECT_EQ(Sql(db, "SELECT count(*) FROM tbl_RecSchedule;"), "0");

    // --- 3. a table that refuses every write
    ASSERT_EQ(Sql(db, "INSERT INTO tbl_RecSchedule (idx, StartTime, StartDate, Stoptime, StopDate, Timetype, "
                      "NameRec, Note) VALUES (0, '10:00:00', '2030/01/01', '10:05:00', '2030/01/01', 1, 'kept', '');"
                      "CREATE TRIGGER no_ins BEFORE INSERT ON tbl_RecSchedule "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                      "CREATE TRIGGER no_upd BEFORE UPDATE ON tbl_RecSchedule "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
              "");
    const std::string before = Sql(db, "SELECT * FROM tbl_RecSchedule;");
    script = "5 click @\"General Settings/Scheduler\"\n" + DumpLine(9) +
             "10 click @\"Recordings Scheduler/Add\"\n" + DumpLine(14);
    r = Run({}, 16, script, true, Env(30));
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("out-of-range"), std::string::npos) << r.err;
    EXPECT_EQ(Rows(Dump(9)), 1u);
    const json_read::Value failed = Dump(14)["recSched"];
    EXPECT_EQ(failed["warning"].Str(), "Warning! Error saving data into Database.");
    EXPECT_EQ(failed["schedules"].items.size(), 1u);
    EXPECT_EQ(Sql(db, "SELECT * FROM tbl_RecSchedule;"), before);
}

// A stream that fails under a scheduled recording: schedule "a" runs from
// 15 s ahead for ten minutes, "b" from 36 s ahead (later again on a machine
// too slow for that) for 4 s; the board's
// transfers fail (error fault) 22 s of packets after the program's stream
// began, so during "a". The recording of "a" is closed whole, its log gets
// one line naming the failure and its code, and the occurrence ends at once
// ("b" is next). The user
// answers the warning and chooses KX4: "b" records at its time as usual,
// with no log of its own.
TEST_F(RecChecks, StreamFailureEndsTheScheduledRecordingAndTheNextRecords)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the schedules are set for wall-clock seconds; too slow under a sanitizer";
#endif
    AppGuiSettings s = Automatic("");
    s.bPanelSourceOpen = true;
    const fs::path db = Path("db/dborvane.db");
    constexpr int kLeadA = 15, kSecondsB = 4;
    constexpr int kFaultPackets = 2686;  // 22 s of packets
    // "b" must begin after the failure and after the stream is back: on a
    // machine too slow for that (the program's clock at the warning, or the
    // start error in b's log, says so) the run is repeated with "b" later.
    for (const int leadB : {36, 66, 126}) {
        SCOPED_TRACE("\"b\" " + std::to_string(leadB) + " s ahead");
        std::error_code ec;
        fs::remove(db, ec);
        fs::remove_all(Path("Recordings"), ec);
        Prepare(s);
        {
            // The first start creates the station database.
            const auto r = Run({}, 3, "", true, Env(30));
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        Prepare(s);
        const std::time_t now = std::time(nullptr);
        ASSERT_EQ(Sql(db, ScheduleInsert(ScheduleRow("a", now + kLeadA, now + kLeadA + 600) + ", " +
                                         ScheduleRow("b", now + leadB, now + leadB + kSecondsB))),
                  "");
        const std::string ids = Sql(db, "SELECT ID FROM tbl_RecSchedule ORDER BY ID;");
        ASSERT_EQ(ids, "1\n2");

        std::map<std::string, std::string> env = Env(30);
        env["ORVANE_USB_EMU_FAIL"] = "error:" + std::to_string(kFaultPackets);
        // Frame 28 comes after "a" began: the wait reaches past the stop of
        // "b", however late the run got there.
        const std::string script = "5 click @\"General Settings/Scheduler\"\n"
                                   "8 click @\"Recordings Scheduler/Run\"\n" + DumpLine(10) +
                                   "12 wait @\"Warning!/Ok\"\n" + DumpLine(13) +
                                   "15 click @\"Warning!/Ok\"\n"
                                   "17 click @\"General Settings/KX4\"\n" + DumpLine(27) +
                                   "28 wait " + std::to_string(leadB + kSecondsB - kLeadA + 2) + "\n" +
                                   DumpLine(29);
        const auto r = Run({}, 31, script, true, env, 300);
        ASSERT_FALSE(r.timedOut);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
        ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
        ASSERT_GT(CAppDateTime::UnixSecondsNow(), now + leadB + kSecondsB) << "the run ended before the stop of \"b\"";

        EXPECT_TRUE(Dump(10)["recSched"]["running"].Bool());
        const json_read::Value d13 = Dump(13);
        ASSERT_EQ(d13["statusChange"]["streamFailures"].Num(), 1);
        EXPECT_EQ(d13["statusChange"]["lastStreamError"].Num(), -3);

        fs::path fileA, fileB;
        for (const fs::path& f : Recordings(Path("Recordings"))) {
            const std::string n = f.filename().string();
            (n.size() > 6 && n.compare(n.size() - 6, 6, "-a.kx4") == 0 ? fileA : fileB) = f;
        }
        // Too slow a machine: the failure came when "b" was due already (it
        // lies within "a", so it was taken as over), or the stream was not
        // back yet when "b" began (its log has the start error).
        if (d13["recSched"]["nowUtcMs"].Num() >= (now + leadB) * 1000.0)
            continue;
        bool startFailed = false;
        for (const fs::path& f : fs::directory_iterator(Path("Recordings"), ec))
            if (f.extension() == ".log" && f.filename().string().find("-b.log") != std::string::npos &&
                gui_test::ReadText(f).find("Error starting recording (Not Streaming)") != std::string::npos)
                startFailed = true;
        if (startFailed && fileB.empty())
            continue;

        // "a": closed whole at the failure, one log line, the occurrence over.
        ASSERT_FALSE(fileA.empty()) << "the recording of \"a\" began before the failure";
        const json_read::Value headerA = Reader(fileA);
        EXPECT_GT(headerA["packets"].Num(), 0);
        EXPECT_EQ(headerA["payload_bytes"].Num(), headerA["packets"].Num() * kPacketBytes) << "whole packets";
        // Up to the last packet the board handed over before its transfers
        // failed (by the board's own count: packets it dropped on a busy
        // machine before the failure moved the numbers on), and every one
        // before it.
        EXPECT_EQ(d13["usbEmulator"]["packetsSent"].Num(), kFaultPackets);
        ASSERT_FALSE(d13["usbEmulator"]["lastSentPacket"].IsNull());
        EXPECT_EQ(TagCheck(fileA)["last"][std::size_t{0}].Num(),
                  (d13["usbEmulator"]["lastSentPacket"].Num() + 1) * 2048.0 - 1)
            << "up to the failure";
        ExpectEveryDeliveredPacket(fileA, d13);
        fs::path logA = fileA;
        logA.replace_extension(".log");
        EXPECT_EQ(gui_test::ReadText(logA),
                  "Orvane receiver stopped streaming (code -3). The recording was stopped.\n");
        const json_read::Value d27 = Dump(27);
        EXPECT_EQ(d27["guiStatus"]["nFileSource"].Num(), 0) << "KX4 chosen again";
        EXPECT_TRUE(d27["receiver"]["streaming"].Bool());
        EXPECT_TRUE(d27["recSched"]["running"].Bool());
        EXPECT_FALSE(d27["recSched"]["recordingActive"].Bool()) << "ended at once, not at its stop";
        EXPECT_EQ(d27["recSched"]["nextId"].Num(), 2);
        ASSERT_EQ(d27["recSched"]["schedules"].items.size(), 2u);

        // "b": recorded at its time, as usual: from its start to its stop by
        // the engine's checks, with every packet the board handed over in
        // between.
        ASSERT_FALSE(fileB.empty()) << "\"b\" did not record";
        EXPECT_NE(fileB.filename().string().find("-UTC-b.kx4"), std::string::npos) << fileB;
        ExpectScheduledTimes(Dump(29)["recSched"], now + leadB, now + leadB + kSecondsB);
        ExpectEveryDeliveredPacket(fileB, Dump(29));
        fs::path logB = fileB;
        logB.replace_extension(".log");
        EXPECT_FALSE(fs::exists(logB));
        const json_read::Value end = Dump(29)["recSched"];
        EXPECT_FALSE(end["recordingActive"].Bool());
        EXPECT_EQ(end["statusText"].Str(), "");
        EXPECT_EQ(end["nextId"].Num(), -1);
        EXPECT_EQ(Recordings(Path("Recordings")).size(), 2u);
        return;
    }
    FAIL() << "the stream never came back before \"b\" began";
}

// The scheduler's line for a stream that failed under its recording: the
// failure puts the source in file mode, where the panel clears the bits of
// a start, but this one stays on screen ("Receiver stopped streaming!")
// through the warning's Ok and the choice of KX4, until the user acts on
// the scheduler (here: "Run" switches it off).
TEST_F(RecChecks, FailedStreamStaysShownInThePanelUntilTheUserActs)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the schedule is set for wall-clock seconds; too slow under a sanitizer";
#endif
    AppGuiSettings s = Automatic("");
    s.bPanelSourceOpen = true;
    Prepare(s);
    const fs::path db = Path("db/dborvane.db");
    {
        // The first start creates the station database.
        const auto r = Run({}, 3, "", true, Env(30));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    Prepare(s);
    constexpr int kLead = 15;
    constexpr int kFaultPackets = 2686;  // 22 s of packets: after the start
    const std::time_t from = std::time(nullptr) + kLead, to = from + 600;
    ASSERT_EQ(Sql(db, ScheduleInsert(ScheduleRow("a", from, to))), "");

    std::map<std::string, std::string> env = Env(30);
    env["ORVANE_USB_EMU_FAIL"] = "error:" + std::to_string(kFaultPackets);
    const std::string line = "@\"General Settings/Scheduler status\"";
    const std::string script = "5 click @\"General Settings/Scheduler\"\n"
                               "8 click @\"Recordings Scheduler/Run\"\n" + DumpLine(10) +
                               "12 wait " + line + "\n" + DumpLine(13) +
                               "15 click @\"Warning!/Ok\"\n" + DumpLine(18) +
                               "20 click @\"General Settings/KX4\"\n" + DumpLine(30) +
                               "32 click @\"General Settings/Run\"\n" + DumpLine(36);
    const auto r = Run({}, 38, script, true, env, 240);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
    ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;

    EXPECT_TRUE(Dump(10)["recSched"]["running"].Bool());
    const struct {
        int frame;
        bool shown;
        int fileSource;
        bool schedulerOn;
    } steps[] = {
        {13, true, 1, true},    // the failure: file mode, the warning up
        {18, true, 1, true},    // the warning answered
        {30, true, 0, true},    // KX4 chosen: streaming again
        {36, false, 0, false},  // "Run": the scheduler is off, its line gone
    };
    for (const auto& c : steps) {
        const json_read::Value d = Dump(c.frame);
        EXPECT_EQ(d["items"]["General Settings/Scheduler status"].items.size(), c.shown ? 4u : 0u)
            << "frame " << c.frame;
        EXPECT_EQ(d["recSched"]["statusText"].Str(), c.shown ? "Receiver stopped streaming!" : "")
            << "frame " << c.frame;
        EXPECT_EQ(d["guiStatus"]["nFileSource"].Num(), c.fileSource) << "frame " << c.frame;
        EXPECT_EQ(d["recSched"]["running"].Bool(), c.schedulerOn) << "frame " << c.frame;
    }
    EXPECT_EQ(Dump(13)["popup"]["title"].Str(), "Warning!");
    EXPECT_TRUE(Dump(18)["popup"].IsNull());
    EXPECT_TRUE(Dump(30)["receiver"]["streaming"].Bool());
    EXPECT_EQ(Dump(30)["statusChange"]["streamFailures"].Num(), 1);
}

// The stream fails under the last schedule, "a" (from 15 s ahead, for a
// time that ends after the failure, longer again on a machine too slow for
// that): the source falls back to file mode, where "Run" and "Scheduler"
// cannot be used. Once the stop of "a" has passed, every schedule is over
// and the engine reloads its table; the line "Receiver stopped streaming!"
// stays through that reload. The test waits for the engine's own record of
// the reload in the program's periodic dump; the run's frames (paced at
// most kRate a second) last well past the stop.
TEST_F(RecChecks, FailedStreamOfTheLastScheduleStaysShownPastItsStop)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the schedule is set for wall-clock seconds; too slow under a sanitizer";
#endif
    AppGuiSettings s = Automatic("");
    s.bPanelSourceOpen = true;
    const fs::path db = Path("db/dborvane.db");
    constexpr int kLead = 15, kRate = 20, kAfterStop = 5;
    constexpr int kFaultPackets = 2686;  // 22 s of packets: after the start of "a"
    const std::string line = "General Settings/Scheduler status";
    for (const int length : {30, 90, 240}) {
        SCOPED_TRACE("\"a\" " + std::to_string(length) + " s long");
        std::error_code ec;
        fs::remove(db, ec);
        fs::remove_all(Path("Recordings"), ec);
        fs::remove(Out("state.json"), ec);
        Prepare(s);
        {
            // The first start creates the station database.
            const auto r = Run({}, 3, "", true, Env(30));
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        Prepare(s);
        const std::time_t from = std::time(nullptr) + kLead, to = from + length;
        ASSERT_EQ(Sql(db, ScheduleInsert(ScheduleRow("a", from, to))), "");

        std::map<std::string, std::string> env = Env(kRate);
        env["ORVANE_USB_EMU_FAIL"] = "error:" + std::to_string(kFaultPackets);
        // The failure's warning, then the line of the engine's next check
        // (its bound only ends the wait where the failure missed "a").
        const std::string script = "5 click @\"General Settings/Scheduler\"\n"
                                   "8 click @\"Recordings Scheduler/Run\"\n" + DumpLine(10) +
                                   "12 wait @\"Warning!/Ok\"\n"
                                   "13 wait @\"" + line + "\" 100\n" + DumpLine(14) +
                                   "16 click @\"Warning!/Ok\"\n" + DumpLine(19);
        const int frames = (kLead + length + kAfterStop) * kRate;
        gui_test::RunResult r;
        std::atomic<bool> ended{false};
        std::thread program([&] {
            r = Run({}, frames, script, true, env, kLead + length + 300);
            ended = true;
        });
        // The periodic dump that first has the engine's reload past the
        // stop of "a" (or the one at exit).
        const double stopMs = static_cast<double>(to) * 1000.0;
        json_read::Value seen;
        bool reloaded = false;
        for (bool last = false; !reloaded && !last;) {
            last = ended.load();
            json_read::Value v;
            const std::string text = gui_test::ReadText(Out("state.json"));
            if (!text.empty() && json_read::Parse(text, &v) && !v["recSched"]["reloaded"].IsNull() &&
                v["recSched"]["reloaded"]["utcMs"].Num() >= stopMs) {
                seen = v;
                reloaded = true;
            } else if (!last) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        program.join();
        ASSERT_FALSE(r.timedOut) << r.err;
        ASSERT_EQ(r.exitCode, 0) << r.err;

        // Too slow a machine: the stream failed only after "a" had reached
        // its stop (or before "a" began), so no failure cut it.
        const json_read::Value failed = Dump(14);
        if (failed["recSched"]["statusText"].Str() != "Receiver stopped streaming!" &&
            (!failed["recSched"]["stopped"].IsNull() || failed["recSched"]["started"].IsNull()))
            continue;
        ASSERT_EQ(r.err.find("not drawn"), std::string::npos) << r.err;
        ASSERT_EQ(r.err.find("not found"), std::string::npos) << r.err;
        ASSERT_EQ(failed["statusChange"]["streamFailures"].Num(), 1);
        EXPECT_EQ(failed["recSched"]["statusText"].Str(), "Receiver stopped streaming!");
        EXPECT_FALSE(failed["recSched"]["recordingActive"].Bool()) << "ended at once, not at its stop";
        EXPECT_EQ(failed["recSched"]["nextId"].Num(), -1) << "\"a\" was the last";
        EXPECT_TRUE(Dump(19)["popup"].IsNull()) << "the warning answered";

        // Past the stop, the engine's reload done: still in file mode, the
        // scheduler on, and the line still shown.
        ASSERT_TRUE(reloaded) << "the engine never reloaded past the stop of \"a\"";
        EXPECT_EQ(seen["guiStatus"]["nFileSource"].Num(), 1);
        EXPECT_TRUE(seen["recSched"]["running"].Bool());
        EXPECT_EQ(seen["recSched"]["statusText"].Str(), "Receiver stopped streaming!");
        EXPECT_EQ(seen["items"][line].items.size(), 4u) << "the line drawn in the panel";
        return;
    }
    FAIL() << "the stream never failed under \"a\"";
}

}  // namespace
