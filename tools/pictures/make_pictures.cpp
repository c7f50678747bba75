// Draws the program's pictures into <folder>/pictures: the window icons
// talwyn16/24/32/48/64.png and logo.png. The motif is a spectrum trace with
// one strong carrier over a noise floor; the logo adds the product name set
// in the given TrueType font.
//
// Usage: make_pictures <folder> <font.ttf>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <stb_truetype.h>

namespace {

struct Rgba {
    float r, g, b, a;
};

class Canvas {
public:
    Canvas(int w, int h) : _w(w), _h(h), _px(std::size_t(w) * h, Rgba{0, 0, 0, 0}) {}
    int Width() const { return _w; }
    int Height() const { return _h; }

    // Blends colour c with coverage k (0..1) over pixel (x, y).
    void Blend(int x, int y, Rgba c, float k)
    {
        if (x < 0 || y < 0 || x >= _w || y >= _h || k <= 0.0f)
            return;
        Rgba& d = _px[std::size_t(y) * _w + x];
        const float a = c.a * std::min(k, 1.0f);
        const float out = a + d.a * (1.0f - a);
        if (out <= 0.0f)
            return;
        d.r = (c.r * a + d.r * d.a * (1.0f - a)) / out;
        d.g = (c.g * a + d.g * d.a * (1.0f - a)) / out;
        d.b = (c.b * a + d.b * d.a * (1.0f - a)) / out;
        d.a = out;
    }

    // Fills every pixel by the coverage a signed-distance function gives
    // (negative inside), anti-aliased over one pixel.
    template <class Sdf>
    void Fill(Rgba c, Sdf sdf)
    {
        for (int y = 0; y < _h; ++y)
            for (int x = 0; x < _w; ++x)
                Blend(x, y, c, std::clamp(0.5f - sdf(x + 0.5f, y + 0.5f), 0.0f, 1.0f));
    }

    bool SavePng(const std::string& path) const
    {
        std::vector<unsigned char> bytes(_px.size() * 4);
        for (std::size_t i = 0; i < _px.size(); ++i) {
            const Rgba& p = _px[i];
            bytes[i * 4 + 0] = static_cast<unsigned char>(std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 1] = static_cast<unsigned char>(std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 2] = static_cast<unsigned char>(std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 3] = static_cast<unsigned char>(std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255));
        }
        return stbi_write_png(path.c_str(), _w, _h, 4, bytes.data(), _w * 4) != 0;
    }

private:
    int _w, _h;
    std::vector<Rgba> _px;
};

constexpr Rgba kPanel{0.16f, 0.17f, 0.19f, 1.0f};
constexpr Rgba kTrace{1.00f, 0.55f, 0.05f, 1.0f};
constexpr Rgba kFillBelow{1.00f, 0.55f, 0.05f, 0.30f};
constexpr Rgba kGrid{0.45f, 0.47f, 0.52f, 0.35f};
constexpr Rgba kText{0.93f, 0.93f, 0.93f, 1.0f};

float RoundedBox(float px, float py, float x0, float y0, float x1, float y1, float r)
{
    const float cx = (x0 + x1) * 0.5f;
    const float cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f - r;
    const float hy = (y1 - y0) * 0.5f - r;
    const float qx = std::fabs(px - cx) - hx;
    const float qy = std::fabs(py - cy) - hy;
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// The trace's height (0 bottom .. 1 top) at t in 0..1: a carrier at 0.55
// and a weaker one at 0.25 over a gently rippled floor.
float Trace(float t)
{
    const float floor = 0.12f + 0.03f * std::sin(t * 37.0f) + 0.02f * std::sin(t * 91.0f);
    const float main = 0.78f * std::exp(-std::pow((t - 0.55f) / 0.045f, 2.0f));
    const float side = 0.30f * std::exp(-std::pow((t - 0.25f) / 0.03f, 2.0f));
    return std::min(floor + main + side, 0.95f);
}

// Draws the spectrum motif into the box (x0, y0)-(x1, y1).
void DrawSpectrum(Canvas& c, float x0, float y0, float x1, float y1, float line)
{
    const float w = x1 - x0;
    const float h = y1 - y0;
    for (int g = 1; g < 4; ++g) {
        const float gy = y0 + h * g / 4.0f;
        c.Fill(kGrid, [&](float px, float py) {
            return (px < x0 || px > x1) ? 1e9f : std::fabs(py - gy) - std::max(line * 0.25f, 0.35f);
        });
    }
    auto yAt = [&](float px) { return y1 - h * Trace(std::clamp((px - x0) / w, 0.0f, 1.0f)); };
    c.Fill(kFillBelow, [&](float px, float py) {
        if (px < x0 || px > x1)
            return 1e9f;
        return std::max(yAt(px) - py, py - y1);
    });
    // The trace as a stroke: distance to a densely sampled polyline.
    const int n = std::max(64, static_cast<int>(w * 2));
    std::vector<float> xs(n + 1), ys(n + 1);
    for (int i = 0; i <= n; ++i) {
        xs[i] = x0 + w * i / n;
        ys[i] = yAt(xs[i]);
    }
    c.Fill(kTrace, [&](float px, float py) {
        float best = 1e9f;
        for (int i = 0; i < n; ++i) {
            const float ax = xs[i], ay = ys[i], bx = xs[i + 1], by = ys[i + 1];
            const float vx = bx - ax, vy = by - ay;
            const float len2 = vx * vx + vy * vy;
            const float t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0f, 1.0f) : 0.0f;
            const float dx = px - (ax + vx * t), dy = py - (ay + vy * t);
            best = std::min(best, dx * dx + dy * dy);
        }
        return std::sqrt(best) - line * 0.5f;
    });
}

bool DrawIcon(int size, const std::string& path)
{
    Canvas c(size, size);
    const float s = static_cast<float>(size);
    c.Fill(kPanel, [&](float px, float py) { return RoundedBox(px, py, 0.5f, 0.5f, s - 0.5f, s - 0.5f, s * 0.18f); });
    const float m = s * 0.14f;
    DrawSpectrum(c, m, m, s - m, s - m, std::max(1.0f, s / 16.0f));
    return c.SavePng(path);
}

// Sets text with its baseline at (x, y), pixel height px.
void DrawText(Canvas& c, const stbtt_fontinfo& font, const char* text, float x, float y, float px)
{
    const float scale = stbtt_ScaleForPixelHeight(&font, px);
    for (const char* p = text; *p != '\0'; ++p) {
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* bmp = stbtt_GetCodepointBitmap(&font, scale, scale, *p, &w, &h, &xoff, &yoff);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                c.Blend(static_cast<int>(x) + xoff + i, static_cast<int>(y) + yoff + j, kText,
                        bmp[j * w + i] / 255.0f);
        stbtt_FreeBitmap(bmp, nullptr);
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font, *p, &advance, &lsb);
        x += advance * scale;
        if (p[1] != '\0')
            x += stbtt_GetCodepointKernAdvance(&font, *p, p[1]) * scale;
    }
}

bool DrawLogo(const std::string& path, const std::vector<unsigned char>& fontData)
{
    const int w = 360;
    const int h = 120;
    Canvas c(w, h);
    c.Fill(kPanel, [&](float px, float py) { return RoundedBox(px, py, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 16.0f); });
    DrawSpectrum(c, 16.0f, 16.0f, 120.0f, h - 16.0f, 3.0f);
    stbtt_fontinfo font;
    if (!fontData.empty() && stbtt_InitFont(&font, fontData.data(), stbtt_GetFontOffsetForIndex(fontData.data(), 0)))
        DrawText(c, font, "Orvane", 140.0f, 78.0f, 56.0f);
    return c.SavePng(path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_pictures <folder> <font.ttf>\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "pictures";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::ifstream f(argv[2], std::ios::binary);
    const std::vector<unsigned char> font((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (font.empty())
        std::fprintf(stderr, "make_pictures: %s not readable, logo without text\n", argv[2]);

    bool ok = true;
    for (int size : {16, 24, 32, 48, 64})
        ok = DrawIcon(size, (dir / ("talwyn" + std::to_string(size) + ".png")).string()) && ok;
    ok = DrawLogo((dir / "logo.png").string(), font) && ok;
    if (!ok)
        std::fprintf(stderr, "make_pictures: a picture could not be written into %s\n", dir.string().c_str());
    return ok ? 0 : 1;
}
