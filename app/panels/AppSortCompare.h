// Sort comparators of the three sortable tables (memories, WSJT-X callers,
// recording schedules) for qsort, driven by the table's Dear ImGui sort specs.
#pragma once

#include <algorithm>
#include <vector>

struct ImGuiTableSortSpecs;

// The sort specs of the table being sorted. A table owner whose specs are
// dirty sets it, sorts its rows with the matching comparator, sets it back to
// null and clears the dirty flag. Sorts must not overlap (GUI thread only).
// With no specs the comparators order rows by ID.
extern const ImGuiTableSortSpecs* AppGuiSortSpecs;

// Three-way comparators over AppMemoryRecord, WsjtxCallerRecord and
// RecScheduleRecord: for each column spec in order, the column's key decides
// (reversed for a descending column); columns without a key and equal keys
// pass on to the next spec; rows equal in every spec are ordered by ID
// ascending. Each is a consistent total order, so any sort can use it.
int AppGuiCompareMemories(const void* a, const void* b);
int AppGuiCompareLocators(const void* a, const void* b);
int AppGuiCompareSchedules(const void* a, const void* b);

// A comparator of the kind above.
using AppGuiRowCompare = int (*)(const void*, const void*);

// Sorts the rows in place by the given specs with one of the comparators
// above: the specs pointer is set for the sort and back to null after it.
template <class Row>
void AppGuiSortRows(std::vector<Row>& rows, const ImGuiTableSortSpecs* specs, AppGuiRowCompare compare)
{
    if (rows.size() < 2)
        return;
    AppGuiSortSpecs = specs;
    std::stable_sort(rows.begin(), rows.end(), [compare](const Row& a, const Row& b) { return compare(&a, &b) < 0; });
    AppGuiSortSpecs = nullptr;
}
