#include "channel/spectrum/WaterfallImage.h"

#include <algorithm>

#include "app/render/AppGuiOpaqueTextures.h"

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

void WaterfallImage::MarkOpaque(int k, bool opaque)
{
    AppGuiSetTextureOpaque(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(_textures[k])), opaque);
    if (k == _current)
        _opaque = opaque;
}

void WaterfallImage::Release()
{
    for (int k = 0; k < 2; ++k) {
        if (_textures[k] != 0) {
            MarkOpaque(k, false);
            GLuint name = _textures[k];
            glDeleteTextures(1, &name);
            _textures[k] = 0;
        }
    }
    _opaque = false;
    _ring.reset();
    _line.clear();
    _opaqueRows = 0;
}

void WaterfallImage::Create(int32_t width)
{
    Release();
    width = std::max<int32_t>(width, 0);
    _line.assign(static_cast<std::size_t>(width), 0u);
    GLuint names[2] = {0, 0};
    glGenTextures(2, names);
    _textures[0] = names[0];
    _textures[1] = names[1];
    _ring = std::make_unique<RollingBitmapRGBA>(width);
    if (_scale.keys == nullptr) {
        const WaterfallPaletteDef& p = WaterfallPalette(0);
        _scale.keyCount = p.keyCount;
        _scale.keys = p.keys;
    }
    _scale.Build();

    for (GLuint name : names) {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        if (width > 0)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, RollingBitmapRGBA::kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
    }
    _current = 0;
    _texRow = 0;
    _pending = 0;
    _needFull[0] = _needFull[1] = true;
    _behind[0] = _behind[1] = 0;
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
    _pending = 0;
    _needFull[0] = _needFull[1] = true;
    _opaqueRows = 0;
}

void WaterfallImage::SetWholeUpload(bool whole)
{
    _wholeUpload = whole;
    _needFull[0] = _needFull[1] = true;
}

void WaterfallImage::Upload()
{
    if (!_ring || !_ring->HasBuffer() || (_pending == 0 && !_needFull[_current] && !_wholeUpload)) {
        glBindTexture(GL_TEXTURE_2D, _textures[_current]);
        return;
    }
    // The texture the frame before did not draw: the renderer may still be
    // drawing that frame, and writing a texture it reads would wait for it.
    const int k = 1 - _current;
    const int32_t w = _ring->Width();
    const int32_t h = RollingBitmapRGBA::kHeight;
    const uint8_t* window = _ring->WindowStart();
    const std::size_t rowBytes = static_cast<std::size_t>(_ring->RowBytes());
    glBindTexture(GL_TEXTURE_2D, _textures[k]);

    // Rows this texture lacks: those pushed since it was last written.
    const int32_t lag = std::min(_behind[k] + _pending, h);
    if (_wholeUpload) {
        // Reference path: the window as one image, oldest row first.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, window);
        _bytesUploaded += _ring->WindowBytes();
        _texRow = 0;
        _needFull[1 - k] = true;  // laid out from another row
    } else if (_needFull[k] || lag >= h) {
        // The window, its oldest row at texture row `head` (where the next
        // line goes), so that both textures keep one layout.
        const int32_t head = (_texRow + _pending) % h;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, head, w, h - head, GL_RGBA, GL_UNSIGNED_BYTE, window);
        if (head > 0)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, head, GL_RGBA, GL_UNSIGNED_BYTE,
                            window + static_cast<std::size_t>(h - head) * rowBytes);
        _bytesUploaded += _ring->WindowBytes();
        _texRow = head;
    } else {
        // The newest `lag` rows, contiguous at the end of the window, go to
        // texture rows head - lag ... in at most two pieces around the wrap.
        const int32_t head = (_texRow + _pending) % h;
        const int32_t from = (head - lag + h) % h;
        const uint8_t* src = window + static_cast<std::size_t>(h - lag) * rowBytes;
        const int32_t first = std::min(lag, h - from);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, from, w, first, GL_RGBA, GL_UNSIGNED_BYTE, src);
        if (first < lag)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, lag - first, GL_RGBA, GL_UNSIGNED_BYTE,
                            src + static_cast<std::size_t>(first) * rowBytes);
        _bytesUploaded += static_cast<uint64_t>(lag) * rowBytes;
        _texRow = head;
    }
    // The other texture now lacks the rows just pushed.
    _behind[1 - k] = std::min(_behind[1 - k] + _pending, h);
    _behind[k] = 0;
    _needFull[k] = false;
    _pending = 0;
    _current = k;
    MarkOpaque(k, _opaqueRows >= h);
}
