#include "gui/channel/WaterfallImage.h"

#include <algorithm>

#include "app/AppGuiOpaqueTextures.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

namespace {

// A line's colours are opaque when every alpha is at least this: the colour
// table interpolates its keys (all of alpha 255) in single precision and
// truncates, which can leave 254. Drawn without blending, as opaque
// pictures are, that one part in 255 of the background is left out.
constexpr uint32_t kOpaqueAlpha = 0xFEu;

}  // namespace

WaterfallImage::WaterfallImage()
{
    _scale.maximum = 20.0f;
    _scale.minimum = -160.0f;
}

WaterfallImage::~WaterfallImage()
{
    Release();
}

void WaterfallImage::SetOpaque(bool opaque)
{
    _opaque = opaque;
    AppGuiSetTextureOpaque(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(_texture)), opaque);
}

void WaterfallImage::Release()
{
    if (_texture != 0) {
        SetOpaque(false);
        GLuint name = _texture;
        glDeleteTextures(1, &name);
        _texture = 0;
    }
    _ring.reset();
    _line.clear();
    _opaqueRows = 0;
}

void WaterfallImage::Create(int32_t width)
{
    Release();
    width = std::max<int32_t>(width, 0);
    _line.assign(static_cast<std::size_t>(width), 0u);
    GLuint name = 0;
    glGenTextures(1, &name);
    _texture = name;
    _ring = std::make_unique<RollingBitmapRGBA>(width);
    if (_scale.keys == nullptr) {
        const WaterfallPaletteDef& p = WaterfallPalette(0);
        _scale.keyCount = p.keyCount;
        _scale.keys = p.keys;
    }
    _scale.Build();

    glBindTexture(GL_TEXTURE_2D, _texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (width > 0)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, RollingBitmapRGBA::kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    _texRow = 0;
    _pending = 0;
    _needFull = true;
    _bytesUploaded = 0;
}

void WaterfallImage::PushLine(const float* values, int32_t count)
{
    const int32_t n = std::min<int32_t>(std::max<int32_t>(count, 0), static_cast<int32_t>(_line.size()));
    for (int32_t i = 0; i < n; ++i)
        _line[static_cast<std::size_t>(i)] = _scale.Color(values[i]);
    if (!_ring || !_ring->HasBuffer())
        return;
    _ring->Append(_line.data());
    if (_pending < RollingBitmapRGBA::kHeight)
        ++_pending;
    const bool opaque = std::all_of(_line.begin(), _line.end(), [](uint32_t c) { return (c >> 24) >= kOpaqueAlpha; });
    _opaqueRows = opaque ? std::min(_opaqueRows + 1, RollingBitmapRGBA::kHeight) : 0;
}

void WaterfallImage::Reset()
{
    if (!_ring)
        return;
    _ring->Reset();
    _texRow = 0;
    _pending = 0;
    _needFull = true;
    _opaqueRows = 0;
}

void WaterfallImage::Upload()
{
    glBindTexture(GL_TEXTURE_2D, _texture);
    if (!_ring || !_ring->HasBuffer())
        return;
    const int32_t w = _ring->Width();
    const int32_t h = RollingBitmapRGBA::kHeight;
    const uint8_t* window = _ring->WindowStart();
    const std::size_t rowBytes = static_cast<std::size_t>(_ring->RowBytes());

    if (_wholeUpload) {
        // Reference path: the window as one image, oldest row first.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, window);
        _bytesUploaded += _ring->WindowBytes();
        _texRow = 0;
        _pending = 0;
        _needFull = false;
        SetOpaque(_opaqueRows >= h);
        return;
    }
    if (_needFull || _pending >= h) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, window);
        _bytesUploaded += _ring->WindowBytes();
        _texRow = 0;  // the oldest row is texture row 0, the next line replaces it
        _pending = 0;
        _needFull = false;
        SetOpaque(_opaqueRows >= h);
        return;
    }
    if (_pending == 0)
        return;
    // The newest `_pending` rows, contiguous at the end of the window, go to
    // texture rows _texRow ... in at most two pieces around the wrap.
    const uint8_t* src = window + static_cast<std::size_t>(h - _pending) * rowBytes;
    const int32_t first = std::min(_pending, h - _texRow);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, _texRow, w, first, GL_RGBA, GL_UNSIGNED_BYTE, src);
    if (first < _pending)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, _pending - first, GL_RGBA, GL_UNSIGNED_BYTE,
                        src + static_cast<std::size_t>(first) * rowBytes);
    _bytesUploaded += static_cast<uint64_t>(_pending) * rowBytes;
    _texRow = (_texRow + _pending) % h;
    _pending = 0;
    SetOpaque(_opaqueRows >= h);
}
