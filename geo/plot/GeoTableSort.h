// Sorting of the geo plot's two tables (WSJT-X callers, broadcast list):
// rows sorted in place, stably, with the table's three-way comparator while
// the sort specs are handed to it through AppGuiSortSpecs (AppSortCompare.h).
// GUI thread only, like every user of the shared specs pointer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <imgui.h>

#include "app/panels/AppSortCompare.h"

// A three-way comparator over two rows, driven by AppGuiSortSpecs.
using GeoRowCompare = AppGuiRowCompare;

// Sorts the rows again by a remembered column and direction (a rebuilt
// list keeps the order the user chose); a column below 0 leaves them as
// they are.
template <class Row>
void GeoSortRowsBy(std::vector<Row>& rows, int column, int direction, GeoRowCompare compare)
{
    if (column < 0)
        return;
    ImGuiTableColumnSortSpecs spec{};
    spec.ColumnIndex = static_cast<ImS16>(column);
    spec.ColumnUserID = static_cast<ImGuiID>(column);
    spec.SortDirection = static_cast<ImGuiSortDirection>(direction);
    ImGuiTableSortSpecs specs{};
    specs.Specs = &spec;
    specs.SpecsCount = 1;
    AppGuiSortRows(rows, &specs, compare);
}

// The header's request of a table drawn this frame (specs from
// ImGui::TableGetSortSpecs, null when the table is not sortable): with the
// specs dirty, or `resort` asked by the caller, and more than one row, the
// rows are sorted, the first spec's column index and direction are kept
// in *column and *direction (when given) and the dirty mark is cleared.
// Returns whether the rows were sorted.
template <class Row>
bool GeoSortTableRows(ImGuiTableSortSpecs* specs, bool resort, std::vector<Row>& rows, GeoRowCompare compare,
                      int32_t* column = nullptr, int32_t* direction = nullptr)
{
    if (specs == nullptr || !(specs->SpecsDirty || resort) || rows.size() < 2)
        return false;
    AppGuiSortRows(rows, specs, compare);
    if (column != nullptr && direction != nullptr && specs->SpecsCount > 0) {
        *column = specs->Specs[0].ColumnIndex;
        *direction = specs->Specs[0].SortDirection;
    }
    specs->SpecsDirty = false;
    return true;
}
