// Level-to-colour lookup of the waterfall and the geo maps: 256 packed RGBA
// entries interpolated from a short list of key colours.
#pragma once

#include <cstdint>

// Packed colour as OpenGL reads GL_RGBA / GL_UNSIGNED_BYTE on a little-endian
// machine: red in the low byte, then green, blue, alpha in the high byte.
constexpr uint32_t kColorOpaqueBlack = 0xFF000000u;

struct ColorScale {
    float maximum = 0.0f;            // level mapped to the last entry
    float minimum = 0.0f;            // level mapped to entry 0
    uint32_t table[256] = {};
    float scale = 0.0f;              // 255 / (maximum - minimum), set by Build
    int32_t keyCount = 0;
    const float (*keys)[4] = nullptr;  // keyCount colours, r g b a in 0..255; not owned

    // Fills the table and the scale from the range and the key colours. All
    // arithmetic is single precision, in the order written, so that the
    // entries are reproducible bit for bit.
    void Build();

    // Entry index of a level, or -1 when it maps to no entry (not a number,
    // or a range that gives no finite scale). Levels outside the range clamp.
    int Index(float level) const;

    // Colour of a level: its entry, or opaque black when Index is -1.
    uint32_t Color(float level) const
    {
        const int k = Index(level);
        return k < 0 ? kColorOpaqueBlack : table[k];
    }
};

// The waterfall's three key lists.
struct WaterfallPaletteDef {
    const char* name;
    int32_t keyCount;
    const float (*keys)[4];
};
constexpr int kWaterfallPaletteCount = 3;
const WaterfallPaletteDef& WaterfallPalette(int index);  // index clamped to 0..2
