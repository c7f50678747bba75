/*
 * Ties the recording scheduler's clock interface to the application's date-time object and the
 * performance counter, and copies the three settings it reads from the options record. Now
 * converts one realtime reading, LocalToUtcMinutesAt resolves a wall-clock time in the local zone,
 * and TickMs gives a millisecond counter.
 */
#include "app/recording/AppRecSchedGlue.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/WinBase.h"

CAppRecSchedClock::CAppRecSchedClock() : _clock(true, false) {}

AppDateTime CAppRecSchedClock::Now(bool utc, uint32_t* ms)
{
    // Seconds and milliseconds from one reading, so that they never belong
    // to two different seconds.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    _clock.SetFromUnixTime(static_cast<int64_t>(now.tv_sec), utc);
    if (ms != nullptr)
        *ms = static_cast<uint32_t>(now.tv_nsec / 1000000) % 1000u;
    return _clock.dt;
}

int32_t CAppRecSchedClock::LocalToUtcMinutesAt(const AppDateTime& local)
{
    tm t{};
    t.tm_year = local.nYear - 1900;
    t.tm_mon = local.nMonth - 1;
    t.tm_mday = local.nDay;
    t.tm_hour = local.nHour;
    t.tm_min = local.nMinute;
    t.tm_sec = local.nSecond;
    // -1 lets mktime decide from the zone's rules whether daylight saving applies at that moment.
    t.tm_isdst = -1;
    tzset();
    const time_t at = mktime(&t);
    // When mktime cannot represent the time, the argument-less GetLocalToUtcMinutes is used
    // instead.
    if (at == static_cast<time_t>(-1))
        return CAppDateTime::GetLocalToUtcMinutes();
    return CAppDateTime::GetLocalToUtcMinutes(at);
}

int64_t CAppRecSchedClock::TickMs()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    // Divides by ticks per millisecond; at 10 MHz that is 10000 ticks per millisecond.
    return c.QuadPart / (f.QuadPart / 1000);
}

RecSchedSettings AppRecSchedSettings(const AppGuiSettings& settings)
{
    RecSchedSettings r;
    std::memset(r.szRecordingsFolder, 0, sizeof r.szRecordingsFolder);
    // One byte less than the field is copied into zeroed memory, so the folder always ends with a
    // terminator.
    std::memcpy(r.szRecordingsFolder, settings.szRecordingsFolder, sizeof r.szRecordingsFolder - 1);
    r.nMaxRecordingMinutes = settings.nMaxRecordingMinutes;
    r.nLowDiskLimitGB = settings.nLowDiskLimitGB;
    return r;
}
