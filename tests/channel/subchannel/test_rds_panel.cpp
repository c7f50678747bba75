// The RDS panel: the window's copies turned into the texts it shows, drawn
// as text whatever the air brings (format directives included), and the
// constellation plot built for a full and an empty set of points.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/ImGuiHeadless.h"
#include "channel/subchannel/ConstellationPlot.h"
#include "channel/subchannel/RdsPanel.h"
#include "ui/plot/implot.h"
#include "ui/plot/implot_internal.h"

#include <imgui_internal.h>

namespace {

TEST(RdsPanel, TextsOfTheCopies)
{
    RdsPanelData d;
    d.pi = 0xC4F1;
    std::memcpy(d.ps, "R\x24\xA3\x8D" "DIO ", 8);
    std::memcpy(d.rt, "Hi \x24 \xA9\x7Fok\x0D" "after the end", 23);
    EXPECT_EQ(d.PsUtf8(), "R\xC2\xA4\xE2\x80\xB0\xC3\x9F" "DIO ");
    EXPECT_EQ(d.RtUtf8(), "Hi \xC2\xA4 \xE2\x82\xAC ok") << "ends at the carriage return";
    EXPECT_EQ(d.PiText(), "RDS PI Code: C4F1");
    d.pi = 0x000A;
    EXPECT_EQ(d.PiText(), "RDS PI Code: 000A");
    // Byte 64 ends the text even when the copy was left unterminated.
    std::memset(d.rt, 'x', sizeof d.rt);
    EXPECT_EQ(d.RtUtf8(), std::string(64, 'x'));
    d.Clear();
    EXPECT_EQ(d.PsUtf8(), "");
    EXPECT_EQ(d.constCount, 0);
}

// Counts the glyph quads of a draw list's text (4 vertices a glyph beyond
// what the frame draws without the texts).
int Vertices(ImGuiHeadless& gui, const RdsPanelData& d, bool wfm)
{
    int count = 0;
    gui.Frame([&] {
        DrawRdsText(d, ImVec2(300, 120), wfm);
    });
    ImDrawData* dd = ImGui::GetDrawData();
    for (int i = 0; dd != nullptr && i < dd->CmdListsCount; ++i)
        count += dd->CmdLists[i]->VtxBuffer.Size;
    return count;
}

TEST(RdsPanel, StationTextsAreDrawnAsTextNeverAsAFormat)
{
    ImGuiHeadless gui;
    RdsPanelData plain, format;
    std::memcpy(plain.ps, "ABCDEFGH", 8);
    std::memcpy(plain.rt, "abcdefghijkl", 12);
    // The same lengths with printf directives: used as a format they would
    // read (or, with %n, write) through arguments that do not exist.
    std::memcpy(format.ps, "%s%n%s%n", 8);
    std::memcpy(format.rt, "%s%s%n%n%d%x", 12);
    Vertices(gui, plain, true);  // the first frame lays the windows out
    const int a = Vertices(gui, plain, true);
    const int b = Vertices(gui, format, true);
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, b) << "one glyph per character either way";
    // Not drawn outside WFM.
    const int none = Vertices(gui, plain, false);
    EXPECT_LT(none, a);
}

TEST(RdsPanel, ConstellationPlot)
{
    ImGuiHeadless gui;
    ImPlotContext* ctx = ImPlot::CreateContext();
    RdsPanelData d;
    d.constCount = kRdsConstellationPoints;
    for (int k = 0; k < kRdsConstellationPoints; ++k) {
        d.constI[k] = (k % 2 == 0) ? 1.0f : -1.0f;
        d.constQ[k] = 0.01f * static_cast<float>(k % 7);
    }
    gui.Frame([&] { DrawRdsConstellation(d, ImVec2(200, 150)); });
    int withPoints = 0, without = 0;
    for (int pass = 0; pass < 2; ++pass) {
        gui.Frame([&] { DrawRdsConstellation(d, ImVec2(200, 150)); });
        ImDrawData* dd = ImGui::GetDrawData();
        int n = 0;
        for (int i = 0; dd != nullptr && i < dd->CmdListsCount; ++i)
            n += dd->CmdLists[i]->VtxBuffer.Size;
        (pass == 0 ? withPoints : without) = n;
        d.constCount = 0;
    }
    EXPECT_GT(withPoints, without + 4 * 100) << "a square marker for each point";
    // A count beyond the arrays is clamped.
    d.constCount = 100000;
    gui.Frame([&] { DrawRdsConstellation(d, ImVec2(200, 150)); });
    ImPlot::DestroyContext(ctx);
}

// The square plot and its title stay inside the constellation's child,
// whether the child is tall and narrow (the sub-channel panel's height
// beside the IF column) or wide and low.
TEST(RdsPanel, ConstellationFitsItsChild)
{
    ImGuiHeadless gui;
    ImPlotContext* ctx = ImPlot::CreateContext();
    RdsPanelData d;
    for (const ImVec2 size : {ImVec2(289, 330), ImVec2(289, 200), ImVec2(400, 150), ImVec2(120, 260)}) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        gui.Frames(2, [&] { DrawRdsConstellation(d, size); });
        const ImGuiWindow* child = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "RDSChild") != nullptr)
                child = w;
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(GImPlot->Plots.size(), 1u);
        const ImPlotPlot& plot = *GImPlot->Plots.begin()->second;
        const ImRect box = child->Rect();
        EXPECT_LE(plot.FrameRect.Max.x, box.Max.x + 0.5f);
        EXPECT_LE(plot.FrameRect.Max.y, box.Max.y + 0.5f);
        EXPECT_GE(plot.FrameRect.Min.x, box.Min.x - 0.5f);
        // Square, and as large as the tighter side allows less the labels.
        EXPECT_NEAR(plot.FrameRect.GetWidth(), plot.FrameRect.GetHeight(), 1.0f);
        // The title, 1.5 text heights above the plot area, starts inside.
        EXPECT_GE(plot.PlotRect.Min.y - 1.5f * ImGui::GetFontSize(), box.Min.y - 0.5f);
    }
    ImPlot::DestroyContext(ctx);
}

// 7 pixels a character, 14 high: the layout is checked without a font.
ImVec2 FixedMeasure(const char* text) { return ImVec2(7.0f * static_cast<float>(std::strlen(text)), 14.0f); }

const ConstellationText* FindText(const std::vector<ConstellationText>& v, const std::string& text, int nth = 0)
{
    for (const ConstellationText& t : v)
        if (t.text == text && nth-- == 0)
            return &t;
    return nullptr;
}

// In a narrow window the plot area is narrower than the title: the title
// moves left so that it ends where the overlays end (it was cut off at the
// right there), and never further left than they begin.
TEST(ConstellationPlot, TitleOfANarrowPlotStaysWithinTheOverlays)
{
    const std::vector<double> ticks = {-2, 0, 2};
    const std::vector<float> xPix = {100, 140, 180}, yPix = {130, 90, 50};
    struct Case {
        float width;  // of the plot area, from x = 100
        float x;      // where the title (17 characters, 119 pixels) begins
    };
    for (const Case& c : {Case{200, 100 + 100 - 59.5f}, Case{80, 180 + kConstellationOverlayRight - 119},
                          Case{30, 100 - kConstellationOverlayLeft}}) {
        ConstellationPlotSpec spec;
        spec.title = "RDS Constellation";
        spec.firstLabel = -2;
        spec.lastLabel = 2;
        const ImVec2 pmin(100, 50), pmax(100 + c.width, 130);
        const auto v = ConstellationOverlayLayout(spec, pmin, pmax, ticks, xPix, ticks, yPix, 14.0f, FixedMeasure);
        ASSERT_FALSE(v.empty());
        EXPECT_FLOAT_EQ(v[0].pos.x, c.x) << c.width;
    }
}

// The overlays of the RDS constellation (labels -2 ... 2) and of the DAB IQ
// page (labels -1 ... 1 and the axis names) on a 200 x 200 plot area at
// (100, 50) with ticks at -2 ... 2.
TEST(ConstellationPlot, OverlayPlacement)
{
    const ImVec2 pmin(100, 50), pmax(300, 250);
    const std::vector<double> ticks = {-2, -1, 0, 1, 2};
    const std::vector<float> xPix = {100, 150, 200, 250, 300}, yPix = {250, 200, 150, 100, 50};
    const float th = 14.0f;
    struct Case {
        const char* title;
        int first, last;
        bool names;
    };
    for (const Case& c : {Case{"RDS Constellation", -2, 2, false}, Case{"Demod IQ Output", -1, 1, true}}) {
        ConstellationPlotSpec spec;
        spec.title = c.title;
        spec.firstLabel = c.first;
        spec.lastLabel = c.last;
        spec.axisNames = c.names;
        const auto v = ConstellationOverlayLayout(spec, pmin, pmax, ticks, xPix, ticks, yPix, th, FixedMeasure);
        ASSERT_EQ(v.size(), 1u + 2u * static_cast<size_t>(c.last - c.first + 1) + (c.names ? 2u : 0u)) << c.title;
        // Title centred 1.5 text heights above the top edge.
        const float tw = FixedMeasure(c.title).x;
        EXPECT_FLOAT_EQ(v[0].pos.x, 200.0f - 0.5f * tw);
        EXPECT_FLOAT_EQ(v[0].pos.y, 50.0f - 21.0f);
        for (int val = c.first; val <= c.last; ++val) {
            const std::string label = std::to_string(val);
            const float lw = FixedMeasure(label.c_str()).x;
            const ConstellationText* x = FindText(v, label, 0);
            const ConstellationText* y = FindText(v, label, 1);
            ASSERT_TRUE(x && y) << c.title << " " << label;
            // Below: centred on the tick, half a text height under the edge.
            EXPECT_FLOAT_EQ(x->pos.x + 0.5f * lw, xPix[static_cast<size_t>(val + 2)]) << label;
            EXPECT_FLOAT_EQ(x->pos.y, 250.0f + 7.0f) << label;
            // Left: ending 1.5 label widths left of the edge, centred on the tick.
            EXPECT_FLOAT_EQ(y->pos.x + lw, 100.0f - 1.5f * lw) << label;
            EXPECT_FLOAT_EQ(y->pos.y + 7.0f, yPix[static_cast<size_t>(val + 2)]) << label;
        }
        EXPECT_EQ(FindText(v, "-2") != nullptr, c.first == -2) << c.title;
        if (c.names) {
            const ConstellationText* i = FindText(v, "(I)");
            const ConstellationText* q = FindText(v, "(Q)");
            ASSERT_TRUE(i && q);
            EXPECT_FLOAT_EQ(i->pos.x + 21.0f, 300.0f); // right end of the area, below it
            EXPECT_FLOAT_EQ(i->pos.y, 257.0f);
            EXPECT_FLOAT_EQ(q->pos.x, 100.0f); // top left, one text height above
            EXPECT_FLOAT_EQ(q->pos.y, 36.0f);
            // The axis names stay clear of every tick label.
            for (const ConstellationText& t : v) {
                if (&t == i || &t == q || &t == &v[0])
                    continue;
                for (const ConstellationText* n : {i, q}) {
                    const ImVec2 a = FixedMeasure(t.text.c_str()), b = FixedMeasure(n->text.c_str());
                    const bool apart = t.pos.x + a.x <= n->pos.x || n->pos.x + b.x <= t.pos.x ||
                                       t.pos.y + a.y <= n->pos.y || n->pos.y + b.y <= t.pos.y;
                    EXPECT_TRUE(apart) << n->text << " over " << t.text;
                }
            }
        }
    }
    // The room the y labels need beside the plot area, less the padding:
    // "-2" / "-1" are 14 wide, so 2.5 x 14 - 10.
    ConstellationPlotSpec dab;
    dab.firstLabel = -1;
    dab.lastLabel = 1;
    EXPECT_FLOAT_EQ(ConstellationLabelIndent(dab, 10.0f, FixedMeasure), 25.0f);
    EXPECT_FLOAT_EQ(ConstellationLabelIndent(dab, 40.0f, FixedMeasure), 0.0f);
    // Ticks are taken in order: a missing value ends the labels of that axis,
    // and ticks between the labelled values get none.
    ConstellationPlotSpec spec;
    spec.firstLabel = -2;
    spec.lastLabel = 2;
    const std::vector<double> gap = {-2, -1.5, -1, 1, 2};
    const std::vector<float> gp = {100, 125, 150, 250, 300};
    const auto v = ConstellationOverlayLayout(spec, pmin, pmax, gap, gp, {}, {}, th, FixedMeasure);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].text, "-2");
    EXPECT_EQ(v[2].text, "-1");
    EXPECT_FLOAT_EQ(v[2].pos.x + 7.0f, 150.0f);
}

}  // namespace
