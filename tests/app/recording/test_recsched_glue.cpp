// The recording scheduler's clock over the program's date and time object
// (offsets of the day asked for, in a zone with daylight saving) and the
// settings it takes from the options record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/recording/AppRecSchedGlue.h"

namespace {

// Tests the scheduler's clock adapter against the C library's time functions under a fixed zone
// rule, and the copy of the options record into scheduler settings. ZoneGuard sets TZ for its
// scope and puts back the old value, or removes TZ, when it is destroyed, calling tzset each time
// so later conversions see the change. Guards nest: the later one is destroyed first, so the outer
// zone comes back before the original. Offsets are the minutes added to local time to reach UTC,
// so they are negative east of Greenwich.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz)
    {
        const char* old = std::getenv("TZ");
        _had = old != nullptr;
        if (_had)
            _old = old;
        setenv("TZ", tz, 1);
        // setenv alone does not make the C library read TZ again, so tzset is called here and in
        // the destructor.
        tzset();
    }
    ~ZoneGuard()
    {
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool _had = false;
    std::string _old;
};

TEST(RecSchedClock, OffsetOfTheDayOfTheReading)
{
    // In POSIX form: CET is one hour east, and CEST runs from the last Sunday of March at 02:00 to
    // the last Sunday of October at 03:00 local.
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    CAppRecSchedClock clock;
    struct Case {
        AppDateTime local;
        int32_t minutes;
    } cases[] = {
        {{12, 0, 0, 2025, 1, 15, 0}, -60},
        {{12, 0, 0, 2025, 7, 15, 0}, -120},
        {{1, 30, 0, 2025, 3, 30, 0}, -60},   // before the spring change (02:00 local)
        {{3, 30, 0, 2025, 3, 30, 0}, -120},  // after it
        {{10, 0, 0, 2025, 3, 31, 0}, -120},
        {{4, 0, 0, 2025, 10, 26, 0}, -60},   // after the autumn change
        {{23, 0, 0, 2025, 10, 25, 0}, -120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clock.LocalToUtcMinutesAt(c.local), c.minutes)
            << c.local.nYear << "-" << c.local.nMonth << "-" << c.local.nDay << " " << c.local.nHour;
    ZoneGuard utc("UTC0");
    EXPECT_EQ(clock.LocalToUtcMinutesAt(AppDateTime{12, 0, 0, 2025, 7, 15, 0}), 0);
}

TEST(RecSchedClock, NowInUtcAndLocalTime)
{
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    CAppRecSchedClock clock;
    const time_t t0 = std::time(nullptr);
    uint32_t ms = 1000;
    const AppDateTime u = clock.Now(true, &ms);
    const AppDateTime l = clock.Now(false, nullptr);
    // ms starts at 1000, outside the range of a millisecond part, so passing proves Now wrote it.
    EXPECT_LT(ms, 1000u);
    tm g{};
    gmtime_r(&t0, &g);
    EXPECT_EQ(u.nYear, g.tm_year + 1900);
    EXPECT_EQ(u.nMonth, g.tm_mon + 1);
    EXPECT_EQ(u.nHour, g.tm_hour);
    // Two seconds of slack, since the clock is read after t0.
    EXPECT_NEAR(u.nMinute * 60 + u.nSecond, g.tm_min * 60 + g.tm_sec, 2);
    tm lt{};
    localtime_r(&t0, &lt);
    EXPECT_EQ(l.nHour, lt.tm_hour);
    // The clock counts weekdays from Monday = 0, so Sunday (tm_wday 0) maps to 6.
    EXPECT_EQ(l.nWeekday, (lt.tm_wday + 6) % 7);
    const int64_t a = clock.TickMs();
    struct timespec d{0, 20 * 1000 * 1000};
    nanosleep(&d, nullptr);
    const int64_t b = clock.TickMs();
    // 19 rather than 20 allows for whole-millisecond rounding of both readings.
    EXPECT_GE(b - a, 19);
    EXPECT_LT(b - a, 1000);
}

TEST(RecSchedClock, SettingsTakenFromTheOptionsRecord)
{
    AppGuiSettings s = AppGuiSettingsDefaults();
    std::snprintf(s.szRecordingsFolder, sizeof s.szRecordingsFolder, "/srv/rec/");
    s.nMaxRecordingMinutes = 45;
    s.nLowDiskLimitGB = 7;
    RecSchedSettings r = AppRecSchedSettings(s);
    EXPECT_STREQ(r.szRecordingsFolder, "/srv/rec/");
    EXPECT_EQ(r.nMaxRecordingMinutes, 45);
    EXPECT_EQ(r.nLowDiskLimitGB, 7);
    // A folder field without terminator still gives a terminated text.
    std::memset(s.szRecordingsFolder, 'a', sizeof s.szRecordingsFolder);
    r = AppRecSchedSettings(s);
    // The copy is cut to leave room for the terminator.
    EXPECT_EQ(std::strlen(r.szRecordingsFolder), sizeof r.szRecordingsFolder - 1);
    const AppGuiSettings d = AppGuiSettingsDefaults();
    EXPECT_STREQ(AppRecSchedSettings(d).szRecordingsFolder, "Recordings/");
}

} // namespace
