// Dense lines drawn as pictures.
//
// A line with far more points than pixel columns is drawn as one stroke per
// column (PlotColumnStroke). As triangles that is two thin ones per column,
// each crossing a tall run of partly covered pixel blocks, which a software
// rasteriser pays for dearly, and hundreds of vertices for the frame to
// carry. Where the program provides textures (PlotSetPictureUpload), the
// strokes are painted here, pixel for pixel as the rasteriser fills them,
// into an RGBA picture of the band they span, and drawn as a few textured
// quads, one per group of columns, each no taller than its columns reach.
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

// A texture holding an uploaded picture: its top-left texel at texture
// coordinates (0, 0), its bottom-right corner at `uvMax`.
struct PlotPicture {
    ImTextureID texture = nullptr;
    ImVec2 uvMax{1.0f, 1.0f};
};

// Uploads a w x h RGBA picture (rows top first, red in the low byte, as
// ImU32 colours are packed) into a texture sampled nearest that stays valid
// until the frame is drawn. Returns a null texture when none can be had.
using PlotPictureUpload = PlotPicture (*)(int w, int h, const uint32_t* rgba);

// Null (the default): dense lines are drawn as triangles.
void PlotSetPictureUpload(PlotPictureUpload upload);
PlotPictureUpload PlotGetPictureUpload();

// The strokes of one dense line: filled rectangles of one colour, drawn as
// a picture when an upload is set, the frame is drawn at one pixel per
// unit, and a texture can be had; else as triangles, as AddRectFilled
// draws them.
class PlotStrokePicture {
public:
    explicit PlotStrokePicture(ImU32 col) : col_(col) {}

    // A stroke: the filled rectangle (x0, y0) - (x1, y1), painted into the
    // picture as the rasteriser fills it.
    void Add(float x0, float y0, float x1, float y1) { rects_.push_back(Rect{x0, y0, x1, y1}); }
    bool Empty() const { return rects_.empty(); }

    // Draws the strokes added since the last Draw into `dl`.
    void Draw(ImDrawList& dl);

    static constexpr int kGroupColumns = 32;  // pixel columns per quad

private:
    struct Rect {
        float x0, y0, x1, y1;
    };
    bool DrawPicture(ImDrawList& dl);

    ImU32 col_;
    std::vector<Rect> rects_;
};
