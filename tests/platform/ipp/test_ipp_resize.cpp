// Image resize (bilinear and super-sampling) against scipy/numpy on random
// images, tiles, and refused arguments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/ipp/ipps.h"

namespace {

std::vector<float> Reference(const std::vector<float>& img, int sh, int sw, int dh, int dw, const char* method)
{
    const auto dir = std::filesystem::temp_directory_path();
    const std::string in = (dir / ("orvane_resize_in_" + std::to_string(getpid()))).string();
    const std::string out = (dir / ("orvane_resize_out_" + std::to_string(getpid()))).string();
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size() * 4));
    }
    const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_TEST_SOURCE_DIR + "/resize_ref.py " + in + " " +
                            std::to_string(sh) + " " + std::to_string(sw) + " " + std::to_string(dh) + " " +
                            std::to_string(dw) + " " + method + " " + out;
    std::vector<float> ref;
    if (std::system(cmd.c_str()) == 0) {
        ref.resize(static_cast<size_t>(dh) * dw);
        std::ifstream f(out, std::ios::binary);
        f.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(ref.size() * 4));
        if (!f)
            ref.clear();
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    return ref;
}

// Whole-image resize through the set-up record and work buffer.
IppStatus Resize(const std::vector<float>& img, int sh, int sw, std::vector<float>& out, int dh, int dw,
                 IppiInterpolationType method, int srcPad = 0, int dstPad = 0)
{
    int specSize = 0, initSize = 0, bufSize = 0;
    const IppiSize s{sw, sh}, d{dw, dh};
    IppStatus st = ippiResizeGetSize_32f(s, d, method, 0, &specSize, &initSize);
    if (st != ippStsNoErr)
        return st;
    std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
    auto* p = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
    st = method == ippLinear ? ippiResizeLinearInit_32f(s, d, p) : ippiResizeSuperInit_32f(s, d, p);
    if (st != ippStsNoErr)
        return st;
    st = ippiResizeGetBufferSize_32f(p, d, 1, &bufSize);
    if (st != ippStsNoErr)
        return st;
    std::vector<Ipp8u> buf(static_cast<size_t>(bufSize));
    // Padded rows check that the steps are honoured.
    const int ss = sw + srcPad, ds = dw + dstPad;
    std::vector<float> src(static_cast<size_t>(sh) * ss, 1e30f);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            src[static_cast<size_t>(y) * ss + x] = img[static_cast<size_t>(y) * sw + x];
    std::vector<float> dst(static_cast<size_t>(dh) * ds, -7.0f);
    st = method == ippLinear ? ippiResizeLinear_32f_C1R(src.data(), ss * 4, dst.data(), ds * 4, {0, 0}, d,
                                                        ippBorderRepl, nullptr, p, buf.data())
                             : ippiResizeSuper_32f_C1R(src.data(), ss * 4, dst.data(), ds * 4, {0, 0}, d, p,
                                                       buf.data());
    out.assign(static_cast<size_t>(dh) * dw, 0.0f);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            out[static_cast<size_t>(y) * dw + x] = dst[static_cast<size_t>(y) * ds + x];
    for (int y = 0; y < dh; ++y)
        for (int x = dw; x < ds; ++x)
            EXPECT_EQ(dst[static_cast<size_t>(y) * ds + x], -7.0f);
    return st;
}

} // namespace

TEST(IppResize, MatchesReferences)
{
    struct Case {
        int sh, sw, dh, dw;
        IppiInterpolationType method;
        int srcPad, dstPad;
    } cases[] = {
        {92, 91, 368, 364, ippLinear, 0, 0},   // the forecast regridding
        {7, 5, 20, 13, ippLinear, 3, 2},       // non-integer factors, padded rows
        {9, 12, 4, 5, ippLinear, 0, 0},        // linear downscale
        {1, 6, 3, 11, ippLinear, 0, 1},        // a single row
        {12, 16, 4, 8, ippSuper, 0, 0},        // integer block means
        {10, 15, 4, 6, ippSuper, 2, 1},        // partial pixels
        {5, 5, 5, 5, ippSuper, 0, 0},          // same size
    };
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-50.0f, 100.0f);
    for (const auto& c : cases) {
        std::vector<float> img(static_cast<size_t>(c.sh) * c.sw);
        for (auto& v : img)
            v = u(rng);
        std::vector<float> out;
        ASSERT_EQ(Resize(img, c.sh, c.sw, out, c.dh, c.dw, c.method, c.srcPad, c.dstPad), ippStsNoErr);
        const auto ref = Reference(img, c.sh, c.sw, c.dh, c.dw, c.method == ippLinear ? "linear" : "super");
        ASSERT_EQ(ref.size(), out.size()) << c.sh << "x" << c.sw;
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(out[i]) - ref[i]));
        EXPECT_LT(worst, 1e-3) << c.sh << "x" << c.sw << " -> " << c.dh << "x" << c.dw;
    }
}

TEST(IppResize, TileEqualsTheWholeImage)
{
    std::vector<float> img(6 * 8);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<float>(i * i % 17);
    std::vector<float> whole;
    ASSERT_EQ(Resize(img, 6, 8, whole, 15, 19, ippLinear), ippStsNoErr);
    int specSize, initSize, bufSize;
    const IppiSize s{8, 6}, d{19, 15};
    ASSERT_EQ(ippiResizeGetSize_32f(s, d, ippLinear, 0, &specSize, &initSize), ippStsNoErr);
    std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
    auto* p = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
    ASSERT_EQ(ippiResizeLinearInit_32f(s, d, p), ippStsNoErr);
    ASSERT_EQ(ippiResizeGetBufferSize_32f(p, {5, 4}, 1, &bufSize), ippStsNoErr);
    std::vector<Ipp8u> buf(static_cast<size_t>(bufSize));
    std::vector<float> tile(5 * 4);
    ASSERT_EQ(ippiResizeLinear_32f_C1R(img.data(), 8 * 4, tile.data(), 5 * 4, {3, 7}, {5, 4}, ippBorderRepl, nullptr,
                                       p, buf.data()),
              ippStsNoErr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_FLOAT_EQ(tile[static_cast<size_t>(y) * 5 + x], whole[static_cast<size_t>(y + 7) * 19 + x + 3]);
}

TEST(IppResize, RefusedArguments)
{
    int specSize = 0, initSize = 0, bufSize = 0;
    EXPECT_EQ(ippiResizeGetSize_32f({0, 4}, {4, 4}, ippLinear, 0, &specSize, &initSize), ippStsSizeErr);
    EXPECT_EQ(ippiResizeGetSize_32f({4, 4}, {4, 4}, ippLinear, 1, &specSize, &initSize), ippStsBadArgErr);
    EXPECT_EQ(ippiResizeGetSize_32f({4, 4}, {4, 4}, ippLinear, 0, nullptr, &initSize), ippStsNullPtrErr);
    ASSERT_EQ(ippiResizeGetSize_32f({4, 4}, {8, 8}, ippSuper, 0, &specSize, &initSize), ippStsNoErr);
    std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
    auto* p = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
    EXPECT_EQ(ippiResizeSuperInit_32f({4, 4}, {8, 8}, p), ippStsSizeErr);   // super only shrinks
    EXPECT_EQ(ippiResizeGetBufferSize_32f(p, {8, 8}, 1, &bufSize), ippStsContextMatchErr);
    ASSERT_EQ(ippiResizeLinearInit_32f({4, 4}, {8, 8}, p), ippStsNoErr);
    ASSERT_EQ(ippiResizeGetBufferSize_32f(p, {8, 8}, 1, &bufSize), ippStsNoErr);
    std::vector<Ipp8u> buf(static_cast<size_t>(bufSize));
    std::vector<float> src(16, 1.0f), dst(64, 0.0f);
    // A linear set-up record does not serve the super-sampling call.
    EXPECT_EQ(ippiResizeSuper_32f_C1R(src.data(), 16, dst.data(), 32, {0, 0}, {8, 8}, p, buf.data()),
              ippStsContextMatchErr);
    EXPECT_EQ(ippiResizeLinear_32f_C1R(src.data(), 8, dst.data(), 32, {0, 0}, {8, 8}, ippBorderRepl, nullptr, p,
                                       buf.data()),
              ippStsStepErr);
    EXPECT_EQ(ippiResizeLinear_32f_C1R(src.data(), 16, dst.data(), 32, {1, 0}, {8, 8}, ippBorderRepl, nullptr, p,
                                       buf.data()),
              ippStsSizeErr);
    EXPECT_EQ(ippiResizeLinear_32f_C1R(nullptr, 16, dst.data(), 32, {0, 0}, {8, 8}, ippBorderRepl, nullptr, p,
                                       buf.data()),
              ippStsNullPtrErr);
    for (float v : dst)
        EXPECT_EQ(v, 0.0f);
}
