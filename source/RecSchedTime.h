// Calendar arithmetic on AppDateTime values for the recording scheduler:
// validity, conversion to and from a count of seconds (the wall-clock
// reading taken as it stands, no time zone), adding seconds, ordering by
// date then time, and time-of-day comparisons. Pure functions.
#pragma once

#include <cstdint>

#include "base/AppDateTime.h"

// Month 1..12, day 1..length of the month, hour 0..23, minute and second
// 0..59, year 1970..9999.
bool RecDateTimeValid(const AppDateTime& t);

// Seconds since 1970-01-01 00:00 of the reading (the weekday is ignored).
// Meaningful for valid values only.
int64_t RecToSeconds(const AppDateTime& t);
// The seconds of 0000-01-01 00:00:00 and 9999-12-31 23:59:59: the readings
// the four-digit year of the stored forms can hold.
inline constexpr int64_t kRecSecondsMin = -62167219200;
inline constexpr int64_t kRecSecondsMax = 253402300799;

// The reading for a count of seconds, with its weekday (0 Monday .. 6
// Sunday). A count outside kRecSecondsMin..kRecSecondsMax saturates to the
// nearer end.
AppDateTime RecFromSeconds(int64_t seconds);
// t plus seconds (negative allowed), carried into a valid reading; the
// result saturates as RecFromSeconds does.
AppDateTime RecAddSeconds(const AppDateTime& t, int64_t seconds);

// -1, 0 or 1 as a lies before, at or after b: year, month, day, hour,
// minute, second in that order.
int RecCompare(const AppDateTime& a, const AppDateTime& b);
// The same on hour, minute and second only.
int RecCompareTimeOfDay(const AppDateTime& a, const AppDateTime& b);
// Seconds of the day, 0..86399.
int32_t RecSecondOfDay(const AppDateTime& t);

// The date of d with the time of day of t (weekday from the date).
AppDateTime RecWithDate(const AppDateTime& t, const AppDateTime& d);
