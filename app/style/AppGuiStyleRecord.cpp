/*
 * Converts the GUI and plot style records to and from the fixed-layout byte blocks of a style
 * file, driven by two field tables that give each field's name, block offset, live record, offset
 * there, kind and valid range. Encoding zeroes a block, then copies each table field and colour
 * out of the live records. Decoding first checks every table field and every checked colour, and
 * only when all pass copies them in and snaps small radii, so a refused block leaves the records
 * untouched. The field-info accessors walk the same tables, followed by the colours.
 */
#include "app/style/AppGuiStyleRecord.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

// Fields move between blocks and records by plain memcpy, so memory byte order must match the
// file's.
static_assert(std::endian::native == std::endian::little, "the style blocks are little-endian");

namespace {

// The kind decides both the stored size (KindSize) and how FieldValid checks the value.
enum class Kind : uint8_t { Float, Vec2, Int, Bool };
// Selects which live record a field's live offset is measured from (LiveBase).
enum class Rec : uint8_t { Gui, Ext, Plot };

// For GUI and extension fields the block offset and live offset differ; for plot fields both are
// the ImPlotStyle offset.
struct Field {
    const char* name;
    uint32_t off;   // offset in the block
    Rec rec;
    uint32_t live;  // offset in the live record
    Kind kind;
    // For Int fields hi is inclusive: FieldValid accepts integers from lo up to hi.
    float lo, hi;   // valid range (Bool: ignored)
};

// Bytes a field takes in the block: Vec2 is two floats, Bool one byte, Float and Int four.
constexpr uint32_t KindSize(Kind k)
{
    switch (k) {
    case Kind::Vec2: return 8;
    case Kind::Bool: return 1;
    default: return 4;
    }
}

// Bounds shared by many fields.
constexpr float kSize = 1000.0f;    // paddings, spacings, sizes in pixels
constexpr float kBorder = 100.0f;   // border thicknesses and roundings
constexpr float kTess = 100.0f;
constexpr float kTessMin = 1e-3f;
constexpr float kFlagsMax = static_cast<float>(1 << 24);

// The member name is stringized as the error text; the block offset is given by hand because the
// block layout is fixed, while the live offset follows the library's struct.
#define GUI(member, off, kind, lo, hi) \
    Field{#member, off, Rec::Gui, static_cast<uint32_t>(offsetof(ImGuiStyle, member)), Kind::kind, lo, hi}
// The live offset lies inside the lib member of AppGuiStyleExt, so LiveBase must be handed the
// AppGuiStyleExt pointer.
#define EXT(member, off, kind, lo, hi)                                                                       \
    Field{#member, off, Rec::Ext,                                                                            \
          static_cast<uint32_t>(offsetof(AppGuiStyleExt, lib) + offsetof(ImGuiStyleExt, member)), Kind::kind, \
          lo, hi}

// Every field of the GUI block except the colour table.
const Field kGuiFields[] = {
    GUI(Alpha, 0, Float, 0.0f, 1.0f),
    GUI(DisabledAlpha, 4, Float, 0.0f, 1.0f),
    GUI(WindowPadding, 8, Vec2, 0.0f, kSize),
    GUI(WindowRounding, 16, Float, 0.0f, kBorder),
    GUI(WindowBorderSize, 20, Float, 0.0f, kBorder),
    GUI(WindowMinSize, 24, Vec2, 1.0f, kSize),
    GUI(WindowTitleAlign, 32, Vec2, 0.0f, 1.0f),
    GUI(WindowMenuButtonPosition, 40, Int, -1.0f, 1.0f),
    GUI(ChildRounding, 44, Float, 0.0f, kBorder),
    GUI(ChildBorderSize, 48, Float, 0.0f, kBorder),
    GUI(PopupRounding, 52, Float, 0.0f, kBorder),
    GUI(PopupBorderSize, 56, Float, 0.0f, kBorder),
    GUI(FramePadding, 60, Vec2, 0.0f, kSize),
    GUI(FrameRounding, 68, Float, 0.0f, kBorder),
    GUI(FrameBorderSize, 72, Float, 0.0f, kBorder),
    GUI(ItemSpacing, 76, Vec2, 0.0f, kSize),
    GUI(ItemInnerSpacing, 84, Vec2, 0.0f, kSize),
    GUI(CellPadding, 92, Vec2, 0.0f, kSize),
    GUI(TouchExtraPadding, 100, Vec2, 0.0f, kSize),
    GUI(IndentSpacing, 108, Float, 0.0f, kSize),
    GUI(ColumnsMinSpacing, 112, Float, 0.0f, kSize),
    GUI(ScrollbarSize, 116, Float, 1.0f, kSize),
    GUI(ScrollbarRounding, 120, Float, 0.0f, kBorder),
    GUI(GrabMinSize, 124, Float, 0.0f, kSize),
    GUI(GrabRounding, 128, Float, 0.0f, kBorder),
    GUI(LogSliderDeadzone, 132, Float, 0.0f, kSize),
    GUI(TabRounding, 136, Float, 0.0f, kBorder),
    GUI(TabBorderSize, 140, Float, 0.0f, kBorder),
    GUI(TabMinWidthForCloseButton, 144, Float, 0.0f, FLT_MAX),
    GUI(ColorButtonPosition, 148, Int, 0.0f, 1.0f),
    GUI(ButtonTextAlign, 152, Vec2, 0.0f, 1.0f),
    GUI(SelectableTextAlign, 160, Vec2, 0.0f, 1.0f),
    EXT(SeparatorTextBorderSize, 168, Float, 0.0f, kBorder),
    EXT(SeparatorTextAlign, 172, Vec2, 0.0f, 1.0f),
    EXT(SeparatorTextPadding, 180, Vec2, 0.0f, kSize),
    GUI(DisplayWindowPadding, 188, Vec2, 0.0f, kSize),
    GUI(DisplaySafeAreaPadding, 196, Vec2, 0.0f, kSize),
    GUI(MouseCursorScale, 204, Float, 0.01f, kBorder),
    GUI(AntiAliasedLines, 208, Bool, 0.0f, 1.0f),
    GUI(AntiAliasedLinesUseTex, 209, Bool, 0.0f, 1.0f),
    GUI(AntiAliasedFill, 210, Bool, 0.0f, 1.0f),
    GUI(CurveTessellationTol, 212, Float, kTessMin, kTess),
    GUI(CircleTessellationMaxError, 216, Float, kTessMin, kTess),
    EXT(HoverStationaryDelay, 1868, Float, 0.0f, 60.0f),
    EXT(HoverDelayShort, 1872, Float, 0.0f, 60.0f),
    EXT(HoverDelayNormal, 1876, Float, 0.0f, 60.0f),
    EXT(HoverFlagsForTooltipMouse, 1880, Int, 0.0f, kFlagsMax),
    EXT(HoverFlagsForTooltipNav, 1884, Int, 0.0f, kFlagsMax),
};

// The plot block has the same layout as ImPlotStyle, so both offsets are the member's offset.
#define PLOT(member, kind, lo, hi)                                                                      \
    Field{#member, static_cast<uint32_t>(offsetof(ImPlotStyle, member)), Rec::Plot,                    \
          static_cast<uint32_t>(offsetof(ImPlotStyle, member)), Kind::kind, lo, hi}

// Start of the plot colour table in the block; the assertions below tie it to the library.
constexpr uint32_t kPlotColorsOffset = 172;

// Every field of the plot block except its colour table.
const Field kPlotFields[] = {
    PLOT(LineWeight, Float, 0.0f, kBorder),
    PLOT(Marker, Int, static_cast<float>(ImPlotMarker_None), static_cast<float>(ImPlotMarker_COUNT - 1)),
    PLOT(MarkerSize, Float, 0.0f, kBorder),
    PLOT(MarkerWeight, Float, 0.0f, kBorder),
    PLOT(FillAlpha, Float, 0.0f, 1.0f),
    PLOT(ErrorBarSize, Float, 0.0f, kBorder),
    PLOT(ErrorBarWeight, Float, 0.0f, kBorder),
    PLOT(DigitalBitHeight, Float, 0.0f, kSize),
    PLOT(DigitalBitGap, Float, 0.0f, kSize),
    PLOT(PlotBorderSize, Float, 0.0f, kBorder),
    PLOT(MinorAlpha, Float, 0.0f, 1.0f),
    PLOT(MajorTickLen, Vec2, 0.0f, kSize),
    PLOT(MinorTickLen, Vec2, 0.0f, kSize),
    PLOT(MajorTickSize, Vec2, 0.0f, kBorder),
    PLOT(MinorTickSize, Vec2, 0.0f, kBorder),
    PLOT(MajorGridSize, Vec2, 0.0f, kBorder),
    PLOT(MinorGridSize, Vec2, 0.0f, kBorder),
    PLOT(PlotPadding, Vec2, 0.0f, kSize),
    PLOT(LabelPadding, Vec2, 0.0f, kSize),
    PLOT(LegendPadding, Vec2, 0.0f, kSize),
    PLOT(LegendInnerPadding, Vec2, 0.0f, kSize),
    PLOT(LegendSpacing, Vec2, 0.0f, kSize),
    PLOT(MousePosPadding, Vec2, 0.0f, kSize),
    PLOT(AnnotationPadding, Vec2, 0.0f, kSize),
    PLOT(FitPadding, Vec2, 0.0f, 10.0f),
    PLOT(PlotDefaultSize, Vec2, 1.0f, 16384.0f),
    PLOT(PlotMinSize, Vec2, 1.0f, 16384.0f),
    PLOT(Colormap, Int, 0.0f, static_cast<float>(ImPlotColormap_Greys)),
    PLOT(UseLocalTime, Bool, 0.0f, 1.0f),
    PLOT(UseISO8601, Bool, 0.0f, 1.0f),
    PLOT(Use24HourClock, Bool, 0.0f, 1.0f),
};

// These fail the build if the plot record's layout differs from the block that encode and decode
// copy at these offsets.
static_assert(offsetof(ImPlotStyle, Colors) == kPlotColorsOffset);
// The colour table ends exactly where Colormap starts, so no table field overlaps colour bytes.
static_assert(offsetof(ImPlotStyle, Colormap) == kPlotColorsOffset + ImPlotCol_COUNT * sizeof(ImVec4));
static_assert(sizeof(ImPlotStyle) == kAppPlotStyleBlockSize);

// The GUI encoder and decoder pass a null plot pointer; their table holds only Gui and Ext fields,
// so the default branch is not reached from there.
uint8_t* LiveBase(Rec rec, ImGuiStyle* gui, AppGuiStyleExt* ext, ImPlotStyle* plot)
{
    switch (rec) {
    case Rec::Gui: return reinterpret_cast<uint8_t*>(gui);
    case Rec::Ext: return reinterpret_cast<uint8_t*>(ext);
    default: return reinterpret_cast<uint8_t*>(plot);
    }
}

// memcpy reads from any block offset without alignment or aliasing concerns.
float GetF(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

int32_t GetI(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// isfinite refuses NaN and infinities even where hi is FLT_MAX.
bool InRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Checks one field as stored in a block.
bool FieldValid(const Field& f, const uint8_t* block)
{
    const uint8_t* p = block + f.off;
    switch (f.kind) {
    case Kind::Float: return InRange(GetF(p), f.lo, f.hi);
    case Kind::Vec2: return InRange(GetF(p), f.lo, f.hi) && InRange(GetF(p + 4), f.lo, f.hi);
    case Kind::Int: {
        const int32_t v = GetI(p);
        // Example with lo -1, hi 1: values -1, 0 and 1 pass; 2 gives 2.0 < 2.0 and is refused.
        return static_cast<float>(v) >= f.lo && static_cast<float>(v) < f.hi + 1.0f;
    }
    // Any byte other than 0 or 1 is refused, so decoded flags come only from canonical bytes.
    case Kind::Bool: return *p == 0 || *p == 1;
    }
    return false;
}

void EncodeField(const Field& f, const uint8_t* live, uint8_t* block)
{
    // The bool is written as exactly 0 or 1, so equal records always give equal bytes.
    if (f.kind == Kind::Bool) {
        bool b;
        std::memcpy(&b, live + f.live, 1);
        block[f.off] = b ? 1 : 0;
        return;
    }
    std::memcpy(block + f.off, live + f.live, KindSize(f.kind));
}

void DecodeField(const Field& f, const uint8_t* block, uint8_t* live)
{
    if (f.kind == Kind::Bool) {
        // FieldValid has already limited the byte to 0 or 1 before decoding runs.
        const bool b = block[f.off] != 0;
        std::memcpy(live + f.live, &b, 1);
        return;
    }
    std::memcpy(live + f.live, block + f.off, KindSize(f.kind));
}

// All four components, red, green, blue and alpha, must be finite and within 0..1.
bool ColorValid(const uint8_t* p)
{
    for (int k = 0; k < 4; ++k)
        if (!InRange(GetF(p + 4 * k), 0.0f, 1.0f))
            return false;
    return true;
}

// A plot colour is a colour or "automatic" (alpha -1).
bool PlotColorValid(const uint8_t* p)
{
    // Only an alpha of exactly -1 marks automatic; its RGB must still lie in 0..1. Example: (0.2,
    // 0.3, 0.4, -1) passes, an alpha of -0.5 fails.
    if (GetF(p + 12) == -1.0f)
        return InRange(GetF(p), 0.0f, 1.0f) && InRange(GetF(p + 4), 0.0f, 1.0f) && InRange(GetF(p + 8), 0.0f, 1.0f);
    return ColorValid(p);
}

// Example: index 2 gives 220 + 2 * 16 = 252; the last of the 103 colours, 102, starts at 1852 and
// ends at 1868, where HoverStationaryDelay begins.
uint32_t GuiColorOffset(int tableIndex)
{
    return static_cast<uint32_t>(kAppGuiStyleColorsOffset + tableIndex * sizeof(ImVec4));
}

// The GUI library draws a rounded corner or a circle with a segment count
// it looks up for the radius rounded up to whole pixels; a radius far below
// one pixel finds no segments there and the drawing divides by that count.
// Radii below half a pixel draw as square corners anyway: they become 0.
float SnapRadius(float r) { return r < 0.5f ? 0.0f : r; }

// Plot markers: circles are filled at the marker size and outlined half a
// pixel inside it, so both must stay clear of the fault. Sizes below one
// pixel round to 0 or 1.
float SnapMarkerSize(float r)
{
    // Example: 0.3 becomes 0, 0.7 becomes 1, 1.5 stays 1.5.
    if (r >= 1.0f)
        return r;
    return r < 0.5f ? 0.0f : 1.0f;
}

}  // namespace

void AppGuiStyleSetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

// Example: a WindowRounding of 0.4 becomes 0, while 0.5 is kept.
void AppGuiStyleSnapRadii(ImGuiStyle* gui)
{
    for (float* r : {&gui->WindowRounding, &gui->ChildRounding, &gui->PopupRounding, &gui->FrameRounding,
                     &gui->ScrollbarRounding, &gui->GrabRounding, &gui->TabRounding})
        *r = SnapRadius(*r);
}

void AppPlotStyleSnapRadii(ImPlotStyle* plot)
{
    plot->MarkerSize = SnapMarkerSize(plot->MarkerSize);
}

// Zeroing first leaves padding bytes such as 211, and slots with no live colour, at 0.
void AppGuiStyleEncode(const ImGuiStyle& gui, const AppGuiStyleExt& ext, AppGuiStyleBlock& out)
{
    std::memset(out, 0, sizeof out);
    // LiveBase takes non-const pointers; EncodeField only reads through them.
    auto* g = const_cast<ImGuiStyle*>(&gui);
    auto* e = const_cast<AppGuiStyleExt*>(&ext);
    for (const Field& f : kGuiFields)
        EncodeField(f, LiveBase(f.rec, g, e, nullptr), out);
    for (int i = 0; i < AppGuiCol_COUNT; ++i) {
        const ImVec4* c = AppGuiStyleColorSlot(gui, ext, i);
        if (c != nullptr)
            std::memcpy(out + GuiColorOffset(i), c, sizeof(ImVec4));
    }
}

// Two passes: every field and checked colour is validated before anything is written, so the first
// failure returns with the records unchanged and error naming that field or colour.
bool AppGuiStyleDecode(const AppGuiStyleBlock& in, ImGuiStyle* gui, AppGuiStyleExt* ext, std::string* error)
{
    for (const Field& f : kGuiFields) {
        if (!FieldValid(f, in)) {
            AppGuiStyleSetError(error, f.name);
            return false;
        }
    }
    // Only colours below AppGuiCol_SpareFirst are checked; the spare ones are copied as they are.
    for (int i = 0; i < AppGuiCol_SpareFirst; ++i) {
        if (!ColorValid(in + GuiColorOffset(i))) {
            AppGuiStyleSetError(error, std::string("colour ") + AppGuiGetStyleColorName(i));
            return false;
        }
    }
    for (const Field& f : kGuiFields)
        DecodeField(f, in, LiveBase(f.rec, gui, ext, nullptr));
    // Colour indexes with no slot in the records are skipped, leaving their block bytes unused.
    for (int i = 0; i < AppGuiCol_COUNT; ++i) {
        ImVec4* c = AppGuiStyleColorSlot(*gui, *ext, i);
        if (c != nullptr)
            std::memcpy(c, in + GuiColorOffset(i), sizeof(ImVec4));
    }
    // Snapping runs on the decoded values, so a stored rounding below half a pixel arrives as 0.
    AppGuiStyleSnapRadii(gui);
    return true;
}

// The colour table is copied whole after the fields, covering bytes 172 up to the Colormap field.
void AppPlotStyleEncode(const ImPlotStyle& plot, AppPlotStyleBlock& out)
{
    std::memset(out, 0, sizeof out);
    auto* p = reinterpret_cast<const uint8_t*>(&plot);
    for (const Field& f : kPlotFields)
        EncodeField(f, p, out);
    std::memcpy(out + kPlotColorsOffset, plot.Colors, sizeof plot.Colors);
}

// Same all-or-nothing order as the GUI decoder: the fields, then all plot colours, then the copy.
bool AppPlotStyleDecode(const AppPlotStyleBlock& in, ImPlotStyle* plot, std::string* error)
{
    for (const Field& f : kPlotFields) {
        if (!FieldValid(f, in)) {
            AppGuiStyleSetError(error, f.name);
            return false;
        }
    }
    for (int i = 0; i < ImPlotCol_COUNT; ++i) {
        if (!PlotColorValid(in + kPlotColorsOffset + i * sizeof(ImVec4))) {
            AppGuiStyleSetError(error, std::string("plot colour ") + ImPlot::GetStyleColorName(i));
            return false;
        }
    }
    auto* p = reinterpret_cast<uint8_t*>(plot);
    for (const Field& f : kPlotFields)
        DecodeField(f, in, p);
    std::memcpy(plot->Colors, in + kPlotColorsOffset, sizeof plot->Colors);
    // A marker size below one pixel comes in as 0 or 1.
    AppPlotStyleSnapRadii(plot);
    return true;
}

// Table fields come first, then one entry per colour slot.
int AppGuiStyleFieldCount()
{
    return static_cast<int>(std::size(kGuiFields)) + AppGuiCol_COUNT;
}

// Example: with n table fields, index n is colour 0 at offset 220, size 16; an index outside the
// range gives a null name and size 0.
AppGuiStyleFieldInfo AppGuiStyleField(int i)
{
    const int n = static_cast<int>(std::size(kGuiFields));
    if (i >= 0 && i < n)
        return {kGuiFields[i].name, kGuiFields[i].off, KindSize(kGuiFields[i].kind)};
    if (i >= n && i < n + AppGuiCol_COUNT)
        return {AppGuiGetStyleColorName(i - n), GuiColorOffset(i - n), static_cast<uint32_t>(sizeof(ImVec4))};
    return {nullptr, 0, 0};
}

int AppPlotStyleFieldCount()
{
    return static_cast<int>(std::size(kPlotFields)) + ImPlotCol_COUNT;
}

// Index n + i gives plot colour i at offset 172 + i * 16.
AppGuiStyleFieldInfo AppPlotStyleField(int i)
{
    const int n = static_cast<int>(std::size(kPlotFields));
    if (i >= 0 && i < n)
        return {kPlotFields[i].name, kPlotFields[i].off, KindSize(kPlotFields[i].kind)};
    if (i >= n && i < n + ImPlotCol_COUNT)
        return {ImPlot::GetStyleColorName(i - n), static_cast<uint32_t>(kPlotColorsOffset + (i - n) * sizeof(ImVec4)),
                static_cast<uint32_t>(sizeof(ImVec4))};
    return {nullptr, 0, 0};
}
