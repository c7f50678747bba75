/*
 * Builds the SQL text and bound values for a channel window's memory list and its row count.
 * BuildMemoryQueries starts from one bank and adds the span, time, search and band conditions the
 * input asks for. It groups rows on the kGroup columns so that duplicates appear once, and every
 * variable value goes in through Params as a numbered placeholder. The count query groups the same
 * way but filters only on the bank, so it counts every distinct memory of the bank. The two label
 * functions give the filter's button and menu texts.
 */
#include "db/memories/MemoryQueries.h"

#include <cstdio>

namespace {

// Columns that make two memories the same memory.
constexpr const char* kGroup =
    " GROUP BY A.FreqHz, A.Name, A.idModo, A.latitude, A.longitude, A.TimeUTC, A.Days, A.ITU, A.LANG, A.TARGET,"
    " A.StartDate, A.StopDate";

// MIN(A.ID) is the only aggregate, so SQLite takes every other column of a
// group from the row holding the lowest ID: duplicates always show their
// first stored row.
constexpr const char* kListHead =
    "SELECT MIN(A.ID) AS MemID, A.idBanco, A.idxMemoria, A.FreqHz, A.Name, A.ChDescDab, B.Desc, A.idModo,"
    " A.IdStazioneDab, A.latitude, A.longitude, A.TimeUTC, A.Days, A.ITU, A.LANG, A.TARGET, A.StartDate,"
    " A.StopDate, A.PCODE, A.REMARKS FROM tbl_Memorie AS A, tbl_Modi AS B WHERE A.idBanco = ?1";

// Appends values and hands out their numbered placeholders.
struct Params {
    std::vector<DbValue>* values;
    // Placeholders follow the vector's size: ?1 is the bank, pushed before Params is made, so the
    // first Add returns ?2.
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
        count->sql = std::string("SELECT COUNT(*) AS CNT FROM (SELECT A.FreqHz FROM tbl_Memorie AS A WHERE A.idBanco = ?1") +
                     kGroup + ");";
    }
    if (list == nullptr)
        return;

    list->params = {bank};
    Params p{&list->params};
    std::string sql = kListHead;

    // MEMFILTER_TIME_SPAN sets both flags; any value other than the three filters sets neither.
    const bool span = in.filter == MEMFILTER_SPAN || in.filter == MEMFILTER_TIME_SPAN;
    const bool time = in.filter == MEMFILTER_TIME || in.filter == MEMFILTER_TIME_SPAN;
    if (span) {
        sql += " AND A.FreqHz >= " + p.Add(int64_t{in.spanLow});
        sql += " AND A.FreqHz <= " + p.Add(int64_t{in.spanHigh});
    }
    if (time) {
        char date[16], now[24], year[8];
        const std::tm& t = in.utcNow;
        // tm_year counts from 1900 and tm_mon from 0, which is why 1900 and 1 are added.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        std::snprintf(now, sizeof now, "%s %02d:%02d", date, t.tm_hour, t.tm_min);
        std::snprintf(year, sizeof year, "%04d", t.tm_year + 1900);
        const std::string d = p.Add(std::string(date));
        const std::string n = p.Add(std::string(now));
        const std::string y = p.Add(std::string(year));
        // Daily window: "<today> hh:mm" of its start and stop against now.
        sql += " AND (CASE WHEN A.TimeUTC IS '' THEN " + d + " || ' 00:00' ELSE " + d +
               " || ' ' || substr(A.TimeUTC, 0, 6) END) <= " + n;
        // SQLite's substr with start 0 yields only the first five characters, so a TimeUTC of
        // "06:00-08:30" gives 06:00 as start and, from position 7, 08:30 as stop. An empty TimeUTC
        // spans the whole day, and all comparisons are text comparisons.
        sql += " AND (CASE WHEN A.TimeUTC IS '' THEN " + d + " || ' 23:59' ELSE " + d +
               " || ' ' || substr(A.TimeUTC, 7, 6) END) >= " + n;
        // Season: a month-day date is taken in the current year, a full
        // date (YYYY-MM-DD, ten characters) as it stands.
        sql += " AND (CASE WHEN A.StartDate IS '' THEN " + d + " WHEN length(A.StartDate) = 10 THEN A.StartDate ELSE " +
               y + " || '-' || A.StartDate END) <= " + d;
        // A month-day such as "03-15" becomes "<year>-03-15" in the current year. An empty date is
        // replaced by today, so it never excludes a memory.
        sql += " AND (CASE WHEN A.StopDate IS '' THEN " + d + " WHEN length(A.StopDate) = 10 THEN A.StopDate ELSE " +
               y + " || '-' || A.StopDate END) >= " + d;
    }
    // Joins tbl_Modi for B.Desc and keeps only rows whose Enabled text is 'true'.
    sql += " AND A.idModo = B.idModo AND A.Enabled = 'true'";
    if (in.search) {
        // A zero or empty criterion adds no condition, so a search with nothing filled in matches
        // every memory the other conditions let through.
        if (in.searchMode > 0)
            sql += " AND A.idModo = " + p.Add(int64_t{in.searchMode});
        if (in.searchFreqHz != 0)
            sql += " AND A.FreqHz = " + p.Add(int64_t{in.searchFreqHz});
        if (!in.searchName.empty())
            sql += " AND A.Name LIKE '%' || " + p.Add(in.searchName) + " || '%'";
        if (!in.searchChannel.empty())
            sql += " AND A.ChDescDab LIKE '%' || " + p.Add(in.searchChannel) + " || '%'";
    }
    // Slots 0 and 1 get memories up to kMemBandSplitHz and slots 2 and 3 those from it upward, so
    // a memory exactly at the split shows in both; other slots see every frequency.
    if (in.windowSlot == 0 || in.windowSlot == 1)
        sql += " AND A.FreqHz <= " + std::to_string(kMemBandSplitHz);
    else if (in.windowSlot == 2 || in.windowSlot == 3)
        sql += " AND A.FreqHz >= " + std::to_string(kMemBandSplitHz);
    sql += kGroup;
    // Equal frequencies are ordered by their lowest stored ID.
    sql += " ORDER BY A.FreqHz, MemID;";
    list->sql = std::move(sql);
}
