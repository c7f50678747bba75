// The waterfall of a spectrum view: spectrum lines coloured through a
// ColorScale into a 260-row ring, shown as one OpenGL texture.
//
// The texture is itself a ring: line n of the image lives in texture row
// n mod 260 (counted from the last full upload), so a frame uploads only the
// rows pushed since the previous one. The drawing shifts the texture's v
// coordinate by RingOffset() and wraps (GL_REPEAT), which shows the rows
// oldest first exactly as a full upload of the ring's window would. The full
// upload of the window every frame stays available (SetWholeUpload) as the
// reference the ring path is checked and measured against.
//
// Two textures of one layout take the uploads in turn, and the one uploaded
// last is drawn. A renderer that draws a frame while the program builds the
// next (a graphics card's driver, or the software rasteriser when the user
// gives it threads of its own through LP_NUM_THREADS) would otherwise make
// the upload wait until the frame that reads the texture is drawn. Each
// upload brings the other texture up to date (the rows pushed since it was
// last written, two frames' worth as a rule).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/plot/ColorScale.h"
#include "channel/spectrum/RollingBitmapRGBA.h"

class WaterfallImage {
public:
    WaterfallImage();
    ~WaterfallImage();
    WaterfallImage(const WaterfallImage&) = delete;
    WaterfallImage& operator=(const WaterfallImage&) = delete;

    // Builds the image for `width` columns (needs a current OpenGL context).
    // A second call releases what the first one made; the colour range and,
    // after the first call, the chosen key colours are kept.
    void Create(int32_t width);

    // Colours `count` levels into the line and appends it as the newest row;
    // columns from `count` on keep what an earlier line left there.
    void PushLine(const float* values, int32_t count);

    // Empties the waterfall.
    void Reset();

    // Brings the texture to draw up to date with the ring (binds it): the
    // other one of the two when lines were pushed since the last upload,
    // otherwise the same.
    void Upload();

    // Texture v of a position in the picture: 0 is the top of the oldest row,
    // 1 the bottom of the newest. Wraps through GL_REPEAT.
    float TexV(float v) const { return v + RingOffset(); }
    float RingOffset() const { return static_cast<float>(_texRow) / RollingBitmapRGBA::kHeight; }

    void SetWholeUpload(bool whole);

    // The texture to draw, as the last Upload left it.
    uint32_t Texture() const { return _textures[_current]; }
    int32_t Width() const { return _ring ? _ring->Width() : 0; }
    const RollingBitmapRGBA* Ring() const { return _ring.get(); }
    ColorScale& Scale() { return _scale; }
    const ColorScale& Scale() const { return _scale; }
    uint64_t BytesUploaded() const { return _bytesUploaded; }  // since Create
    // All 260 rows of the texture, as the last Upload left them, hold lines
    // of opaque colours (an emptied row is transparent): the texture is then
    // marked opaque (AppGuiSetTextureOpaque), its picture drawn without
    // blending and hiding what lies under it.
    bool Opaque() const { return _opaque; }

private:
    void Release();
    // Records whether texture k is opaque (AppGuiSetTextureOpaque).
    void MarkOpaque(int k, bool opaque);

    uint32_t _textures[2] = {0, 0};
    int _current = 0;  // the texture drawn, uploaded last
    std::unique_ptr<RollingBitmapRGBA> _ring;
    ColorScale _scale;
    std::vector<uint32_t> _line;

    int32_t _texRow = 0;   // texture row of the oldest line at the last upload (the next line's)
    int32_t _pending = 0;  // lines pushed since the last upload (at most 260)
    bool _needFull[2] = {true, true};  // texture content unrelated to the ring
    int32_t _behind[2] = {0, 0};       // lines pushed before the last upload that texture k lacks
    bool _wholeUpload = false;
    int32_t _opaqueRows = 0;  // newest rows of the ring in a row that are fully opaque (at most 260)
    bool _opaque = false;
    uint64_t _bytesUploaded = 0;
};
