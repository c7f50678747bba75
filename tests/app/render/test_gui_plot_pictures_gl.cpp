// Dense plot lines drawn as pictures from the program's texture pool, and
// grid lines drawn as rectangles, give the pixels of the same lines drawn
// as the GUI library draws them, on Mesa's software renderer under a
// virtual X server of the test's own, as the program draws them (opaque
// runs included).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/render/AppGuiOpaqueRuns.h"
#include "app/render/AppGuiPlotPictures.h"
#include "app/GuiGlFrame.h"
#include "ui/plot/PlotGridLine.h"
#include "ui/plot/PlotPicture.h"

namespace {

gui_test::GuiGlFrame& Context()
{
    static auto* gl = new gui_test::GuiGlFrame("plot pictures", 1);
    return *gl;
}

// A window with a plot of a dense line (spikes beyond the plot's top, a gap
// of missing points) over the plot's grid; returns the number of commands
// drawn from pictures. The rasteriser snaps the strokes' edges to its grid,
// so many fall exactly on pixel centres: the picture must fill those as it
// does.
int BuildDenseFrame(const ImVec4& colour, float weight, int step)
{
    static std::vector<float> ys;
    ys.resize(6000);
    for (size_t i = 0; i < ys.size(); ++i)
        ys[i] = float(std::sin(double(i) * 0.37 + step) * std::cos(double(i) * 0.011)) + (i % 997 == 0 ? 3.0f : 0.0f);
    for (size_t i = 3000; i < 3020; ++i)
        ys[i] = NAN;
    AppGuiPlotPicturesNewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(7, 9));
    ImGui::SetNextWindowSize(ImVec2(600, 420));
    ImGui::Begin("Dense");
    if (ImPlot::BeginPlot("trace", ImVec2(-1, 360))) {
        ImPlot::SetupAxisLimits(ImAxis_X1, 0, double(ys.size() - 1), ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, -1.5, 2.5, ImPlotCond_Always);
        ImPlot::SetNextLineStyle(colour, weight);
        ImPlot::PlotLine("FFT", ys.data(), int(ys.size()));
        ImPlot::EndPlot();
    }
    ImGui::End();
    ImGui::Render();
    int pictures = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& c : data->CmdLists[l]->CmdBuffer)
            pictures += c.UserCallback == nullptr && c.TextureId != ImGui::GetIO().Fonts->TexID;
    return pictures;
}

std::vector<uint8_t> Draw(bool pictures, const ImVec4& colour, float weight, int step, int* pictureCmds)
{
    gui_test::GuiGlFrame& gl = Context();
    if (pictures)
        AppGuiPlotPicturesInstall();
    else
        AppGuiPlotPicturesRelease();
    *pictureCmds = BuildDenseFrame(colour, weight, step);
    gl.Bind(0);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawData* data = ImGui::GetDrawData();
    AppGuiSplitOpaqueRuns(data, io.Fonts->TexID, io.Fonts->TexUvWhitePixel, kAppGuiOpaqueRunMinArea,
                          AppGuiEnterOpaque, AppGuiLeaveOpaque);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    return gl.Read(0);
}

TEST(GuiPlotPictures, DenseLinesLookTheSameAsTriangles)
{
    if (!Context().Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    struct Case {
        ImVec4 colour;
        float weight;
    };
    // Strokes of a translucent line wider than a column overlap, and
    // triangles blend the overlap twice where the picture paints it once:
    // translucent lines are compared at widths below two columns.
    // The window's first frames lay it out.
    for (int i = 0; i < 3; ++i)
        BuildDenseFrame(ImVec4(1, 1, 1, 1), 1.0f, 0);
    const Case cases[] = {
        {ImVec4(0.3f, 0.45f, 0.7f, 1.0f), 1.0f},
        {ImVec4(0.3f, 0.45f, 0.7f, 1.0f), 2.0f},
        {ImVec4(1.0f, 0.8f, 0.2f, 0.55f), 1.0f},
        {ImVec4(1.0f, 0.8f, 0.2f, 0.55f), 1.5f},
    };
    for (const Case& c : cases)
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(::testing::Message() << "alpha " << c.colour.w << " weight " << c.weight << " step " << step);
            int trianglePictures = 0, pictureCmds = 0;
            const std::vector<uint8_t> triangles = Draw(false, c.colour, c.weight, step, &trianglePictures);
            // Twice: the second frame reuses the pool's texture.
            Draw(true, c.colour, c.weight, step + 1, &pictureCmds);
            const std::vector<uint8_t> picture = Draw(true, c.colour, c.weight, step, &pictureCmds);
            EXPECT_EQ(trianglePictures, 0);
            EXPECT_GT(pictureCmds, 0) << "drawn as a picture";
            size_t differ = 0, lit = 0;
            for (size_t i = 0; i < triangles.size(); ++i) {
                differ += triangles[i] != picture[i];
                lit += triangles[i] != triangles[i & ~size_t(3)];  // not grey
            }
            EXPECT_EQ(differ, 0u);
            EXPECT_GT(lit, 1000u) << "the line shows";
        }
    AppGuiPlotPicturesRelease();
}

// Grid lines over a backdrop: the library's lines, or PlotGridLine; the
// number of vertices the lines took.
int BuildGridFrame(bool grid, int step)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(7, 9));
    ImGui::SetNextWindowSize(ImVec2(600, 420));
    ImGui::Begin("Dense");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilledMultiColor(ImVec2(20, 40), ImVec2(580, 400), IM_COL32(20, 30, 90, 255), IM_COL32(200, 40, 30, 255),
                                IM_COL32(10, 160, 60, 255), IM_COL32(240, 240, 20, 255));
    const int before = dl->VtxBuffer.Size;
    const ImU32 colours[] = {IM_COL32(255, 255, 255, 64), IM_COL32(255, 255, 255, 16), IM_COL32(90, 200, 255, 255)};
    for (int k = 0; k < 24; ++k) {
        const ImU32 col = colours[(k + step) % 3];
        const float x = float(30 + 23 * k), y = float(50 + 14 * k + step);
        const ImVec2 v0(x, 45.0f + k), v1(x, 395.0f - 3 * k), h0(25.0f + 2 * k, y), h1(575.0f - k, y);
        if (grid) {
            PlotGridLine(*dl, v0, v1, col, 1.0f);
            PlotGridLine(*dl, h0, h1, col, 1.0f);
        } else {
            dl->AddLine(v0, v1, col, 1.0f);
            dl->AddLine(h0, h1, col, 1.0f);
        }
    }
    const int vertices = dl->VtxBuffer.Size - before;
    ImGui::End();
    ImGui::Render();
    return vertices;
}

TEST(GuiPlotPictures, AFrameNeverWritesTheTexturesOfTheFrameBefore)
{
    // The software rasteriser draws a frame while the next is built: writing
    // a texture that frame reads would wait until it is drawn.
    gui_test::GuiGlFrame& gl = Context();
    if (!gl.Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    AppGuiPlotPicturesInstall();
    const PlotPictureUpload upload = PlotGetPictureUpload();
    ASSERT_NE(upload, nullptr);
    const std::vector<uint32_t> rgba(32 * 8, 0xff00ff00u);
    std::vector<ImTextureID> frames[4];
    for (auto& textures : frames) {
        AppGuiPlotPicturesNewFrame();
        for (int i = 0; i < 3; ++i)
            textures.push_back(upload(32, 8, rgba.data()).texture);
    }
    for (int f = 1; f < 4; ++f)
        for (ImTextureID t : frames[f]) {
            EXPECT_NE(t, nullptr);
            EXPECT_EQ(std::count(frames[f - 1].begin(), frames[f - 1].end(), t), 0) << "frame " << f;
        }
    EXPECT_EQ(frames[2], frames[0]) << "the pool of the frame before last is reused";
    EXPECT_EQ(frames[3], frames[1]);
    AppGuiPlotPicturesRelease();
}

TEST(GuiPlotPictures, GridLinesLookTheSameAsTheLibrarysLines)
{
    gui_test::GuiGlFrame& gl = Context();
    if (!gl.Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    for (int i = 0; i < 3; ++i)
        BuildGridFrame(false, 0);
    for (int step = 0; step < 3; ++step) {
        std::vector<uint8_t> pictures[2];
        int vertices[2] = {0, 0};
        for (int grid = 0; grid < 2; ++grid) {
            vertices[grid] = BuildGridFrame(grid == 1, step);
            gl.Bind(0);
            glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            pictures[grid] = gl.Read(0);
        }
        EXPECT_EQ(vertices[1], 48 * 4) << "every line a rectangle";
        size_t differ = 0;
        for (size_t i = 0; i < pictures[0].size(); ++i)
            differ += pictures[0][i] != pictures[1][i];
        EXPECT_EQ(differ, 0u) << "step " << step;
    }
}

}  // namespace
