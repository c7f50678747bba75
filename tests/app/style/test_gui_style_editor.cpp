// The style editor: which colours it lists, its changed flag and its revert
// functions, as decisions and as drawn in headless frames driven by the
// mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/ImGuiHeadless.h"

#include "app/style/AppGuiBuiltinStyles.h"
#include "app/style/AppGuiStyleEditor.h"

namespace {

// Scans two indices beyond each end of the colour table, so out-of-range indices are checked and
// must never be listed.
std::vector<int> Listed(const char* filter, bool viewAll)
{
    const ImGuiTextFilter f(filter);
    std::vector<int> out;
    for (int i = -2; i < AppGuiCol_COUNT + 2; ++i)
        if (AppGuiStyleColorListed(i, f, viewAll))
            out.push_back(i);
    return out;
}

TEST(EditorModel, FilterSmeterLeavesTheFiveMeterColours)
{
    const std::vector<int> expect = {AppGuiCol_SmeterBackground, AppGuiCol_SmeterText, AppGuiCol_SmeterBarHighLevel,
                                     AppGuiCol_SmeterBarLowLevel, AppGuiCol_SmeterBarBackground};
    EXPECT_EQ(Listed("Smeter", false), expect);
    // ImGuiTextFilter ignores case, so "smeter" still matches; with viewAll the list is the same,
    // so none of these colours is hidden.
    EXPECT_EQ(Listed("smeter", true), expect) << "the filter ignores case";
}

TEST(EditorModel, HiddenLibraryColoursNeedViewAll)
{
    const std::vector<int> normal = Listed("", false);
    const std::vector<int> all = Listed("", true);
    // 78 colours in all; without viewAll 18 fewer are listed, the six indices below among them.
    EXPECT_EQ(all.size(), 55u + 23u);
    EXPECT_EQ(normal.size(), 55u + 23u - 3u - 15u);
    for (int hidden : {13, 28, 29, 40, 47, 54}) {
        EXPECT_TRUE(AppGuiStyleColorHiddenByDefault(hidden)) << hidden;
        EXPECT_EQ(std::count(normal.begin(), normal.end(), hidden), 0) << hidden;
        EXPECT_EQ(std::count(all.begin(), all.end(), hidden), 1) << hidden;
    }
    for (int shown : {0, 12, 14, 27, 30, 38, 39, 55, 77})
        EXPECT_EQ(std::count(normal.begin(), normal.end(), shown), 1) << shown;
    // Index 78 is past the last entry: the table holds 0 to 77.
    for (int never : {-1, 78, 102, 103})
        EXPECT_EQ(std::count(all.begin(), all.end(), never), 0) << never;
    // The table colours are all hidden by default: none is listed without viewAll, five with it.
    EXPECT_EQ(Listed("Table", false).size(), 0u);
    EXPECT_EQ(Listed("Table", true).size(), 5u);
    // In ImGuiTextFilter syntax a comma separates terms and a leading '-' excludes matches, so
    // this lists names that contain Button but not Custom.
    EXPECT_EQ(Listed("-Custom,Button", false).size(), 3u + 4u) << "library buttons and playback buttons";
}

// Holds the three style records together; Refs() points into this object, so the references are
// only valid while it lives.
struct Records {
    ImGuiStyle gui;
    AppGuiStyleExt ext = AppGuiStyleExtDefaults();
    ImPlotStyle plot;
    AppGuiStyleRefs Refs() { return {&gui, &ext, &plot}; }
};

TEST(EditorModel, ChangedFlagAndReverting)
{
    Records r;
    // Built-in style 3 has to load before its values can serve as the editor's references.
    ASSERT_TRUE(AppGuiBuiltinStyle(3, r.Refs()));
    AppGuiStyleEditorState st;
    AppGuiStyleEditorTakeReferences(&st, r.Refs());
    EXPECT_FALSE(AppGuiStyleEditorChanged(st, r.Refs()));

    // One colour changed and reverted.
    r.ext.Colors[AppGuiCol_SmeterText - AppGuiCol_AppBackground].x = 0.5f;
    EXPECT_TRUE(AppGuiStyleEditorChanged(st, r.Refs()));
    EXPECT_TRUE(AppGuiStyleColorDiffers(st, r.Refs(), AppGuiCol_SmeterText));
    EXPECT_FALSE(AppGuiStyleColorDiffers(st, r.Refs(), AppGuiCol_SmeterBackground));
    AppGuiStyleRevertColor(st, r.Refs(), AppGuiCol_SmeterText);
    EXPECT_FALSE(AppGuiStyleColorDiffers(st, r.Refs(), AppGuiCol_SmeterText));
    EXPECT_FALSE(AppGuiStyleEditorChanged(st, r.Refs()));

    // Changes of every kind, then "Revert Changes".
    r.gui.WindowRounding = 9.0f;
    r.gui.Colors[ImGuiCol_PlotLines].y = 0.1f;  // table entry 40
    r.ext.lib.SeparatorTextBorderSize = 7.0f;
    r.ext.lib.DockingPreview.x = 0.0f;
    r.plot.MinorAlpha = 0.9f;
    r.plot.Colors[ImPlotCol_AxisText] = ImVec4(1, 0, 0, 1);
    EXPECT_TRUE(AppGuiStyleColorDiffers(st, r.Refs(), 40));
    // Entry 38 differs because DockingPreview, the only other colour changed here, is stored in
    // ext.lib; SeparatorTextBorderSize is a size and has no colour entry.
    EXPECT_TRUE(AppGuiStyleColorDiffers(st, r.Refs(), 38));
    EXPECT_TRUE(AppGuiPlotColorDiffers(st, r.plot, ImPlotCol_AxisText));
    EXPECT_TRUE(AppGuiStyleEditorChanged(st, r.Refs()));
    AppGuiStyleEditorRevertAll(st, r.Refs());
    EXPECT_FALSE(AppGuiStyleEditorChanged(st, r.Refs()));
    // Revert all restores the references taken from style 3, whose WindowRounding is 4 and
    // MinorAlpha 0.25.
    EXPECT_EQ(r.gui.WindowRounding, 4.0f);
    EXPECT_EQ(r.plot.MinorAlpha, 0.25f);

    // A plot field alone counts.
    r.plot.LineWeight = 3.0f;
    EXPECT_TRUE(AppGuiStyleEditorChanged(st, r.Refs()));
    AppGuiPlotRevertColor(st, &r.plot, ImPlotCol_AxisText);
    // Reverting one plot colour leaves LineWeight changed, so it is copied back from the
    // references before the flag can clear.
    r.plot.LineWeight = st.refPlot.LineWeight;
    EXPECT_FALSE(AppGuiStyleEditorChanged(st, r.Refs()));

    // A null gui reference makes the comparison report no change.
    EXPECT_FALSE(AppGuiStyleEditorChanged(st, {nullptr, &r.ext, &r.plot}));
}

TEST(EditorModel, PlotColoursAutoListingAndToggle)
{
    ImPlotStyle plot;
    // Every plot colour starts automatic except PlotBg, so only PlotBg is listed unless automatic
    // colours are asked for.
    for (ImVec4& c : plot.Colors)
        c = IMPLOT_AUTO_COL;
    plot.Colors[ImPlotCol_PlotBg] = ImVec4(0.1f, 0.1f, 0.1f, 1.0f);
    const ImGuiTextFilter all("");
    const ImGuiTextFilter plotBg("PlotBg");
    const ImGuiTextFilter axis("Axis");
    int shown = 0, shownAll = 0;
    for (int i = 0; i < ImPlotCol_COUNT; ++i) {
        shown += AppGuiPlotColorListed(i, plot, all, false);
        shownAll += AppGuiPlotColorListed(i, plot, all, true);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownAll, ImPlotCol_COUNT);
    // Index ImPlotCol_COUNT is one past the end and is never listed.
    EXPECT_FALSE(AppGuiPlotColorListed(ImPlotCol_COUNT, plot, all, true));
    EXPECT_TRUE(AppGuiPlotColorListed(ImPlotCol_PlotBg, plot, plotBg, false));
    EXPECT_FALSE(AppGuiPlotColorListed(ImPlotCol_PlotBg, plot, axis, false));

    const ImVec4 resolved(0.2f, 0.3f, 0.4f, 1.0f);
    // Toggling an automatic colour stores the resolved colour, so Line turns into (0.2, 0.3, 0.4,
    // 1); toggling again turns it back to automatic.
    AppGuiPlotToggleAuto(&plot, ImPlotCol_Line, resolved);
    EXPECT_EQ(plot.Colors[ImPlotCol_Line].y, 0.3f);
    EXPECT_FALSE(AppGuiPlotColorIsAuto(plot.Colors[ImPlotCol_Line]));
    AppGuiPlotToggleAuto(&plot, ImPlotCol_Line, resolved);
    EXPECT_TRUE(AppGuiPlotColorIsAuto(plot.Colors[ImPlotCol_Line]));
    // An index of -1 is ignored and must not write into the colour array.
    AppGuiPlotToggleAuto(&plot, -1, resolved);  // ignored
}

TEST(EditorModel, PreviewFlags)
{
    EXPECT_EQ(AppGuiColorPreviewFlags(AppGuiColorPreview_Opaque), 0);
    EXPECT_EQ(AppGuiColorPreviewFlags(AppGuiColorPreview_Alpha), ImGuiColorEditFlags_AlphaPreview);
    EXPECT_EQ(AppGuiColorPreviewFlags(AppGuiColorPreview_Both), ImGuiColorEditFlags_AlphaPreviewHalf);
    // A value that is not a preview mode gives no flags.
    EXPECT_EQ(AppGuiColorPreviewFlags(7), 0);
}

// ------------------------------------------------------------ drawn editor

class EditorFrames : public ::testing::Test {
protected:
    // The 1000 x 1600 headless screen is tall enough to show the whole editor; the editor's global
    // state is reset so each test starts from its first frame.
    EditorFrames() : _gui(ImVec2(1000, 1600))
    {
        _plotCtx = ImPlot::CreateContext();
        AppGuiBindLiveStyles();
        _refs = AppGuiLiveStyleRefs();
        AppGuiBuiltinStyle(3, _refs);
        AppGuiStyleEditorReset(&appGuiStyleEditor);
    }
    // Clears the global style pointers and resets the shared extension style so later tests do not
    // see this fixture's style 3.
    ~EditorFrames() override
    {
        ImPlot::DestroyContext(_plotCtx);
        ImGuiCompat::gStyleExt = nullptr;
        pLiveImGuiStyle = nullptr;
        pLivePlotStyle = nullptr;
        appGuiStyleExt = AppGuiStyleExtDefaults();
    }

    // One frame of the editor; returns the text it showed.
    std::string Frame()
    {
        std::string text;
        _gui.Frame([&] {
            // The log buffer collects the text of every item drawn this frame; LogFinish clears
            // it, so the text is copied first.
            ImGui::LogToBuffer();
            AppGuiShowStyleEditor(_refs.gui, _refs.ext, _refs.plot, &_first, &_changed);
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }

    // The first frames lay the tab bar out; the editor's text shows from then on.
    std::string Start()
    {
        Frame();
        Frame();
        return Frame();
    }

    // Press and release need frames of their own to register as a click; the mouse then moves to
    // the far corner so no hover is left over for the next frame.
    void Click(ImVec2 at)
    {
        _gui.MoveMouse(at);
        Frame();
        _gui.PressMouse(ImGuiMouseButton_Left);
        Frame();
        _gui.ReleaseMouse(ImGuiMouseButton_Left);
        Frame();
        _gui.MoveMouse(ImVec2(990, 1590));
        Frame();
    }

    // Looks up the tab by name in every tab bar and clicks its centre: a bar from x = 8, with a
    // tab at offset 60 that is 50 px wide, is clicked at x = 93, halfway down the bar.
    void SelectTab(const char* name)
    {
        ImGuiContext& g = *GImGui;
        for (int i = 0; i < g.TabBars.GetBufSize(); ++i) {
            ImGuiTabBar* bar = g.TabBars.GetByIndex(i);
            for (ImGuiTabItem& tab : bar->Tabs) {
                if (std::strcmp(bar->GetTabName(&tab), name) == 0) {
                    Click(ImVec2(bar->BarRect.Min.x + tab.Offset + tab.Width * 0.5f,
                                 (bar->BarRect.Min.y + bar->BarRect.Max.y) * 0.5f));
                    return;
                }
            }
        }
        ADD_FAILURE() << "no tab " << name;
    }

    // The search resumes one character after each hit, so overlaps count: "aa" occurs 3 times in
    // "aaaa".
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    ImGuiHeadless _gui;
    ImPlotContext* _plotCtx = nullptr;
    AppGuiStyleRefs _refs{};
    // _first starts true and _changed starts true, so the tests see that the editor itself clears
    // both.
    bool _first = true;
    bool _changed = true;
};

TEST_F(EditorFrames, FirstFrameTakesReferencesAndSizesTabShowsItsControls)
{
    Frame();
    EXPECT_FALSE(_first);
    const std::string text = Start();
    EXPECT_FALSE(_changed);
    for (const char* label : {"Revert Changes", "Sizes", "Colors", "Plots", "Rendering", "Fonts", "Scrollbar Size",
                              "Tab Border Size", "Window Menu Button Position", "Separator Text Border Size",
                              "Separator Text Padding", "Line Weight", "Minor Alpha"})
        EXPECT_GE(Count(text, label), 1) << label;
    EXPECT_EQ(Count(text, "Window Padding"), 0) << "padding and spacing are not offered";
    EXPECT_EQ(Count(text, "Item Spacing"), 0);
}

TEST_F(EditorFrames, ColorsTabListsFiltersAndRevertsOneColour)
{
    Start();
    SelectTab("Colors");
    std::string text = Frame();
    EXPECT_GE(Count(text, "Window Background"), 1);
    EXPECT_EQ(Count(text, "Menu Bar Background"), 0);
    // The Specific section header appears exactly once.
    EXPECT_EQ(Count(text, "Specific"), 1);
    EXPECT_EQ(Count(text, "[ Revert ]"), 0);

    // The filter is written straight into its input buffer and then rebuilt, as typing would do.
    std::snprintf(appGuiStyleEditor.filter.InputBuf, sizeof appGuiStyleEditor.filter.InputBuf, "Smeter");
    appGuiStyleEditor.filter.Build();
    text = Frame();
    for (int i = AppGuiCol_SmeterBackground; i <= AppGuiCol_SmeterBarBackground; ++i)
        EXPECT_EQ(Count(text, std::string(AppGuiGetStyleColorName(i)) + "\n"), 1) << AppGuiGetStyleColorName(i);
    EXPECT_EQ(Count(text, "Smeter") - Count(text, "{ Smeter }"), 5);
    EXPECT_EQ(Count(text, "Window Background"), 0);

    // A changed colour gets its "Revert"; the flag follows one frame later.
    _refs.ext->Colors[AppGuiCol_SmeterText - AppGuiCol_AppBackground].z = 0.9f;
    text = Frame();
    EXPECT_TRUE(_changed);
    EXPECT_EQ(Count(text, "[ Revert ]"), 1);
    AppGuiStyleRevertColor(appGuiStyleEditor, _refs, AppGuiCol_SmeterText);
    // After the revert it takes two frames before the flag and the Revert button disappear.
    Frame();
    text = Frame();
    EXPECT_FALSE(_changed);
    EXPECT_EQ(Count(text, "[ Revert ]"), 0);
}

TEST_F(EditorFrames, RevertChangesButtonRestoresBothStyles)
{
    Start();
    _refs.gui->GrabRounding = 11.0f;
    _refs.ext->Colors[0] = ImVec4(1, 0, 0, 1);
    _refs.plot->LineWeight = 4.0f;
    Frame();
    EXPECT_TRUE(_changed);
    // The button is the editor's first item, at the window's origin.
    Click(ImVec2(10, 8));
    Frame();
    EXPECT_FALSE(_changed);
    // The restored values are those of built-in style 3: GrabRounding 2, first colour red 0.17,
    // LineWeight 1.
    EXPECT_EQ(_refs.gui->GrabRounding, 2.0f);
    EXPECT_EQ(_refs.ext->Colors[0].x, 0.17f);
    EXPECT_EQ(_refs.plot->LineWeight, 1.0f);
}

TEST_F(EditorFrames, PlotsTabShowsAutomaticColoursOnlyOnRequest)
{
    Start();
    SelectTab("Plots");
    std::string text = Frame();
    EXPECT_GE(Count(text, "View Auto Option"), 1);
    int explicitColours = 0;
    // IMPLOT_AUTO_COL has alpha -1, so this counts the colours the default style sets explicitly.
    for (const ImVec4& c : _refs.plot->Colors)
        explicitColours += c.w != -1.0f;
    EXPECT_EQ(Count(text, "[ Auto ]"), 0);
    EXPECT_GE(Count(text, "PlotBg"), 1);
    EXPECT_EQ(Count(text, "AxisText"), 0) << "automatic in the default style";

    appGuiStyleEditor.viewAutoOption = true;
    text = Frame();
    EXPECT_GE(Count(text, "AxisText"), 1);
    EXPECT_GE(Count(text, "Crosshairs"), 1);
    // With automatic colours shown, every plot colour gets its own Auto toggle.
    EXPECT_EQ(Count(text, "[ Auto ]"), ImPlotCol_COUNT);
    EXPECT_GT(explicitColours, 0);
}

TEST_F(EditorFrames, RenderingAndFontsTabs)
{
    Start();
    SelectTab("Rendering");
    std::string text = Frame();
    for (const char* label : {"Anti-aliased lines", "Anti-aliased lines use texture", "Anti-aliased fill",
                              "Curve Tessellation Tolerance", "Circle Tessellation Max Error", "Global Alpha",
                              "Disabled Alpha"})
        EXPECT_GE(Count(text, label), 1) << label;
    SelectTab("Fonts");
    text = Frame();
    // The Fonts tab shows only font information plus an entry for each font, Font 0 being the
    // first.
    EXPECT_GE(Count(text, "This tab only allows you to view information about the fonts used."), 1);
    EXPECT_GE(Count(text, "Font 0"), 1);
}

}  // namespace
