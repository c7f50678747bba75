// The waterfall ring: the newest 260 rows contiguous, oldest first.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "channel/spectrum/RollingBitmapRGBA.h"

namespace {

constexpr int kH = RollingBitmapRGBA::kHeight;

// Row n of a test sequence: every texel holds n + 1, so zero means empty.
std::vector<uint32_t> Row(int width, uint32_t n)
{
    return std::vector<uint32_t>(static_cast<std::size_t>(width), n + 1);
}

// The window as row values (first texel of each row), oldest first.
std::vector<uint32_t> Window(const RollingBitmapRGBA& r)
{
    std::vector<uint32_t> out;
    const uint8_t* p = r.WindowStart();
    for (int i = 0; i < kH; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, p + static_cast<std::size_t>(i) * r.RowBytes(), 4);
        // Every texel of the row holds the same value.
        for (int x = 1; x < r.Width(); ++x) {
            uint32_t w = 0;
            std::memcpy(&w, p + static_cast<std::size_t>(i) * r.RowBytes() + 4 * x, 4);
            EXPECT_EQ(w, v);
        }
        out.push_back(v);
    }
    return out;
}

// What the window must show after `pushed` rows: empty rows, then the newest
// min(pushed, 260) rows, oldest first.
std::vector<uint32_t> Expected(int pushed)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < kH; ++i) {
        const int n = pushed - kH + i;
        out.push_back(n < 0 ? 0u : static_cast<uint32_t>(n + 1));
    }
    return out;
}

TEST(RollingBitmap, WindowHoldsTheNewestRowsOldestFirstAcrossManyWraps)
{
    const int width = 7;
    RollingBitmapRGBA r(width);
    ASSERT_TRUE(r.HasBuffer());
    EXPECT_EQ(Window(r), Expected(0));
    const uint8_t* lowest = r.WindowStart();
    const uint8_t* highest = lowest + static_cast<std::size_t>(kH - 1) * r.RowBytes();
    for (int n = 0; n < 3 * kH + 17; ++n) {
        r.Append(Row(width, static_cast<uint32_t>(n)).data());
        ASSERT_EQ(Window(r), Expected(n + 1)) << "after " << n + 1 << " rows";
        // The window never runs past the buffer's 2 x 260 - 1 rows.
        ASSERT_GE(r.WindowStart(), lowest);
        ASSERT_LE(r.WindowStart(), highest);
    }
}

TEST(RollingBitmap, ResetEmptiesTheWindowAndStartsOver)
{
    RollingBitmapRGBA r(3);
    for (int n = 0; n < kH + 40; ++n)
        r.Append(Row(3, static_cast<uint32_t>(n)).data());
    r.Reset();
    EXPECT_EQ(Window(r), Expected(0));
    for (int n = 0; n < 5; ++n)
        r.Append(Row(3, static_cast<uint32_t>(n)).data());
    EXPECT_EQ(Window(r), Expected(5));
}

TEST(RollingBitmap, WidthZeroHasNoBufferAndSkipsAppends)
{
    RollingBitmapRGBA r(0);
    EXPECT_FALSE(r.HasBuffer());
    const uint32_t row = 1;
    r.Append(&row);
    r.Reset();
    EXPECT_EQ(r.WindowStart(), nullptr);
}

}  // namespace
