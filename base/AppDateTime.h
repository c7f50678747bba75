// Calendar date with a wall-clock time, and the small clock object built
// around one such value: reads the system clock in UTC or local time
// (optionally floored to five minutes), carries out-of-range fields back into
// a valid Gregorian date, and gives differences and the local/UTC offset.
#pragma once

#include <cstdint>
#include <ctime>

#pragma pack(push, 1)
// 26 bytes, no padding: copied as one block into other packed records.
struct AppDateTime {
    int32_t nHour;     // 0..23
    int32_t nMinute;   // 0..59
    int32_t nSecond;   // 0..59
    int32_t nYear;     // full year (2024)
    int32_t nMonth;    // 1..12
    int32_t nDay;      // 1..length of the month
    int16_t nWeekday;  // 0 Monday .. 6 Sunday
};
#pragma pack(pop)

static_assert(sizeof(AppDateTime) == 26, "AppDateTime is a packed 26-byte record");

// Gregorian leap-year rule and month lengths (month 1..12; 0 outside).
bool AppIsLeapYear(int32_t year);
int32_t AppDaysInMonth(int32_t year, int32_t month);

#pragma pack(push, 1)
class CAppDateTime {
public:
    static constexpr int TEXT_SIZE = 128;

    // Starts at the current time (UTC or local, floored to five minutes when
    // round5 is set) and owns a zeroed 128-byte text buffer.
    CAppDateTime(bool utc, bool round5);
    ~CAppDateTime();

    // The object owns its text buffer: copying would free it twice.
    CAppDateTime(const CAppDateTime&) = delete;
    CAppDateTime& operator=(const CAppDateTime&) = delete;

    // Reads the system clock (whole seconds) as UTC or local time into the
    // value; with useGiven the value is then replaced by `given`. The UTC
    // choice comes from the argument, not from the stored flag.
    void SetNow(bool utc, bool useGiven = false, const AppDateTime& given = AppDateTime{});

    // Same breakdown for a given moment in seconds since 1970-01-01 00:00 UTC.
    void SetFromUnixTime(int64_t seconds, bool utc);

    // Millisecond part (0..999) of the current system time.
    static uint32_t GetMilliseconds();
    // Seconds since 1970 on the clock SetNow and GetMilliseconds read (the
    // system's real-time clock). time() reads a coarse copy of that clock
    // that still shows the past second for a few milliseconds after the
    // clock has entered the next, so that a file stamped with it could claim
    // a start a second before the check that started it.
    static int64_t UnixSecondsNow();

    // Minutes to add to a local time to get UTC, now or at a given moment
    // (negative east of Greenwich: -60 for UTC+1). 0 when the time zone
    // cannot be resolved.
    static int32_t GetLocalToUtcMinutes();
    static int32_t GetLocalToUtcMinutes(time_t at);

    // A copy of `in` with its fields carried into range.
    static AppDateTime Normalize(AppDateTime in);

    // Whole minutes from a to b (positive when b is later); the remaining
    // seconds, with the same sign, go to outSeconds (a reference, so a packed
    // field cannot be bound to it by mistake). 0 (outSeconds untouched)
    // when either value is not a valid date; 0 and 0 for a value before 1970.
    static int32_t DiffMinutes(const AppDateTime& a, const AppDateTime& b, int32_t& outSeconds);

    char* szText;       // owned, TEXT_SIZE bytes
    bool bUTC;          // as given to the constructor
    bool bRound5;       // every clock reading floors the minute to a multiple of 5
    AppDateTime dt;     // the current value
};
#pragma pack(pop)
