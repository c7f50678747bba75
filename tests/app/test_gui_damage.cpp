// Changed parts of a frame, found from the draw data alone: which tiles
// changed, how they join into rectangles, and how the commands are cut to
// them.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/AppGuiDamage.h"

namespace {

constexpr int kTile = AppGuiDamageTracker::kTile;
// Small shapes lie inside one tile, with room for the pixel to spare.
constexpr float kIn0 = kTile / 8.0f;
constexpr float kIn1 = kTile / 2.0f;
const ImTextureID kAtlas = reinterpret_cast<ImTextureID>(intptr_t{1});
const ImTextureID kPicture = reinterpret_cast<ImTextureID>(intptr_t{2});

// A frame built by hand: lists of axis-aligned quads, one command per quad.
class Frame {
public:
    explicit Frame(int w = 10 * kTile, int h = 6 * kTile)
    {
        data_.Valid = true;
        data_.DisplayPos = ImVec2(0, 0);
        data_.DisplaySize = ImVec2(float(w), float(h));
        data_.FramebufferScale = ImVec2(1, 1);
    }
    Frame(const Frame&) = delete;
    ~Frame()
    {
        for (ImDrawList* l : lists_)
            IM_DELETE(l);
    }
    ImDrawList& List()
    {
        lists_.push_back(IM_NEW(ImDrawList)(nullptr));
        return *lists_.back();
    }
    static void Quad(ImDrawList& l, float x0, float y0, float x1, float y1, ImU32 col = 0xff808080,
                     ImTextureID tex = kAtlas, ImVec4 clip = ImVec4(-1e4f, -1e4f, 1e4f, 1e4f))
    {
        ImDrawCmd cmd;
        cmd.ClipRect = clip;
        cmd.TextureId = tex;
        cmd.VtxOffset = unsigned(l.VtxBuffer.Size);
        cmd.IdxOffset = unsigned(l.IdxBuffer.Size);
        cmd.ElemCount = 6;
        for (ImVec2 p : {ImVec2(x0, y0), ImVec2(x1, y0), ImVec2(x1, y1), ImVec2(x0, y1)})
            l.VtxBuffer.push_back(ImDrawVert{p, ImVec2(0.5f, 0.5f), col});
        for (ImDrawIdx i : {0, 1, 2, 0, 2, 3})
            l.IdxBuffer.push_back(i);
        l.CmdBuffer.push_back(cmd);
    }
    ImDrawData* Data()
    {
        data_.CmdLists = lists_.data();
        data_.CmdListsCount = int(lists_.size());
        return &data_;
    }

private:
    ImDrawData data_;
    std::vector<ImDrawList*> lists_;
};

// A scene: a background, a panel and a small label, the label's colour given.
void Scene(Frame& f, ImU32 label, bool picture = false)
{
    ImDrawList& l = f.List();
    Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
    Frame::Quad(l, kTile, kTile, 5 * kTile, 5 * kTile, 0xff404040);
    Frame::Quad(l, 2 * kTile + kIn0, 2 * kTile + kIn0, 2 * kTile + kIn1, 2 * kTile + kIn1, label);
    if (picture)
        Frame::Quad(l, 7 * kTile + kIn0, 3 * kTile + kIn0, 7 * kTile + kIn1, 3 * kTile + kIn1, 0xffffffff, kPicture);
}

using Rects = std::vector<AppGuiDamageRect>;

TEST(GuiDamage, OnlyTheTilesOfWhatChangedAreRedrawn)
{
    AppGuiDamageTracker t;
    const AppGuiDamageRect whole{0, 0, 10 * kTile, 6 * kTile};
    {
        Frame f;
        Scene(f, 0xff00ff00);
        EXPECT_EQ(t.Update(f.Data(), kAtlas), Rects{whole}) << "the first frame is drawn whole";
    }
    {
        Frame f;
        Scene(f, 0xff00ff00);
        EXPECT_TRUE(t.Update(f.Data(), kAtlas).empty()) << "the same frame again";
    }
    {
        // The label's colour: its tile, with a pixel to spare around it.
        Frame f;
        Scene(f, 0xff0000ff);
        EXPECT_EQ(t.Update(f.Data(), kAtlas), (Rects{{2 * kTile, 2 * kTile, 3 * kTile, 3 * kTile}}));
        EXPECT_NEAR(t.ChangedShare(), 1.0 / 60.0, 1e-9);
    }
    {
        // A quad moved: the tiles it left and the tiles it reaches, joined by rows.
        Frame f;
        ImDrawList& l = f.List();
        Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
        Frame::Quad(l, kTile, kTile, 5 * kTile, 5 * kTile, 0xff404040);
        Frame::Quad(l, 2 * kTile + kIn0, 3 * kTile + kIn0, 2 * kTile + kIn1, 3 * kTile + kIn1, 0xff0000ff);
        EXPECT_EQ(t.Update(f.Data(), kAtlas), (Rects{{2 * kTile, 2 * kTile, 3 * kTile, 4 * kTile}}));
    }
    {
        // A panel grown by half a pixel: every tile it reaches, the row and
        // column beyond its edges included (a pixel to spare).
        Frame f;
        ImDrawList& l = f.List();
        Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
        Frame::Quad(l, kTile, kTile, 5 * kTile + 0.5f, 5 * kTile, 0xff404040);
        Frame::Quad(l, 2 * kTile + kIn0, 3 * kTile + kIn0, 2 * kTile + kIn1, 3 * kTile + kIn1, 0xff0000ff);
        EXPECT_EQ(t.Update(f.Data(), kAtlas), (Rects{{0, 0, 6 * kTile, 6 * kTile}}));
    }
}

TEST(GuiDamage, FramesThatCannotBeComparedAreDrawnWhole)
{
    struct Case {
        const char* what;
        int width;
        ImVec2 scale;
        ImTextureID atlas;
        bool callback;
        bool invalidate;
    };
    const Case cases[] = {
        {"a new size", 9 * kTile + 7, ImVec2(1, 1), kAtlas, false, false},
        {"a new scale", 10 * kTile, ImVec2(2, 2), kAtlas, false, false},
        {"a new font atlas", 10 * kTile, ImVec2(1, 1), reinterpret_cast<ImTextureID>(intptr_t{3}), false, false},
        {"a draw callback", 10 * kTile, ImVec2(1, 1), kAtlas, true, false},
        {"invalidated", 10 * kTile, ImVec2(1, 1), kAtlas, false, true},
    };
    for (const Case& c : cases) {
        AppGuiDamageTracker t;
        Frame first;
        Scene(first, 0xff00ff00);
        t.Update(first.Data(), kAtlas);
        Frame f(c.width);
        Scene(f, 0xff00ff00);
        f.Data()->FramebufferScale = c.scale;
        if (c.callback) {
            ImDrawCmd cmd;
            cmd.UserCallback = ImDrawCallback_ResetRenderState;
            f.List().CmdBuffer.push_back(cmd);
        }
        if (c.invalidate)
            t.Invalidate();
        const int w = int(c.width * c.scale.x), h = int(6 * kTile * c.scale.y);
        const Rects whole = t.Update(f.Data(), c.atlas);
        // Row runs may be split at the tile grid, but together they cover every pixel once.
        long covered = 0;
        for (const AppGuiDamageRect& r : whole) {
            EXPECT_GE(r.x0, 0) << c.what;
            EXPECT_LE(r.x1, w) << c.what;
            EXPECT_LE(r.y1, h) << c.what;
            covered += long(r.x1 - r.x0) * (r.y1 - r.y0);
        }
        EXPECT_EQ(covered, long(w) * h) << c.what;
    }
}

TEST(GuiDamage, PicturesAreRedrawnEveryFrameAndNothingElse)
{
    // A texture's contents are not in the draw data: its tiles always count as changed.
    AppGuiDamageTracker t;
    for (int i = 0; i < 3; ++i) {
        Frame f;
        Scene(f, 0xff00ff00, true);
        const Rects& r = t.Update(f.Data(), kAtlas);
        if (i > 0) {
            EXPECT_EQ(r, (Rects{{7 * kTile, 3 * kTile, 8 * kTile, 4 * kTile}})) << "frame " << i;
        }
    }
}

TEST(GuiDamage, CommandsAreCutToTheRectanglesTheyReach)
{
    Frame f(640, 480);
    ImDrawList& l = f.List();
    // One command of two quads: one in each of two rectangles, and one clipped away.
    Frame::Quad(l, 10, 10, 20, 20, 0xff0000ff);
    for (ImVec2 p : {ImVec2(300, 10), ImVec2(310, 10), ImVec2(310, 20), ImVec2(300, 20)})
        l.VtxBuffer.push_back(ImDrawVert{p, ImVec2(0.5f, 0.5f), 0xff00ff00});
    for (ImDrawIdx i : {4, 5, 6, 4, 6, 7})
        l.IdxBuffer.push_back(i);
    l.CmdBuffer.back().ElemCount = 12;
    Frame::Quad(l, 100, 100, 120, 120, 0xffff0000, kAtlas, ImVec4(100, 100, 110, 110));
    const unsigned before = unsigned(l.IdxBuffer.Size);
    AppGuiClipDrawData(f.Data(), Rects{{0, 0, 64, 64}, {256, 0, 320, 64}, {0, 128, 64, 192}});
    ASSERT_EQ(l.CmdBuffer.Size, 2);
    const ImDrawCmd& a = l.CmdBuffer[0];
    const ImDrawCmd& b = l.CmdBuffer[1];
    EXPECT_EQ(a.ClipRect.x, 0.0f);
    EXPECT_EQ(a.ClipRect.z, 64.0f);
    EXPECT_EQ(b.ClipRect.x, 256.0f);
    EXPECT_EQ(b.ClipRect.z, 320.0f);
    ASSERT_EQ(a.ElemCount, 6u);
    ASSERT_EQ(b.ElemCount, 6u);
    EXPECT_GE(a.IdxOffset, before);
    const ImDrawIdx first[] = {0, 1, 2, 0, 2, 3};
    const ImDrawIdx second[] = {4, 5, 6, 4, 6, 7};
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_EQ(l.IdxBuffer[a.IdxOffset + k], first[k]);
        EXPECT_EQ(l.IdxBuffer[b.IdxOffset + k], second[k]);
    }
    EXPECT_EQ(f.Data()->TotalIdxCount, l.IdxBuffer.Size);
}

}  // namespace
