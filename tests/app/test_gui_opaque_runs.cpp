// The frame's draw commands split into opaque runs draw exactly the same
// picture as the unsplit commands, and the split keeps every index in its
// order. The pictures are drawn by the GUI library's OpenGL back end on
// Mesa's software renderer under a virtual X server of the test's own.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

// Defining this before the GL headers makes glext.h declare prototypes for extension entry points
// such as glGenFramebuffers, so they can be called directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/AppGuiOpaqueRuns.h"
#include "app/GlTestContext.h"
#include "gui/plot/implot.h"

namespace {

// Size of the off-screen target and of the display; each read-back picture is kW * kH * 4 bytes of
// RGBA.
constexpr int kW = 640;
constexpr int kH = 480;

// Empty callbacks whose addresses alone matter: the first test finds the run brackets by comparing
// each command's UserCallback with Enter and Leave.
void Enter(const ImDrawList*, const ImDrawCmd*) {}
void Leave(const ImDrawList*, const ImDrawCmd*) {}

// A frame of the kinds of shapes the program draws: opaque and translucent
// window backgrounds, frames, buttons, text, anti-aliased lines, a line plot
// and an image of a texture of its own.
void BuildFrame(ImTextureID image)
{
    // Each call builds and renders a complete new frame, so ImGui::GetDrawData() holds fresh,
    // unsplit commands until the next call.
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 400));
    // A background alpha of 1 gives large opaque areas for the split to find.
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("Opaque");
    ImGui::Text("Frequency 14,150.000 kHz");
    for (int i = 0; i < 4; ++i) {
        ImGui::Button(i % 2 ? "50kHz" : "M-List", ImVec2(120, 0));
        ImGui::SameLine();
        ImGui::Button("AM");
    }
    ImGui::BeginChild("child", ImVec2(0, 120), true);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(o, ImVec2(o.x + 200, o.y + 90), IM_COL32(30, 30, 200, 255));
    dl->AddRectFilled(ImVec2(o.x + 50, o.y + 10), ImVec2(o.x + 120, o.y + 60), IM_COL32(200, 200, 40, 90));
    // The image samples a texture other than the font atlas, so its vertices must never be inside
    // an opaque run.
    dl->AddImage(image, ImVec2(o.x + 130, o.y + 5), ImVec2(o.x + 190, o.y + 85));
    std::vector<ImVec2> trace;
    for (int i = 0; i < 200; ++i)
        trace.emplace_back(o.x + i, o.y + 45 + 30 * ((i * 37 % 17) / 17.0f - 0.5f));
    dl->AddPolyline(trace.data(), static_cast<int>(trace.size()), IM_COL32(120, 170, 255, 255), 0, 1.0f);
    ImGui::EndChild();
    if (ImPlot::BeginPlot("plot", ImVec2(-1, 150))) {
        double x[64], y[64];
        for (int i = 0; i < 64; ++i) {
            x[i] = i;
            y[i] = (i * 13 % 7) - 3.0;
        }
        ImPlot::PlotLine("line", x, y, 64);
        ImPlot::EndPlot();
    }
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(250, 150));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    // Alpha 0.6 makes this window blend over the first one.
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("Translucent over the first");
    ImGui::TextWrapped("A window of its own, blended over the one below it.");
    static float f = 0.3f;
    ImGui::SliderFloat("level", &f, 0.0f, 1.0f);
    ImGui::End();
    ImGui::Render();
}

class Gl {
public:
    // If the context cannot be made, the constructor returns early, ok_ stays false, no ImGui
    // context is created and each test skips.
    Gl() : context_("opaque runs")
    {
        if (!context_.Ok())
            return;
        ImGui::CreateContext();
        ImPlot::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kW, kH);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_Init("#version 130");
        // Builds the font atlas texture, so io.Fonts->TexID is valid before any frame is split.
        ImGui_ImplOpenGL3_NewFrame();  // builds the font atlas texture
        // The image: a 4 x 4 texture of its own.
        std::vector<uint32_t> px(16);
        for (int i = 0; i < 16; ++i)
            px[i] = 0xff000000u | (i * 0x0f0f0fu);
        glGenTextures(1, &image_);
        glBindTexture(GL_TEXTURE_2D, image_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        // Storage only; every Draw clears the texture before drawing into it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        // ok_ becomes true only when the framebuffer is complete, so a failure here also makes
        // both tests skip.
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // A few frames so that the windows have their final size.
        for (int i = 0; i < 3; ++i)
            BuildFrame(Image());
    }
    bool Ok() const { return ok_; }
    ImTextureID Image() const { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(image_)); }

    // Draws the frame built last into the target, split or not, and reads it.
    std::vector<uint8_t> Draw(bool split, AppGuiOpaqueRunStats* stats)
    {
        // Rebuilding before each draw lets the split and unsplit calls see identical frames, since
        // the split changes the draw data in place.
        BuildFrame(Image());
        if (split) {
            const ImGuiIO& io = ImGui::GetIO();
            *stats = AppGuiSplitOpaqueRuns(ImGui::GetDrawData(), io.Fonts->TexID, io.Fonts->TexUvWhitePixel,
                                           kAppGuiOpaqueRunMinArea, AppGuiEnterOpaque, AppGuiLeaveOpaque);
        }
        // Draws into the off-screen texture, not into a window, so glReadPixels reads exactly what
        // the back end drew.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kW, kH);
        glClearColor(0.15f, 0.15f, 0.15f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
        // Packing rows with no padding makes the read fill out exactly, row after row.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

private:
    gui_test::GlTestContext context_;
    GLuint image_ = 0, target_ = 0, fbo_ = 0;
    bool ok_ = false;
};

// One context for the whole program, never torn down (the driver's
// allocations stay until exit).
Gl& Context()
{
    static Gl* gl = new Gl;
    return *gl;
}

// One drawn index range: first index, index count, vertex offset and texture.
struct Range {
    unsigned idx, count, vtx;
    ImTextureID tex;
};

// The index ranges a list draws, in order, with adjacent parts of one
// command joined again.
std::vector<Range> Ranges(const ImDrawList& list)
{
    std::vector<Range> out;
    for (const ImDrawCmd& c : list.CmdBuffer) {
        // Callbacks and empty commands are skipped, since the split inserts bracketing commands
        // that draw nothing.
        if (c.UserCallback != nullptr || c.ElemCount == 0)
            continue;
        // Joins a command that continues the previous range in the index buffer with the same
        // texture and vertex offset; e.g. {idx 0, count 6} then {idx 6, count 12} becomes {0, 18},
        // so cutting one command into pieces leaves its ranges unchanged.
        if (!out.empty() && out.back().idx + out.back().count == c.IdxOffset && out.back().tex == c.TextureId &&
            out.back().vtx == c.VtxOffset)
            out.back().count += c.ElemCount;
        else
            out.push_back({c.IdxOffset, c.ElemCount, c.VtxOffset, c.TextureId});
    }
    return out;
}

TEST(GuiOpaqueRuns, SplitKeepsEveryIndexInOrderAndBracketsOnlyOpaqueWhiteRuns)
{
    if (!Context().Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    BuildFrame(Context().Image());
    ImDrawData* data = ImGui::GetDrawData();
    // The ranges are recorded before the split, to compare index order afterwards.
    std::vector<std::vector<Range>> before;
    for (int l = 0; l < data->CmdListsCount; ++l)
        before.push_back(Ranges(*data->CmdLists[l]));
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 white = io.Fonts->TexUvWhitePixel;
    const AppGuiOpaqueRunStats stats =
        AppGuiSplitOpaqueRuns(data, io.Fonts->TexID, white, kAppGuiOpaqueRunMinArea, Enter, Leave);
    EXPECT_GT(stats.opaqueRuns, 0);
    // At least 30 percent of the drawn area must lie in opaque runs, and never more than all of
    // it.
    EXPECT_GT(stats.opaqueArea, 0.3 * stats.totalArea);
    EXPECT_LE(stats.opaqueArea, stats.totalArea);
    int runs = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        EXPECT_EQ(Ranges(list).size(), before[l].size()) << "list " << l;
        // Both sizes bound k, so a count mismatch is reported by the line above rather than
        // indexing past the end.
        for (size_t k = 0; k < before[l].size() && k < Ranges(list).size(); ++k) {
            EXPECT_EQ(Ranges(list)[k].idx, before[l][k].idx);
            EXPECT_EQ(Ranges(list)[k].count, before[l][k].count);
        }
        // inside tracks the brackets: an Enter may not open a second run, and each Leave must
        // close an open one.
        bool inside = false;
        for (const ImDrawCmd& c : list.CmdBuffer) {
            if (c.UserCallback == Enter) {
                EXPECT_FALSE(inside);
                inside = true;
                ++runs;
                // The Enter command carries the atlas TexID as its callback data.
                EXPECT_EQ(c.UserCallbackData, reinterpret_cast<void*>(io.Fonts->TexID));
            } else if (c.UserCallback == Leave) {
                EXPECT_TRUE(inside);
                inside = false;
            } else if (inside) {
                EXPECT_EQ(c.TextureId, io.Fonts->TexID);
                for (unsigned i = 0; i < c.ElemCount; ++i) {
                    // Every vertex in a run must have alpha 255 and the atlas white-pixel UV, i.e.
                    // a flat, fully opaque colour.
                    const ImDrawVert& v = list.VtxBuffer[c.VtxOffset + list.IdxBuffer[c.IdxOffset + i]];
                    EXPECT_EQ(v.col >> 24, 255u);
                    EXPECT_EQ(v.uv.x, white.x);
                    EXPECT_EQ(v.uv.y, white.y);
                }
            }
        }
        EXPECT_FALSE(inside) << "a run left open in list " << l;
    }
    // The number of Enter brackets equals the runs the split reports.
    EXPECT_EQ(runs, stats.opaqueRuns);
}

TEST(GuiOpaqueRuns, SplitFrameIsPixelForPixelTheSame)
{
    if (!Context().Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    AppGuiOpaqueRunStats stats;
    // Only the split draw fills stats; the plain draw leaves them as they are.
    const std::vector<uint8_t> plain = Context().Draw(false, &stats);
    const std::vector<uint8_t> split = Context().Draw(true, &stats);
    ASSERT_GT(stats.opaqueRuns, 0);
    size_t differ = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        differ += plain[i] != split[i];
    EXPECT_EQ(differ, 0u);
    // And the atlas is sampled bilinearly again afterwards.
    GLint filter = 0;
    // After the split frame is rendered, the atlas minification filter must be linear again.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(ImGui::GetIO().Fonts->TexID)));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    // The picture is not empty: several distinct colours.
    std::vector<uint32_t> seen;
    // Samples every 97th pixel (a stride of 4 * 97 bytes), packs its RGB without alpha, and stops
    // at 8 distinct colours.
    for (size_t i = 0; i + 3 < plain.size() && seen.size() < 8; i += 4 * 97) {
        const uint32_t c = plain[i] | plain[i + 1] << 8 | plain[i + 2] << 16;
        if (std::find(seen.begin(), seen.end(), c) == seen.end())
            seen.push_back(c);
    }
    // At least four colours rule out a blank or single-colour picture, which would make the
    // equality above prove nothing.
    EXPECT_GE(seen.size(), 4u);
}

}  // namespace
