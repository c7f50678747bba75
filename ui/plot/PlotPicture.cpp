#include "PlotPicture.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

namespace {

PlotPictureUpload g_upload = nullptr;

// Which pixels the rasteriser fills for a rectangle: it snaps the corners
// to its grid of 1/256 pixel, then fills the pixels whose centres lie
// inside; a centre on an edge is filled for the left edge and for the edge
// lowest in OpenGL's window coordinates, which run upwards: the bottom one
// here.
inline double Snap(float v) { return std::nearbyint(double(v) * 256.0) / 256.0; }

// The columns whose centres lie in [a, b): [first, last).
inline void Columns(float a, float b, int& first, int& last) {
    first = int(std::ceil(Snap(a) - 0.5));
    last = int(std::ceil(Snap(b) - 0.5));
}

// The rows whose centres lie in (a, b], y growing downwards: [first, last).
inline void Rows(float a, float b, int& first, int& last) {
    first = int(std::floor(Snap(a) - 0.5)) + 1;
    last = int(std::floor(Snap(b) - 0.5)) + 1;
}

}  // namespace

void PlotSetPictureUpload(PlotPictureUpload upload) { g_upload = upload; }

PlotPictureUpload PlotGetPictureUpload() { return g_upload; }

void PlotStrokePicture::Draw(ImDrawList& dl) {
    if (rects_.empty()) return;
    if (!DrawPicture(dl))
        for (const Rect& r : rects_) dl.AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), col_);
    rects_.clear();
}

bool PlotStrokePicture::DrawPicture(ImDrawList& dl) {
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    if (g_upload == nullptr || scale.x != 1.0f || scale.y != 1.0f) return false;
    // What the clip rectangle lets through, in whole pixels: nothing outside
    // it needs painting.
    const ImVec4 clip = dl._CmdHeader.ClipRect;
    const int cx0 = int(std::floor(clip.x)), cy0 = int(std::floor(clip.y));
    const int cx1 = int(std::ceil(clip.z)), cy1 = int(std::ceil(clip.w));

    struct Span {
        int x0, y0, x1, y1;
    };
    static thread_local std::vector<Span> spans;
    spans.clear();
    int bx0 = cx1, bx1 = cx0;
    for (const Rect& r : rects_) {
        Span s;
        Columns(r.x0, r.x1, s.x0, s.x1);
        Rows(r.y0, r.y1, s.y0, s.y1);
        s.x0 = std::max(s.x0, cx0);
        s.x1 = std::min(s.x1, cx1);
        s.y0 = std::max(s.y0, cy0);
        s.y1 = std::min(s.y1, cy1);
        if (s.x0 >= s.x1 || s.y0 >= s.y1) continue;
        spans.push_back(s);
        bx0 = std::min(bx0, s.x0);
        bx1 = std::max(bx1, s.x1);
    }
    if (spans.empty()) return true;  // nothing shows

    // Rows reached by each group of columns; the picture is as tall as the
    // tallest group, each group's rows from its picture row 0 down.
    const int width = bx1 - bx0;
    const int groups = (width + kGroupColumns - 1) / kGroupColumns;
    static thread_local std::vector<int> top, bottom;
    top.assign(size_t(groups), cy1);
    bottom.assign(size_t(groups), cy0);
    for (const Span& s : spans)
        for (int g = (s.x0 - bx0) / kGroupColumns; g <= (s.x1 - 1 - bx0) / kGroupColumns; ++g) {
            top[size_t(g)] = std::min(top[size_t(g)], s.y0);
            bottom[size_t(g)] = std::max(bottom[size_t(g)], s.y1);
        }
    int height = 0;
    for (int g = 0; g < groups; ++g) height = std::max(height, bottom[size_t(g)] - top[size_t(g)]);

    static thread_local std::vector<uint32_t> pixels;
    pixels.assign(size_t(width) * size_t(height), 0u);
    for (const Span& s : spans)
        for (int x = s.x0; x < s.x1; ++x) {
            const int g = (x - bx0) / kGroupColumns;
            uint32_t* p = pixels.data() + size_t(s.y0 - top[size_t(g)]) * size_t(width) + size_t(x - bx0);
            for (int y = s.y0; y < s.y1; ++y, p += width) *p = col_;
        }
    const PlotPicture pic = g_upload(width, height, pixels.data());
    if (pic.texture == nullptr) return false;

    int quads = 0;
    for (int g = 0; g < groups; ++g) quads += bottom[size_t(g)] > top[size_t(g)];
    dl.PushTextureID(pic.texture);
    dl.PrimReserve(6 * quads, 4 * quads);
    const float du = pic.uvMax.x / float(width), dv = pic.uvMax.y / float(height);
    for (int g = 0; g < groups; ++g) {
        if (bottom[size_t(g)] <= top[size_t(g)]) continue;
        const int x0 = bx0 + g * kGroupColumns, x1 = std::min(x0 + kGroupColumns, bx1);
        const int rows = bottom[size_t(g)] - top[size_t(g)];
        dl.PrimRectUV(ImVec2(float(x0), float(top[size_t(g)])), ImVec2(float(x1), float(bottom[size_t(g)])),
                      ImVec2(float(x0 - bx0) * du, 0.0f), ImVec2(float(x1 - bx0) * du, float(rows) * dv),
                      IM_COL32_WHITE);
    }
    dl.PopTextureID();
    return true;
}
