/*
 * Gregorian calendar arithmetic with 64-bit intermediates, extended to any year, plus a wall-clock
 * reader. The free helpers supply leap-year rules, month lengths and a day count since 1970-01-01.
 * CAppDateTime fills its dt fields from the real-time clock through the C library's broken-down
 * time, with weekday 0 for Monday through 6 for Sunday. Normalize carries out-of-range fields into
 * larger ones. DiffMinutes subtracts two readings on a time line with no zone or daylight saving.
 */
#include "base/AppDateTime.h"

#include <cstdio>
#include <limits>

namespace {

// 400 years hold 400 * 365 days plus 97 leap days, and the calendar repeats after each such cycle.
constexpr int64_t kDaysPer400Years = 146097;

// C++ division truncates toward zero; this rounds toward minus infinity. For example, -7 / 60
// truncates to 0 and is decremented to -1, so FloorMod(-7, 60) gives 53, always in [0, b) for a
// positive b.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

bool IsLeap64(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t DaysInMonth64(int64_t year, int64_t month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 has 0 days, so IsValidDate rejects every day of it.
    if (month < 1 || month > 12) {
        return 0;
    }
    if (month == 2 && IsLeap64(year)) {
        return 29;
    }
    return kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Counts the year from March so that a leap day falls at the year's end. For 1970-01-01: y =
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * kDaysPer400Years + doe - 719468;
}

bool IsValidDate(const AppDateTime& v)
{
    return v.nMonth >= 1 && v.nMonth <= 12 && v.nDay >= 1 && v.nDay <= DaysInMonth64(v.nYear, v.nMonth);
}

// Seconds of the wall-clock reading on a uniform time line (no time zone, no
// daylight saving): the plain difference of two readings is what callers want.
int64_t WallClockSeconds(const AppDateTime& v)
{
    return DaysFromCivil(v.nYear, v.nMonth, v.nDay) * 86400 + int64_t(v.nHour) * 3600 +
           int64_t(v.nMinute) * 60 + int64_t(v.nSecond);
}

} // namespace

bool AppIsLeapYear(int32_t year)
{
    return IsLeap64(year);
}

int32_t AppDaysInMonth(int32_t year, int32_t month)
{
    return static_cast<int32_t>(DaysInMonth64(year, month));
}

// dt starts at 1900-01-01 and keeps that date if the clock reading cannot be broken down.
CAppDateTime::CAppDateTime(bool utc, bool round5)
    : szText(nullptr), bUTC(utc), bRound5(round5), dt{0, 0, 0, 1900, 1, 1, 0}
{
    SetNow(utc);
    szText = new char[TEXT_SIZE]();
}

CAppDateTime::~CAppDateTime()
{
    delete[] szText;
    szText = nullptr;
}

void CAppDateTime::SetNow(bool utc, bool useGiven, const AppDateTime& given)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    SetFromUnixTime(static_cast<int64_t>(now.tv_sec), utc);
    // The given value replaces every field, weekday included, after the clock reading.
    if (useGiven) {
        dt = given;
    }
}

void CAppDateTime::SetFromUnixTime(int64_t seconds, bool utc)
{
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    const tm* ok = utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts);
    // On failure the fields keep their previous values.
    if (ok == nullptr) {
        printf("CAppDateTime::SetFromUnixTime: time %lld cannot be broken down\n",
               static_cast<long long>(seconds));
        return;
    }
    dt.nYear = parts.tm_year + 1900;
    dt.nMonth = parts.tm_mon + 1;
    dt.nDay = parts.tm_mday;
    dt.nWeekday = static_cast<int16_t>(parts.tm_wday == 0 ? 6 : parts.tm_wday - 1);
    dt.nHour = parts.tm_hour;
    // Rounding only truncates the minutes to a multiple of 5, so 47 becomes 45; the seconds are
    // kept.
    dt.nMinute = bRound5 ? parts.tm_min - parts.tm_min % 5 : parts.tm_min;
    dt.nSecond = parts.tm_sec;
}

uint32_t CAppDateTime::GetMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint32_t>(now.tv_nsec / 1000000) % 1000u;
}

int64_t CAppDateTime::UnixSecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

int32_t CAppDateTime::GetLocalToUtcMinutes()
{
    return GetLocalToUtcMinutes(time(nullptr));
}

int32_t CAppDateTime::GetLocalToUtcMinutes(time_t at)
{
    // Picks up the current TZ; an unset or unknown zone reads as UTC.
    tzset();
    tm local{};
    if (localtime_r(&at, &local) == nullptr) {
        return 0;
    }
    // Reads the same local reading once as local time and once as UTC. At UTC+2, mktime of local
    // 14:00 is two hours earlier than timegm of it, so the result is -120.
    tm readAsLocal = local;
    tm readAsUtc = local;
    const time_t asLocal = mktime(&readAsLocal);
    const time_t asUtc = timegm(&readAsUtc);
    if (asLocal == static_cast<time_t>(-1) || asUtc == static_cast<time_t>(-1)) {
        return 0;
    }
    return static_cast<int32_t>((static_cast<int64_t>(asLocal) - static_cast<int64_t>(asUtc)) / 60);
}

AppDateTime CAppDateTime::Normalize(AppDateTime in)
{
    int64_t second = in.nSecond;
    int64_t minute = in.nMinute;
    int64_t hour = in.nHour;
    int64_t day = in.nDay;
    int64_t month = in.nMonth;
    int64_t year = in.nYear;
    int64_t weekday = in.nWeekday;

    // Seconds, minutes and hours carry into the next field and borrow whole
    // units from it; the weekday follows the days moved by the hours.
    if (second < 0 || second > 59) {
        minute += FloorDiv(second, 60);
        second = FloorMod(second, 60);
    }
    if (minute < 0 || minute > 59) {
        hour += FloorDiv(minute, 60);
        minute = FloorMod(minute, 60);
    }
    if (hour < 0 || hour > 23) {
        const int64_t days = FloorDiv(hour, 24);
        hour = FloorMod(hour, 24);
        day += days;
        weekday = FloorMod(weekday + days, 7);
    }

    // Month 0 and 13 are the usual cases; any other value carries whole years.
    if (month < 1 || month > 12) {
        // Month 0 gives FloorDiv(-1, 12) = -1 and month 12, which is December of the year before.
        // Month 13 gives January of the next year.
        year += FloorDiv(month - 1, 12);
        month = FloorMod(month - 1, 12) + 1;
    }

    // Far-out days jump by whole 400-year Gregorian cycles first, so the month
    // steps below stay short whatever the input.
    if (day > kDaysPer400Years) {
        // Subtracting 1 first keeps day at 1 or more: day 146098 is one cycle, leaving day 1.
        // Whole cycles hold for any start month.
        const int64_t cycles = (day - 1) / kDaysPer400Years;
        day -= cycles * kDaysPer400Years;
        year += 400 * cycles;
    } else if (day < -kDaysPer400Years) {
        // Day -146098 moves up one cycle to -1, and the loop below borrows the rest.
        const int64_t cycles = (-day) / kDaysPer400Years;
        day += cycles * kDaysPer400Years;
        year -= 400 * cycles;
    }
    // The remainder is walked month by month, with each month's length taken in its own year.
    while (day > DaysInMonth64(year, month)) {
        day -= DaysInMonth64(year, month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    while (day < 1) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        day += DaysInMonth64(year, month);
    }

    AppDateTime out = in;
    out.nSecond = static_cast<int32_t>(second);
    out.nMinute = static_cast<int32_t>(minute);
    out.nHour = static_cast<int32_t>(hour);
    out.nDay = static_cast<int32_t>(day);
    out.nMonth = static_cast<int32_t>(month);
    out.nYear = static_cast<int32_t>(year);
    out.nWeekday = static_cast<int16_t>(weekday);
    return out;
}

int32_t CAppDateTime::DiffMinutes(const AppDateTime& a, const AppDateTime& b, int32_t& outSeconds)
{
    // An invalid date returns 0 without setting outSeconds.
    if (!IsValidDate(a) || !IsValidDate(b)) {
        return 0;
    }
    if (a.nYear < 1970 || b.nYear < 1970) {
        outSeconds = 0;
        return 0;
    }
    const int64_t diff = WallClockSeconds(b) - WallClockSeconds(a);
    // Division truncates, so seconds take the sign of diff: -90 gives -1 minute and -30 seconds.
    int64_t minutes = diff / 60;
    const int64_t seconds = diff - minutes * 60;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    // The minutes are clamped to the int32 range, because 64-bit year spans can exceed it.
    if (minutes > kMax) {
        minutes = kMax;
    } else if (minutes < kMin) {
        minutes = kMin;
    }
    outSeconds = static_cast<int32_t>(seconds);
    return static_cast<int32_t>(minutes);
}
