// The frame's draw commands split into opaque runs draw exactly the same
// picture as the unsplit commands, and the split keeps every index in its
// order. The pictures are drawn by the GUI library's OpenGL back end on
// Mesa's software renderer under a virtual X server of the test's own.
#include <algorithm>
#include <cstdint>
#include <string>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "app/render/AppGuiJoinLists.h"
#include "app/render/AppGuiOpaqueRuns.h"
#include "app/GuiGlFrame.h"

namespace {

// Enter and Leave do nothing; their addresses mark the brackets the split inserts, so the tests
// find runs by comparing a command's UserCallback with them, and any frame split with them draws
// no differently.
void Enter(const ImDrawList*, const ImDrawCmd*) {}
void Leave(const ImDrawList*, const ImDrawCmd*) {}

using gui_test::BuildFrame;

// One GL frame with a drawing routine and a single joiner, kept for every Draw call.
class Gl : public gui_test::GuiGlFrame {
public:
    Gl() : GuiGlFrame("opaque runs") {}

    // Draws the frame built last into the target, split or not (with the
    // image, all of whose texels are opaque, among the opaque textures or
    // not), and reads it.
    std::vector<uint8_t> Draw(bool split, AppGuiOpaqueRunStats* stats, bool opaqueImage = false, bool join = false)
    {
        // Each Draw builds the frame anew because splitting and joining rewrite the draw data in
        // place, so a second pass over the old data would start from commands already cut and
        // bracketed.
        BuildFrame(Image());
        // Joining comes before the split, so with join set the split walks one list; the check
        // that the list count is 1 relies on this.
        if (join)
            _joined.Join(ImGui::GetDrawData(), true);
        if (split) {
            const ImGuiIO& io = ImGui::GetIO();
            // The span below points at this local, so it is only valid for the duration of the
            // split call.
            const ImTextureID image = Image();
            *stats = AppGuiSplitOpaqueRuns(ImGui::GetDrawData(), io.Fonts->TexID, io.Fonts->TexUvWhitePixel,
                                           kAppGuiOpaqueRunMinArea, AppGuiEnterOpaque, AppGuiLeaveOpaque,
                                           opaqueImage ? std::span<const ImTextureID>(&image, 1)
                                                       : std::span<const ImTextureID>());
        }
        // Target 0 is cleared to the same grey on every call, so plain and split readings can
        // differ only by what the commands draw.
        Bind(0);
        glClearColor(0.15f, 0.15f, 0.15f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // When split, the back end runs the AppGuiEnterOpaque and AppGuiLeaveOpaque callbacks
        // around each run as it meets them among the commands.
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        return Read(0);
    }

private:
    AppGuiJoinedLists _joined;
};

// One context for the whole program, never torn down (the driver's
// allocations stay until exit).
Gl& Context()
{
    static Gl* gl = new Gl;
    return *gl;
}

// One stretch of a list's indices: first index, count, vertex offset and texture.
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
        // Callbacks and empty commands are skipped, so the brackets the split inserts leave no
        // trace here.
        if (c.UserCallback != nullptr || c.ElemCount == 0)
            continue;
        // A piece that begins where the last range ends, with the same texture and vertex offset,
        // is added to it. For example, idx 0 count 30 followed by idx 30 count 12 gives idx 0
        // count 42. Since the same merging is applied before and after the split, only the split's
        // cuts disappear.
        if (!out.empty() && out.back().idx + out.back().count == c.IdxOffset && out.back().tex == c.TextureId &&
            out.back().vtx == c.VtxOffset)
            out.back().count += c.ElemCount;
        else
            out.push_back({c.IdxOffset, c.ElemCount, c.VtxOffset, c.TextureId});
    }
    return out;
}

TEST(GuiOpaqueRuns, SplitKeepsEveryIndexInOrderAndBracketsOnlyOpaqueRuns)
{
    // Runs of opaque white, and pictures of a texture declared opaque.
    if (!Context().Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    const ImTextureID image = Context().Image();
    BuildFrame(image);
    ImDrawData* data = ImGui::GetDrawData();
    // The ranges are taken before the split changes the lists.
    std::vector<std::vector<Range>> before;
    for (int l = 0; l < data->CmdListsCount; ++l)
        before.push_back(Ranges(*data->CmdLists[l]));
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 white = io.Fonts->TexUvWhitePixel;
    // The test's own Enter and Leave are passed so the brackets can be recognised; nothing is
    // drawn in this test.
    const AppGuiOpaqueRunStats stats =
        AppGuiSplitOpaqueRuns(data, io.Fonts->TexID, white, kAppGuiOpaqueRunMinArea, Enter, Leave,
                              std::span<const ImTextureID>(&image, 1));
    EXPECT_GT(stats.opaqueRuns, 0);
    EXPECT_GT(stats.opaqueArea, 0.3 * stats.totalArea);
    EXPECT_LE(stats.opaqueArea, stats.totalArea);
    int runs = 0, pictureRuns = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        // An equal number of ranges, each with the same first index and count, means no index was
        // dropped, added or reordered.
        EXPECT_EQ(Ranges(list).size(), before[l].size()) << "list " << l;
        for (size_t k = 0; k < before[l].size() && k < Ranges(list).size(); ++k) {
            EXPECT_EQ(Ranges(list)[k].idx, before[l][k].idx);
            EXPECT_EQ(Ranges(list)[k].count, before[l][k].count);
        }
        // inside is true while a bracket is open; picture records whether that open run is of the
        // image rather than the atlas.
        bool inside = false, picture = false;
        for (const ImDrawCmd& c : list.CmdBuffer) {
            if (c.UserCallback == Enter) {
                EXPECT_FALSE(inside);
                inside = true;
                ++runs;
                // The atlas's runs name it (its filter changes); pictures keep theirs.
                picture = c.UserCallbackData == nullptr;
                pictureRuns += picture;
                if (!picture) {
                    EXPECT_EQ(c.UserCallbackData, reinterpret_cast<void*>(io.Fonts->TexID));
                }
            } else if (c.UserCallback == Leave) {
                EXPECT_TRUE(inside);
                // A Leave must carry the same kind of data as the Enter it closes.
                EXPECT_EQ(c.UserCallbackData == nullptr, picture);
                inside = false;
            } else if (inside) {
                EXPECT_EQ(c.TextureId, picture ? image : io.Fonts->TexID);
                for (unsigned i = 0; i < c.ElemCount; ++i) {
                    const ImDrawVert& v = list.VtxBuffer[c.VtxOffset + list.IdxBuffer[c.IdxOffset + i]];
                    // The top byte of the packed colour is alpha, so every vertex inside a run is
                    // fully opaque.
                    EXPECT_EQ(v.col >> 24, 255u);
                    if (!picture) {
                        EXPECT_EQ(v.uv.x, white.x);
                        EXPECT_EQ(v.uv.y, white.y);
                    }
                }
            } else {
                // Every command that uses the opaque image must lie inside a run.
                EXPECT_NE(c.TextureId, image) << "a picture of an opaque texture outside a run";
            }
        }
        EXPECT_FALSE(inside) << "a run left open in list " << l;
    }
    EXPECT_EQ(runs, stats.opaqueRuns);
    // The frame holds exactly one picture of the image, so exactly one picture run is expected.
    EXPECT_EQ(pictureRuns, 1);
}

TEST(GuiOpaqueRuns, SplitFrameIsPixelForPixelTheSame)
{
    if (!Context().Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    AppGuiOpaqueRunStats stats;
    // The unsplit reference; stats is not filled here.
    const std::vector<uint8_t> plain = Context().Draw(false, &stats);
    // At least two lists are needed, or joining would change nothing.
    ASSERT_GT(ImGui::GetDrawData()->CmdListsCount, 1);
    for (bool join : {false, true})
        for (bool opaqueImage : {false, true}) {
            SCOPED_TRACE(join ? "lists joined" : "lists apart");
            const std::vector<uint8_t> split = Context().Draw(true, &stats, opaqueImage, join);
            ASSERT_GT(stats.opaqueRuns, 0);
            // The list count is 1 exactly when the lists were joined.
            EXPECT_EQ(ImGui::GetDrawData()->CmdListsCount == 1, join);
            size_t differ = 0;
            for (size_t i = 0; i < plain.size(); ++i)
                differ += plain[i] != split[i];
            EXPECT_EQ(differ, 0u) << (opaqueImage ? "the image drawn without blending" : "");
        }
    // And the atlas is sampled bilinearly again afterwards.
    GLint filter = 0;
    // With this back end the atlas's ImTextureID holds the GL texture name, hence the cast through
    // intptr_t. The Leave callbacks must have restored the atlas's filter by now.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(ImGui::GetIO().Fonts->TexID)));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    // The picture is not empty: several distinct colours.
    std::vector<uint32_t> seen;
    // Samples every 97th pixel (a stride of 4 × 97 bytes, at 4 bytes per pixel) and stops once 8
    // distinct colours are seen.
    for (size_t i = 0; i + 3 < plain.size() && seen.size() < 8; i += 4 * 97) {
        // Packs the red, green and blue bytes; alpha is left out.
        const uint32_t c = plain[i] | plain[i + 1] << 8 | plain[i + 2] << 16;
        if (std::find(seen.begin(), seen.end(), c) == seen.end())
            seen.push_back(c);
    }
    EXPECT_GE(seen.size(), 4u);
}

// What a command draws: its state and its triangles' vertices, in order.
struct Drawn {
    ImVec4 clip;
    ImTextureID tex;
    ImDrawCallback callback;
    std::vector<ImDrawVert> vertices;
    bool operator==(const Drawn& o) const
    {
        // Clip rectangles and vertices are compared as raw bytes, so only an exact match counts;
        // the emptiness test avoids calling memcmp on two empty vectors' data.
        return std::memcmp(&clip, &o.clip, sizeof clip) == 0 && tex == o.tex && callback == o.callback &&
               vertices.size() == o.vertices.size() &&
               (vertices.empty() ||
                std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(ImDrawVert)) == 0);
    }
};

// Flattens every list, in order, into its commands, resolving indices to the vertices they name.
// The result therefore does not depend on how vertices are spread across lists or offsets, which
// lets joined data be compared with separate lists. Callback commands appear with no vertices.
std::vector<Drawn> WhatIsDrawn(const ImDrawData* data)
{
    std::vector<Drawn> out;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (const ImDrawCmd& c : list.CmdBuffer) {
            Drawn d{c.ClipRect, c.TextureId, c.UserCallback, {}};
            for (unsigned i = 0; i < c.ElemCount; ++i)
                d.vertices.push_back(list.VtxBuffer[c.VtxOffset + list.IdxBuffer[c.IdxOffset + i]]);
            out.push_back(std::move(d));
        }
    }
    return out;
}

TEST(GuiJoinedLists, OneListDrawsEveryCommandAsBefore)
{
    if (!Context().Ok())
        GTEST_SKIP() << "no OpenGL context under Xvfb";
    BuildFrame(Context().Image());
    ImDrawData* data = ImGui::GetDrawData();
    const ImGuiIO& io = ImGui::GetIO();
    // The split runs first, so the lists being joined already carry the callback commands; with no
    // span given, no texture is declared opaque.
    AppGuiSplitOpaqueRuns(data, io.Fonts->TexID, io.Fonts->TexUvWhitePixel, kAppGuiOpaqueRunMinArea, Enter, Leave);
    ASSERT_GT(data->CmdListsCount, 1);
    const std::vector<Drawn> before = WhatIsDrawn(data);
    AppGuiJoinedLists joined;
    joined.Join(data, false);
    EXPECT_GT(data->CmdListsCount, 1) << "without vertex offsets the lists stay apart";
    joined.Join(data, true);
    ASSERT_EQ(data->CmdListsCount, 1);
    // The same commands, with the same clip, texture, callback and vertices, in the same order.
    EXPECT_TRUE(WhatIsDrawn(data) == before);
    int vertices = 0;
    for (const Drawn& d : before)
        vertices += int(d.vertices.size());
    // Over 1000 vertices ensures the comparison above covers a real frame.
    EXPECT_GT(vertices, 1000);
}

TEST(GuiOpaqueRuns, ARunStartingWhereTheLastEndedContinuesIt)
{
    // Commands: two opaque white rectangles under different clip
    // rectangles, a glyph (not white), another opaque rectangle, a picture.
    const ImTextureID atlas = reinterpret_cast<ImTextureID>(intptr_t{1});
    const ImTextureID picture = reinterpret_cast<ImTextureID>(intptr_t{2});
    const ImVec2 white(0.5f, 0.5f);
    ImDrawList list(nullptr);
    // Each quad is 64 × 64 = 4096 pixels, above the 1024 minimum area passed below; each gets its
    // own vertex offset, so its indices 0 to 3 are local.
    auto quad = [&](float x0, ImVec2 uv, ImTextureID tex, float clipX) {
        ImDrawCmd cmd;
        cmd.ClipRect = ImVec4(clipX, 0, clipX + 400, 400);
        cmd.TextureId = tex;
        cmd.VtxOffset = unsigned(list.VtxBuffer.Size);
        cmd.IdxOffset = unsigned(list.IdxBuffer.Size);
        cmd.ElemCount = 6;
        for (ImVec2 p : {ImVec2(x0, 0), ImVec2(x0 + 64, 0), ImVec2(x0 + 64, 64), ImVec2(x0, 64)})
            list.VtxBuffer.push_back(ImDrawVert{p, uv, 0xff808080});
        for (ImDrawIdx i : {0, 1, 2, 0, 2, 3})
            list.IdxBuffer.push_back(i);
        list.CmdBuffer.push_back(cmd);
    };
    quad(0, white, atlas, 0);
    // A different clip from the first quad; the expected order shows that the two still share one
    // run.
    quad(100, white, atlas, 50);
    // A non-white UV means this quad samples the atlas elsewhere, so it ends the run.
    quad(200, ImVec2(0.1f, 0.1f), atlas, 50);
    quad(300, white, atlas, 50);
    // Texture 2 is not declared opaque (no span is passed), so this picture stays outside any run.
    quad(0, ImVec2(0.1f, 0.1f), picture, 0);
    ImDrawList* lists[] = {&list};
    // Draw data built by hand, holding just this one list.
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    const AppGuiOpaqueRunStats stats = AppGuiSplitOpaqueRuns(&data, atlas, white, 1024.0f, Enter, Leave);
    std::vector<std::string> seen;
    for (const ImDrawCmd& c : list.CmdBuffer)
        seen.push_back(c.UserCallback == Enter   ? "enter"
                       : c.UserCallback == Leave ? "leave"
                                                 : "draw " + std::to_string(int(list.VtxBuffer[c.VtxOffset].pos.x)));
    EXPECT_EQ(seen, (std::vector<std::string>{"enter", "draw 0", "draw 100", "leave", "draw 200", "enter", "draw 300",
                                              "leave", "draw 0"}));
    EXPECT_EQ(stats.opaqueRuns, 2);
}

}  // namespace
