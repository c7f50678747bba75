/*
 * Builds a 256-entry packed colour table by linear interpolation between a short list of key
 * colours, and maps a level to an entry through the range and the scale. It also holds the three
 * waterfall key lists that WaterfallPalette hands out by index. Build must run after the range and
 * keys are set, because Index reads the scale that Build stores.
 */
#include "ui/plot/ColorScale.h"

#include <algorithm>
#include <iterator>

namespace {

const float kBlueToRed[6][4] = {
    {0, 0, 0, 255}, {0, 0, 255, 255}, {0, 128, 0, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
const float kBlue[5][4] = {
    {0, 0, 100, 255}, {0, 0, 150, 255}, {0, 0, 200, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
const float kYellow[4][4] = {{0, 0, 0, 255}, {128, 128, 0, 255}, {255, 255, 0, 255}, {255, 255, 255, 255}};

const WaterfallPaletteDef kPalettes[kWaterfallPaletteCount] = {
    {"Blue to Red", 6, kBlueToRed},
    {"Blue", 5, kBlue},
    {"Yellow", 4, kYellow},
};

}  // namespace

const WaterfallPaletteDef& WaterfallPalette(int index)
{
    // Out-of-range indices clamp: -1 gives the first list and 9 the last.
    return kPalettes[std::clamp(index, 0, kWaterfallPaletteCount - 1)];
}

void ColorScale::Build()
{
    // The scale is set even when there are no keys. Equal limits make it infinite, and Index then
    // returns -1 for every level.
    scale = 255.0f / (maximum - minimum);
    if (keys == nullptr || keyCount < 1) {
        std::fill(std::begin(table), std::end(table), kColorOpaqueBlack);
        return;
    }
    const float c = 1.0f / 255.0f;
    const float span = static_cast<float>(keyCount - 1);
    for (int i = 0; i < 256; ++i) {
        // Position among the keys: with 6 keys, i = 128 gives t near 2.51, so k = 2, and about
        // half of key 3 blends into key 2.
        const float t = static_cast<float>(i) * c * span;
        int k = static_cast<int>(t);
        float f = t - static_cast<float>(k);
        if (k >= keyCount - 1) {
            // The last entry is the last key itself; nothing past it is read.
            k = keyCount - 1;
            f = 0.0f;
        }
        const float* a = keys[k];
        const float* b = keys[k + 1 < keyCount ? k + 1 : k];
        uint32_t rgba = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const float v = (1.0f - f) * a[ch] + f * b[ch];
            // Truncates toward zero and keeps the low byte; channel ch lands at bits 8*ch, so red
            // is the lowest byte.
            rgba |= (static_cast<uint32_t>(v) & 0xFFu) << (8 * ch);
        }
        table[i] = rgba;
    }
}

int ColorScale::Index(float level) const
{
    float v = level;
    if (v > maximum)
        v = maximum;
    else if (v < minimum)
        v = minimum;  // a NaN passes both tests unchanged
    // With a range of -100..-20 the scale is 3.1875, so level -60 gives p = 127.5 and entry 127; a
    // level at the maximum gives entry 255.
    const float p = (v - minimum) * scale;
    // Tested in float: a NaN or infinite product never converts to int.
    if (!(p >= 0.0f && p < 256.0f))
        return -1;
    return static_cast<int>(p);
}
