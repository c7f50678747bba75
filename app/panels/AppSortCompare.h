// Sort comparators of the three sortable tables (memories, WSJT-X callers,
// recording schedules) for qsort, driven by the table's Dear ImGui sort specs.
#pragma once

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
