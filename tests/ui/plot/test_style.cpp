// The plot style record (layout kept by the style files), its defaults,
// colour presets and automatic colours, the style stacks, the contexts and
// the resolution of item styles.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "ui/plot/PlotItemStyle.h"
#include "ui/plot/PlotStyle.h"
#include "ui/plot/implot_internal.h"

namespace {

bool Same(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The expected offsets pin the byte layout the style files rely on, so reordering, resizing or
// inserting a field fails here; Colors holds 16-byte entries (four floats), so with 21 entries
// Colormap lands at 172 + 336 = 508.
TEST(StyleRecord, LayoutOfTheStyleFiles) {
    EXPECT_EQ(sizeof(ImPlotStyle), 516u);
    EXPECT_EQ(offsetof(ImPlotStyle, LineWeight), 0u);
    EXPECT_EQ(offsetof(ImPlotStyle, MinorAlpha), 40u);
    EXPECT_EQ(offsetof(ImPlotStyle, MajorTickLen), 44u);
    EXPECT_EQ(offsetof(ImPlotStyle, PlotPadding), 92u);
    EXPECT_EQ(offsetof(ImPlotStyle, FitPadding), 148u);
    EXPECT_EQ(offsetof(ImPlotStyle, PlotMinSize), 164u);
    EXPECT_EQ(offsetof(ImPlotStyle, Colors), 172u);
    // The colour count is checked on its own because the next offset is computed from 21 entries,
    // so a new colour entry shows up as a count mismatch and not only as a shifted offset.
    EXPECT_EQ(ImPlotCol_COUNT, 21);
    EXPECT_EQ(offsetof(ImPlotStyle, Colormap), 172u + 21u * 16u);
    EXPECT_EQ(offsetof(ImPlotStyle, UseLocalTime), 512u);
    EXPECT_EQ(offsetof(ImPlotStyle, Use24HourClock), 514u);
}

// A default-constructed style sets every colour entry to automatic, so every colour is later taken
// from the GUI style or the colormap.
TEST(StyleRecord, Defaults) {
    const ImPlotStyle s;
    EXPECT_EQ(s.LineWeight, 1.0f);
    EXPECT_EQ(s.Marker, ImPlotMarker_None);
    EXPECT_EQ(s.MarkerSize, 4.0f);
    EXPECT_EQ(s.FillAlpha, 1.0f);
    EXPECT_EQ(s.MinorAlpha, 0.25f);
    EXPECT_EQ(s.PlotBorderSize, 1.0f);
    EXPECT_EQ(s.PlotPadding.x, 10.0f);
    EXPECT_EQ(s.LabelPadding.y, 5.0f);
    EXPECT_EQ(s.FitPadding.x, 0.0f);  // auto-fit is exactly the data range
    EXPECT_EQ(s.FitPadding.y, 0.0f);
    EXPECT_EQ(s.PlotDefaultSize.x, 400.0f);
    EXPECT_EQ(s.PlotMinSize.y, 150.0f);
    EXPECT_EQ(s.Colormap, ImPlotColormap_Deep);
    // Streaming the index names the failing entry among the 21.
    for (int i = 0; i < ImPlotCol_COUNT; ++i) EXPECT_TRUE(PlotColorIsAuto(s.Colors[i])) << i;
}

// Each preset writes only the Colors array; the item entries (line, fill, markers) must stay
// automatic so each plotted item still takes its own colormap colour, while frame, background and
// axis entries become fixed.
TEST(StylePresets, ClassicDarkLightKeepItemColoursAutomatic) {
    using Preset = void (*)(ImVec4*);
    for (Preset p : {PlotStylePresetClassic, PlotStylePresetDark, PlotStylePresetLight}) {
        ImPlotStyle s;
        p(s.Colors);
        for (ImPlotCol c : {ImPlotCol_Line, ImPlotCol_Fill, ImPlotCol_MarkerOutline, ImPlotCol_MarkerFill})
            EXPECT_TRUE(PlotColorIsAuto(s.Colors[c]));
        for (ImPlotCol c : {ImPlotCol_FrameBg, ImPlotCol_PlotBg, ImPlotCol_AxisText, ImPlotCol_AxisGrid})
            EXPECT_FALSE(PlotColorIsAuto(s.Colors[c]));
    }
    ImPlotStyle classic, dark;
    PlotStylePresetClassic(classic.Colors);
    PlotStylePresetDark(dark.Colors);
    // A byte comparison over the whole array shows only that the two presets differ in at least
    // one entry.
    EXPECT_NE(std::memcmp(classic.Colors, dark.Colors, sizeof(classic.Colors)), 0);
}

// Pairs a plot colour entry with the GUI colour entry it is expected to resolve to when left
// automatic.
struct AutoCase {
    ImPlotCol col;
    ImGuiCol from;  // -1: not from the GUI style
};

class AutoFromGuiStyle : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoFromGuiStyle, Resolves) {
    ImGuiStyle gui;
    // Gives every GUI colour a distinct value so that a mapping to the wrong GUI entry is caught;
    // for example entry 3 becomes (0.03, 0.5, 0.97, 1).
    for (int i = 0; i < ImGuiCol_COUNT; ++i) gui.Colors[i] = ImVec4(i / 100.0f, 0.5f, 1 - i / 100.0f, 1);
    const ImPlotStyle style;
    // The style is default, so the entry is automatic and the result must equal the mapped GUI
    // colour exactly.
    EXPECT_TRUE(Same(PlotResolveStyleColor(style, gui, GetParam().col), gui.Colors[GetParam().from]));
}

// Several plot entries share one GUI source: all four text entries map to Text, and PlotBorder,
// LegendBorder and Crosshairs all map to Border.
INSTANTIATE_TEST_SUITE_P(Entries, AutoFromGuiStyle,
                         ::testing::Values(AutoCase{ImPlotCol_FrameBg, ImGuiCol_FrameBg},
                                           AutoCase{ImPlotCol_PlotBg, ImGuiCol_WindowBg},
                                           AutoCase{ImPlotCol_PlotBorder, ImGuiCol_Border},
                                           AutoCase{ImPlotCol_LegendBg, ImGuiCol_PopupBg},
                                           AutoCase{ImPlotCol_TitleText, ImGuiCol_Text},
                                           AutoCase{ImPlotCol_InlayText, ImGuiCol_Text},
                                           AutoCase{ImPlotCol_AxisText, ImGuiCol_Text},
                                           AutoCase{ImPlotCol_ErrorBar, ImGuiCol_Text},
                                           AutoCase{ImPlotCol_AxisBgHovered, ImGuiCol_ButtonHovered},
                                           AutoCase{ImPlotCol_AxisBgActive, ImGuiCol_ButtonActive},
                                           AutoCase{ImPlotCol_LegendBorder, ImGuiCol_Border},
                                           AutoCase{ImPlotCol_Crosshairs, ImGuiCol_Border}));

TEST(AutoColours, DerivedEntries) {
    ImGuiStyle gui;
    gui.Colors[ImGuiCol_Text] = ImVec4(0.8f, 0.6f, 0.4f, 0.8f);
    ImPlotStyle style;
    // The grid is derived from the resolved AxisText, which here is the GUI text colour: the RGB
    // is kept and the alpha becomes 0.8 * 0.25 = 0.2.
    const ImVec4 grid = PlotResolveStyleColor(style, gui, ImPlotCol_AxisGrid);
    EXPECT_FLOAT_EQ(grid.x, 0.8f);
    EXPECT_FLOAT_EQ(grid.w, 0.2f);  // 25 % of the text alpha
    EXPECT_TRUE(Same(PlotResolveStyleColor(style, gui, ImPlotCol_AxisTick), grid));
    // AxisBg resolves to a fully transparent colour, AxisTick equals the grid and Selection is
    // fixed opaque yellow, independent of the GUI style.
    EXPECT_EQ(PlotResolveStyleColor(style, gui, ImPlotCol_AxisBg).w, 0.0f);
    EXPECT_TRUE(Same(PlotResolveStyleColor(style, gui, ImPlotCol_Selection), ImVec4(1, 1, 0, 1)));
    // Item colours: the colormap's first colour.
    EXPECT_TRUE(Same(PlotResolveStyleColor(style, gui, ImPlotCol_Line), PlotColormapColor(ImPlotColormap_Deep, 0)));
    EXPECT_TRUE(Same(PlotResolveStyleColor(style, gui, ImPlotCol_Fill), PlotColormapColor(ImPlotColormap_Deep, 0)));
    // A set colour wins; entries derived from it follow.
    style.Colors[ImPlotCol_AxisText] = ImVec4(0, 1, 0, 1);
    // Green set on AxisText gives the grid (0, 1, 0, 1 * 0.25).
    EXPECT_TRUE(Same(PlotResolveStyleColor(style, gui, ImPlotCol_AxisGrid), ImVec4(0, 1, 0, 0.25f)));
    // An index outside the colour entries resolves to opaque white.
    EXPECT_TRUE(Same(PlotResolveStyleColor(style, gui, 99), ImVec4(1, 1, 1, 1)));
}

// Names are looked up by index; ImPlotCol_COUNT, one past the last entry, yields "Unknown" instead
// of reading past the table.
TEST(Names, ColoursAndMarkers) {
    EXPECT_STREQ(PlotStyleColorName(ImPlotCol_Line), "Line");
    EXPECT_STREQ(PlotStyleColorName(ImPlotCol_AxisBgHovered), "AxisBgHovered");
    EXPECT_STREQ(PlotStyleColorName(ImPlotCol_Crosshairs), "Crosshairs");
    EXPECT_STREQ(PlotStyleColorName(ImPlotCol_COUNT), "Unknown");
    EXPECT_STREQ(PlotMarkerName(ImPlotMarker_Square), "Square");
    EXPECT_STREQ(PlotMarkerName(ImPlotMarker_None), "None");
}

// Colour indices wrap modulo the map size with a non-negative result: with 10 colours, index 10
// gives colour 0 and index -1 gives colour 9.
TEST(Colormap, WrapsAroundBothWays) {
    const int n = PlotColormapSize(ImPlotColormap_Deep);
    EXPECT_EQ(n, 10);
    EXPECT_TRUE(Same(PlotColormapColor(ImPlotColormap_Deep, n), PlotColormapColor(ImPlotColormap_Deep, 0)));
    EXPECT_TRUE(Same(PlotColormapColor(ImPlotColormap_Deep, -1), PlotColormapColor(ImPlotColormap_Deep, n - 1)));
    EXPECT_TRUE(Same(PlotColormapColor(ImPlotColormap_Jet, 3), PlotColormapColor(ImPlotColormap_Deep, 3)));
    EXPECT_FALSE(Same(PlotColormapColor(ImPlotColormap_Dark, 0), PlotColormapColor(ImPlotColormap_Deep, 0)));
}

// SetUp creates a fresh context that becomes current, and TearDown destroys it, so style pushes
// and colour changes never carry over between tests.
class PlotContextTest : public ::testing::Test {
protected:
    void SetUp() override { ctx_ = ImPlot::CreateContext(); }
    void TearDown() override { ImPlot::DestroyContext(ctx_); }
    ImPlotContext* ctx_ = nullptr;
};

TEST_F(PlotContextTest, CreateMakesCurrentDestroyClears) {
    EXPECT_EQ(ImPlot::GetCurrentContext(), ctx_);
    // A second context does not replace the current one.
    ImPlotContext* other = ImPlot::CreateContext();  // not made current: one exists
    EXPECT_EQ(ImPlot::GetCurrentContext(), ctx_);
    ImPlot::SetCurrentContext(other);
    EXPECT_EQ(ImPlot::GetCurrentContext(), other);
    // With no argument, DestroyContext destroys the current context (other) and leaves no current
    // context.
    ImPlot::DestroyContext();  // the current one
    EXPECT_EQ(ImPlot::GetCurrentContext(), nullptr);
    // ctx_ is made current again so TearDown can destroy it; no plot has begun, so there is no
    // current plot.
    ImPlot::SetCurrentContext(ctx_);
    EXPECT_EQ(ImPlot::GetCurrentPlot(), nullptr);
}

// Style variables are restored in last-pushed, first-popped order: PopStyleVar(2) undoes
// MarkerSize and then Marker, bringing back 4.0 and None, and each later pop restores one earlier
// value, the padding as both components.
TEST_F(PlotContextTest, StyleVarsPushAndPop) {
    ImPlotStyle& s = ImPlot::GetStyle();
    ImPlot::PushStyleVar(ImPlotStyleVar_PlotPadding, ImVec2(0, 0));
    ImPlot::PushStyleVar(ImPlotStyleVar_LineWeight, 2.5f);
    ImPlot::PushStyleVar(ImPlotStyleVar_Marker, ImPlotMarker_Square);
    ImPlot::PushStyleVar(ImPlotStyleVar_MarkerSize, 3);  // int into a float variable
    EXPECT_EQ(s.PlotPadding.x, 0.0f);
    EXPECT_EQ(s.LineWeight, 2.5f);
    EXPECT_EQ(s.Marker, ImPlotMarker_Square);
    EXPECT_EQ(s.MarkerSize, 3.0f);
    ImPlot::PopStyleVar(2);
    EXPECT_EQ(s.Marker, ImPlotMarker_None);
    EXPECT_EQ(s.MarkerSize, 4.0f);
    ImPlot::PopStyleVar();
    EXPECT_EQ(s.LineWeight, 1.0f);
    ImPlot::PopStyleVar();
    EXPECT_EQ(s.PlotPadding.x, 10.0f);
    EXPECT_EQ(s.PlotPadding.y, 10.0f);
}

TEST_F(PlotContextTest, StyleColoursPushAndPop) {
    ImPlot::StyleColorsClassic();
    const ImVec4 before = ImPlot::GetStyle().Colors[ImPlotCol_PlotBg];
    // The packed 32-bit colour is converted to floats, so 255 red with 255 alpha becomes (1, 0, 0,
    // 1).
    ImPlot::PushStyleColor(ImPlotCol_PlotBg, IM_COL32(255, 0, 0, 255));
    EXPECT_TRUE(Same(ImPlot::GetStyle().Colors[ImPlotCol_PlotBg], ImVec4(1, 0, 0, 1)));
    ImPlot::PopStyleColor();
    EXPECT_TRUE(Same(ImPlot::GetStyle().Colors[ImPlotCol_PlotBg], before));
    // StyleColorsAuto turns the entries back to automatic, which IsColorAuto then reports.
    ImPlot::StyleColorsAuto();
    EXPECT_TRUE(ImPlot::IsColorAuto(ImPlotCol_PlotBg));
}

TEST_F(PlotContextTest, StyleColoursResolveWithoutGuiContext) {
    ImPlot::StyleColorsAuto();
    // The expectations use a default-constructed GUI style, so without a GUI context the automatic
    // colours resolve to the default GUI colours.
    const ImGuiStyle def;
    EXPECT_TRUE(Same(ImPlot::GetStyleColorVec4(ImPlotCol_FrameBg), def.Colors[ImGuiCol_FrameBg]));
    EXPECT_TRUE(Same(ImPlot::GetAutoColor(ImPlotCol_PlotBg), def.Colors[ImGuiCol_WindowBg]));
}

// With empty next-item data and a default style, every item colour follows the colour passed for
// the item, and the weight, marker and line flag keep their defaults.
TEST(ItemStyle, AutomaticColoursFollowTheItemColour) {
    ImPlotNextItemData next;
    const ImPlotStyle style;
    const ImVec4 item(0.3f, 0.4f, 0.7f, 1);
    const PlotItemStyle s = PlotResolveItemStyle(next, style, item, ImPlotCol_Line);
    EXPECT_TRUE(Same(s.Line, item));
    EXPECT_TRUE(Same(s.Fill, item));
    EXPECT_TRUE(Same(s.MarkerOutline, item));
    EXPECT_EQ(s.LineWeight, 1.0f);
    EXPECT_EQ(s.Marker, ImPlotMarker_None);
    EXPECT_TRUE(s.RenderLine);
}

TEST(ItemStyle, NextStylesWin) {
    ImPlotNextItemData next;
    ImPlotStyle style;
    style.FillAlpha = 0.5f;
    next.Colors[ImPlotCol_Fill] = ImVec4(1, 0, 0, 1);
    next.FillAlpha = 1.0f;  // SetNextFillStyle(col, 1): full opacity
    next.Marker = ImPlotMarker_Square;
    next.MarkerSize = 0.2f;
    const ImVec4 item(0.3f, 0.4f, 0.7f, 1);
    // Histogram: known by its fill colour, so its outline follows the fill.
    PlotItemStyle s = PlotResolveItemStyle(next, style, item, ImPlotCol_Fill);
    EXPECT_TRUE(Same(s.Fill, ImVec4(1, 0, 0, 1)));
    EXPECT_TRUE(Same(s.Line, ImVec4(1, 0, 0, 1)));
    EXPECT_EQ(s.Marker, ImPlotMarker_Square);
    EXPECT_FLOAT_EQ(s.MarkerSize, 0.2f);
    // Without the next alpha the style's fill alpha applies.
    next.FillAlpha = IMPLOT_AUTO;
    s = PlotResolveItemStyle(next, style, item, ImPlotCol_Fill);
    // The red fill's alpha of 1 becomes 0.5.
    EXPECT_FLOAT_EQ(s.Fill.w, 0.5f);
    // A set style colour is used before the automatic one.
    next.Reset();
    style.Colors[ImPlotCol_Line] = ImVec4(0, 1, 0, 1);
    s = PlotResolveItemStyle(next, style, item, ImPlotCol_Line);
    EXPECT_TRUE(Same(s.Line, ImVec4(0, 1, 0, 1)));
    // A transparent line is not drawn.
    next.Colors[ImPlotCol_Line] = ImVec4(0, 0, 0, 0);
    // A line colour with zero alpha turns off RenderLine.
    EXPECT_FALSE(PlotResolveItemStyle(next, style, item, ImPlotCol_Line).RenderLine);
}

}  // namespace
