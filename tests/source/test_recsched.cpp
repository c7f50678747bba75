// The recording scheduler's engine against a simulated clock (with a
// daylight-saving zone), recorder, schedule table and disk: one-off and
// daily schedules, local time across daylight-saving changes, midnight,
// overlaps and conflicts, the switch-on checks, switching off while
// recording, start failures, failed appends, and the low-disk stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kx4_test_util.h"
#include "source/AppRecorderScheduler.h"
#include "source/RecSchedTime.h"
#include "source/RecSchedEnv.h"
#include "platform/WinBase.h"

namespace {

using namespace kx4test;

// Aggregate order puts the time of day before the date. The seventh value stays zero, so a weekday
// is only filled in by a round trip through seconds, as lastSunday0100 does.
AppDateTime At(int y, int mo, int d, int h, int mi, int s) { return AppDateTime{h, mi, s, y, mo, d, 0}; }
// Seconds from 1970-01-01 00:00:00, which RecToSeconds maps to 0 (see CalendarArithmetic). Every
// clock setting and expected moment in these tests goes through this count.
int64_t Secs(int y, int mo, int d, int h, int mi, int s) { return RecToSeconds(At(y, mo, d, h, mi, s)); }

// Last Sunday of the month at 01:00 UTC.
int64_t lastSunday0100(int y, int mo)
{
    // Starts at day 31 and steps down to the month's last valid day. March and October need no
    // step; a 30-day month would take one.
    int last = 31;
    while (!RecDateTimeValid(At(y, mo, last, 1, 0, 0)))
        --last;
    AppDateTime t = At(y, mo, last, 1, 0, 0);
    // The round trip through seconds fills nWeekday, which At leaves at zero.
    t = RecFromSeconds(RecToSeconds(t));
    // Weekdays count from Monday = 0 to Sunday = 6, so (w + 1) % 7 is the number of days back to
    // Sunday. Example: 2025-03-31 is a Monday (0), one day back gives Sunday 03-30. 2025-10-31 is
    // a Friday (4), five days back gives Sunday 10-26.
    return RecToSeconds(t) - static_cast<int64_t>((t.nWeekday + 1) % 7) * 86400;
}

// A clock that the test moves. Zones: a fixed offset, or central European
// time (UTC+1, UTC+2 from the last Sunday of March to the last Sunday of
// October, changes at 01:00 UTC).
class FakeClock : public IRecSchedClock {
public:
    // Offsets are minutes added to local time to get UTC, so -120 means UTC+2. Local is UTC minus
    // offset×60 seconds, taking the offset in force at that UTC moment.
    AppDateTime Now(bool utc, uint32_t* ms) override
    {
        if (ms != nullptr)
            *ms = msPart;
        // Example: UTC 07:00 with offset -120 gives 07:00 + 7200 s = 09:00 local.
        return RecFromSeconds(utc ? seconds : seconds - OffsetAtUtc(seconds) * 60);
    }
    // Finds the offset for a local wall-clock reading by testing both candidates. First it tries
    // winter time: if reading − 1 h is not a summer UTC moment, the answer is -60. Next it tries
    // summer time: if reading − 2 h is summer, the answer is -120. In autumn, a reading that
    // occurs twice passes the winter test first and so maps to the later UTC moment.
    int32_t LocalToUtcMinutesAt(const AppDateTime& local) override
    {
        const int64_t l = RecToSeconds(local);
        if (!europe)
            return fixedOffset;
        if (!IsSummer(l + (-60) * 60))
            return -60;
        if (IsSummer(l + (-120) * 60))
            return -120;
        // Example: local 02:30 on 2025-03-30. Minus 1 h is 01:30 UTC, already summer; minus 2 h is
        // 00:30 UTC, still winter. No UTC moment shows that reading, so the winter offset is used.
        return -60;  // a reading skipped by the change
    }
    // The tick is the simulated UTC clock in milliseconds, so tick moments and UTC moments
    // coincide in StartAndStopMomentsAreTheEnginesOwn.
    int64_t TickMs() override { return seconds * 1000 + msPart; }

    // Summer is the half-open interval from the last Sunday of March 01:00 UTC to the last Sunday
    // of October 01:00 UTC, taken in the UTC moment's own year.
    bool IsSummer(int64_t utc) const
    {
        const int y = RecFromSeconds(utc).nYear;
        return utc >= lastSunday0100(y, 3) && utc < lastSunday0100(y, 10);
    }
    // With europe off, the fixed offset is returned unchanged whatever the moment.
    int32_t OffsetAtUtc(int64_t utc) const { return europe ? (IsSummer(utc) ? -120 : -60) : fixedOffset; }
    // Moves the clock without running any check; RunUntil and the tests call RecSchedulerManage
    // themselves after moving it.
    void Set(int64_t s, uint32_t ms = 0)
    {
        seconds = s;
        msPart = ms;
    }

    // UTC seconds in the count used by RecToSeconds.
    int64_t seconds = 0;
    uint32_t msPart = 0;
    bool europe = false;
    // Minutes, with the same sign convention as LocalToUtcMinutesAt: -120 is UTC+2.
    int32_t fixedOffset = 0;
};

class FakeRecorder : public IRecSchedRecorder {
public:
    // Records every requested path, including failed starts. Only a zero result starts a
    // recording, and only then is a stale stream failure cleared. Any other result is returned as
    // it stands; the tests use -1 for "already recording" and -2 for an open error.
    int StartRecFile(const char* path) override
    {
        starts.push_back(path != nullptr ? path : "");
        if (startResult == 0) {
            recording = true;
            streamError = 0;
        }
        return startResult;
    }
    void StopRecFile() override
    {
        ++stops;
        recording = false;
    }
    // Reports a pending write error once, and only while recording, ending the recording as a
    // failed append does. An error set while idle stays pending.
    int PollWriteError() override
    {
        const int e = writeError;
        if (e != 0 && recording) {
            recording = false;
            writeError = 0;
            return e;
        }
        return 0;
    }
    // The shell stops a failed stream, which closes the recording; the
    // scheduler hears of it afterwards.
    void FailStream(int code)
    {
        recording = false;
        streamError = code;
    }
    // Keeps returning the stored code on every poll while not recording, until a successful start
    // clears it. Logging the failure only once is left to the engine, as
    // FailedStreamEndsTheOccurrenceAtOnce checks.
    int PollStreamFailure() override { return recording ? 0 : streamError; }
    // Every path passed to StartRecFile, in order, whether the start succeeded or not.
    std::vector<std::string> starts;
    int stops = 0;
    // Returned by the next StartRecFile; 0 means success.
    int startResult = 0;
    int writeError = 0;
    int streamError = 0;
    bool recording = false;
};

class VectorStore : public IRecScheduleStore {
public:
    // Hands out a fresh copy of rows on each load and never fails. The load counter lets the
    // reload tests count the engine's own table reads.
    int LoadSchedules(std::vector<RecScheduleRecord>* out) override
    {
        ++loads;
        *out = rows;
        return 0;
    }
    std::vector<RecScheduleRecord> rows;
    int loads = 0;
};

class FakeDisk : public IRecSchedDisk {
public:
    // Ignores the path. On failure it sets the platform last-error value to error and leaves *b as
    // it was.
    bool FreeBytes(const char*, uint64_t* b) override
    {
        if (!ok) {
            SetLastError(error);
            return false;
        }
        *b = bytes;
        return true;
    }
    // 500 GiB, so tests that leave this alone never meet the low-disk limit.
    uint64_t bytes = 500ull << 30;
    bool ok = true;
    DWORD error = EIO;
};

// Starts from RecScheduleEmpty and sets Status to the daily bit or to zero. Other status bits,
// such as disabled, must be ORed in afterwards. snprintf cuts an over-long name to fit NameRec.
RecScheduleRecord Sched(int64_t id, AppDateTime start, AppDateTime stop, bool utc, bool daily = false,
                        const char* name = "")
{
    RecScheduleRecord r = RecScheduleEmpty();
    r.ID = id;
    r.start = start;
    r.stop = stop;
    r.TimeType = utc ? RECSCHED_TIME_UTC : RECSCHED_TIME_LOCAL;
    r.Status = daily ? RECSCHED_STATUS_DAILY : 0;
    std::snprintf(r.NameRec, sizeof r.NameRec, "%s", name);
    return r;
}

// Each test gets a new scratch folder, a clock at second zero with offset 0, an idle recorder, an
// empty table and a 500 GiB disk.
class SchedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gs = GuiStatusDefaults();
        // The folder ends in a slash, so expected file names are formed by appending them directly
        // to Folder().
        std::snprintf(settings.szRecordingsFolder, sizeof settings.szRecordingsFolder, "%s/Rec/",
                      dir.path().c_str());
        settings.nMaxRecordingMinutes = 60;
        // A zero limit turns the disk-space check off; the "check disabled" case shows this with 1
        // GiB free against 3 GiB of recordings.
        settings.nLowDiskLimitGB = 0;
    }
    // Tests change settings, clock and store rows before calling this.
    void Init() { sched.Init(&gs, &clock, &rec, &store, &disk, settings); }
    std::string Folder() const { return settings.szRecordingsFolder; }

    // Frames at 4 per second (one check each) until the UTC moment.
    void RunUntil(int64_t utcSeconds, uint32_t ms = 0)
    {
        // The step is 250 ms and the last step is clipped, so the clock ends exactly on the
        // target. Example: from 07:59:59.900 to 08:00:00.150 is a single step, which is how a
        // start phase of 150 ms arises. If the clock is already at or past the target, nothing
        // runs.
        int64_t t = clock.TickMs();
        const int64_t end = utcSeconds * 1000 + ms;
        while (t < end) {
            t = std::min(t + 250, end);
            clock.Set(t / 1000, static_cast<uint32_t>(t % 1000));
            sched.RecSchedulerManage();
        }
    }
    // Returns a pointer into the engine's vector, or null for an unknown ID. The tests look it up
    // again after each run rather than keep it across manage calls.
    const RecScheduleRecord* Find(int64_t id)
    {
        for (const RecScheduleRecord& r : sched.schedules)
            if (r.ID == id)
                return &r;
        return nullptr;
    }

    ScratchDir dir;
    GuiStatus gs{};
    FakeClock clock;
    FakeRecorder rec;
    VectorStore store;
    FakeDisk disk;
    RecSchedSettings settings;
    // Declared last, so it is destroyed before the clock, recorder, store and disk whose addresses
    // Init hands it.
    CAppRecorderScheduler sched;
};

// RecCompare returns 0 for equal moments; on a mismatch the fields are printed so the failing date
// can be read.
void expectAt(const AppDateTime& t, const AppDateTime& want, const char* what)
{
    EXPECT_EQ(RecCompare(t, want), 0) << what << ": " << t.nYear << "-" << t.nMonth << "-" << t.nDay << " "
                                      << t.nHour << ":" << t.nMinute << ":" << t.nSecond;
}

TEST_F(SchedTest, OneOffLocalScheduleInUtcPlus2)
{
    // -120 is UTC+2, so the schedule's local 10:00 is 08:00 UTC.
    clock.fixedOffset = -120;
    clock.Set(Secs(2025, 6, 1, 7, 0, 0));
    store.rows = {Sched(4, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 5, 0), false, false, "net")};
    Init();
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning) << sched.nStatusBits;
    // The unary plus passes a plain value to EXPECT_EQ instead of a reference to the member.
    ASSERT_EQ(+sched.nextSchedule.ID, 4);
    expectAt(sched.nextSchedule.nextStart, At(2025, 6, 1, 8, 0, 0), "next start");
    expectAt(sched.nextSchedule.nextStop, At(2025, 6, 1, 8, 5, 0), "next stop");
    // The duration is split into whole minutes and leftover seconds; 10:00 to 10:05 gives 5 and 0.
    EXPECT_EQ(+sched.nextSchedule.durationMinutes, 5);
    EXPECT_EQ(+sched.nextSchedule.durationSeconds, 0);

    // With 100 ms left before the start, the minutes-to-next count has already dropped to 0.
    RunUntil(Secs(2025, 6, 1, 7, 59, 59), 900);
    EXPECT_TRUE(rec.starts.empty());
    EXPECT_EQ(sched.nMinutesToNext, 0);
    RunUntil(Secs(2025, 6, 1, 8, 0, 0), 150);
    ASSERT_EQ(rec.starts.size(), 1u);
    // The name uses the schedule's own local start time (10:00, not 08:00 UTC), the LOC tag for
    // local time, and the schedule name.
    EXPECT_EQ(rec.starts[0], Folder() + "2025_06_01-10_00_00-LOC-net.kx4");
    EXPECT_TRUE(sched.bRecordingActive);
    EXPECT_EQ(sched.nStartPhaseMs, 150);

    // The stop waits for a check past 08:05:00 whose milliseconds exceed
    // the start phase + 50.
    RunUntil(Secs(2025, 6, 1, 8, 5, 0), 150);
    EXPECT_EQ(rec.stops, 0);
    // The start came at .150, so the limit is 200 ms. The check at 08:05:00.150 does not pass it;
    // this single step to .400 does.
    RunUntil(Secs(2025, 6, 1, 8, 5, 0), 400);
    EXPECT_EQ(rec.stops, 1);
    EXPECT_FALSE(sched.bRecordingActive);
    // -1 marks "no next schedule": the only row is over.
    EXPECT_EQ(+sched.nextSchedule.ID, -1);
    EXPECT_TRUE(Find(4)->done);
    // The finished one-off does not run again.
    RunUntil(Secs(2025, 6, 1, 12, 0, 0));
    EXPECT_EQ(rec.starts.size(), 1u);
}

TEST_F(SchedTest, DailyScheduleCrossingMidnight)
{
    clock.Set(Secs(2025, 6, 10, 12, 0, 0));
    // The daily row uses only times of day; its dates lie before the current day and do not stop
    // it.
    store.rows = {Sched(1, At(2025, 6, 1, 23, 50, 0), At(2025, 6, 2, 0, 10, 0), true, true, "night")};
    Init();
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning);
    expectAt(sched.nextSchedule.nextStart, At(2025, 6, 10, 23, 50, 0), "start");
    // The stop time of day (00:10) is earlier than the start (23:50), so the stop falls on the
    // following day. That gives a duration of 20 minutes.
    expectAt(sched.nextSchedule.nextStop, At(2025, 6, 11, 0, 10, 0), "stop tomorrow");
    EXPECT_EQ(+sched.nextSchedule.durationMinutes, 20);

    RunUntil(Secs(2025, 6, 10, 23, 50, 0), 500);
    ASSERT_EQ(rec.starts.size(), 1u);
    EXPECT_EQ(rec.starts[0], Folder() + "2025_06_10-23_50_00-UTC-night.kx4");
    // Midnight passes while recording: no reload, the stop comes on time.
    RunUntil(Secs(2025, 6, 11, 0, 9, 59), 900);
    EXPECT_EQ(rec.stops, 0);
    EXPECT_TRUE(sched.bRecordingActive);
    // One second past the stop, since the start phase was 500 ms and the limit 550 ms.
    RunUntil(Secs(2025, 6, 11, 0, 10, 1));
    EXPECT_EQ(rec.stops, 1);
    EXPECT_FALSE(sched.bRecordingActive);
    // The day has changed: the reload makes it pending again for tonight.
    RunUntil(Secs(2025, 6, 11, 0, 11, 0));
    ASSERT_EQ(+sched.nextSchedule.ID, 1);
    expectAt(sched.nextSchedule.nextStart, At(2025, 6, 11, 23, 50, 0), "tonight");
    expectAt(sched.nextSchedule.nextStop, At(2025, 6, 12, 0, 10, 0), "tomorrow");
    // Starts 2 counts both nights; the reload made the same daily row pending again.
    RunUntil(Secs(2025, 6, 11, 23, 50, 1));
    EXPECT_EQ(rec.starts.size(), 2u);
}

TEST_F(SchedTest, LocalTimesUseTheOffsetOfTheirOwnDay)
{
    clock.europe = true;
    // Saturday before the spring change (UTC+1 now, UTC+2 from Sunday 01:00 UTC).
    clock.Set(Secs(2025, 3, 29, 12, 0, 0));
    store.rows = {
        Sched(1, At(2025, 3, 31, 10, 0, 0), At(2025, 3, 31, 10, 30, 0), false),       // summer time
        Sched(2, At(2025, 3, 1, 18, 0, 0), At(2025, 3, 1, 18, 10, 0), false, true),    // daily 18:00 local
        Sched(3, At(2025, 10, 27, 10, 0, 0), At(2025, 10, 27, 10, 30, 0), false),     // after the autumn change
        Sched(4, At(2025, 3, 30, 1, 30, 0), At(2025, 3, 30, 3, 30, 0), false),        // across the change
    };
    Init();
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning);
    // Each local time uses the offset of its own day. 31 March is summer, so 10:00 local is 08:00
    // UTC, although the clock itself is still in winter time.
    expectAt(Find(1)->nextStart, At(2025, 3, 31, 8, 0, 0), "one-off in summer time");
    // Today is Saturday, winter time, so 18:00 local is 17:00 UTC.
    expectAt(Find(2)->nextStart, At(2025, 3, 29, 17, 0, 0), "daily, winter day");
    // The autumn change is on 26 October, so 27 October uses UTC+1 and 10:00 local is 09:00 UTC.
    expectAt(Find(3)->nextStart, At(2025, 10, 27, 9, 0, 0), "one-off in winter time");
    // 01:30 CET is 00:30 UTC; 03:30 CEST is 01:30 UTC: one hour of recording.
    expectAt(Find(4)->nextStart, At(2025, 3, 30, 0, 30, 0), "before the change");
    expectAt(Find(4)->nextStop, At(2025, 3, 30, 1, 30, 0), "after the change");
    // An hour of recording, although the wall-clock readings are two hours apart.
    EXPECT_EQ(+Find(4)->durationMinutes, 60);

    // The daily one runs on Saturday at 17:00 UTC ...
    RunUntil(Secs(2025, 3, 29, 17, 0, 0), 300);
    ASSERT_EQ(rec.starts.size(), 1u);
    // An empty name leaves no trailing dash: the name ends at the LOC tag.
    EXPECT_EQ(rec.starts[0], Folder() + "2025_03_29-18_00_00-LOC.kx4");
    RunUntil(Secs(2025, 3, 29, 17, 10, 1));
    EXPECT_EQ(rec.stops, 1);
    // ... and on Sunday, in summer time, at 16:00 UTC.
    RunUntil(Secs(2025, 3, 30, 0, 0, 30));
    // Sunday's occurrence is computed with Sunday's offset: 18:00 CEST is 16:00 UTC.
    expectAt(Find(2)->nextStart, At(2025, 3, 30, 16, 0, 0), "daily, summer day");
    // Schedule 4 starts at 00:30 UTC, before the change.
    RunUntil(Secs(2025, 3, 30, 0, 30, 0), 300);
    EXPECT_EQ(rec.starts.size(), 2u);
    RunUntil(Secs(2025, 3, 30, 1, 30, 1));
    EXPECT_EQ(rec.stops, 2);
    // Nothing starts at the winter-time moment of 17:00 UTC on Sunday.
    RunUntil(Secs(2025, 3, 30, 15, 59, 59));
    EXPECT_EQ(rec.starts.size(), 2u);
    RunUntil(Secs(2025, 3, 30, 16, 0, 1));
    ASSERT_EQ(rec.starts.size(), 3u);
    // The file keeps the local reading 18:00 although it ran an hour earlier in UTC than on
    // Saturday.
    EXPECT_EQ(rec.starts[2], Folder() + "2025_03_30-18_00_00-LOC.kx4");
}

TEST_F(SchedTest, ConflictsAndOverlaps)
{
    clock.Set(Secs(2025, 6, 1, 9, 0, 0));
    store.rows = {
        Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 30, 0), true),
        Sched(2, At(2025, 6, 1, 10, 30, 0), At(2025, 6, 1, 11, 0, 0), true),
        Sched(3, At(2025, 6, 1, 10, 29, 0), At(2025, 6, 1, 10, 40, 0), true),
        Sched(4, At(2025, 5, 1, 10, 10, 0), At(2025, 5, 1, 10, 20, 0), true, true),  // daily, times of day
        Sched(5, At(2025, 6, 2, 10, 0, 0), At(2025, 6, 2, 10, 30, 0), true),         // same time, next day
        Sched(6, At(2025, 6, 1, 12, 0, 0), At(2025, 6, 1, 12, 30, 0), true),
        Sched(7, At(2025, 6, 1, 12, 0, 0), At(2025, 6, 1, 12, 5, 0), true),          // same start
    };
    Init();
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning);
    // Schedule 2 starts exactly at 1's stop and is not listed, so touching end points do not
    // conflict.
    EXPECT_STREQ(Find(1)->conflicts, " ID4 ID3");  // in the order of the sorted vector
    EXPECT_STREQ(Find(2)->conflicts, " ID3");
    EXPECT_STREQ(Find(3)->conflicts, " ID1 ID2");
    EXPECT_STREQ(Find(4)->conflicts, " ID1 ID5");  // a daily one compares times of day only
    // Schedule 5 lists nothing, though 4 lists it. Only the daily side compares times of day, so
    // conflicts need not be symmetric.
    EXPECT_STREQ(Find(5)->conflicts, "");
    // Equal starts conflict both ways.
    EXPECT_STREQ(Find(6)->conflicts, " ID7");
    EXPECT_STREQ(Find(7)->conflicts, " ID6");
    // Sorted by next start.
    for (size_t i = 1; i < sched.schedules.size(); ++i)
        EXPECT_LE(RecCompare(sched.schedules[i - 1].nextStart, sched.schedules[i].nextStart), 0);

    // 1 runs 10:00-10:30 (4 and 3 fall inside it and are consumed), then 2.
    RunUntil(Secs(2025, 6, 1, 10, 0, 0), 300);
    ASSERT_EQ(rec.starts.size(), 1u);
    EXPECT_EQ(+sched.currentSchedule.ID, 1);
    // Start phase 300 ms, limit 350 ms, so the stop comes at 10:30:00.600. The occurrences of 3
    // and 4 that lay inside 1's window are then done and no longer pending.
    RunUntil(Secs(2025, 6, 1, 10, 30, 0), 600);
    EXPECT_EQ(rec.stops, 1);
    EXPECT_TRUE(Find(3)->done);
    EXPECT_FALSE(Find(3)->pending);
    EXPECT_TRUE(Find(4)->done);
    // Schedule 2 begins after 1 has stopped; both never record at once.
    RunUntil(Secs(2025, 6, 1, 10, 30, 1));
    ASSERT_EQ(rec.starts.size(), 2u);
    EXPECT_EQ(+sched.currentSchedule.ID, 2);
    RunUntil(Secs(2025, 6, 1, 11, 0, 1));
    EXPECT_EQ(rec.stops, 2);
    // Schedule 5 is tomorrow, so 6 is next by sorted start.
    EXPECT_EQ(+sched.nextSchedule.ID, 6);
}

TEST_F(SchedTest, SwitchOnChecks)
{
    clock.Set(Secs(2025, 6, 1, 9, 0, 0));
    // HF 1 at 2 MS/s: 16e6 bytes per second; 201 s are 3.0 GB.
    gs.srchanidx = 3;
    // One switch-on attempt per case. The expected status bits are 0x1 no channel, 0x2 no
    // schedule, 0x4 no usable schedule, 0x8 low disk; 0 means the scheduler runs.
    struct Case {
        const char* what;
        std::vector<RecScheduleRecord> rows;
        bool channel;
        int limitGB;
        uint64_t freeBytes;
        uint16_t status;
    } cases[] = {
        {"no channel", {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 1, 0), true)}, false, 0, 1ull << 40, 0x1},
        {"no schedule", {}, true, 0, 1ull << 40, 0x2},
        {"all in the past", {Sched(1, At(2025, 5, 1, 10, 0, 0), At(2025, 5, 1, 10, 1, 0), true)}, true, 0, 1ull << 40,
         0x4},
        {"only unusable rows",
         {Sched(1, At(2025, 13, 1, 10, 0, 0), At(2025, 13, 1, 10, 1, 0), true),
          Sched(2, At(2025, 7, 1, 10, 0, 0), At(2025, 7, 1, 9, 0, 0), true),
          Sched(3, At(2025, 2, 29, 10, 0, 0), At(2025, 2, 29, 10, 1, 0), true, true)},
         true, 0, 1ull << 40, 0x4},
        {"disabled only",
         {[] {
             // Sched overwrites Status, so the disabled bit is added after it.
             RecScheduleRecord r = Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 1, 0), true);
             r.Status |= RECSCHED_STATUS_DISABLED;
             return r;
         }()},
         true, 0, 1ull << 40, 0x4},
        {"space after recordings below the limit",
         {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 3, 21), true)}, true, 10, 12ull << 30, 0x8},
        {"enough space", {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 3, 21), true)}, true, 9, 12ull << 30, 0},
        {"check disabled", {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 3, 21), true)}, true, 0, 1ull << 30,
         0},
    };
    // The recorder is shared, but each case builds its own scheduler, so no status carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.rows = c.rows;
        gs.hf1Enable = c.channel ? 1 : 0;
        settings.nLowDiskLimitGB = c.limitGB;
        disk.bytes = c.freeBytes;
        CAppRecorderScheduler s;
        s.Init(&gs, &clock, &rec, &store, &disk, settings);
        s.ToggleScheduler();
        EXPECT_EQ(s.nStatusBits, c.status);
        // The scheduler runs exactly when no status bit is set.
        EXPECT_EQ(s.bRunning, c.status == 0);
        if (c.limitGB == 10) {
            EXPECT_FLOAT_EQ(s.fFreeGB, 12.0f);
            EXPECT_FLOAT_EQ(s.RecsGB(), 3.0f);
            EXPECT_FLOAT_EQ(s.AfterGB(), 9.0f);
            EXPECT_TRUE(s.LowSpaceWarning());
        }
    }
    struct Text {
        uint16_t bits;
        const char* text;
    } texts[] = {{0, ""},
                 {0x1, "No channel selected!"},
                 {0x2, "No schedule found!"},
                 {0x6, "No schedule found!"},
                 {0x4, "No valid schedule!"},
                 {0x8, "Not enough space on disk!"},
                 {0x100, "Already recording!"},
                 {0x200, "Error opening file!"},
                 {0x400, "Alloc error!"},
                 {0x800, "Error writing file!"},
                 {0x1000, "Receiver not streaming!"}};
    for (const Text& t : texts)
        EXPECT_STREQ(RecSchedStatusText(t.bits), t.text);
}

TEST_F(SchedTest, SwitchingOffWhileRecordingAsksFirst)
{
    clock.Set(Secs(2025, 6, 1, 9, 59, 0));
    store.rows = {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 30, 0), true),
                  Sched(2, At(2025, 6, 1, 11, 0, 0), At(2025, 6, 1, 11, 30, 0), true)};
    Init();
    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 10, 0, 1));
    ASSERT_TRUE(rec.recording);
    // While a recording runs, switching off only opens the confirmation; nothing stops yet.
    sched.ToggleScheduler();
    EXPECT_TRUE(sched.bConfirmPopupOpen);
    // While the question is open, the scheduler keeps running and the recording goes on.
    RunUntil(Secs(2025, 6, 1, 10, 0, 5));
    EXPECT_TRUE(sched.bRunning);
    EXPECT_TRUE(rec.recording);
    sched.ConfirmSwitchOff(false);  // "No": both go on
    EXPECT_FALSE(sched.bConfirmPopupOpen);
    RunUntil(Secs(2025, 6, 1, 10, 0, 10));
    EXPECT_TRUE(sched.bRunning);
    EXPECT_TRUE(rec.recording);
    sched.ToggleScheduler();
    sched.ConfirmSwitchOff(true);  // "Yes": the recording stops, the scheduler too
    EXPECT_FALSE(rec.recording);
    EXPECT_EQ(rec.stops, 1);
    EXPECT_FALSE(sched.bRunning);
    EXPECT_FALSE(sched.bRecordingActive);
    // -1 minutes-to-next marks a switched-off scheduler.
    EXPECT_EQ(sched.nMinutesToNext, -1);
    // Schedule 2 never starts once the scheduler is off.
    RunUntil(Secs(2025, 6, 1, 11, 0, 1));
    EXPECT_EQ(rec.starts.size(), 1u);

    // Without a recording the switch-off is immediate.
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning);
    sched.ToggleScheduler();
    EXPECT_FALSE(sched.bConfirmPopupOpen);
    // The off state is checked only after a manage call, which is where the switch-off is applied.
    sched.RecSchedulerManage();
    EXPECT_FALSE(sched.bRunning);
}

TEST_F(SchedTest, StartFailureIsLoggedAndTheOccurrenceConsumed)
{
    clock.Set(Secs(2025, 6, 1, 9, 59, 0));
    store.rows = {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 1, 0), true, false, "ro")};
    // -2 is the open error, logged with the text "Open WR Err".
    rec.startResult = -2;  // a read-only medium
    Init();
    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 10, 0, 1));
    ASSERT_EQ(rec.starts.size(), 1u);
    EXPECT_EQ(sched.nStatusBits, RECSCHED_ST_OPEN_ERROR);
    // The occurrence still holds its slot until its stop time, though nothing records; that is why
    // the next check makes no second attempt.
    EXPECT_TRUE(sched.bRecordingActive);
    // The log shares the recording's name with .log in place of .kx4, in the same folder.
    const std::string log = Folder() + "2025_06_01-10_00_00-UTC-ro.log";
    const std::vector<uint8_t> text = ReadAll(log);
    EXPECT_EQ(std::string(text.begin(), text.end()), "Error starting recording (Open WR Err).\n");
    RunUntil(Secs(2025, 6, 1, 10, 0, 50));
    EXPECT_EQ(rec.starts.size(), 1u);  // no retry
    RunUntil(Secs(2025, 6, 1, 10, 1, 1));
    EXPECT_FALSE(sched.bRecordingActive);
    EXPECT_EQ(rec.stops, 0);  // it never started, nothing to stop
    // Consumed: once all is over the table is read again and nothing is due.
    EXPECT_FALSE(Find(1)->pending);
    EXPECT_EQ(+sched.nextSchedule.ID, -1);
    RunUntil(Secs(2025, 6, 1, 10, 5, 0));
    EXPECT_EQ(rec.starts.size(), 1u);
}

TEST_F(SchedTest, AManualRecordingIsNeverStoppedByTheScheduler)
{
    clock.Set(Secs(2025, 6, 1, 9, 59, 0));
    store.rows = {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 1, 0), true)};
    // -1 means a recording is already running by hand. The engine reports this and treats the
    // occurrence as active without owning the recording.
    rec.startResult = -1;  // already recording by hand
    Init();
    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 10, 0, 30));
    EXPECT_EQ(sched.nStatusBits, RECSCHED_ST_ALREADY_RECORDING);
    EXPECT_TRUE(sched.bRecordingActive);
    RunUntil(Secs(2025, 6, 1, 10, 2, 0));
    // The occurrence ends at its stop time, but StopRecFile is never called.
    EXPECT_EQ(rec.stops, 0);
    EXPECT_FALSE(sched.bRecordingActive);
}

TEST_F(SchedTest, TheRecordingsFolderIsMadeForItsOwnerToWriteWhateverTheUmask)
{
    std::snprintf(settings.szRecordingsFolder, sizeof settings.szRecordingsFolder, "%s/Made/Rec/",
                  dir.path().c_str());
    // With the mask cleared, an exact 0755 shows that the engine sets the mode itself, for the
    // parent folder as well as the leaf. The old mask is restored at once so later tests are
    // unaffected.
    const mode_t oldMask = umask(0);
    Init();
    umask(oldMask);
    for (const std::string& folder : {(dir.path() / "Made").string(), (dir.path() / "Made" / "Rec").string()}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << folder;
    }
}

TEST_F(SchedTest, UnwritableLogAndNamesThatTryToLeaveTheFolder)
{
    // A folder that cannot exist (below a plain file): nothing is created,
    // nothing crashes, the occurrence is consumed.
    const std::string plain = dir.file("plain");
    // A regular file in the folder's path makes every folder below it impossible to create.
    WriteAll(plain, {1, 2, 3});
    std::snprintf(settings.szRecordingsFolder, sizeof settings.szRecordingsFolder, "%s/Rec/", plain.c_str());
    clock.Set(Secs(2025, 6, 1, 9, 59, 0));
    store.rows = {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 1, 0), true, false, "../../../tmp/x")};
    rec.startResult = -2;
    Init();
    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 10, 1, 1));
    ASSERT_EQ(rec.starts.size(), 1u);
    // Each '.' and '/' of the name becomes '_'. "../../../" is nine characters, giving nine
    // underscores before "tmp", and the last slash gives the one in "tmp_x".
    EXPECT_EQ(rec.starts[0], std::string(settings.szRecordingsFolder) + "2025_06_01-10_00_00-UTC-_________tmp_x.kx4");
    EXPECT_EQ(rec.starts[0].find("/.."), std::string::npos);
    EXPECT_FALSE(sched.bRecordingActive);
    // With both the folder and the log unwritable, the occurrence is still consumed at its stop.
    EXPECT_FALSE(Find(1)->pending);
}

TEST_F(SchedTest, MidnightReloadMakesDailySchedulesPendingAgain)
{
    clock.Set(Secs(2025, 6, 1, 9, 59, 0));
    store.rows = {Sched(1, At(2025, 1, 1, 10, 0, 0), At(2025, 1, 1, 10, 5, 0), true, true),
                  Sched(2, At(2025, 6, 3, 8, 0, 0), At(2025, 6, 3, 8, 5, 0), true)};
    Init();
    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 10, 5, 1));
    EXPECT_EQ(rec.starts.size(), 1u);
    EXPECT_EQ(rec.stops, 1);
    EXPECT_TRUE(Find(1)->done);
    EXPECT_EQ(+sched.nextSchedule.ID, 2);
    // No reload happens during the rest of the day after the daily occurrence is done.
    const int loads = store.loads;
    RunUntil(Secs(2025, 6, 1, 23, 59, 59));
    EXPECT_EQ(store.loads, loads);
    EXPECT_TRUE(Find(1)->done);
    RunUntil(Secs(2025, 6, 2, 0, 0, 1));
    EXPECT_EQ(store.loads, loads + 1);
    // The new day's reload clears done and makes the daily row pending for today's 10:00.
    EXPECT_FALSE(Find(1)->done);
    EXPECT_TRUE(Find(1)->pending);
    EXPECT_EQ(+sched.nextSchedule.ID, 1);
    expectAt(sched.nextSchedule.nextStart, At(2025, 6, 2, 10, 0, 0), "today");
    RunUntil(Secs(2025, 6, 2, 10, 0, 1));
    EXPECT_EQ(rec.starts.size(), 2u);
}

// The engine keeps the moments of the checks that started and stopped a
// recording, with the check before each and the frame before: frames every
// 70 ms, then one held up for 900 ms across the stop. Each action came in
// the first check at which it was due, that check in the first frame after
// its period.
TEST_F(SchedTest, StartAndStopMomentsAreTheEnginesOwn)
{
    clock.Set(Secs(2025, 6, 1, 7, 59, 58));
    store.rows = {Sched(1, At(2025, 6, 1, 8, 0, 0), At(2025, 6, 1, 8, 0, 10), true)};
    Init();
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning);
    EXPECT_EQ(sched.startTiming.utcMs, -1);
    // The window is ten seconds, 08:00:00 to 08:00:10 UTC.
    const int64_t startMs = Secs(2025, 6, 1, 8, 0, 0) * 1000, stopMs = Secs(2025, 6, 1, 8, 0, 10) * 1000;
    std::vector<int64_t> frames;
    int64_t t = clock.TickMs();
    // Each frame advances both the clock and the tick by step milliseconds, keeps the moment, and
    // runs one manage call.
    const auto frame = [&](int64_t step) {
        t += step;
        clock.Set(t / 1000, static_cast<uint32_t>(t % 1000));
        frames.push_back(t);
        sched.RecSchedulerManage();
    };
    // Regular 70 ms frames until 400 ms before the stop; the start falls inside this stretch.
    while (t < stopMs - 400)
        frame(70);
    ASSERT_EQ(rec.starts.size(), 1u);
    // A single 900 ms frame jumps across the stop moment, so the stop can only come in this frame
    // or a later one.
    frame(900);
    // Capped at 3 s past the stop, so a missing stop fails the assertion instead of looping.
    while (rec.stops == 0 && t < stopMs + 3000)
        frame(70);
    ASSERT_EQ(rec.stops, 1);

    const auto expectFirstDueCheck = [&](const RecSchedActionTiming& a, int64_t dueMs, const char* what) {
        SCOPED_TRACE(what);
        // The action came at or after its due moment, in a check at least one check period after
        // the one before. The frame before it fell less than a period after that earlier check, so
        // that frame made no check.
        EXPECT_GE(a.utcMs, dueMs);
        EXPECT_LT(a.checkBeforeUtcMs, a.utcMs);
        EXPECT_GE(a.tickMs - a.checkBeforeTickMs, CAppRecorderScheduler::CHECK_PERIOD_MS);
        EXPECT_LT(a.frameBeforeTickMs - a.checkBeforeTickMs, CAppRecorderScheduler::CHECK_PERIOD_MS);
        // The clock is the tick here: UTC and tick moments agree, and the
        // frame before is the one just before the acting check.
        EXPECT_EQ(a.utcMs, a.tickMs);
        EXPECT_EQ(a.checkBeforeUtcMs, a.checkBeforeTickMs);
        const auto at = std::find(frames.begin(), frames.end(), a.tickMs);
        ASSERT_NE(at, frames.end());
        ASSERT_NE(at, frames.begin());
        EXPECT_EQ(a.frameBeforeTickMs, *(at - 1));
    };
    expectFirstDueCheck(sched.startTiming, startMs, "start");
    EXPECT_LT(sched.startTiming.checkBeforeUtcMs, startMs) << "the check before found nothing due";
    // The start phase is the millisecond part of the acting check's UTC moment.
    EXPECT_EQ(sched.nStartPhaseMs, sched.startTiming.utcMs % 1000);
    // The stop limit is the phase plus 50, capped at 500. Example: a phase of 30 gives 80; a phase
    // of 480 gives 500.
    EXPECT_EQ(sched.nStopLimitMs, std::min(sched.nStartPhaseMs + 50, 500));
    expectFirstDueCheck(sched.stopTiming, stopMs, "stop");
    EXPECT_GT(sched.stopTiming.utcMs % 1000, sched.nStopLimitMs);
    const int64_t before = sched.stopTiming.checkBeforeUtcMs;
    // The check before the stop was either before the stop moment or not yet past the millisecond
    // limit.
    EXPECT_FALSE(before >= stopMs && before % 1000 > sched.nStopLimitMs) << "the check before had it due";
    // The held-up frame made the stop late by itself, not by the engine.
    EXPECT_GE(sched.stopTiming.tickMs - sched.stopTiming.frameBeforeTickMs, 70);
}

TEST_F(SchedTest, MissedOccurrenceIsNotRecorded)
{
    clock.Set(Secs(2025, 6, 1, 9, 0, 0));
    store.rows = {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 5, 0), true),
                  Sched(2, At(2025, 6, 1, 12, 0, 0), At(2025, 6, 1, 12, 5, 0), true)};
    Init();
    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 9, 30, 0));
    // The machine was held up from 09:30 to 10:10.
    clock.Set(Secs(2025, 6, 1, 10, 10, 0));
    sched.RecSchedulerManage();
    EXPECT_TRUE(rec.starts.empty());
    EXPECT_TRUE(Find(1)->done);
    EXPECT_EQ(+sched.nextSchedule.ID, 2);
    RunUntil(Secs(2025, 6, 1, 12, 1, 0));
    EXPECT_EQ(rec.starts.size(), 1u);
}

TEST_F(SchedTest, FailedAppendsEndTheRecording)
{
    clock.Set(Secs(2025, 6, 1, 9, 59, 0));
    store.rows = {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 30, 0), true, false, "w"),
                  Sched(2, At(2025, 6, 1, 11, 0, 0), At(2025, 6, 1, 11, 1, 0), true)};
    Init();
    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 10, 0, 1));
    ASSERT_TRUE(rec.recording);
    // The engine logs the error's text for the positive code: -ENOSPC gives "No space left on
    // device".
    rec.writeError = -ENOSPC;
    RunUntil(Secs(2025, 6, 1, 10, 0, 2));
    EXPECT_FALSE(rec.recording);
    EXPECT_FALSE(sched.bRecordingActive);
    // The status bit is set, but the scheduler stays on and the next schedule still starts.
    EXPECT_TRUE(sched.nStatusBits & RECSCHED_ST_WRITE_ERROR);
    EXPECT_TRUE(Find(1)->done);
    EXPECT_EQ(+sched.nextSchedule.ID, 2);
    const std::vector<uint8_t> text = ReadAll(Folder() + "2025_06_01-10_00_00-UTC-w.log");
    EXPECT_EQ(std::string(text.begin(), text.end()), "Error writing recording (No space left on device).\n");
    EXPECT_TRUE(sched.bRunning);
    RunUntil(Secs(2025, 6, 1, 11, 0, 1));
    EXPECT_EQ(rec.starts.size(), 2u);
}

// The receiver's stream fails under a scheduled recording (the shell stops
// it, which closes the file): one line naming the failure and its code goes
// to that schedule's log, the occurrence ends at once and the scheduler
// stays on; the next schedule starts at its time, when the stream runs
// again, with nothing left of the failure but its log line.
TEST_F(SchedTest, FailedStreamEndsTheOccurrenceAtOnce)
{
    const struct {
        int code;
        const char* line;
    } cases[] = {
        {-2, "Orvane receiver stopped streaming (code -2). The recording was stopped.\n"},
        {-3, "Orvane receiver stopped streaming (code -3). The recording was stopped.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Resets the shared objects between cases: the recorder by assignment, so the scheduler's
        // pointer to it stays valid, and the folder so each case's log is read fresh.
        FakeRecorder fresh;
        rec = fresh;
        sched = CAppRecorderScheduler();
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
        clock.Set(Secs(2025, 6, 1, 9, 59, 0));
        // Schedule 2 lies inside 1's window. Because 1 ends early, 2 is not consumed with it and
        // still records at 10:10.
        store.rows = {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 30, 0), true, false, "s"),
                      Sched(2, At(2025, 6, 1, 10, 10, 0), At(2025, 6, 1, 10, 11, 0), true, false, "t")};
        Init();
        sched.ToggleScheduler();
        RunUntil(Secs(2025, 6, 1, 10, 0, 1));
        ASSERT_TRUE(rec.recording);
        ASSERT_TRUE(sched.bRecordingActive);

        rec.FailStream(c.code);
        RunUntil(Secs(2025, 6, 1, 10, 0, 2));
        EXPECT_FALSE(sched.bRecordingActive) << "ended at once, not at 10:30";
        EXPECT_TRUE(sched.nStatusBits & RECSCHED_ST_STREAM_FAILED);
        EXPECT_STREQ(RecSchedStatusText(sched.nStatusBits), "Receiver stopped streaming!");
        // The recorder had already stopped, so the engine makes no StopRecFile call.
        EXPECT_EQ(rec.stops, 0) << "the file was closed with the stream";
        EXPECT_TRUE(Find(1)->done);
        EXPECT_EQ(+sched.nextSchedule.ID, 2);
        EXPECT_TRUE(sched.bRunning);
        const std::vector<uint8_t> text = ReadAll(Folder() + "2025_06_01-10_00_00-UTC-s.log");
        EXPECT_EQ(std::string(text.begin(), text.end()), c.line);
        // Polled again: nothing more is logged.
        RunUntil(Secs(2025, 6, 1, 10, 5, 0));
        const std::vector<uint8_t> again = ReadAll(Folder() + "2025_06_01-10_00_00-UTC-s.log");
        EXPECT_EQ(again.size(), text.size());

        // The stream runs again: the next schedule records and stops as usual.
        RunUntil(Secs(2025, 6, 1, 10, 10, 1));
        ASSERT_EQ(rec.starts.size(), 2u);
        EXPECT_EQ(rec.starts[1], Folder() + "2025_06_01-10_10_00-UTC-t.kx4");
        EXPECT_TRUE(rec.recording);
        // The next successful start clears the stream-failure bit.
        EXPECT_EQ(sched.nStatusBits, 0);
        RunUntil(Secs(2025, 6, 1, 10, 11, 1));
        EXPECT_EQ(rec.stops, 1);
        EXPECT_FALSE(sched.bRecordingActive);
        EXPECT_TRUE(Find(2)->done);
        // A schedule that ran normally writes no log.
        EXPECT_FALSE(std::filesystem::exists(Folder() + "2025_06_01-10_10_00-UTC-t.log"));
    }
}

// The stream fails under the last schedule: the engine reloads the table
// once that schedule's stop has passed (every schedule over), and again at
// midnight, but those reloads are its own, not the user's: the failure's
// line stays until the user acts on the scheduler ("Run" switches it off,
// opening the window reloads the table) or the next start comes.
TEST_F(SchedTest, FailedStreamOfTheLastScheduleStaysThroughTheEnginesReloads)
{
    const struct {
        const char* act;
        // The user actions that should clear the failure line, and whether the scheduler should
        // still be running afterwards.
        std::function<void(CAppRecorderScheduler&)> run;
        bool runningAfter;
    } acts[] = {
        {"Run switches off", [](CAppRecorderScheduler& s) { s.ToggleScheduler(); s.RecSchedulerManage(); }, false},
        {"the window opens", [](CAppRecorderScheduler& s) { s.ReloadSchedules(false); }, true},
    };
    for (const auto& a : acts) {
        SCOPED_TRACE(a.act);
        FakeRecorder fresh;
        rec = fresh;
        sched = CAppRecorderScheduler();
        clock.Set(Secs(2025, 6, 1, 23, 29, 0));
        store.rows = {Sched(1, At(2025, 6, 1, 23, 30, 0), At(2025, 6, 1, 23, 40, 0), true, false, "s")};
        Init();
        sched.ToggleScheduler();
        RunUntil(Secs(2025, 6, 1, 23, 30, 1));
        ASSERT_TRUE(rec.recording);
        rec.FailStream(-3);
        RunUntil(Secs(2025, 6, 1, 23, 30, 2));
        ASSERT_FALSE(sched.bRecordingActive);
        ASSERT_EQ(+sched.nextSchedule.ID, -1);
        ASSERT_STREQ(RecSchedStatusText(sched.nStatusBits), "Receiver stopped streaming!");
        // -1 means the engine has not reloaded the table yet.
        EXPECT_EQ(sched.reloadTiming.utcMs, -1) << "not over yet: its stop lies ahead";

        // Past the schedule's stop: every schedule is over, the engine
        // reloads the table.
        const int loads = store.loads;
        RunUntil(Secs(2025, 6, 1, 23, 40, 1));
        EXPECT_EQ(store.loads, loads + 1);
        // A reload happened in the check past 23:40, once the only schedule was over.
        EXPECT_GE(sched.reloadTiming.utcMs, Secs(2025, 6, 1, 23, 40, 0) * 1000) << "the reload past the stop";
        EXPECT_STREQ(RecSchedStatusText(sched.nStatusBits), "Receiver stopped streaming!");
        // And at midnight, the new day's reload.
        RunUntil(Secs(2025, 6, 2, 0, 0, 1));
        EXPECT_EQ(store.loads, loads + 2);
        EXPECT_GE(sched.reloadTiming.utcMs, Secs(2025, 6, 2, 0, 0, 0) * 1000) << "the new day's reload";
        EXPECT_STREQ(RecSchedStatusText(sched.nStatusBits), "Receiver stopped streaming!");
        EXPECT_TRUE(sched.bRunning);

        // A user action clears the line: switching off stops the scheduler, while reopening the
        // window keeps it running.
        a.run(sched);
        EXPECT_EQ(sched.nStatusBits, 0);
        EXPECT_EQ(sched.bRunning, a.runningAfter);
    }
}

// With a later schedule the line stays through the new day's reload and
// goes when that schedule starts.
TEST_F(SchedTest, FailedStreamLineGoesWhenTheNextStartComes)
{
    clock.Set(Secs(2025, 6, 1, 23, 29, 0));
    store.rows = {Sched(1, At(2025, 6, 1, 23, 30, 0), At(2025, 6, 1, 23, 40, 0), true, false, "s"),
                  Sched(2, At(2025, 6, 2, 0, 30, 0), At(2025, 6, 2, 0, 31, 0), true, false, "t")};
    Init();
    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 23, 30, 1));
    ASSERT_TRUE(rec.recording);
    rec.FailStream(-3);
    const int loads = store.loads;
    RunUntil(Secs(2025, 6, 2, 0, 29, 59));
    // Only the new day's reload: schedule 2 lies ahead, so the failed one's stop does not count as
    // every schedule over.
    EXPECT_EQ(store.loads, loads + 1) << "the new day's reload";
    EXPECT_GE(sched.reloadTiming.utcMs, Secs(2025, 6, 2, 0, 0, 0) * 1000);
    EXPECT_STREQ(RecSchedStatusText(sched.nStatusBits), "Receiver stopped streaming!");
    EXPECT_EQ(+sched.nextSchedule.ID, 2);
    RunUntil(Secs(2025, 6, 2, 0, 30, 1));
    ASSERT_EQ(rec.starts.size(), 2u);
    EXPECT_TRUE(rec.recording);
    EXPECT_EQ(sched.nStatusBits, 0);
}

TEST_F(SchedTest, LowDiskSpaceStopsTheRecordingAndTheScheduler)
{
    clock.Set(Secs(2025, 6, 1, 9, 59, 0));
    settings.nLowDiskLimitGB = 5;
    // One GB here is 2^30 bytes, as the expected 4.9 for (49 << 30) / 10 bytes shows.
    disk.bytes = 50ull << 30;
    store.rows = {Sched(1, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 30, 0), true, false, "d")};
    Init();
    sched.ToggleScheduler();
    ASSERT_TRUE(sched.bRunning);
    RunUntil(Secs(2025, 6, 1, 10, 0, 1));
    ASSERT_TRUE(rec.recording);
    disk.bytes = (49ull << 30) / 10;  // 4.9 GB
    // Within two seconds of the drop below 5 GB, the recording and the scheduler are both stopped
    // and the reason is logged.
    RunUntil(Secs(2025, 6, 1, 10, 0, 3));
    EXPECT_FALSE(rec.recording);
    EXPECT_EQ(rec.stops, 1);
    EXPECT_FALSE(sched.bRunning);
    EXPECT_FALSE(sched.bRecordingActive);
    EXPECT_TRUE(sched.bLowDiskStopped);
    EXPECT_FLOAT_EQ(sched.fFreeGB, 4.9f);
    const std::vector<uint8_t> text = ReadAll(Folder() + "2025_06_01-10_00_00-UTC-d.log");
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string(RECSCHED_LOG_LOW_DISK) + "\n");
    // A failing disk query keeps the last value and prints the system's
    // error code.
    disk.ok = false;
    disk.error = ENOSPC;
    // The error code goes to standard output, which is captured here.
    testing::internal::CaptureStdout();
    RunUntil(Secs(2025, 6, 1, 10, 0, 6));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(sched.fFreeGB, 4.9f);
    EXPECT_NE(printed.find("Error retrieving disk space: " + std::to_string(ENOSPC) + "\n"), std::string::npos)
        << printed;
}

// Every failure of the free-space query leaves the system's error code,
// also those found before the file system is asked.
TEST(RecSchedDisk, EveryFailureSetsTheErrorCode)
{
    ScratchDir dir;
    char saved[4096];
    // The working folder is saved because it is about to be removed.
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    const std::string gone = dir.file("gone");
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    // The process's working folder now no longer exists, so a relative path cannot be resolved.
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    // A relative folder cannot be made absolute without a working folder.
    CRecSchedDisk disk;
    uint64_t bytes = 0;
    // Cleared first, so the check proves that FreeBytes itself set ENOENT.
    SetLastError(0);
    const bool ok = disk.FreeBytes("Recordings/", &bytes);
    const DWORD error = GetLastError();
    // The working folder is restored before any expectation is checked, so later tests do not run
    // in a removed folder.
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, static_cast<DWORD>(ENOENT));

    SetLastError(0);
    // A folder that does not exist yet is measured at its nearest existing parent.
    EXPECT_TRUE(disk.FreeBytes(dir.file("not/yet/made").c_str(), &bytes)) << "measured at the nearest folder";
    EXPECT_GT(bytes, 0u);
}

TEST_F(SchedTest, SelectionFollowsItsIdAndStopByHand)
{
    clock.Set(Secs(2025, 6, 1, 9, 59, 0));
    store.rows = {Sched(5, At(2025, 6, 1, 12, 0, 0), At(2025, 6, 1, 12, 5, 0), true),
                  Sched(6, At(2025, 6, 1, 10, 0, 0), At(2025, 6, 1, 10, 5, 0), true),
                  Sched(7, At(2025, 6, 1, 11, 0, 0), At(2025, 6, 1, 11, 5, 0), true)};
    Init();
    // The selection follows its ID: after the reload and sort, ID 5 is at index 2.
    sched.nSelectedID = 5;
    sched.ReloadSchedules(true);
    EXPECT_TRUE(sched.bEditorResetRequested);
    EXPECT_EQ(sched.nSelectedIndex, 2);  // sorted: 6, 7, 5
    store.rows.erase(store.rows.begin());
    // Once the selected ID is gone from the table, both the ID and the index become -1.
    sched.ReloadSchedules(false);
    EXPECT_EQ(sched.nSelectedID, -1);
    EXPECT_EQ(sched.nSelectedIndex, -1);

    sched.ToggleScheduler();
    RunUntil(Secs(2025, 6, 1, 10, 0, 1));
    ASSERT_EQ(+sched.currentSchedule.ID, 6);
    // Stopping by hand ends the occurrence as done, and the next schedule becomes 7.
    sched.StopScheduledRecordingByHand();
    EXPECT_EQ(rec.stops, 1);
    EXPECT_FALSE(sched.bRecordingActive);
    EXPECT_TRUE(Find(6)->done);
    EXPECT_EQ(+sched.nextSchedule.ID, 7);
}

// Counts near the 64-bit limits (a damaged schedule row, a far-off time
// zone offset) saturate at the ends of the four-digit years instead of
// wrapping around.
TEST(RecSchedTime, CountsBeyondTheFourDigitYearsSaturate)
{
    const AppDateTime last = At(9999, 12, 31, 23, 59, 59);
    const AppDateTime first = At(0, 1, 1, 0, 0, 0);
    struct Case {
        const char* what;
        AppDateTime got;
        AppDateTime want;
        int weekday;
    } cases[] = {
        {"from INT64_MAX", RecFromSeconds(INT64_MAX), last, 4},
        {"from INT64_MIN", RecFromSeconds(INT64_MIN), first, 5},
        {"from the last second", RecFromSeconds(kRecSecondsMax), last, 4},
        {"from one after it", RecFromSeconds(kRecSecondsMax + 1), last, 4},
        {"from the first second", RecFromSeconds(kRecSecondsMin), first, 5},
        {"add INT64_MAX", RecAddSeconds(At(2024, 5, 5, 7, 8, 9), INT64_MAX), last, 4},
        {"add INT64_MIN", RecAddSeconds(At(2024, 5, 5, 7, 8, 9), INT64_MIN), first, 5},
        {"add past the end", RecAddSeconds(At(9999, 12, 31, 23, 0, 0), 7200), last, 4},
        {"add to a huge year", RecAddSeconds(At(INT32_MAX, 12, 31, 0, 0, 0), INT64_MAX - 5), last, 4},
        {"subtract from a negative year", RecAddSeconds(At(INT32_MIN, 1, 1, 0, 0, 0), INT64_MIN + 5), first, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecCompare(c.got, c.want), 0)
            << c.what << ": " << c.got.nYear << "-" << c.got.nMonth << "-" << c.got.nDay << " " << c.got.nHour;
        EXPECT_EQ(c.got.nWeekday, c.weekday) << c.what;
    }
    // kRecSecondsMax and kRecSecondsMin are exactly the seconds of those two moments.
    EXPECT_EQ(RecToSeconds(last), kRecSecondsMax);
    EXPECT_EQ(RecToSeconds(first), kRecSecondsMin);
}

TEST(RecSchedTime, CalendarArithmetic)
{
    struct Case {
        AppDateTime t;
        int64_t add;
        AppDateTime want;
        int weekday;
    } cases[] = {
        {At(2023, 12, 31, 23, 59, 59), 1, At(2024, 1, 1, 0, 0, 0), 0},
        {At(2024, 3, 1, 0, 30, 0), -86400, At(2024, 2, 29, 0, 30, 0), 3},
        {At(2025, 1, 1, 0, 10, 0), -1200, At(2024, 12, 31, 23, 50, 0), 1},
        {At(2025, 9, 30, 23, 0, 0), 7200, At(2025, 10, 1, 1, 0, 0), 2},
        {At(2100, 2, 28, 12, 0, 0), 86400, At(2100, 3, 1, 12, 0, 0), 0},
        {At(2000, 2, 28, 12, 0, 0), 86400, At(2000, 2, 29, 12, 0, 0), 1},
    };
    for (const Case& c : cases) {
        const AppDateTime r = RecAddSeconds(c.t, c.add);
        EXPECT_EQ(RecCompare(r, c.want), 0) << r.nYear << "-" << r.nMonth << "-" << r.nDay << " " << r.nHour;
        EXPECT_EQ(r.nWeekday, c.weekday);
    }
    EXPECT_EQ(RecToSeconds(At(1970, 1, 1, 0, 0, 0)), 0);
    // A fixed count checks the conversion against known UTC seconds.
    EXPECT_EQ(RecToSeconds(At(2024, 5, 5, 7, 8, 9)), 1714892889);
    EXPECT_FALSE(RecDateTimeValid(At(2023, 2, 29, 0, 0, 0)));
    EXPECT_FALSE(RecDateTimeValid(At(2025, 9, 31, 0, 0, 0)));
    EXPECT_FALSE(RecDateTimeValid(At(2025, 13, 1, 0, 0, 0)));
    EXPECT_FALSE(RecDateTimeValid(At(2025, 1, 1, 24, 0, 0)));
    EXPECT_TRUE(RecDateTimeValid(At(2024, 2, 29, 23, 59, 59)));
    // The time-of-day compare ignores the date: 10:00 in 2020 is later than 09:59:59 in 2030,
    // while RecCompare puts it earlier.
    EXPECT_EQ(RecCompareTimeOfDay(At(2020, 1, 1, 10, 0, 0), At(2030, 1, 1, 9, 59, 59)), 1);
    EXPECT_EQ(RecCompare(At(2020, 1, 1, 10, 0, 0), At(2030, 1, 1, 9, 59, 59)), -1);
}

} // namespace
