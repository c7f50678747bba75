/*
 * Resets a channel's exchange to its struct defaults and stamps requestTime with the current UTC
 * time, so browse mode starts at the present.
 */
#include "geo/downloads/NoaaFileExchange.h"

#include <ctime>

NoaaFileExchange g_noaaExchange[4];

void NoaaFileExchangeInit(NoaaFileExchange& exchange)
{
    exchange = NoaaFileExchange{};
    const time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    exchange.requestTime.nHour = t.tm_hour;
    exchange.requestTime.nMinute = t.tm_min;
    exchange.requestTime.nSecond = t.tm_sec;
    exchange.requestTime.nYear = t.tm_year + 1900;
    exchange.requestTime.nMonth = t.tm_mon + 1;
    exchange.requestTime.nDay = t.tm_mday;
    // tm_wday counts from Sunday, and (w+6)%7 moves Monday to 0: Sunday 0 gives 6 and Monday 1
    // gives 0.
    exchange.requestTime.nWeekday = static_cast<int16_t>((t.tm_wday + 6) % 7);
}
