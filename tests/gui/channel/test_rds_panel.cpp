// The RDS panel: the window's copies turned into the texts it shows, drawn
// as text whatever the air brings (format directives included), and the
// constellation plot built for a full and an empty set of points.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gui/ImGuiHeadless.h"
#include "gui/channel/RdsPanel.h"
#include "gui/plot/implot.h"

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

}  // namespace
