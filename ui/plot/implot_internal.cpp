// Contexts, plot records, the style stacks and next-item styles.
#include "implot_internal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "PlotNumberFormat.h"
#include "PlotStyle.h"

// The current context that every style, stack and next-item call below reads; it stays null until
// CreateContext runs and goes back to null when the current context is destroyed.
ImPlotContext* GImPlot = nullptr;

//-----------------------------------------------------------------------------
// Records
//-----------------------------------------------------------------------------

ImPlotTick& ImPlotTicker::AddTick(double value, bool major, bool show_label, const char* label) {
    // Labels are stored with their terminating zero in TextBuffer. For example, ticks labelled
    // "10" then "20" get TextOffset 0 and 3. A tick without a label keeps TextOffset -1, and
    // ShowLabel is forced off.
    ImPlotTick tick;
    tick.PlotPos = value;
    tick.Major = major;
    tick.ShowLabel = show_label && label != nullptr;
    tick.Idx = Ticks.Size;
    if (label != nullptr) {
        tick.TextOffset = TextBuffer.size();
        TextBuffer.append(label, label + std::strlen(label) + 1);
    }
    // The returned reference points into Ticks, so it is only good until the next AddTick grows
    // the vector.
    Ticks.push_back(tick);
    return Ticks.back();
}

// Returns "" for an index out of range or an unlabelled tick, so callers can print the result
// without checks. The pointer lies inside TextBuffer, so a later AddTick or SetText may move it.
const char* ImPlotTicker::GetText(int idx) const {
    if (idx < 0 || idx >= Ticks.Size || Ticks[idx].TextOffset < 0) return "";
    return TextBuffer.Buf.Data + Ticks[idx].TextOffset;
}

// A null label or a bad index leaves the tick unchanged. Appending instead of overwriting keeps
// the other ticks' offsets valid.
void ImPlotTicker::SetText(int idx, const char* label) {
    if (idx < 0 || idx >= Ticks.Size || label == nullptr) return;
    // The old text stays in the buffer unused; the buffer is reset every frame.
    Ticks[idx].TextOffset = TextBuffer.size();
    TextBuffer.append(label, label + std::strlen(label) + 1);
}

// shrink(0) keeps the allocations for the next frame's ticks. Clearing the text buffer makes the
// next label start again at offset 0.
void ImPlotTicker::Reset() {
    Ticks.shrink(0);
    TextBuffer.Buf.shrink(0);
    MaxSize = ImVec2(0, 0);
    Levels = 1;
}

// Keeps Min < Max. Case by case: (5, 2) becomes [2, 5]; (3, inf) becomes [3, 4]; (NaN, NaN) leaves
// the range unchanged; (0, 0) becomes [-0.5, 0.5]; (100, 100) becomes [99.99995, 100.00005], a
// width relative to the value.
void ImPlotAxis::SetRange(double v1, double v2) {
    if (!std::isfinite(v1) || !std::isfinite(v2)) {
        // Keep what is usable of the old range.
        if (std::isfinite(v1)) v2 = v1 + 1;
        else if (std::isfinite(v2)) v1 = v2 - 1;
        else return;
    }
    if (v1 > v2) std::swap(v1, v2);
    if (v1 == v2) {
        const double half = v1 == 0 ? 0.5 : std::fabs(v1) * 0.5e-6;
        v1 -= half;
        v2 += half;
    }
    Range.Min = v1;
    Range.Max = v2;
}

// Sets every field to automatic, which means the style's value. The constructor calls this too.
// The five colours are indexed like the first five ImPlotCol entries.
void ImPlotNextItemData::Reset() {
    for (ImVec4& c : Colors) c = IMPLOT_AUTO_COL;
    LineWeight = IMPLOT_AUTO;
    Marker = IMPLOT_AUTO;
    MarkerSize = IMPLOT_AUTO;
    MarkerWeight = IMPLOT_AUTO;
    FillAlpha = IMPLOT_AUTO;
}

//-----------------------------------------------------------------------------
// Contexts
//-----------------------------------------------------------------------------

namespace ImPlot {

// A new context becomes current only when none is current; any further context must be selected
// with SetCurrentContext.
ImPlotContext* CreateContext() {
    ImPlotContext* ctx = new ImPlotContext();
    if (GImPlot == nullptr) SetCurrentContext(ctx);
    return ctx;
}

// nullptr means the current context, and with none current nothing happens. The current pointer is
// cleared before the delete, so it never refers to a freed context; destroying a context that is
// not current leaves the current one as it is.
void DestroyContext(ImPlotContext* ctx) {
    if (ctx == nullptr) ctx = GImPlot;
    if (ctx == nullptr) return;
    if (GImPlot == ctx) SetCurrentContext(nullptr);
    delete ctx;
}

ImPlotContext* GetCurrentContext() { return GImPlot; }

void SetCurrentContext(ImPlotContext* ctx) { GImPlot = ctx; }

// nullptr both without a context and outside BeginPlot/EndPlot.
ImPlotPlot* GetCurrentPlot() { return GImPlot ? GImPlot->CurrentPlot : nullptr; }

// The plot records stay; only their label-to-colour assignments and colour counters are cleared.
// Without a context nothing happens.
void BustItemCache() {
    if (GImPlot == nullptr) return;
    for (auto& entry : GImPlot->Plots) {
        entry.second->Items.clear();
        entry.second->NextColorIndex = 0;
    }
}

//-----------------------------------------------------------------------------
// Style
//-----------------------------------------------------------------------------

ImPlotStyle& GetStyle() {
    // Every style call goes through here, so each of them needs a current context.
    IM_ASSERT(GImPlot != nullptr && "no current plot context: call ImPlot::CreateContext()");
    return GImPlot->Style;
}

// dst nullptr targets the current style. Only Colors are rewritten; sizes, paddings and the
// colormap stay.
void StyleColorsAuto(ImPlotStyle* dst) { PlotStylePresetAuto((dst ? dst : &GetStyle())->Colors); }
void StyleColorsClassic(ImPlotStyle* dst) { PlotStylePresetClassic((dst ? dst : &GetStyle())->Colors); }
void StyleColorsDark(ImPlotStyle* dst) { PlotStylePresetDark((dst ? dst : &GetStyle())->Colors); }
void StyleColorsLight(ImPlotStyle* dst) { PlotStylePresetLight((dst ? dst : &GetStyle())->Colors); }

bool IsColorAuto(const ImVec4& col) { return PlotColorIsAuto(col); }

// An index outside the colour table counts as not automatic.
bool IsColorAuto(ImPlotCol idx) {
    if (idx < 0 || idx >= ImPlotCol_COUNT) return false;
    return PlotColorIsAuto(GetStyle().Colors[idx]);
}

// A default ImGuiStyle, built once, lets automatic colours resolve even when no GUI context
// exists.
static const ImGuiStyle& CurrentGuiStyle() {
    static const ImGuiStyle fallback;
    return GImGui ? ImGui::GetStyle() : fallback;
}

ImVec4 GetAutoColor(ImPlotCol idx) { return PlotAutoColor(GetStyle(), CurrentGuiStyle(), idx); }

ImVec4 GetStyleColorVec4(ImPlotCol idx) { return PlotResolveStyleColor(GetStyle(), CurrentGuiStyle(), idx); }

ImU32 GetStyleColorU32(ImPlotCol idx) { return ImGui::ColorConvertFloat4ToU32(GetStyleColorVec4(idx)); }

const char* GetStyleColorName(ImPlotCol idx) { return PlotStyleColorName(idx); }

// IMPLOT_AUTO picks the style's colormap; idx is passed on unchanged.
ImVec4 GetColormapColor(int idx, ImPlotColormap cmap) {
    if (cmap == IMPLOT_AUTO) cmap = GetStyle().Colormap;
    return PlotColormapColor(cmap, idx);
}

// An out-of-range index is ignored without a push, so the count given to PopStyleColor must count
// only accepted pushes.
void PushStyleColor(ImPlotCol idx, const ImVec4& col) {
    if (idx < 0 || idx >= ImPlotCol_COUNT) return;
    ImGuiColorMod backup;
    backup.Col = idx;
    backup.BackupValue = GetStyle().Colors[idx];
    GImPlot->ColorModifiers.push_back(backup);
    GImPlot->Style.Colors[idx] = col;
}

void PushStyleColor(ImPlotCol idx, ImU32 col) { PushStyleColor(idx, ImGui::ColorConvertU32ToFloat4(col)); }

// Pops undo in reverse order. For example, pushing Line A, then Line B, then PopStyleColor(2)
// restores A, then the colour from before A. The loop also stops at an empty stack.
void PopStyleColor(int count) {
    IM_ASSERT(GImPlot != nullptr);
    IM_ASSERT(count <= GImPlot->ColorModifiers.Size && "more colours popped than pushed");
    for (; count > 0 && GImPlot->ColorModifiers.Size > 0; --count) {
        const ImGuiColorMod& backup = GImPlot->ColorModifiers.back();
        GImPlot->Style.Colors[backup.Col] = backup.BackupValue;
        GImPlot->ColorModifiers.pop_back();
    }
}

namespace {

// Type, component count (1 or 2) and byte offset of one ImPlotStyle field.
struct StyleVarInfo {
    ImGuiDataType Type;
    int Count;
    size_t Offset;
};

// Indexed by ImPlotStyleVar, so the rows must follow that enum's order exactly.
const StyleVarInfo kStyleVars[ImPlotStyleVar_COUNT] = {
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, LineWeight)},
    {ImGuiDataType_S32, 1, offsetof(ImPlotStyle, Marker)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, MarkerSize)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, MarkerWeight)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, FillAlpha)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, ErrorBarSize)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, ErrorBarWeight)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, DigitalBitHeight)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, DigitalBitGap)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, PlotBorderSize)},
    {ImGuiDataType_Float, 1, offsetof(ImPlotStyle, MinorAlpha)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, MajorTickLen)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, MinorTickLen)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, MajorTickSize)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, MinorTickSize)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, MajorGridSize)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, MinorGridSize)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, PlotPadding)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, LabelPadding)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, LegendPadding)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, LegendInnerPadding)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, LegendSpacing)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, MousePosPadding)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, AnnotationPadding)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, FitPadding)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, PlotDefaultSize)},
    {ImGuiDataType_Float, 2, offsetof(ImPlotStyle, PlotMinSize)},
};

// No range check here; every caller checks the index with ValidVar first.
void* StyleVarPtr(ImPlotStyleVar idx) { return reinterpret_cast<char*>(&GetStyle()) + kStyleVars[idx].Offset; }

// Asserts in debug builds and also returns false, so a mismatched push is skipped when asserts are
// off.
bool ValidVar(ImPlotStyleVar idx, ImGuiDataType type, int count) {
    const bool ok = idx >= 0 && idx < ImPlotStyleVar_COUNT && kStyleVars[idx].Type == type &&
                    kStyleVars[idx].Count == count;
    IM_ASSERT(ok && "style variable of another type");
    return ok;
}

}  // namespace

// ImGuiStyleMod keeps the old value with its index; PopStyleVar writes it back.
void PushStyleVar(ImPlotStyleVar idx, float val) {
    if (!ValidVar(idx, ImGuiDataType_Float, 1)) return;
    float* p = static_cast<float*>(StyleVarPtr(idx));
    GImPlot->StyleModifiers.push_back(ImGuiStyleMod(idx, *p));
    *p = val;
}

// An int given for a single-float variable is converted, so PushStyleVar(LineWeight, 2) sets 2.0f.
// Marker is the only int field in the table.
void PushStyleVar(ImPlotStyleVar idx, int val) {
    if (idx >= 0 && idx < ImPlotStyleVar_COUNT && kStyleVars[idx].Type == ImGuiDataType_Float &&
        kStyleVars[idx].Count == 1) {
        PushStyleVar(idx, float(val));
        return;
    }
    if (!ValidVar(idx, ImGuiDataType_S32, 1)) return;
    int* p = static_cast<int*>(StyleVarPtr(idx));
    GImPlot->StyleModifiers.push_back(ImGuiStyleMod(idx, *p));
    *p = val;
}

// Used for the two-float fields such as PlotPadding.
void PushStyleVar(ImPlotStyleVar idx, const ImVec2& val) {
    if (!ValidVar(idx, ImGuiDataType_Float, 2)) return;
    ImVec2* p = static_cast<ImVec2*>(StyleVarPtr(idx));
    GImPlot->StyleModifiers.push_back(ImGuiStyleMod(idx, *p));
    *p = val;
}

// The table decides how to restore: int fields from BackupInt[0], floats from BackupFloat[0],
// ImVec2 fields from both BackupFloat entries.
void PopStyleVar(int count) {
    IM_ASSERT(GImPlot != nullptr);
    IM_ASSERT(count <= GImPlot->StyleModifiers.Size && "more style variables popped than pushed");
    for (; count > 0 && GImPlot->StyleModifiers.Size > 0; --count) {
        const ImGuiStyleMod& backup = GImPlot->StyleModifiers.back();
        const StyleVarInfo& info = kStyleVars[backup.VarIdx];
        void* p = StyleVarPtr(backup.VarIdx);
        if (info.Type == ImGuiDataType_S32) {
            *static_cast<int*>(p) = backup.BackupInt[0];
        } else if (info.Count == 1) {
            *static_cast<float*>(p) = backup.BackupFloat[0];
        } else {
            *static_cast<ImVec2*>(p) = ImVec2(backup.BackupFloat[0], backup.BackupFloat[1]);
        }
        GImPlot->StyleModifiers.pop_back();
    }
}

//-----------------------------------------------------------------------------
// Next item styles
//-----------------------------------------------------------------------------

void SetNextLineStyle(const ImVec4& col, float weight) {
    // Stored until the next item consumes it; IMPLOT_AUTO and IMPLOT_AUTO_COL leave the style's
    // values in force.
    IM_ASSERT(GImPlot != nullptr);
    GImPlot->NextItemData.Colors[ImPlotCol_Line] = col;
    GImPlot->NextItemData.LineWeight = weight;
}

void SetNextFillStyle(const ImVec4& col, float alpha_mod) {
    IM_ASSERT(GImPlot != nullptr);
    GImPlot->NextItemData.Colors[ImPlotCol_Fill] = col;
    GImPlot->NextItemData.FillAlpha = alpha_mod;
}

// All five fields are overwritten, even with automatic values, so a second call replaces the first
// one completely.
void SetNextMarkerStyle(ImPlotMarker marker, float size, const ImVec4& fill, float weight, const ImVec4& outline) {
    IM_ASSERT(GImPlot != nullptr);
    ImPlotNextItemData& n = GImPlot->NextItemData;
    n.Marker = marker;
    n.MarkerSize = size;
    n.Colors[ImPlotCol_MarkerFill] = fill;
    n.MarkerWeight = weight;
    n.Colors[ImPlotCol_MarkerOutline] = outline;
}

// Opaque black when no context exists.
ImVec4 GetLastItemColor() { return GImPlot ? GImPlot->LastItemColor : ImVec4(0, 0, 0, 1); }

}  // namespace ImPlot
