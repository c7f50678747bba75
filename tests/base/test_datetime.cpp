/*
 * Checks the date and time helpers against tables printed by a Python reference script and against
 * hand-picked edge cases. Reference() runs the script once, and each table test picks its lines by
 * kind letter, reads them with ReadFields and compares whole records through Show, so a difference
 * in any field, the weekday included, fails with the line that produced it. Tests that depend on
 * the local zone run inside a ScopedTz, which points TZ at one zone and puts the old setting back
 * when the scope ends. The clock tests read the real clock, so they accept any second in the
 * window they observe.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>

#include "base/AppDateTime.h"
#include "app/ReferenceScript.h"

namespace {

// Builds a record field by field. The weekday defaults to 0, which the cases below use for Monday:
// 2024-01-01 is given 0 and Sunday 2023-12-31 is given 6.
AppDateTime Make(int y, int mo, int d, int h, int mi, int s, int wd = 0)
{
    AppDateTime v{};
    v.nYear = y;
    v.nMonth = mo;
    v.nDay = d;
    v.nHour = h;
    v.nMinute = mi;
    v.nSecond = s;
    v.nWeekday = static_cast<int16_t>(wd);
    return v;
}

// Writes every field, weekday included, on one line, so a single text comparison covers the whole
// record and a failure shows all fields at once.
std::string Show(const AppDateTime& v)
{
    std::ostringstream o;
    o << v.nYear << "-" << v.nMonth << "-" << v.nDay << " " << v.nHour << ":" << v.nMinute << ":" << v.nSecond
      << " wd" << v.nWeekday;
    return o.str();
}

// Compares through Show rather than field by field, so one failure message shows both whole
// records and names the case they came from.
void ExpectSame(const AppDateTime& expected, const AppDateTime& got, const std::string& what)
{
    EXPECT_EQ(Show(expected), Show(got)) << what;
}

// Sets TZ for the scope and restores the previous value afterwards.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        // The old value is copied into _old at once, because the pointer getenv returns may not
        // stay valid after the setenv below.
        const char* old = getenv("TZ");
        if (old != nullptr) {
            _old = old;
        }
        Set(tz);
    }
    // Puts back the value seen at construction, or removes TZ when there was none.
    ~ScopedTz() { Set(_old ? _old->c_str() : nullptr); }
    void Set(const char* tz)
    {
        if (tz != nullptr) {
            setenv("TZ", tz, 1);
        } else {
            unsetenv("TZ");
        }
        // tzset makes the C library read TZ again; without it, later conversions could keep using
        // the zone that was loaded before.
        tzset();
    }

private:
    // Holds no value when TZ was unset at construction, so the destructor unsets TZ rather than
    // setting it.
    std::optional<std::string> _old;
};

const std::vector<std::string>& Reference()
{
    // The function-local static runs the script once, on first use, and every table test below
    // shares its lines.
    static const std::vector<std::string> lines = RunReferenceScript("datetime_reference.py");
    return lines;
}

// Reads one record in the order the reference lines use: hour, minute, second, year, month, day,
// then the weekday only when withWeekday is set. Without it the weekday stays 0, the same as
// Make's default.
AppDateTime ReadFields(std::istringstream& in, bool withWeekday)
{
    AppDateTime v{};
    int wd = 0;
    in >> v.nHour >> v.nMinute >> v.nSecond >> v.nYear >> v.nMonth >> v.nDay;
    if (withWeekday) {
        in >> wd;
    }
    v.nWeekday = static_cast<int16_t>(wd);
    return v;
}

// ---- Reference tables --------------------------------------------------

TEST(DateTimeReference, NormalizeMatchesPythonDatetime)
{
    // Each N line holds an input record and the expected normalized record, both with weekdays.
    const auto cases = LinesOfKind(Reference(), "N");
    // The floor on the count makes a missing or cut-short table fail instead of passing with no
    // cases.
    ASSERT_GE(cases.size(), 300u);
    for (const auto& line : cases) {
        std::istringstream in(line);
        const AppDateTime input = ReadFields(in, true);
        const AppDateTime expected = ReadFields(in, true);
        ExpectSame(expected, CAppDateTime::Normalize(input), line);
    }
}

TEST(DateTimeReference, DiffMinutesMatchesPythonDatetime)
{
    const auto cases = LinesOfKind(Reference(), "D");
    ASSERT_GE(cases.size(), 300u);
    for (const auto& line : cases) {
        std::istringstream in(line);
        const AppDateTime a = ReadFields(in, false);
        const AppDateTime b = ReadFields(in, false);
        std::string kind;
        int minutes = 0;
        int seconds = 0;
        in >> kind >> minutes >> seconds;
        // Each D line holds two records without weekdays, a kind word, and the expected minutes
        // and seconds. The seconds start at a value no case produces, so for kind invalid the test
        // can tell that DiffMinutes left them untouched; the returned minutes are still compared.
        constexpr int32_t kUntouched = 123456;
        int32_t outSeconds = kUntouched;
        const int32_t got = CAppDateTime::DiffMinutes(a, b, outSeconds);
        EXPECT_EQ(minutes, got) << line;
        if (kind == "invalid") {
            EXPECT_EQ(kUntouched, outSeconds) << line;
        } else {
            EXPECT_EQ(seconds, outSeconds) << line;
        }
    }
}

TEST(DateTimeReference, BreakdownAndFiveMinuteFloorMatchPython)
{
    const auto cases = LinesOfKind(Reference(), "T");
    ASSERT_GE(cases.size(), 100u);
    for (const auto& line : cases) {
        std::istringstream in(line);
        // Each T line holds a zone name, a Unix time, the expected broken-down record with
        // weekday, and the expected minute after flooring to a multiple of five.
        std::string zone;
        long long t = 0;
        in >> zone >> t;
        const AppDateTime expected = ReadFields(in, true);
        int minute5 = 0;
        in >> minute5;
        // UTC lines are converted with the UTC flag; the others use the local zone that TZ names
        // for this iteration.
        const bool utc = zone == "UTC";
        ScopedTz tz(utc ? "UTC" : zone.c_str());

        CAppDateTime exact(utc, false);
        exact.SetFromUnixTime(t, utc);
        ExpectSame(expected, exact.dt, line);

        // The second object differs only in the rounding flag, so its record must equal the exact
        // one except for the floored minute; the seconds are kept.
        CAppDateTime rounded(utc, true);
        rounded.SetFromUnixTime(t, utc);
        AppDateTime expectedRounded = expected;
        expectedRounded.nMinute = minute5;
        ExpectSame(expectedRounded, rounded.dt, line + " (rounded)");
    }
}

TEST(DateTimeReference, LocalToUtcMinutesMatchesPythonZoneinfo)
{
    // Each O line holds a zone, a Unix time and the expected minutes. The sign is UTC minus local,
    // so a zone one hour east of UTC gives -60.
    const auto cases = LinesOfKind(Reference(), "O");
    ASSERT_GE(cases.size(), 100u);
    for (const auto& line : cases) {
        std::istringstream in(line);
        std::string zone;
        long long t = 0;
        int minutes = 0;
        in >> zone >> t >> minutes;
        ScopedTz tz(zone.c_str());
        EXPECT_EQ(minutes, CAppDateTime::GetLocalToUtcMinutes(static_cast<time_t>(t))) << line;
    }
}

// ---- Normalize edge cases ------------------------------------------------

struct NormalizeCase {
    const char* what;
    AppDateTime in;
    AppDateTime expected;
};

// Lets gtest print a parameter as its description instead of raw bytes. It is found by
// argument-dependent lookup because it sits in the same namespace as NormalizeCase.
void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << c.what;
}

class NormalizeEdges : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeEdges, CarriesIntoRange)
{
    const NormalizeCase& c = GetParam();
    ExpectSame(c.expected, CAppDateTime::Normalize(c.in), c.what);
}

// Weekdays move only with days carried out of the time fields: hour -1 on a Monday (0) goes back
// one day to 6, while day 0 and month 13 keep the weekday given. Worked case: minute 30-1440 =
// -1410 borrows 24 hours, leaving minute 30 and hour -24. That moves 2024-03-01 back one day to 29
// February and the weekday from 4 to 3.
INSTANTIATE_TEST_SUITE_P(
    Calendar, NormalizeEdges,
    ::testing::Values(
        NormalizeCase{"Sunday 2023-12-31 23:59:59 plus one second", Make(2023, 12, 31, 23, 59, 60, 6),
                      Make(2024, 1, 1, 0, 0, 0, 0)},
        NormalizeCase{"2024-03-01 00:30 minus 1440 minutes (leap February)", Make(2024, 3, 1, 0, 30 - 1440, 0, 4),
                      Make(2024, 2, 29, 0, 30, 0, 3)},
        NormalizeCase{"2023-03-01 00:30 minus 1440 minutes", Make(2023, 3, 1, 0, 30 - 1440, 0, 2),
                      Make(2023, 2, 28, 0, 30, 0, 1)},
        NormalizeCase{"2025-01-01 00:10 minus 20 minutes", Make(2025, 1, 1, 0, -10, 0, 2),
                      Make(2024, 12, 31, 23, 50, 0, 1)},
        NormalizeCase{"30 September 23:00 plus two hours", Make(2024, 9, 30, 25, 0, 0, 0),
                      Make(2024, 10, 1, 1, 0, 0, 1)},
        NormalizeCase{"minute -5", Make(2024, 5, 10, 12, -5, 0, 4), Make(2024, 5, 10, 11, 55, 0, 4)},
        NormalizeCase{"minute -60", Make(2024, 5, 10, 12, -60, 0, 4), Make(2024, 5, 10, 11, 0, 0, 4)},
        NormalizeCase{"minute -90", Make(2024, 5, 10, 12, -90, 0, 4), Make(2024, 5, 10, 10, 30, 0, 4)},
        NormalizeCase{"hour -1 on a Monday", Make(2024, 5, 13, -1, 0, 0, 0), Make(2024, 5, 12, 23, 0, 0, 6)},
        NormalizeCase{"hour -24", Make(2024, 5, 13, -24, 0, 0, 0), Make(2024, 5, 12, 0, 0, 0, 6)},
        NormalizeCase{"day 0 of January", Make(2024, 1, 0, 8, 0, 0, 0), Make(2023, 12, 31, 8, 0, 0, 0)},
        NormalizeCase{"month 13", Make(2024, 13, 5, 8, 0, 0, 0), Make(2025, 1, 5, 8, 0, 0, 0)},
        NormalizeCase{"month 0", Make(2024, 0, 5, 8, 0, 0, 0), Make(2023, 12, 5, 8, 0, 0, 0)},
        NormalizeCase{"already valid value is unchanged", Make(2024, 2, 29, 23, 59, 59, 3),
                      Make(2024, 2, 29, 23, 59, 59, 3)}));

// Inputs outside what callers produce still come back as a valid date.
INSTANTIATE_TEST_SUITE_P(
    BeyondCallerRange, NormalizeEdges,
    ::testing::Values(
        NormalizeCase{"negative seconds borrow", Make(2024, 1, 1, 0, 0, -1, 0), Make(2023, 12, 31, 23, 59, 59, 6)},
        NormalizeCase{"a year of days", Make(2024, 1, 367, 0, 0, 0, 0), Make(2025, 1, 1, 0, 0, 0, 0)},
        NormalizeCase{"400 years of days", Make(2000, 1, 1 + 146097, 0, 0, 0, 0), Make(2400, 1, 1, 0, 0, 0, 0)},
        NormalizeCase{"minus 400 years of days", Make(2400, 1, 1 - 146097, 0, 0, 0, 0), Make(2000, 1, 1, 0, 0, 0, 0)},
        NormalizeCase{"month 25", Make(2024, 25, 1, 0, 0, 0, 0), Make(2026, 1, 1, 0, 0, 0, 0)},
        NormalizeCase{"month -11", Make(2024, -11, 1, 0, 0, 0, 0), Make(2023, 1, 1, 0, 0, 0, 0)},
        NormalizeCase{"weekday out of range is carried modulo 7", Make(2024, 1, 1, 24, 0, 0, 9),
                      Make(2024, 1, 2, 0, 0, 0, 3)}));

// Only ranges are checked here. With fields at INT_MIN or INT_MAX, Normalize must still end with
// every field in its calendar range.
TEST(NormalizeRobustness, ExtremeFieldsFinishWithAValidDate)
{
    const AppDateTime extremes[] = {
        Make(2024, 1, INT_MAX, 0, 0, 0, 0), Make(2024, 1, INT_MIN, 0, 0, 0, 0),
        Make(2024, INT_MAX, 1, 0, 0, 0, 0), Make(2024, 1, 1, INT_MIN, INT_MIN, INT_MIN, 0),
        Make(2024, 1, 1, INT_MAX, INT_MAX, INT_MAX, 0)};
    for (const auto& in : extremes) {
        const AppDateTime out = CAppDateTime::Normalize(in);
        EXPECT_GE(out.nMonth, 1) << Show(in);
        EXPECT_LE(out.nMonth, 12) << Show(in);
        EXPECT_GE(out.nDay, 1) << Show(in);
        // The day is bounded by AppDaysInMonth of the resulting year and month, so 29 February
        // passes only in a leap year.
        EXPECT_LE(out.nDay, AppDaysInMonth(out.nYear, out.nMonth)) << Show(in);
        EXPECT_GE(out.nHour, 0);
        EXPECT_LE(out.nHour, 23);
        EXPECT_GE(out.nMinute, 0);
        EXPECT_LE(out.nMinute, 59);
        EXPECT_GE(out.nSecond, 0);
        EXPECT_LE(out.nSecond, 59);
        EXPECT_GE(out.nWeekday, 0);
        EXPECT_LE(out.nWeekday, 6);
    }
}

// ---- DiffMinutes edge cases ------------------------------------------------

TEST(DiffMinutes, EarlierSecondValueGivesNegativeMinutesAndSeconds)
{
    int32_t seconds = 0;
    // The difference runs from the first record to the second: 10:00 to 9:58:30 is -90 seconds,
    // split into -1 minute and -30 seconds, with both parts carrying the sign.
    EXPECT_EQ(-1, CAppDateTime::DiffMinutes(Make(2024, 6, 1, 10, 0, 0), Make(2024, 6, 1, 9, 58, 30), seconds));
    EXPECT_EQ(-30, seconds);
    EXPECT_EQ(1, CAppDateTime::DiffMinutes(Make(2024, 6, 1, 9, 58, 30), Make(2024, 6, 1, 10, 0, 0), seconds));
    EXPECT_EQ(30, seconds);
}

TEST(DiffMinutes, InvalidDateLeavesSecondsUntouched)
{
    const AppDateTime good = Make(2024, 6, 1, 10, 0, 0);
    // 30 September has no 31st and 2023 is not a leap year. Either record on either side gives 0
    // minutes and leaves the seconds at 77.
    for (const AppDateTime& bad : {Make(2024, 9, 31, 10, 0, 0), Make(2023, 2, 29, 10, 0, 0)}) {
        int32_t seconds = 77;
        EXPECT_EQ(0, CAppDateTime::DiffMinutes(bad, good, seconds)) << Show(bad);
        EXPECT_EQ(77, seconds);
        EXPECT_EQ(0, CAppDateTime::DiffMinutes(good, bad, seconds)) << Show(bad);
        EXPECT_EQ(77, seconds);
    }
}

TEST(DiffMinutes, IgnoresSummerTimeOfTheLocalZone)
{
    // Across the spring change in Rome the wall clock skips an hour; the
    // difference of two readings stays the plain difference.
    ScopedTz tz("Europe/Rome");
    int32_t seconds = -1;
    // 1:00 to 4:00 on the day clocks go forward is 180 minutes of field difference, though only
    // two hours pass. Across the October change, noon to noon is 1440 minutes, though 25 hours
    // pass.
    EXPECT_EQ(180, CAppDateTime::DiffMinutes(Make(2024, 3, 31, 1, 0, 0), Make(2024, 3, 31, 4, 0, 0), seconds));
    EXPECT_EQ(0, seconds);
    EXPECT_EQ(24 * 60, CAppDateTime::DiffMinutes(Make(2024, 10, 26, 12, 0, 0), Make(2024, 10, 27, 12, 0, 0), seconds));
    EXPECT_EQ(0, seconds);
}

TEST(DiffMinutes, HugeSpanSaturatesInsteadOfWrapping)
{
    int32_t seconds = 0;
    // 1970 to 9999 is over four thousand million minutes, beyond INT32_MAX. The result is pinned
    // to INT32_MAX, and to INT32_MIN in the other direction.
    EXPECT_EQ(INT32_MAX, CAppDateTime::DiffMinutes(Make(1970, 1, 1, 0, 0, 0), Make(9999, 12, 31, 0, 0, 0), seconds));
    EXPECT_EQ(INT32_MIN, CAppDateTime::DiffMinutes(Make(9999, 12, 31, 0, 0, 0), Make(1970, 1, 1, 0, 0, 0), seconds));
}

// ---- Local/UTC offset --------------------------------------------------

TEST(LocalToUtcMinutes, RomeWinterAndSummer)
{
    ScopedTz tz("Europe/Rome");
    // Rome is one hour ahead of UTC in January and two in July, so the offsets are -60 and -120.
    EXPECT_EQ(-60, CAppDateTime::GetLocalToUtcMinutes(static_cast<time_t>(1705320000)));   // 2024-01-15 12:00 UTC
    EXPECT_EQ(-120, CAppDateTime::GetLocalToUtcMinutes(static_cast<time_t>(1721044800)));  // 2024-07-15 12:00 UTC
    // Without an argument the offset is taken at the current time, which must be one of the two.
    const int32_t now = CAppDateTime::GetLocalToUtcMinutes();
    EXPECT_TRUE(now == -60 || now == -120) << now;
}

TEST(LocalToUtcMinutes, UtcUnsetAndUnknownZonesDoNotFail)
{
    {
        ScopedTz tz("UTC");
        EXPECT_EQ(0, CAppDateTime::GetLocalToUtcMinutes());
    }
    {
        // A zone name that cannot be found still yields 0, both for the current time and for a
        // given one.
        ScopedTz tz("No/Such_Zone");
        EXPECT_EQ(0, CAppDateTime::GetLocalToUtcMinutes());
        EXPECT_EQ(0, CAppDateTime::GetLocalToUtcMinutes(static_cast<time_t>(1721044800)));
    }
    {
        ScopedTz tz(nullptr);  // the system's zone
        const int32_t m = CAppDateTime::GetLocalToUtcMinutes();
        // Real zones lie from 12 hours behind UTC to 14 ahead; with the UTC-minus-local sign that
        // is -840 to +720 minutes.
        EXPECT_GE(m, -14 * 60);
        EXPECT_LE(m, 12 * 60);
    }
}

// ---- Clock object ----------------------------------------------------------

TEST(ClockObject, FiveMinuteFloorKeepsTheSecond)
{
    // 1717236462 falls at 10:07:42. Flooring gives 10:05 and keeps the 42 seconds; weekday 5 is
    // Saturday, counting Monday as 0.
    ScopedTz tz("UTC");
    CAppDateTime clock(true, true);
    clock.SetFromUnixTime(1717236462, true);  // 2024-06-01 10:07:42 UTC, a Saturday
    ExpectSame(Make(2024, 6, 1, 10, 5, 42, 5), clock.dt, "rounded");
    CAppDateTime exact(true, false);
    exact.SetFromUnixTime(1717236462, true);
    ExpectSame(Make(2024, 6, 1, 10, 7, 42, 5), exact.dt, "exact");
}

TEST(ClockObject, ConstructorReadsTheCurrentTimeAndZeroesTheText)
{
    for (const bool round : {false, true}) {
        // The object reads the real-time clock; time() reads a coarse copy
        // of it that can still show the second before.
        const time_t before = static_cast<time_t>(CAppDateTime::UnixSecondsNow());
        CAppDateTime clock(true, round);
        const time_t after = static_cast<time_t>(CAppDateTime::UnixSecondsNow());
        EXPECT_TRUE(clock.bUTC);
        EXPECT_EQ(round, clock.bRound5);
        ASSERT_NE(nullptr, clock.szText);
        // Every one of the TEXT_SIZE bytes of szText must be zero after construction.
        for (int i = 0; i < CAppDateTime::TEXT_SIZE; ++i) {
            ASSERT_EQ(0, clock.szText[i]) << i;
        }
        bool matched = false;
        // The constructor ran somewhere in the seconds from before to after, so the record must
        // match at least one of them. Each second is broken down with gmtime_r because the object
        // was built in UTC, and floored to five minutes when rounding is on.
        for (time_t t = before; t <= after; ++t) {
            tm parts{};
            gmtime_r(&t, &parts);
            const int minute = round ? parts.tm_min - parts.tm_min % 5 : parts.tm_min;
            matched = matched || (clock.dt.nYear == parts.tm_year + 1900 && clock.dt.nMonth == parts.tm_mon + 1 &&
                                  clock.dt.nDay == parts.tm_mday && clock.dt.nHour == parts.tm_hour &&
                                  clock.dt.nMinute == minute && clock.dt.nSecond == parts.tm_sec);
        }
        EXPECT_TRUE(matched) << Show(clock.dt);
    }
}

TEST(ClockObject, SetNowUsesTheArgumentsZoneAndTheGivenValue)
{
    ScopedTz tz("Asia/Kolkata");  // UTC+5:30, no summer time
    CAppDateTime clock(true, false);
    // SetNow(false) reads local time and SetNow(true) reads UTC; dt holds whichever ran last.
    clock.SetNow(false);
    AppDateTime local = clock.dt;
    clock.SetNow(true);
    AppDateTime utc = clock.dt;
    int32_t seconds = 0;
    // Kolkata is 330 minutes ahead. If the clock passes a second between the two reads, the gap is
    // 329 minutes 59 seconds, so the minutes come out as 329.
    const int32_t minutes = CAppDateTime::DiffMinutes(utc, local, seconds);
    // The two readings are at most a second or two apart.
    EXPECT_TRUE(minutes == 330 || minutes == 329) << minutes << " " << seconds;

    const AppDateTime given = Make(2030, 7, 4, 1, 2, 3, 3);
    // With the extra arguments, the given record ends up in dt field for field, weekday included.
    clock.SetNow(true, true, given);
    ExpectSame(given, clock.dt, "given");
}

TEST(ClockObject, MillisecondsStayBelowOneThousand)
{
    // A thousand calls give a thousand chances to catch a value of 1000 or more.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_LT(CAppDateTime::GetMilliseconds(), 1000u);
    }
}

// A file stamped in the check that started a schedule must never show the
// second before the one that check saw: read right after the clock enters a
// second, as a check just after a schedule's start does, the stamp is in
// that second already. (time() is still in the past second in some of these
// reads.) Across two changes of second, the reads just after each change
// are the ones that tell.
TEST(ClockObject, UnixSecondsNeverLagTheClockJustRead)
{
    // The loop spins until the real-time clock is two seconds past where it started, so it crosses
    // two changes of second. It counts each time UnixSecondsNow is behind a clock_gettime read
    // taken just before it.
    timespec first{};
    clock_gettime(CLOCK_REALTIME, &first);
    long long behind = 0;
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (CAppDateTime::UnixSecondsNow() < now.tv_sec)
            ++behind;
        if (now.tv_sec >= first.tv_sec + 2)
            break;
    }
    EXPECT_EQ(behind, 0);
}

TEST(Calendar, LeapYearsAndMonthLengths)
{
    // 2000 is a leap year as a multiple of 400; 1900 is not, being a multiple of 100 only. 2100
    // follows the same rule, so its February has 28 days.
    EXPECT_TRUE(AppIsLeapYear(2024));
    EXPECT_TRUE(AppIsLeapYear(2000));
    EXPECT_FALSE(AppIsLeapYear(1900));
    EXPECT_FALSE(AppIsLeapYear(2023));
    EXPECT_EQ(29, AppDaysInMonth(2024, 2));
    EXPECT_EQ(28, AppDaysInMonth(2100, 2));
    EXPECT_EQ(30, AppDaysInMonth(2024, 9));
    EXPECT_EQ(31, AppDaysInMonth(2024, 12));
    // A month outside 1 to 12 has 0 days.
    EXPECT_EQ(0, AppDaysInMonth(2024, 13));
}

} // namespace
