/*
 * Provides three-way comparators for the memory, caller and schedule tables. Each comparator
 * unpacks its record type and calls CompareRows with a per-table key function. CompareRows walks
 * the sort specs in the global pointer and maps each column user ID to one key comparison. Rows
 * equal in every column are ordered by a 32-bit ID. The global must be set before a sort and
 * cleared after it, as AppGuiSortRows does.
 */
#include "app/panels/AppSortCompare.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <imgui.h>

#include "db/AppMemoryRecord.h"
#include "base/WsjtxCallerRecord.h"
#include "db/RecScheduleRecord.h"

// While null, every comparison falls through to the ID tie-break.
const ImGuiTableSortSpecs* AppGuiSortSpecs = nullptr;

namespace {

// Keys compare by value rather than by a wrapping difference, so the order
// stays consistent for any values.
int Three(int64_t a, int64_t b)
{
    // For example, Three(5, -3) gives 1 and Three(-3, -3) gives 0, with no subtraction that could
    // wrap.
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Exact float order; NaN sorts after every number and equals itself.
int ThreeFloat(float a, float b)
{
    const bool na = std::isnan(a);
    const bool nb = std::isnan(b);
    if (na || nb) {
        // NaN against 2.0 gives 1, 2.0 against NaN gives -1, and two NaNs give 0.
        return na == nb ? 0 : (na ? 1 : -1);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Byte by byte as unsigned characters up to the terminator, never past the field.
template <size_t N>
int ThreeText(const char (&a)[N], const char (&b)[N])
{
    // "ab" against "abc" differs at i = 2, where 0 < 'c', so the result is -1. A field with no
    // terminator is compared over all N bytes.
    for (size_t i = 0; i < N; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            break;
        }
    }
    return 0;
}

int64_t TimeKey(int32_t hour, int32_t minute, int32_t second)
{
    // Seconds since midnight; for example 1:02:03 gives 3723.
    return int64_t(hour) * 3600 + int64_t(minute) * 60 + int64_t(second);
}

// The low 32 bits of a row ID, as the final tie-break reads them.
int32_t Id32(int64_t id)
{
    // IDs that differ only above bit 31 tie here; for example 0x100000005 reads as 5.
    return static_cast<int32_t>(id);
}

template <class Row, class KeyCompare>
int CompareRows(const Row& a, const Row& b, KeyCompare keyCompare, int32_t idA, int32_t idB)
{
    const ImGuiTableSortSpecs* specs = AppGuiSortSpecs;
    if (specs != nullptr && specs->Specs != nullptr) {
        // Specs are checked in the table's priority order, and the first column that tells the
        // rows apart decides.
        for (int n = 0; n < specs->SpecsCount; ++n) {
            const ImGuiTableColumnSortSpecs& spec = specs->Specs[n];
            const int d = keyCompare(a, b, spec.ColumnUserID);
            if (d != 0) {
                // A descending column negates the key result, so the ID tie-break at the end stays
                // ascending either way.
                return spec.SortDirection == ImGuiSortDirection_Descending ? -d : d;
            }
        }
    }
    return Three(idA, idB);
}

int MemoryKey(const AppMemoryRecord& a, const AppMemoryRecord& b, ImGuiID column)
{
    switch (column) {
    // Column 2 has no case and falls to the default 0, passing on to the next spec.
    case 0: return Three(a.FreqHz, b.FreqHz);
    case 1: return ThreeText(a.Name, b.Name);
    case 3: return ThreeText(a.ModeDesc, b.ModeDesc);
    case 4: return ThreeFloat(a.latitude, b.latitude);
    case 5: return ThreeFloat(a.longitude, b.longitude);
    default: return 0;
    }
}

int CallerKey(const WsjtxCallerRecord& a, const WsjtxCallerRecord& b, ImGuiID column)
{
    switch (column) {
    case 0: return Three(a.id, b.id);
    case 1: return Three(a.type, b.type);
    case 2: return Three(a.dialFrequency, b.dialFrequency);
    case 3:
        // Only the time of day is compared; two calls on different days at the same clock time
        // tie.
        return Three(TimeKey(a.firstCall.hour, a.firstCall.minute, a.firstCall.second),
                     TimeKey(b.firstCall.hour, b.firstCall.minute, b.firstCall.second));
    case 4:
        return Three(TimeKey(a.lastCall.hour, a.lastCall.minute, a.lastCall.second),
                     TimeKey(b.lastCall.hour, b.lastCall.minute, b.lastCall.second));
    case 5: return ThreeText(a.caller, b.caller);
    case 6: return ThreeText(a.locator, b.locator);
    case 7: return ThreeText(a.called, b.called);
    case 8: return Three(a.deltaFrequency, b.deltaFrequency);
    case 9: return Three(a.power, b.power);
    case 10: return Three(a.snr, b.snr);
    case 11: return Three(a.count, b.count);
    case 12: return ThreeFloat(a.latitude, b.latitude);
    case 13: return ThreeFloat(a.longitude, b.longitude);
    default: return 0;
    }
}

// A month weighs 30 days and a year 365: the 31st and the 1st of the next
// month share a key and pass on to the next column.
int64_t StartDateKey(const AppDateTime& d)
{
    return int64_t(d.nYear) * 365 + int64_t(d.nMonth) * 30 + int64_t(d.nDay);
}

int ScheduleKey(const RecScheduleRecord& a, const RecScheduleRecord& b, ImGuiID column)
{
    switch (column) {
    // Columns 0 and 1 have no key and pass on.
    case 2: return Three(StartDateKey(a.start), StartDateKey(b.start));
    case 3:
        return Three(TimeKey(a.start.nHour, a.start.nMinute, a.start.nSecond),
                     TimeKey(b.start.nHour, b.start.nMinute, b.start.nSecond));
    // Both values are narrowed to int8_t before comparing, so the order follows the signed 8-bit
    // values.
    case 4: return Three(static_cast<int8_t>(a.TimeType), static_cast<int8_t>(b.TimeType));
    case 5: return Three(a.durationMinutes, b.durationMinutes);
    case 6: return ThreeText(a.NameRec, b.NameRec);
    // The ID column compares the same low 32 bits that the final tie-break uses.
    case 7: return Three(Id32(a.ID), Id32(b.ID));
    default: return 0;
    }
}

} // namespace

int AppGuiCompareMemories(const void* a, const void* b)
{
    // The void pointers must point at records of the comparator's own type; AppGuiSortRows passes
    // row addresses.
    const auto& ra = *static_cast<const AppMemoryRecord*>(a);
    const auto& rb = *static_cast<const AppMemoryRecord*>(b);
    return CompareRows(ra, rb, MemoryKey, Id32(ra.ID), Id32(rb.ID));
}

int AppGuiCompareLocators(const void* a, const void* b)
{
    const auto& ra = *static_cast<const WsjtxCallerRecord*>(a);
    const auto& rb = *static_cast<const WsjtxCallerRecord*>(b);
    // The caller's id is passed as the tie-break without Id32, converting to int32_t at the call.
    return CompareRows(ra, rb, CallerKey, ra.id, rb.id);
}

int AppGuiCompareSchedules(const void* a, const void* b)
{
    const auto& ra = *static_cast<const RecScheduleRecord*>(a);
    const auto& rb = *static_cast<const RecScheduleRecord*>(b);
    return CompareRows(ra, rb, ScheduleKey, Id32(ra.ID), Id32(rb.ID));
}
