/*
 * Holds the style editor's single state object and answers the editor's questions without drawing
 * anything. Reference copies of the three style records are taken once, compared with the live
 * records either as whole encoded blocks or colour by colour, and copied back on revert. Each
 * function that takes live references does nothing, or answers false, when any of the three
 * pointers is null. The listing rules decide which colour table entries and which plot colours the
 * tabs show.
 */
#include "app/style/AppGuiStyleEditorModel.h"

#include <cstring>

AppGuiStyleEditorState appGuiStyleEditor;

namespace {

// This compares bytes, not floats with ==: 0.0 and -0.0 count as different, and two NaNs with
// equal bits count as the same.
bool SameColor(const ImVec4& a, const ImVec4& b) { return std::memcmp(&a, &b, sizeof(ImVec4)) == 0; }

bool Valid(const AppGuiStyleRefs& r) { return r.gui != nullptr && r.ext != nullptr && r.plot != nullptr; }

}  // namespace

void AppGuiStyleEditorReset(AppGuiStyleEditorState* state)
{
    state->filter.Clear();
    state->preview = AppGuiColorPreview_Opaque;
    state->viewAll = false;
    state->viewAutoOption = false;
}

void AppGuiStyleEditorTakeReferences(AppGuiStyleEditorState* state, const AppGuiStyleRefs& live)
{
    if (!Valid(live))
        return;
    state->refGui = *live.gui;
    state->refExt = *live.ext;
    state->refPlot = *live.plot;
}

bool AppGuiStyleEditorChanged(const AppGuiStyleEditorState& state, const AppGuiStyleRefs& live)
{
    if (!Valid(live))
        return false;
    // Both sides go through the style file encoding, so only stored content counts, and a field
    // the encoding leaves out never makes the styles differ. The plot blocks are encoded only when
    // the GUI blocks match.
    AppGuiStyleBlock a, b;
    AppGuiStyleEncode(*live.gui, *live.ext, a);
    AppGuiStyleEncode(state.refGui, state.refExt, b);
    if (std::memcmp(a, b, sizeof a) != 0)
        return true;
    AppPlotStyleBlock pa, pb;
    AppPlotStyleEncode(*live.plot, pa);
    AppPlotStyleEncode(state.refPlot, pb);
    return std::memcmp(pa, pb, sizeof pa) != 0;
}

void AppGuiStyleEditorRevertAll(const AppGuiStyleEditorState& state, const AppGuiStyleRefs& live)
{
    if (!Valid(live))
        return;
    *live.gui = state.refGui;
    *live.ext = state.refExt;
    *live.plot = state.refPlot;
}

bool AppGuiStyleColorDiffers(const AppGuiStyleEditorState& state, const AppGuiStyleRefs& live, int tableIndex)
{
    if (!Valid(live))
        return false;
    const ImVec4* cur = AppGuiStyleColorSlot(*live.gui, *live.ext, tableIndex);
    const ImVec4* ref = AppGuiStyleColorSlot(state.refGui, state.refExt, tableIndex);
    return cur != nullptr && ref != nullptr && !SameColor(*cur, *ref);
}

void AppGuiStyleRevertColor(const AppGuiStyleEditorState& state, const AppGuiStyleRefs& live, int tableIndex)
{
    if (!Valid(live))
        return;
    ImVec4* cur = AppGuiStyleColorSlot(*live.gui, *live.ext, tableIndex);
    const ImVec4* ref = AppGuiStyleColorSlot(state.refGui, state.refExt, tableIndex);
    if (cur != nullptr && ref != nullptr)
        *cur = *ref;
}

bool AppGuiStyleColorHiddenByDefault(int tableIndex)
{
    return tableIndex == 13 || tableIndex == 28 || tableIndex == 29 ||
           (tableIndex >= 40 && tableIndex < kAppGuiLibraryColors);
}

bool AppGuiStyleColorListed(int tableIndex, const ImGuiTextFilter& filter, bool viewAll)
{
    // Only entries 0..77 can be listed. Spares and out-of-range indexes are refused before the
    // filter is consulted.
    if (tableIndex < 0 || tableIndex >= AppGuiCol_SpareFirst)
        return false;
    // For example, entry 45 is listed only when View All is on and its name passes the filter.
    if (tableIndex < kAppGuiLibraryColors && tableIndex >= 0 && !viewAll && AppGuiStyleColorHiddenByDefault(tableIndex))
        return false;
    if (tableIndex >= kAppGuiLibraryColors && tableIndex < AppGuiCol_AppBackground)
        return false;
    return filter.PassFilter(AppGuiGetStyleColorName(tableIndex));
}

// This is an exact test for -1, the alpha that IMPLOT_AUTO_COL carries.
bool AppGuiPlotColorIsAuto(const ImVec4& color) { return color.w == -1.0f; }

bool AppGuiPlotColorListed(int idx, const ImPlotStyle& plot, const ImGuiTextFilter& filter, bool viewAutoOption)
{
    if (idx < 0 || idx >= ImPlotCol_COUNT)
        return false;
    if (!filter.PassFilter(ImPlot::GetStyleColorName(idx)))
        return false;
    return viewAutoOption || !AppGuiPlotColorIsAuto(plot.Colors[idx]);
}

bool AppGuiPlotColorDiffers(const AppGuiStyleEditorState& state, const ImPlotStyle& plot, int idx)
{
    // An index out of range compares as unchanged, and the revert below ignores it.
    return idx >= 0 && idx < ImPlotCol_COUNT && !SameColor(plot.Colors[idx], state.refPlot.Colors[idx]);
}

void AppGuiPlotRevertColor(const AppGuiStyleEditorState& state, ImPlotStyle* plot, int idx)
{
    if (idx >= 0 && idx < ImPlotCol_COUNT)
        plot->Colors[idx] = state.refPlot.Colors[idx];
}

void AppGuiPlotToggleAuto(ImPlotStyle* plot, int idx, const ImVec4& resolved)
{
    if (idx < 0 || idx >= ImPlotCol_COUNT)
        return;
    // For example, an automatic colour becomes `resolved`, and pressing again makes it
    // IMPLOT_AUTO_COL once more.
    plot->Colors[idx] = AppGuiPlotColorIsAuto(plot->Colors[idx]) ? resolved : IMPLOT_AUTO_COL;
}

ImGuiColorEditFlags AppGuiColorPreviewFlags(int preview)
{
    // Opaque, and any value outside the enum, add no alpha preview flag.
    switch (preview) {
    case AppGuiColorPreview_Alpha: return ImGuiColorEditFlags_AlphaPreview;
    case AppGuiColorPreview_Both: return ImGuiColorEditFlags_AlphaPreviewHalf;
    default: return ImGuiColorEditFlags_None;
    }
}
