// Changed parts of a frame, found from the draw data alone: which tiles
// changed, how they join into rectangles, and how the commands are cut to
// them.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/render/AppGuiDamage.h"
#include "app/render/AppGuiPartialPresent.h"

namespace {

constexpr int kTile = AppGuiDamageTracker::kTile;
// Small shapes lie inside one tile, with room for the pixel to spare.
constexpr float kIn0 = kTile / 8.0f;
constexpr float kIn1 = kTile / 2.0f;
const ImTextureID kAtlas = reinterpret_cast<ImTextureID>(intptr_t{1});
const ImTextureID kPicture = reinterpret_cast<ImTextureID>(intptr_t{2});
const ImVec2 kWhite(0.5f, 0.5f);  // the atlas's white texel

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
            l.VtxBuffer.push_back(ImDrawVert{p, kWhite, col});
        for (ImDrawIdx i : {0, 1, 2, 0, 2, 3})
            l.IdxBuffer.push_back(i);
        l.CmdBuffer.push_back(cmd);
    }
    // A filled polygon as the GUI library fans it out from its first point.
    static void Fan(ImDrawList& l, const std::vector<ImVec2>& points, ImU32 col)
    {
        ImDrawCmd cmd;
        cmd.ClipRect = ImVec4(-1e4f, -1e4f, 1e4f, 1e4f);
        cmd.TextureId = kAtlas;
        cmd.VtxOffset = unsigned(l.VtxBuffer.Size);
        cmd.IdxOffset = unsigned(l.IdxBuffer.Size);
        for (ImVec2 p : points)
            l.VtxBuffer.push_back(ImDrawVert{p, kWhite, col});
        for (std::size_t i = 2; i < points.size(); ++i)
            for (std::size_t k : {std::size_t(0), i - 1, i})
                l.IdxBuffer.push_back(ImDrawIdx(k));
        cmd.ElemCount = unsigned(3 * (points.size() - 2));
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
        EXPECT_EQ(t.Update(f.Data(), kAtlas, kWhite), Rects{whole}) << "the first frame is drawn whole";
    }
    {
        Frame f;
        Scene(f, 0xff00ff00);
        EXPECT_TRUE(t.Update(f.Data(), kAtlas, kWhite).empty()) << "the same frame again";
    }
    {
        // The label's colour: its tile, with a pixel to spare around it.
        Frame f;
        Scene(f, 0xff0000ff);
        EXPECT_EQ(t.Update(f.Data(), kAtlas, kWhite), (Rects{{2 * kTile, 2 * kTile, 3 * kTile, 3 * kTile}}));
        EXPECT_NEAR(t.ChangedShare(), 1.0 / 60.0, 1e-9);
    }
    {
        // A quad moved: the tiles it left and the tiles it reaches, joined by rows.
        Frame f;
        ImDrawList& l = f.List();
        Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
        Frame::Quad(l, kTile, kTile, 5 * kTile, 5 * kTile, 0xff404040);
        Frame::Quad(l, 2 * kTile + kIn0, 3 * kTile + kIn0, 2 * kTile + kIn1, 3 * kTile + kIn1, 0xff0000ff);
        EXPECT_EQ(t.Update(f.Data(), kAtlas, kWhite), (Rects{{2 * kTile, 2 * kTile, 3 * kTile, 4 * kTile}}));
    }
    {
        // A panel grown by half a pixel: every tile it reaches, the row and
        // column beyond its edges included (a pixel to spare).
        Frame f;
        ImDrawList& l = f.List();
        Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
        Frame::Quad(l, kTile, kTile, 5 * kTile + 0.5f, 5 * kTile, 0xff404040);
        Frame::Quad(l, 2 * kTile + kIn0, 3 * kTile + kIn0, 2 * kTile + kIn1, 3 * kTile + kIn1, 0xff0000ff);
        EXPECT_EQ(t.Update(f.Data(), kAtlas, kWhite), (Rects{{0, 0, 6 * kTile, 6 * kTile}}));
    }
}

TEST(GuiDamage, EveryCornerOfAQuadCounts)
{
    // A rectangle's two triangles share corners a and c and are taken as
    // one: a change of any single corner (colour or texel) is still seen.
    for (int corner = 0; corner < 4; ++corner)
        for (bool texel : {false, true}) {
            SCOPED_TRACE(testing::Message() << "corner " << corner << (texel ? ", texel" : ", colour"));
            AppGuiDamageTracker t;
            for (int frame = 0; frame < 3; ++frame) {
                Frame f;
                Scene(f, 0xff00ff00);
                if (frame == 2) {
                    ImDrawVert& v = f.Data()->CmdLists[0]->VtxBuffer[8 + corner];  // the label's corners
                    if (texel)
                        v.uv.x += 0.25f;
                    else
                        v.col = 0xff0000ff;
                }
                const Rects r = t.Update(f.Data(), kAtlas, kWhite);
                if (frame == 1) {
                    EXPECT_TRUE(r.empty());
                }
                if (frame == 2) {
                    EXPECT_EQ(r, (Rects{{2 * kTile, 2 * kTile, 3 * kTile, 3 * kTile}}));
                }
            }
        }
}

TEST(GuiDamage, CornersFarOutsideOrNotANumber)
{
    // A translucent shape beyond the range a pixel can hold reaches every
    // tile; corners that are not numbers reach none (the box of the others
    // stands for the shape).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        Rects changed;
    };
    const Rects whole{{0, 0, 10 * kTile, 6 * kTile}};
    const Case cases[] = {
        {"huge", -1e30f, -1e30f, 1e30f, 1e30f, whole},
        {"infinite", -inf, -inf, inf, inf, whole},
        {"not a number", nan, nan, nan, nan, {}},
        {"two corners not a number", kIn0, kIn0, nan, kIn1, {{0, 0, kTile, kTile}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppGuiDamageTracker t;
        Rects r;
        for (ImU32 col : {0x80ff0000u, 0x80ff0000u, 0x8000ff00u}) {
            Frame f;
            ImDrawList& l = f.List();
            Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
            Frame::Quad(l, c.x0, c.y0, c.x1, c.y1, col);
            r = t.Update(f.Data(), kAtlas, kWhite);
            t.Clip(f.Data());
            if (col == 0x80ff0000u && !r.empty()) {
                EXPECT_EQ(r, whole) << "the first frame";
            }
        }
        EXPECT_EQ(r, c.changed);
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
        t.Update(first.Data(), kAtlas, kWhite);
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
        const Rects whole = t.Update(f.Data(), c.atlas, kWhite);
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
        const Rects& r = t.Update(f.Data(), kAtlas, kWhite);
        if (i > 0) {
            EXPECT_EQ(r, (Rects{{7 * kTile, 3 * kTile, 8 * kTile, 4 * kTile}})) << "frame " << i;
        }
    }
}

// A frame with a label and a picture under an opaque window, the window's
// alpha and the label's colour given.
void Covered(Frame& f, ImU32 label, ImU32 window)
{
    ImDrawList& back = f.List();
    Frame::Quad(back, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
    Frame::Quad(back, 2 * kTile + kIn0, 2 * kTile + kIn0, 2 * kTile + kIn1, 2 * kTile + kIn1, label);
    Frame::Quad(back, 3 * kTile + kIn0, 3 * kTile + kIn0, 3 * kTile + kIn1, 3 * kTile + kIn1, 0xffffffff, kPicture);
    // The window covers tiles 1-4 across and down whole, and half of the next column.
    Frame::Quad(f.List(), kTile, kTile, 5.5f * kTile, 5 * kTile, window);
}

TEST(GuiDamage, WhatAnOpaqueRectangleHidesNeitherChangesNorIsRedrawn)
{
    AppGuiDamageTracker t;
    {
        Frame f;
        Covered(f, 0xff00ff00, 0xff404040);
        t.Update(f.Data(), kAtlas, kWhite);
    }
    {
        // A new label colour and the picture, both behind the window.
        Frame f;
        Covered(f, 0xff0000ff, 0xff404040);
        EXPECT_TRUE(t.Update(f.Data(), kAtlas, kWhite).empty());
    }
    {
        // The window no longer opaque: both show through.
        Frame f;
        Covered(f, 0xff0000ff, 0xf0404040);
        const Rects& r = t.Update(f.Data(), kAtlas, kWhite);
        ASSERT_FALSE(r.empty());
        auto inside = [&](int tx, int ty) {
            for (const AppGuiDamageRect& b : r)
                if (b.x0 <= tx * kTile && (tx + 1) * kTile <= b.x1 && b.y0 <= ty * kTile && (ty + 1) * kTile <= b.y1)
                    return true;
            return false;
        };
        EXPECT_TRUE(inside(2, 2)) << "the label";
        EXPECT_TRUE(inside(3, 3)) << "the picture";
    }
}

TEST(GuiDamage, TilesCoveredWholeNeedNoClearing)
{
    // A translucent background, an opaque window over tiles 1-4 across and
    // down whole and half of the next column, a translucent one over tiles 6-7.
    AppGuiDamageTracker t;
    Frame f;
    ImDrawList& l = f.List();
    Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0x80202020);
    Frame::Quad(l, kTile, kTile, 5.5f * kTile, 5 * kTile, 0xff404040);
    Frame::Quad(l, 6 * kTile, kTile, 8 * kTile, 5 * kTile, 0xf0404040);
    t.Update(f.Data(), kAtlas, kWhite);
    EXPECT_TRUE(t.Covered({kTile, kTile, 5 * kTile, 5 * kTile}));
    EXPECT_TRUE(t.Covered({2 * kTile, 3 * kTile, 3 * kTile, 4 * kTile}));
    EXPECT_FALSE(t.Covered({0, 0, 2 * kTile, 2 * kTile})) << "the background's tile";
    EXPECT_FALSE(t.Covered({4 * kTile, kTile, 6 * kTile, 2 * kTile})) << "the window's half tile";
    EXPECT_FALSE(t.Covered({6 * kTile, kTile, 8 * kTile, 5 * kTile})) << "the translucent window";
    EXPECT_FALSE(t.Covered({0, 0, 11 * kTile, 6 * kTile})) << "beyond the framebuffer";
}

TEST(GuiDamage, OnlyConvexFillsHide)
{
    // A label in the notch of a concave fill: where the fill is whole at the
    // top and bottom rows of the label's tile but not in between. An
    // octagon over the same place hides it.
    const float T = kTile;
    const std::vector<ImVec2> notched{{0, 0},         {6 * T, 0},     {6 * T, 1.2f * T}, {3 * T, 1.5f * T},
                                      {6 * T, 1.8f * T}, {6 * T, 3 * T}, {0, 3 * T}};
    const std::vector<ImVec2> octagon{{1 * T, 0},     {5 * T, 0},     {6 * T, 0.5f * T}, {6 * T, 2.5f * T},
                                      {5 * T, 3 * T}, {1 * T, 3 * T}, {0, 2.5f * T},     {0, 0.5f * T}};
    for (const auto& [shape, hides] : {std::pair{&notched, false}, std::pair{&octagon, true}}) {
        AppGuiDamageTracker t;
        Rects r;
        for (ImU32 label : {0xff00ff00u, 0xff0000ffu}) {
            Frame f;
            ImDrawList& l = f.List();
            Frame::Quad(l, 0, 0, 10 * T, 6 * T, 0xff202020);
            Frame::Quad(l, 4 * T + kIn0, T + kIn0, 4 * T + kIn1, T + kIn1, label);
            Frame::Fan(f.List(), *shape, 0xff404040);
            r = t.Update(f.Data(), kAtlas, kWhite);
        }
        EXPECT_EQ(r.empty(), hides) << (hides ? "octagon" : "notched");
    }
}

TEST(GuiDamage, HiddenTrianglesAreLeftOutOfTheDrawing)
{
    AppGuiDamageTracker t;
    Frame f;
    Covered(f, 0xff00ff00, 0xff404040);
    ASSERT_EQ(t.Update(f.Data(), kAtlas, kWhite).size(), 1u) << "drawn whole";
    t.Clip(f.Data());
    const ImDrawList& back = *f.Data()->CmdLists[0];
    const ImDrawList& window = *f.Data()->CmdLists[1];
    // The label and the picture are gone; the background is drawn only around
    // the tiles the window covers whole, each piece once.
    const AppGuiDamageRect hidden{kTile, kTile, 5 * kTile, 5 * kTile};
    long backgroundArea = 0;
    for (const ImDrawCmd& cmd : back.CmdBuffer) {
        EXPECT_EQ(cmd.TextureId, kAtlas);
        for (unsigned k = 0; k < cmd.ElemCount; ++k)
            EXPECT_EQ(back.VtxBuffer[int(cmd.VtxOffset + back.IdxBuffer[int(cmd.IdxOffset + k)])].col, 0xff202020u);
        const AppGuiDamageRect c{int(cmd.ClipRect.x), int(cmd.ClipRect.y), int(cmd.ClipRect.z), int(cmd.ClipRect.w)};
        EXPECT_TRUE(c.x1 <= hidden.x0 || c.x0 >= hidden.x1 || c.y1 <= hidden.y0 || c.y0 >= hidden.y1)
            << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
        backgroundArea += long(c.x1 - c.x0) * (c.y1 - c.y0);
    }
    EXPECT_EQ(backgroundArea, 10L * 6 * kTile * kTile - 16L * kTile * kTile) << "its two triangles go together";
    EXPECT_EQ(back.VtxBuffer.Size, 4) << "only the background's vertices are left";
    ASSERT_EQ(window.CmdBuffer.Size, 1);
    EXPECT_EQ(window.CmdBuffer[0].ElemCount, 6u);
}

TEST(GuiDamage, PicturesOfOpaqueTexturesHideWhatLiesUnder)
{
    // A picture hides what it covers when its texture is declared opaque and
    // its vertices are fully opaque (it is then drawn without blending).
    const ImTextureID opaque = reinterpret_cast<ImTextureID>(intptr_t{3});
    struct Case {
        const char* what;
        ImU32 tint;
        bool listed;
        bool hides;
    };
    const Case cases[] = {
        {"an opaque texture", 0xffffffff, true, true},
        {"a texture not declared opaque", 0xffffffff, false, false},
        {"translucent vertices", 0xf0ffffff, true, false},
    };
    for (const Case& c : cases) {
        AppGuiDamageTracker t;
        Frame f;
        ImDrawList& back = f.List();
        Frame::Quad(back, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
        Frame::Quad(back, 2 * kTile + kIn0, 2 * kTile + kIn0, 2 * kTile + kIn1, 2 * kTile + kIn1, 0xff00ff00);
        Frame::Quad(f.List(), kTile, kTile, 5.5f * kTile, 5 * kTile, c.tint, opaque);
        t.Update(f.Data(), kAtlas, kWhite, c.listed ? std::span<const ImTextureID>(&opaque, 1)
                                                    : std::span<const ImTextureID>());
        t.Clip(f.Data());
        const ImDrawList& drawn = *f.Data()->CmdLists[0];
        bool label = false;
        for (const ImDrawCmd& cmd : drawn.CmdBuffer)
            for (unsigned k = 0; k < cmd.ElemCount; ++k)
                label |= drawn.VtxBuffer[int(cmd.VtxOffset + drawn.IdxBuffer[int(cmd.IdxOffset + k)])].col == 0xff00ff00u;
        EXPECT_EQ(label, !c.hides) << c.what;
    }
}

TEST(GuiDamage, RectanglesStayApartAndHoldEveryChange)
{
    // Labels in random tiles, their colours changed at random: every changed
    // tile lies in exactly one rectangle, close ones joined, far ones not.
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 40; ++round) {
        bool used[6][10] = {};
        std::vector<std::pair<int, int>> at;
        for (int k = 0; k < 12; ++k) {
            const int tx = int(next(10)), ty = int(next(6));
            if (!used[ty][tx])
                at.emplace_back(tx, ty);
            used[ty][tx] = true;
        }
        std::vector<bool> change(at.size());
        for (std::size_t k = 0; k < at.size(); ++k)
            change[k] = next(2) == 1;
        AppGuiDamageTracker t;
        Rects r;
        for (int frame = 0; frame < 2; ++frame) {
            Frame f;
            ImDrawList& l = f.List();
            Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
            for (std::size_t k = 0; k < at.size(); ++k) {
                const float x = at[k].first * kTile, y = at[k].second * kTile;
                Frame::Quad(l, x + kIn0, y + kIn0, x + kIn1, y + kIn1, frame == 1 && change[k] ? 0xff0000ffu : 0xff00ff00u);
            }
            r = t.Update(f.Data(), kAtlas, kWhite);
        }
        for (std::size_t i = 0; i < r.size(); ++i)
            for (std::size_t j = i + 1; j < r.size(); ++j)
                EXPECT_TRUE(r[i].x1 <= r[j].x0 || r[j].x1 <= r[i].x0 || r[i].y1 <= r[j].y0 || r[j].y1 <= r[i].y0)
                    << "round " << round;
        for (std::size_t k = 0; k < at.size(); ++k) {
            int holders = 0;
            for (const AppGuiDamageRect& b : r)
                holders += b.x0 <= at[k].first * kTile && at[k].first * kTile < b.x1 && b.y0 <= at[k].second * kTile &&
                           at[k].second * kTile < b.y1;
            if (change[k]) {
                EXPECT_EQ(holders, 1) << "round " << round;
            }
        }
    }
    // Two changes a tile apart make one rectangle; opposite corners stay two.
    for (const auto& [second, joined] : {std::pair{4, true}, std::pair{9, false}}) {
        AppGuiDamageTracker t;
        Rects r;
        for (ImU32 col : {0xff00ff00u, 0xff0000ffu}) {
            Frame f;
            ImDrawList& l = f.List();
            Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
            Frame::Quad(l, 2 * kTile + kIn0, kIn0, 2 * kTile + kIn1, kIn1, col);
            const float y = second == 9 ? 5 * kTile : 0;
            Frame::Quad(l, second * kTile + kIn0, y + kIn0, second * kTile + kIn1, y + kIn1, col);
            r = t.Update(f.Data(), kAtlas, kWhite);
        }
        if (joined) {
            EXPECT_EQ(r, (Rects{{2 * kTile, 0, 5 * kTile, kTile}}));
        } else {
            EXPECT_EQ(r.size(), 2u);
        }
    }
}

TEST(GuiDamage, CopiesToTheWindowJoinCloseRectanglesAndHoldEveryOne)
{
    using R = AppGuiDamageRect;
    constexpr long long kMax = 1000;
    struct Case {
        const char* what;
        Rects rects;
        std::size_t boxes;
    };
    std::vector<R> many;
    for (int i = 0; i < 65; ++i)
        many.push_back({i * 100, 0, i * 100 + 10, 10});
    const Case cases[] = {
        {"none", {}, 0},
        {"one", {{5, 5, 50, 60}}, 1},
        {"side by side", {{0, 0, 100, 50}, {100, 0, 200, 50}}, 1},
        {"overlapping", {{0, 0, 100, 100}, {50, 0, 150, 100}}, 1},
        {"apart, bounding box adds too much", {{0, 0, 10, 10}, {500, 500, 510, 510}}, 2},
        {"two close, one far", {{0, 0, 100, 20}, {0, 25, 100, 45}, {900, 900, 920, 920}}, 2},
        {"a chain joined step by step", {{0, 0, 40, 10}, {0, 12, 40, 22}, {0, 24, 40, 34}, {0, 36, 40, 46}}, 1},
        {"more than the search takes: one box", many, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<R> boxes = AppGuiCopyBoxes(c.rects, kMax);
        EXPECT_EQ(boxes.size(), c.boxes);
        for (const R& r : c.rects) {
            const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const R& b) {
                return b.x0 <= r.x0 && b.y0 <= r.y0 && r.x1 <= b.x1 && r.y1 <= b.y1;
            });
            EXPECT_TRUE(inside) << r.x0 << "," << r.y0;
        }
    }
    // Nothing joins when nothing may be added, except what adds nothing.
    EXPECT_EQ(AppGuiCopyBoxes(Rects{{0, 0, 10, 10}, {11, 0, 20, 10}}, 0).size(), 2u);
    EXPECT_EQ(AppGuiCopyBoxes(Rects{{0, 0, 10, 10}, {10, 0, 20, 10}}, 0), (Rects{{0, 0, 20, 10}}));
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
    EXPECT_EQ(l.IdxBuffer.Size, 12) << "only the kept triangles' indices are left";
    const ImDrawIdx first[] = {0, 1, 2, 0, 2, 3};
    const ImDrawIdx second[] = {4, 5, 6, 4, 6, 7};
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_EQ(l.IdxBuffer[a.IdxOffset + k], first[k]);
        EXPECT_EQ(l.IdxBuffer[b.IdxOffset + k], second[k]);
    }
    EXPECT_EQ(f.Data()->TotalIdxCount, l.IdxBuffer.Size);
}

TEST(GuiDamage, TheScissorIsTheRectangleUnlessATriangleFillsBeyondItsClip)
{
    // A command clipped to (0, 0)-(50, 50) inside the changed rectangle
    // (0, 0)-(64, 64): while its quad fills no pixel centre beyond the clip,
    // the rectangle serves as its scissor box.
    struct Case {
        float right;
        float scissorRight;
    };
    for (const Case& c : {Case{49.0f, 64.0f}, Case{50.0f, 64.0f}, Case{50.4f, 64.0f}, Case{50.6f, 50.0f},
                          Case{80.0f, 50.0f}}) {
        SCOPED_TRACE(c.right);
        Frame f(640, 480);
        ImDrawList& l = f.List();
        Frame::Quad(l, 10, 10, c.right, 20, 0xff0000ff, kAtlas, ImVec4(0, 0, 50, 50));
        AppGuiClipDrawData(f.Data(), Rects{{0, 0, 64, 64}});
        ASSERT_EQ(l.CmdBuffer.Size, 1);
        EXPECT_EQ(l.CmdBuffer[0].ClipRect.z, c.scissorRight);
        EXPECT_EQ(l.CmdBuffer[0].ClipRect.w, c.scissorRight == 64.0f ? 64.0f : 50.0f);
    }
}

TEST(GuiDamage, CommandsAreGroupedByRectangleInTheirOrder)
{
    // Two commands, each with a label in two far tiles, both changing: cut,
    // they alternate between the two rectangles; grouped, each rectangle's
    // commands come together, in their order.
    AppGuiDamageTracker t;
    auto build = [](Frame& f, ImU32 col) {
        ImDrawList& l = f.List();
        Frame::Quad(l, 0, 0, 10 * kTile, 6 * kTile, 0xff202020);
        for (int c = 0; c < 2; ++c) {
            Frame::Quad(l, kIn0 + c, kIn0, kIn1, kIn1, col);
            Frame::Quad(l, 9 * kTile + kIn0 + c, 5 * kTile + kIn0, 9 * kTile + kIn1, 5 * kTile + kIn1, col);
            // One command of the two quads: the second's indices follow the first's.
            l.CmdBuffer[l.CmdBuffer.Size - 2].ElemCount = 12;
            for (int k = 1; k <= 6; ++k)
                l.IdxBuffer[l.IdxBuffer.Size - k] += 4;
            l.CmdBuffer.pop_back();
        }
    };
    for (ImU32 col : {0xff00ff00u, 0xff0000ffu}) {
        Frame f;
        build(f, col);
        ASSERT_EQ(t.Update(f.Data(), kAtlas, kWhite).size(), col == 0xff00ff00u ? 1u : 2u);
        if (col == 0xff00ff00u)
            continue;
        t.Clip(f.Data());
        ImDrawList& l = *f.Data()->CmdLists[0];
        auto order = [&] {
            std::vector<float> x;  // each command's first vertex
            for (const ImDrawCmd& c : l.CmdBuffer)
                x.push_back(c.UserCallback ? -1.0f : l.VtxBuffer[c.VtxOffset + l.IdxBuffer[c.IdxOffset]].pos.x);
            return x;
        };
        const float a0 = kIn0, a1 = kIn0 + 1, b0 = 9 * kTile + kIn0, b1 = b0 + 1;
        ASSERT_EQ(order(), (std::vector<float>{0, 0, a0, b0, a1, b1})) << "the background in both, then each command";
        // A list with a callback is left as it is.
        ImDrawCmd call;
        call.UserCallback = [](const ImDrawList*, const ImDrawCmd*) {};
        l.CmdBuffer.push_back(call);
        t.GroupByRect(f.Data());
        EXPECT_EQ(order(), (std::vector<float>{0, 0, a0, b0, a1, b1, -1}));
        l.CmdBuffer.pop_back();
        t.GroupByRect(f.Data());
        EXPECT_EQ(order(), (std::vector<float>{0, a0, a1, 0, b0, b1}));
    }
}

}  // namespace
