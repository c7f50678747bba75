// Band-pass FIR kernels and nodes (complex IF filter, real filter, decimating
// anti-alias filter) against direct convolution in scipy (signal.lfilter)
// with taps rebuilt there from the windowed-sinc definition.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/FirReference.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAntiAliasFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/nodes/KalvexDspRealFir.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFir.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealFir.h"

namespace {

// Prints with 17 significant digits so the value the reference script parses back is the same
// double; for example, 0.3 prints as 0.29999999999999999.
std::string Fmt(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// ---- kernel checks ------------------------------------------------------------

TEST(CplxFirKernel, CheckSizeTable)
{
    // FFT 2048 with 64 taps in mode 0, the block (overlap-save) form. Every size refused below
    // must leave this FFT size in place.
    CKalvexIppCplxFir k(2048, 64, 0.0f, 0.3f, 0);
    EXPECT_EQ(k.GetFftSize(), 2048);
    // Shared by every size that is not a multiple of 64, including negative ones such as -1000.
    const char* multiple = "CKalvexIppCplxFir::CheckSize() ERROR fftsize must be multiple of 64\n";
    const struct {
        int32_t n;
        bool ok;
        const char* text;
    } table[] = {
        {1984, true, nullptr},
        {960, true, nullptr},
        {448, true, nullptr},
        {192, true, nullptr},
        {64, true, nullptr},
        {1000, false, multiple},
        {-1000, false, multiple},
        {4032, false,
         "CKalvexIppCplxFir::CheckSize() -> CKalvexIppCplxFir::CheckFftSize() ERROR: fftsize must be <= 2048\n"},
        {0, false, "CKalvexIppCplxFir::CheckSize() ERROR overlap factor  must be >= 1\n"},
        {-64, false, "CKalvexIppCplxFir::CheckSize() ERROR overlap factor  must be >= 0\n"},
        {128, false, "CKalvexIppCplxFir::CheckSize() -> CKalvexIppCFft::CheckFftSize() ERROR: fft size must be power "
                     "of two"},
    };
    // Accepted sizes are the blocks whose block + 64 is a power of two no larger than 2048: for
    // example, 448 + 64 = 512. 128 is a multiple of 64 but gives 192, which is why the FFT check
    // refuses it.
    for (const auto& t : table) {
        EXPECT_EQ(k.CheckSize(t.n), t.ok) << t.n;
        if (t.text) {
            EXPECT_STREQ(k.GetMessage(), t.text) << t.n;
            EXPECT_THROW(k.UpdateSize(t.n), std::invalid_argument) << t.n;
            EXPECT_EQ(k.GetFftSize(), 2048);
        }
    }
    // The FFT follows the block plus the 64-sample history: 960 + 64 = 1024.
    k.UpdateSize(960);
    EXPECT_EQ(k.GetFftSize(), 1024);
    // Direct form has no block rule.
    CKalvexIppCplxFir direct(2048, 64, 0.0f, 0.3f, 2);
    EXPECT_TRUE(direct.CheckSize(1000));

    // The real kernel takes only offset, bandwidth and mode, and still reports FFT 2048 and 64
    // taps. Its size rules and messages match the complex kernel's, with its own class name.
    CKalvexIppRealFir r(0.0f, 0.3f, 0);
    EXPECT_EQ(r.GetFftSize(), 2048);
    EXPECT_EQ(r.GetFirLen(), 64);
    EXPECT_TRUE(r.CheckSize(1984));
    EXPECT_FALSE(r.CheckSize(1000));
    EXPECT_STREQ(r.GetMessage(), "CKalvexIppRealFir::CheckSize() ERROR fftsize must be multiple of 64\n");
    EXPECT_FALSE(r.CheckSize(4032));
    EXPECT_STREQ(r.GetMessage(),
                 "CKalvexIppRealFir::CheckSize() -> CKalvexIppRealFir::CheckFftSize() ERROR: fftsize must be <= 2048\n");
}

TEST(CplxFirKernel, CheckFirAndSetFir)
{
    // The table shows a bandwidth equal to the rate (62500) is accepted and one Hz more is
    // refused. The offset may reach half the rate (31250) in either sign. A rate of 0 fails
    // through the bandwidth bound, and a NaN bandwidth fails the "> 0" test.
    CKalvexIppCplxFir k(2048, 64, 0.0f, 0.3f, 0);
    const struct {
        float offset, bw, rate;
        bool ok;
        const char* text;
    } table[] = {
        {0, 62500, 62500, true, nullptr},
        {31250, 100, 62500, true, nullptr},
        {-1200, 2400, 7812.5f, true, nullptr},
        {0, 62501, 62500, false, "CKalvexIppFir::CheckFir() ERROR freqBw must be < 62500.0\n"},
        {0, 0, 62500, false, "CKalvexIppFir::CheckFir() ERROR freqBw must be > 0\n"},
        {0, -5, 62500, false, "CKalvexIppFir::CheckFir() ERROR freqBw must be > 0\n"},
        {0, 100, 0, false, "CKalvexIppFir::CheckFir() ERROR freqBw must be < 0.0\n"},
        {31251, 100, 62500, false, "CKalvexIppFir::CheckFir() ERROR abs(freqOffset) must be <= 62500.0/2\n"},
        {-40000, 100, 62500, false, "CKalvexIppFir::CheckFir() ERROR abs(freqOffset) must be <= 62500.0/2\n"},
        {0, NAN, 62500, false, "CKalvexIppFir::CheckFir() ERROR freqBw must be > 0\n"},
    };
    // Each refusal also makes SetFir throw.
    for (const auto& t : table) {
        EXPECT_EQ(k.CheckFir(t.offset, t.bw, t.rate), t.ok) << t.offset << " " << t.bw << " " << t.rate;
        if (t.text) {
            EXPECT_STREQ(k.GetMessage(), t.text);
            EXPECT_THROW(k.SetFir(t.offset, t.bw, t.rate, 0), std::invalid_argument);
        }
    }
    // None of the refused SetFir calls changed the band: it is still the constructor's 0.3.
    EXPECT_FLOAT_EQ(k.GetNormBw(), 0.3f);
    // Modes 1 and -1 are refused even with a valid band.
    EXPECT_THROW(k.SetFir(0, 1000, 62500, 1), std::invalid_argument);
    EXPECT_THROW(k.SetFir(0, 1000, 62500, -1), std::invalid_argument);
    // Hz values are divided by the rate: 1200 / 7812.5 = 0.1536 and 2400 / 7812.5 = 0.3072. An
    // accepted SetFir raises the regenerate flag, and Reset clears it.
    k.SetFir(1200, 2400, 7812.5f, 0);
    EXPECT_FLOAT_EQ(k.GetNormOffset(), 1200.0f / 7812.5f);
    EXPECT_FLOAT_EQ(k.GetNormBw(), 2400.0f / 7812.5f);
    EXPECT_TRUE(k.GetRegenerate());
    k.Reset();
    EXPECT_FALSE(k.GetRegenerate());
}

// ---- complex node -------------------------------------------------------------

struct FirCase {
    // Also used as the gtest test-name suffix and by PrintTo.
    const char* name;
    // Samples per Output call. In mode 0 the kernel FFT becomes block + 64.
    int32_t block;
    float offset; // normalised
    float bw;     // normalised
    // 0 is the block form and 2 the direct form, which has no block-size rule.
    int32_t mode;
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const FirCase& c, std::ostream* os)
{
    *os << c.name;
}

class CplxFirNodeTest : public ::testing::TestWithParam<FirCase> {};

// Every block length of the sub-channel rate table (FFT = block + 64), with
// IF filters of the modes (AM, USB, LSB, CW...).
const FirCase kCplxCases[] = {
    {"b1984_am", 1984, 0.0f, 9000.0f / 62500.0f, 0},
    {"b960_usb", 960, 1200.0f / 31250.0f, 2400.0f / 31250.0f, 0},
    {"b448_lsb", 448, -1200.0f / 15625.0f, 2400.0f / 15625.0f, 0},
    {"b192_cw", 192, 0.0f, 1000.0f / 3906.25f, 0},
    {"b64_narrow", 64, 175.0f / 976.5625f, 350.0f / 976.5625f, 0},
    {"b64_wide", 64, 0.0f, 0.8f, 0},
    {"b1984_full_band", 1984, 0.0f, 1.0f, 0},
    {"b1984_direct", 1984, 0.1f, 0.2f, 2},
    {"b448_direct", 448, -0.05f, 0.3f, 2},
};

TEST_P(CplxFirNodeTest, OverlapSaveEqualsDirectConvolution)
{
    const FirCase& c = GetParam();
    // Five blocks, so the 64-sample history is carried across four block boundaries.
    const int32_t blocks = 5;
    ScratchDir dir;
    // The reference writes "input" and "expected" raw complex files into the scratch directory.
    // The offset and bandwidth are already normalised to the sub-channel rate.
    ASSERT_TRUE(RunFirReference("fir " + dir.Path() + " --kind cplx --firlen 64 --block " + std::to_string(c.block) +
                                " --nblocks " + std::to_string(blocks) + " --offset " + Fmt(c.offset) + " --bw " +
                                Fmt(c.bw)));
    const std::vector<cf> x = ReadRaw<cf>(dir.File("input"));
    const std::vector<cf> expected = ReadRaw<cf>(dir.File("expected"));

    // As the demodulator builds it: input 1984, history 64, max 2048.
    CKalvexDspCplxFir node(nullptr, 0, EDspCplxFir, true, 1984, 64, 2048, false, 2048, 64, c.offset, c.bw, c.mode);
    // Shrinks the node from its 2048 maximum to the case block, for example 448, giving FFT 512 in
    // mode 0.
    node.UpdateSize(c.block, false);
    if (c.mode == 0) {
        EXPECT_EQ(node.GetKernel().GetFftSize(), c.block + 64);
    }
    // Filtering is in place, so y starts as a copy of the input and ends as the output.
    std::vector<cf> y = x;
    for (int32_t b = 0; b < blocks; ++b)
        node.Output(reinterpret_cast<float*>(y.data() + b * c.block), c.block); // in place
    EXPECT_LT(MaxAbsDiff(y, expected), 1e-5);
    // Running blocks must not leave the clear-history flag set.
    EXPECT_FALSE(node.GetClearHistory());

    // Calls of random length give the same stream.
    CKalvexDspCplxFir split(nullptr, 0, EDspCplxFir, true, 1984, 64, 2048, false, 2048, 64, c.offset, c.bw, c.mode);
    split.UpdateSize(c.block, false);
    std::vector<cf> z = x;
    // Fixed seed, so the split pattern repeats from run to run.
    std::mt19937 rng(2);
    for (size_t pos = 0; pos < z.size();) {
        // Lengths from 1 to 1984, cut to what remains. Calls therefore straddle block boundaries,
        // and the node must buffer across them to reproduce the same stream.
        const int32_t len = std::min<int32_t>(static_cast<int32_t>(z.size() - pos),
                                              std::uniform_int_distribution<int>(1, 1984)(rng));
        split.Output(reinterpret_cast<float*>(z.data() + pos), len);
        pos += len;
    }
    EXPECT_LT(MaxAbsDiff(z, expected), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Blocks, CplxFirNodeTest, ::testing::ValuesIn(kCplxCases),
                         [](const ::testing::TestParamInfo<FirCase>& i) { return std::string(i.param.name); });

TEST(CplxFirNode, SizeAndHistoryRules)
{
    // Node id 3 becomes the "[3]" in the message prefix.
    CKalvexDspCplxFir node(nullptr, 3, EDspCplxFir, true, 1984, 64, 2048, false, 2048, 64, 0.0f, 0.2f, 0);
    EXPECT_TRUE(node.CheckSize(1984));
    EXPECT_FALSE(node.CheckSize(1000));
    // The node prefixes the kernel text and adds a second newline.
    EXPECT_STREQ(node.GetMessage(),
                 "EDspCplxFir[3] CheckSize() -> CKalvexIppCplxFir::CheckSize() ERROR fftsize must be multiple of 64\n\n");
    // The refused size throws and leaves the kernel FFT at 2048.
    EXPECT_THROW(node.UpdateSize(1000, false), std::invalid_argument);
    EXPECT_EQ(node.GetKernel().GetFftSize(), 2048);
    node.SetEnable(false);
    EXPECT_TRUE(node.CheckSize(1000)); // disabled: no check

    // The first reset fills the history with 1e-15; later resets keep it.
    CKalvexDspCplxFir fresh(nullptr, 3, EDspCplxFir, true, 1984, 64, 2048, false, 2048, 64, 0.0f, 0.2f, 0);
    // Index 127 is the last float of the 64 complex history samples, so the whole history is
    // checked at both ends.
    fresh.Reset(false);
    EXPECT_EQ(fresh.GetInBuffer()[0], 1e-15f);
    EXPECT_EQ(fresh.GetInBuffer()[127], 1e-15f);
    std::vector<cf> x = RandomSignal(1984, 1);
    fresh.Output(reinterpret_cast<float*>(x.data()), 1984);
    // After one block the history holds signal values, not the 1e-15 fill.
    const float kept = fresh.GetInBuffer()[0];
    fresh.Reset(false);
    EXPECT_EQ(fresh.GetInBuffer()[0], kept);
    // With the flag set, the next Reset refills the history with 1e-15.
    fresh.SetClearHistory(true);
    fresh.Reset(false);
    EXPECT_EQ(fresh.GetInBuffer()[0], 1e-15f);

    // A history shorter than the filter is refused: inert node.
    CKalvexDspCplxFir shortHist(nullptr, 4, EDspCplxFir, true, 1984, 32, 2048, false, 2048, 64, 0.0f, 0.2f, 0);
    // 32 history samples cannot hold the 63 that 64 taps need. The node keeps an empty input
    // buffer, and Output leaves the data untouched.
    EXPECT_STREQ(shortHist.GetMessage(), "EDspCplxFir[4] ERROR: memBufLen must be >= 63 (FIR length - 1)");
    EXPECT_EQ(shortHist.GetInBufferLen(), 0);
    std::vector<cf> y = x;
    shortHist.Output(reinterpret_cast<float*>(y.data()), 1984);
    EXPECT_EQ(y, x);
}

// ---- real nodes ---------------------------------------------------------------

TEST(RealFirNode, OverlapSaveEqualsDirectConvolution)
{
    // Rows are given in Hz. The reference gets them divided by the rate: for example, 3000 / 31250
    // = 0.096.
    const struct {
        float offsetHz, bwHz, rate;
        int32_t mode;
    } table[] = {{0.0f, 8000.0f, 62500.0f, 0}, {3000.0f, 2000.0f, 31250.0f, 0}, {0.0f, 5000.0f, 15625.0f, 2}};
    for (const auto& t : table) {
        const int32_t blocks = 4;
        ScratchDir dir;
        ASSERT_TRUE(RunFirReference("fir " + dir.Path() + " --kind real --firlen 64 --block 1984 --nblocks 4" +
                                    " --offset " + Fmt(t.offsetHz / t.rate) + " --bw " + Fmt(t.bwHz / t.rate)));
        const std::vector<float> x = ReadRaw<float>(dir.File("input"));
        const std::vector<float> expected = ReadRaw<float>(dir.File("expected"));
        // Built with a 0.95 × rate placeholder band, which SetFir then replaces. GetBandwidth
        // reports the new value in Hz, not normalised.
        CKalvexDspRealFir node(nullptr, 0, "EDspRealFir", true, 1984, 64, 2048, false, 0.0f, 0.95f * t.rate, t.rate,
                               0);
        ASSERT_TRUE(node.CheckFir(t.offsetHz, t.bwHz, t.rate));
        node.SetFir(t.offsetHz, t.bwHz, t.rate, t.mode);
        EXPECT_FLOAT_EQ(node.GetBandwidth(), t.bwHz);
        std::vector<float> y = x;
        for (int32_t b = 0; b < blocks; ++b)
            node.Output(y.data() + b * 1984, 1984);
        // The third row runs the direct form (mode 2) against the same convolution.
        EXPECT_LT(MaxAbsDiff(y, expected), 1e-5) << t.offsetHz << " " << t.mode;
    }
}

TEST(RealFirNode, CheckFirText)
{
    CKalvexDspRealFir node(nullptr, 2, "EDspRealFir", true, 1984, 64, 2048, false, 0.0f, 1000.0f, 62500.0f, 0);
    // 70000 Hz exceeds the 62500 Hz rate.
    EXPECT_FALSE(node.CheckFir(0.0f, 70000.0f, 62500.0f));
    EXPECT_STREQ(node.GetMessage(), "EDspRealFir[2] CheckFir() -> CKalvexIppFir::CheckFir() ERROR freqBw must be < "
                                    "62500.0\n\n");
    EXPECT_THROW(node.SetFir(0.0f, 70000.0f, 62500.0f, 0), std::invalid_argument);
    // The refused SetFir throws and keeps the constructor's 1000 Hz.
    EXPECT_FLOAT_EQ(node.GetBandwidth(), 1000.0f);
}

TEST(AntiAliasFir, OneBlockForEveryFourthInputBlock)
{
    // 62500 Hz to 15625 Hz with the 8 kHz audio filter.
    const int32_t blocks = 8;
    ScratchDir dir;
    ASSERT_TRUE(RunFirReference("antialias " + dir.Path() + " --firlen 64 --block 1984 --nblocks 8 --factor 4 --bw " +
                                Fmt(8000.0 / 62500.0)));
    const std::vector<float> x = ReadRaw<float>(dir.File("input"));
    const std::vector<float> expected = ReadRaw<float>(dir.File("expected"));
    // 8 blocks of 1984 at factor 4 leave 3968 samples, which is two full output blocks.
    ASSERT_EQ(expected.size(), 8u * 1984 / 4);

    CKalvexDspAntiAliasFir node(nullptr, 0, EDspAudioAntiAliasFir, true, 1984, 64, 2048, false, 0.0f,
                                0.95f * 62500.0f, 62500.0f, 0);
    ASSERT_TRUE(node.CheckFir(0.0f, 8000.0f, 62500.0f, 15625.0f));
    node.SetFir(0.0f, 8000.0f, 62500.0f, 0, 15625.0f);
    // 62500 / 15625 = 4.
    EXPECT_EQ(node.GetDecFactor(), 4);
    std::vector<float> out;
    int emitted = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        std::vector<float> block(x.begin() + b * 1984, x.begin() + (b + 1) * 1984);
        // Filled with -7 as a sentinel, to show whether Output wrote anything.
        std::vector<float> result(1984, -7.0f);
        node.Output(block.data(), result.data(), 1984);
        // Output is ready only after every fourth input block (b = 3 and 7). Each ready call
        // delivers 4 × 1984 / 4 = 1984 decimated samples.
        if (node.GetOutputReady()) {
            ++emitted;
            out.insert(out.end(), result.begin(), result.end());
            EXPECT_EQ(b % 4, 3) << "block " << b;
        } else {
            EXPECT_EQ(result[0], -7.0f); // nothing written
        }
    }
    EXPECT_EQ(emitted, 2);
    EXPECT_LT(MaxAbsDiff(out, expected), 1e-5);
}

TEST(AntiAliasFir, CheckFirTexts)
{
    CKalvexDspAntiAliasFir node(nullptr, 1, EDspAudioAntiAliasFir, true, 1984, 64, 2048, false, 0.0f,
                                0.95f * 62500.0f, 62500.0f, 0);
    // The input rate comes from each call, not the constructor. 125000 → 62500 (factor 2) and
    // equal rates (factor 1) pass. An output above the input, a non-integer ratio (62500 / 20000 =
    // 3.125) and 0 are refused. The bandwidth must stay below the output rate.
    const struct {
        float bw, in, out;
        bool ok;
        const char* text;
    } table[] = {
        {8000, 125000, 62500, true, nullptr},
        {8000, 31250, 31250, true, nullptr},
        {8000, 62500, 125000, false, "EDspAudioAntiAliasFir[1] CheckFir() ERROR: samplerateOut must be <= 62500.0\n"},
        {8000, 62500, 20000, false,
         "EDspAudioAntiAliasFir[1] CheckFir() ERROR: samplerateOut must be integer divisor of 62500.0\n"},
        {8000, 62500, 0, false,
         "EDspAudioAntiAliasFir[1] CheckFir() ERROR: samplerateOut must be integer divisor of 62500.0\n"},
        {20000, 62500, 15625, false, "EDspAudioAntiAliasFir[1] CheckFir() ERROR freqBw must be < 15625.0\n"},
        {0, 62500, 15625, false,
         "EDspAudioAntiAliasFir[1] CheckFir() ERROR: CKalvexIppFir::CheckFir() ERROR freqBw must be > 0\n\n"},
    };
    for (const auto& t : table) {
        EXPECT_EQ(node.CheckFir(0.0f, t.bw, t.in, t.out), t.ok) << t.in << " " << t.out;
        if (t.text) {
            EXPECT_STREQ(node.GetMessage(), t.text);
            EXPECT_THROW(node.SetFir(0.0f, t.bw, t.in, 0, t.out), std::invalid_argument);
            // Refused settings keep the decimation factor at 1.
            EXPECT_EQ(node.GetDecFactor(), 1);
        }
    }
}

} // namespace
