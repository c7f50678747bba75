#include "memories/MemoryQueries.h"

#include <cstdio>

namespace {

// Columns that make two memories the same memory (the count groups by them).
constexpr const char* kGroup =
    " GROUP BY A.FreqHz, A.Name, A.idModo, A.latitude, A.longitude, A.TimeUTC, A.Days, A.ITU, A.LANG, A.TARGET,"
    " A.StartDate, A.StopDate";

constexpr const char* kListHead =
    "SELECT A.ID AS MemID, A.idBanco, A.idxMemoria, A.FreqHz, A.Name, A.ChDescDab, B.Desc, A.idModo,"
    " A.IdStazioneDab, A.latitude, A.longitude, A.TimeUTC, A.Days, A.ITU, A.LANG, A.TARGET, A.StartDate,"
    " A.StopDate, A.PCODE, A.REMARKS FROM tbl_Memorie AS A, tbl_Modi AS B WHERE A.idBanco = ?1";

// Duplicates: a listed row stands for its group only when no row with a
// lower ID has the same grouping columns and passes the same conditions.
// The conditions on grouping columns (band, span, time, mode, frequency,
// name, the mode join) hold alike for every row of a group, so only those
// on other columns (Enabled, the channel text) are repeated for the earlier
// row. IS compares NULLs as equal, as grouping does. This lists the rows
// that grouping with MIN(ID) would list, without grouping and sorting the
// whole bank: the probe is one seek in idx_Memorie_Group, and the rows come
// in (FreqHz, ID) order from idx_Memorie_Banco_Freq.
constexpr const char* kEarlierTwin =
    " AND NOT EXISTS (SELECT 1 FROM tbl_Memorie AS C WHERE C.idBanco = A.idBanco AND C.FreqHz IS A.FreqHz"
    " AND C.Name IS A.Name AND C.idModo IS A.idModo AND C.latitude IS A.latitude AND C.longitude IS A.longitude"
    " AND C.TimeUTC IS A.TimeUTC AND C.Days IS A.Days AND C.ITU IS A.ITU AND C.LANG IS A.LANG"
    " AND C.TARGET IS A.TARGET AND C.StartDate IS A.StartDate AND C.StopDate IS A.StopDate AND C.ID < A.ID"
    " AND C.Enabled = 'true'";

// Appends values and hands out their numbered placeholders.
struct Params {
    std::vector<DbValue>* values;
    std::string Add(DbValue v)
    {
        values->push_back(std::move(v));
        return "?" + std::to_string(values->size());
    }
};

} // namespace

const char* MemFilterButtonLabel(int32_t filter)
{
    switch (filter) {
    case MEMFILTER_TIME: return "Time Filter";
    case MEMFILTER_SPAN: return "Span Filter";
    case MEMFILTER_TIME_SPAN: return "Time+Span Filter";
    default: return "No Filter";
    }
}

const char* MemFilterMenuLabel(int32_t filter)
{
    switch (filter) {
    case MEMFILTER_TIME: return "Time";
    case MEMFILTER_SPAN: return "Span";
    case MEMFILTER_TIME_SPAN: return "Time+Span";
    default: return "-";
    }
}

void BuildMemoryQueries(const MemoryQueryInput& in, AppDbStatement* list, AppDbStatement* count)
{
    const int64_t bank = in.bank;
    if (count != nullptr) {
        count->params = {bank};
        // A bank without memories has no row in the count table.
        count->sql = in.countTable
                         ? "SELECT IFNULL((SELECT Cnt FROM tbl_MemorieCount WHERE idBanco = ?1), 0) AS CNT;"
                         : std::string("SELECT COUNT(*) AS CNT FROM (SELECT A.FreqHz FROM tbl_Memorie AS A WHERE "
                                       "A.idBanco = ?1") +
                               kGroup + ");";
    }
    if (list == nullptr)
        return;

    list->params = {bank};
    Params p{&list->params};
    std::string sql = kListHead;

    const bool span = in.filter == MEMFILTER_SPAN || in.filter == MEMFILTER_TIME_SPAN;
    const bool time = in.filter == MEMFILTER_TIME || in.filter == MEMFILTER_TIME_SPAN;
    if (span) {
        sql += " AND A.FreqHz >= " + p.Add(int64_t{in.spanLow});
        sql += " AND A.FreqHz <= " + p.Add(int64_t{in.spanHigh});
    }
    if (time) {
        // Room for any value of the fields: an int takes at most a sign and
        // ten digits, and the year is counted past the int's range.
        constexpr size_t kField = 11;
        char date[3 * kField + 3], now[sizeof date + 2 * kField + 2], year[kField + 1];
        const std::tm& t = in.utcNow;
        const long long yr = static_cast<long long>(t.tm_year) + 1900;
        const long long mon = static_cast<long long>(t.tm_mon) + 1;
        std::snprintf(date, sizeof date, "%04lld-%02lld-%02d", yr, mon, t.tm_mday);
        std::snprintf(now, sizeof now, "%s %02d:%02d", date, t.tm_hour, t.tm_min);
        std::snprintf(year, sizeof year, "%04lld", yr);
        const std::string d = p.Add(std::string(date));
        const std::string n = p.Add(std::string(now));
        const std::string y = p.Add(std::string(year));
        // Daily window: "<today> hh:mm" of its start and stop against now.
        // A stop before the start runs past midnight: the window holds the
        // time from the start to the end of the day and from the beginning
        // of the day to the stop.
        const std::string start = "(CASE WHEN A.TimeUTC IS '' THEN " + d + " || ' 00:00' ELSE " + d +
                                  " || ' ' || substr(A.TimeUTC, 0, 6) END)";
        const std::string stop = "(CASE WHEN A.TimeUTC IS '' THEN " + d + " || ' 23:59' ELSE " + d +
                                 " || ' ' || substr(A.TimeUTC, 7, 6) END)";
        const char* timeWraps = "(substr(A.TimeUTC, 7, 6) <> '' AND substr(A.TimeUTC, 7, 6) < substr(A.TimeUTC, 0, 6))";
        sql += std::string(" AND (CASE WHEN ") + timeWraps + " THEN (" + start + " <= " + n + " OR " + stop +
               " >= " + n + ") ELSE (" + start + " <= " + n + " AND " + stop + " >= " + n + ") END)";
        // Season: a month-day date is taken in the current year, a full
        // date (YYYY-MM-DD, ten characters) as it stands. Two month-day
        // dates with the stop before the start run past New Year: the season
        // holds today from the start to the end of the year and from the
        // beginning of the year to the stop.
        const std::string from = "(CASE WHEN A.StartDate IS '' THEN " + d +
                                 " WHEN length(A.StartDate) = 10 THEN A.StartDate ELSE " + y +
                                 " || '-' || A.StartDate END)";
        const std::string to = "(CASE WHEN A.StopDate IS '' THEN " + d +
                               " WHEN length(A.StopDate) = 10 THEN A.StopDate ELSE " + y + " || '-' || A.StopDate END)";
        const char* seasonWraps = "(A.StartDate <> '' AND A.StopDate <> '' AND length(A.StartDate) <> 10 AND"
                                  " length(A.StopDate) <> 10 AND A.StopDate < A.StartDate)";
        sql += std::string(" AND (CASE WHEN ") + seasonWraps + " THEN (" + from + " <= " + d + " OR " + to +
               " >= " + d + ") ELSE (" + from + " <= " + d + " AND " + to + " >= " + d + ") END)";
    }
    sql += " AND A.idModo = B.idModo AND A.Enabled = 'true'";
    std::string channel;    // placeholder of the channel text, when searched
    if (in.search) {
        if (in.searchMode > 0)
            sql += " AND A.idModo = " + p.Add(int64_t{in.searchMode});
        if (in.searchFreqHz != 0)
            sql += " AND A.FreqHz = " + p.Add(int64_t{in.searchFreqHz});
        if (!in.searchName.empty())
            sql += " AND A.Name LIKE '%' || " + p.Add(in.searchName) + " || '%'";
        if (!in.searchChannel.empty()) {
            channel = p.Add(in.searchChannel);
            sql += " AND A.ChDescDab LIKE '%' || " + channel + " || '%'";
        }
    }
    if (in.windowSlot == 0 || in.windowSlot == 1)
        sql += " AND A.FreqHz <= " + std::to_string(kMemBandSplitHz);
    else if (in.windowSlot == 2 || in.windowSlot == 3)
        sql += " AND A.FreqHz >= " + std::to_string(kMemBandSplitHz);
    sql += kEarlierTwin;
    if (!channel.empty())
        sql += " AND C.ChDescDab LIKE '%' || " + channel + " || '%'";
    sql += ") ORDER BY A.FreqHz, MemID;";
    list->sql = std::move(sql);
}
