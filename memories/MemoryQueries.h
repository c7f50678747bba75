// The count and list queries of a channel window's memory table, built from
// the bank, the filter, the search conditions, the window's band and the
// current UTC time. Every value is a bound parameter.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "memories/AppDbRequest.h"

// Filter of the memory table.
enum MemFilterMode : int32_t {
    MEMFILTER_NONE = 0,
    MEMFILTER_TIME = 1,
    MEMFILTER_SPAN = 2,
    MEMFILTER_TIME_SPAN = 3,
};
inline constexpr int32_t kMemFilterCount = 4;

// Button and menu labels of a filter ("No Filter" / "-", ...).
const char* MemFilterButtonLabel(int32_t filter);
const char* MemFilterMenuLabel(int32_t filter);

// Frequency that splits the HF windows' memories from the VHF windows'
// (a memory exactly there belongs to both).
inline constexpr int32_t kMemBandSplitHz = 70000000;

// First schema version whose database keeps the per-bank count of distinct
// memories itself (tbl_MemorieCount, maintained by triggers on tbl_Memorie).
inline constexpr int32_t kMemCountTableVersion = 11;

struct MemoryQueryInput {
    int32_t bank = 0;                // bank id of the current bank button
    int32_t filter = MEMFILTER_NONE;
    int32_t windowSlot = 0;          // 0, 1 HF; 2, 3 VHF; 4, 5 pairs (no band limit)
    int32_t spanLow = 0, spanHigh = 0;
    // Search conditions (used only with search on): mode 0 any, frequency 0
    // none, texts empty none. Texts match anywhere in the column with LIKE,
    // so a typed '%' or '_' stays a wildcard.
    bool search = false;
    int32_t searchMode = 0;
    int32_t searchFreqHz = 0;
    std::string searchName;
    std::string searchChannel;
    std::tm utcNow{};                // current UTC time (time filters)
    // Count read from tbl_MemorieCount (one lookup); false counts the
    // bank's groups, for a database older than kMemCountTableVersion.
    bool countTable = true;
};

// Builds the list and count statements.
//
// Count: the distinct memories of the bank (duplicates counted once),
// deleted ones included; filters and search are not applied. Both forms
// give the same value: the table holds what grouping the bank counts.
//
// List: the enabled memories of the bank, duplicates merged (the row with
// the lowest ID stands for its group), in the band of the window, inside
// the span for the span filters, and for the time filters those whose
// daily window (TimeUTC "hh:mm-hh:mm", '' all day) holds the current time
// and whose season (StartDate, StopDate: MM-DD or YYYY-MM-DD, '' open)
// holds today. A daily window whose stop comes before its start runs past
// midnight ("22:00-02:00" holds 23:30 and 01:00); a season of two month-day
// dates whose stop comes before its start runs past New Year ("10-25" to
// "03-28"); other texts compare as they are. Ordered by frequency, then ID.
void BuildMemoryQueries(const MemoryQueryInput& in, AppDbStatement* list, AppDbStatement* count);
