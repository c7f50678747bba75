// Tapering windows, the frequency-domain Kaiser FIR and the interpolator
// "EDspInterpCplxFir", against scipy (signal.windows.kaiser, special.i0,
// signal.windows.nuttall, signal.upfirdn, signal.lfilter).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/FirReference.h"
#include "dsp/kalvexdsp/RecordingNode.h"
#include "dsp/kalvexdsp/nodes/KalvexDspKaiserInterpFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFir.h"
#include "dsp/kalvexdsp/kernels/KalvexIppKaiserCplxFdFir.h"
#include "dsp/kalvexdsp/kernels/KalvexKaiserWindow.h"

namespace {

// Same 17-digit formatting as the FIR tests, so the reference receives exactly the double used
// here.
std::string Fmt(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// ---- windows ----------------------------------------------------------------

TEST(KaiserWindow, TablesMatchScipy)
{
    ScratchDir dir;
    // The reference writes Kaiser tables, Blackman-Nuttall windows and I0 values as 64-bit float
    // files.
    ASSERT_TRUE(RunFirReference("windows " + dir.Path()));
    // Only these power-of-two lengths have Kaiser tables. Each is compared to 1e-7, and the centre
    // value must equal the reference rounded to float.
    for (int32_t n : {64, 128, 256, 512, 1024, 2048}) {
        const std::vector<double> ref = ReadRaw<double>(dir.File("kaiser_" + std::to_string(n) + ".f64"));
        ASSERT_EQ(ref.size(), static_cast<size_t>(n));
        const float* w = KalvexKaiserTable(n);
        ASSERT_NE(w, nullptr);
        double err = 0.0;
        for (int32_t i = 0; i < n; ++i)
            err = std::max(err, std::fabs(w[i] - ref[i]));
        EXPECT_LT(err, 1e-7) << n;
        // The first value of every table, to 5 digits.
        EXPECT_NEAR(w[0], 2.0225e-05, 5e-10) << n;
        EXPECT_FLOAT_EQ(w[n / 2], static_cast<float>(ref[n / 2]));
    }
    // Other lengths are computed into the caller's buffer as Blackman-Nuttall windows, and
    // KalvexKaiserTable returns nullptr for them.
    for (int32_t n : {65, 100, 333, 2000}) {
        const std::vector<double> ref = ReadRaw<double>(dir.File("bnuttall_" + std::to_string(n) + ".f64"));
        std::vector<float> w(n);
        KalvexBlackmanNuttallWindow(w.data(), n);
        double err = 0.0;
        for (int32_t i = 0; i < n; ++i)
            err = std::max(err, std::fabs(w[i] - ref[i]));
        EXPECT_LT(err, 1e-7) << n;
        EXPECT_EQ(KalvexKaiserTable(n), nullptr);
    }
    const std::vector<double> i0 = ReadRaw<double>(dir.File("i0.f64"));
    // Must list the arguments in the order the reference wrote i0.f64, because values are matched
    // by index.
    const double args[] = {0.0, 1.0, 5.0, 13.0, 20.0};
    for (size_t i = 0; i < i0.size(); ++i)
        EXPECT_NEAR(KalvexBesselI0(args[i]), i0[i], 1e-13 * i0[i]) << args[i];
}

TEST(FirWindow, KaiserForTableLengthsElseBlackmanNuttall)
{
    ScratchDir dir;
    ASSERT_TRUE(RunFirReference("windows " + dir.Path()));
    const std::vector<double> kaiser128 = ReadRaw<double>(dir.File("kaiser_128.f64"));
    const std::vector<double> bn100 = ReadRaw<double>(dir.File("bnuttall_100.f64"));
    // The window is chosen by FIR length: 128 has a Kaiser table and 100 falls back to
    // Blackman-Nuttall.
    CKalvexIppCplxFir k128(256, 128, 0.0f, 0.2f, 0);
    CKalvexIppCplxFir k100(2048, 100, 0.0f, 0.2f, 2);
    ASSERT_EQ(k128.GetFirLen(), 128);
    ASSERT_EQ(k100.GetFirLen(), 100);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(k128.GetWindow()[i], kaiser128[i], 1e-7) << i;
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(k100.GetWindow()[i], bn100[i], 1e-7) << i;
    // Lengths outside the accepted range leave the kernel with FIR length 0. Calling
    // GenenerateWindow with them throws invalid_argument carrying the range text.
    for (int32_t bad : {63, 2049, 0, -64}) {
        CKalvexIppCplxFir k(2048, bad, 0.0f, 0.2f, 0);
        EXPECT_EQ(k.GetFirLen(), 0) << bad;
        try {
            k.GenenerateWindow(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "CKalvexIppFir::GenenerateWindow ERROR: firlen out of range\n");
        }
    }
}

// ---- Kaiser kernel ------------------------------------------------------------

TEST(KaiserFir, CheckSizeTable)
{
    // Kaiser kernel for 6000 Hz at 15625 Hz. Sizes are set with UpdateSize, and the FIR length
    // follows from the size.
    CKalvexIppKaiserCplxFdFir k(0.0f, 6000.0f, 15625.0f);
    const char* inlen = "CKalvexIppKaiserFir::CheckSize() ERROR: inlen must be > 0 and <= 2048\n";
    const char* fftlen = "CKalvexIppKaiserFir::CheckSize() ERROR: fftlen not match\n";
    const char* firlen = "CKalvexIppKaiserFir::CheckSize() ERROR: firlen not match\n";
    const struct {
        int32_t m;
        bool ok;
        int32_t fft, fir;
        const char* text;
    } table[] = {
        {1984, true, 2048, 64, nullptr}, {1024, true, 2048, 1024, nullptr}, {896, true, 1024, 128, nullptr},
        {768, true, 1024, 256, nullptr}, {512, true, 1024, 512, nullptr},   {2048, true, 4096, 2048, nullptr},
        {960, true, 1024, 64, nullptr},  {64, true, 128, 64, nullptr},      {0, false, 0, 0, inlen},
        {-5, false, 0, 0, inlen},        {2049, false, 0, 0, inlen},        {63, false, 0, 0, fftlen},
        {1000, false, 0, 0, firlen},     {100, false, 0, 0, firlen},        {1500, false, 0, 0, firlen}, {1536, true, 2048, 512, nullptr},
    };
    for (const auto& t : table) {
        EXPECT_EQ(k.CheckSize(t.m), t.ok) << t.m;
        if (!t.ok) {
            EXPECT_STREQ(k.GetMessage(), t.text) << t.m;
            EXPECT_THROW(k.UpdateSize(t.m), std::invalid_argument) << t.m;
        } else {
            // Only accepted sizes are applied, so the kernel walks through each good row in turn.
            k.UpdateSize(t.m);
            EXPECT_EQ(k.GetFftSize(), t.fft) << t.m;
            EXPECT_EQ(k.GetFirLen(), t.fir) << t.m;
            EXPECT_EQ(k.GetInLen(), t.m);
        }
    }
    // Refused sizes leave the last good one.
    EXPECT_EQ(k.GetInLen(), 1536);
    // Direct-form rule.
    k.SetMode(1);
    const struct {
        int32_t m;
        bool ok;
        const char* text;
    } direct[] = {{2048, true, nullptr},
                  {1024, true, nullptr},
                  {128, true, nullptr},
                  {64, true, nullptr},
                  {1, true, nullptr},
                  {65, false, "CKalvexIppKaiserFir::CheckSize() ERROR: firlen not match\n"},
                  {1984, false, "CKalvexIppKaiserFir::CheckSize() ERROR: firlen not match\n"},
                  {0, false, "CKalvexIppKaiserFir::CheckSize() ERROR: firlen must be > 0 and <= 2048\n"},
                  {4096, false, "CKalvexIppKaiserFir::CheckSize() ERROR: firlen must be > 0 and <= 2048\n"}};
    for (const auto& t : direct) {
        EXPECT_EQ(k.CheckSize(t.m), t.ok) << t.m;
        if (t.text) {
            EXPECT_STREQ(k.GetMessage(), t.text);
        }
    }
}

TEST(KaiserFir, CheckFirTexts)
{
    // A bandwidth equal to the rate passes, and the offset may reach half the rate in either sign.
    // A NaN offset fails the offset bound.
    CKalvexIppKaiserCplxFdFir k(0.0f, 1000.0f, 15625.0f);
    const struct {
        float offset, bw, rate;
        bool ok;
        const char* text;
    } table[] = {
        {0, 15625, 15625, true, nullptr},
        {7812.5f, 100, 15625, true, nullptr},
        {0, 0, 15625, false, "CKalvexIppKaiserFir::CheckFir() ERROR freqBw must be > 0, sampleRate must be > 0\n"},
        {0, 100, 0, false, "CKalvexIppKaiserFir::CheckFir() ERROR freqBw must be > 0, sampleRate must be > 0\n"},
        {0, 100, -5, false, "CKalvexIppKaiserFir::CheckFir() ERROR freqBw must be > 0, sampleRate must be > 0\n"},
        {0, 16000, 15625, false, "CKalvexIppKaiserFir::CheckFir() ERROR freqBw must be < 15625.0\n"},
        {8000, 100, 15625, false, "CKalvexIppKaiserFir::CheckFir() ERROR abs(freqOff) must be <= 15625.0/2\n"},
        {-8000, 100, 15625, false, "CKalvexIppKaiserFir::CheckFir() ERROR abs(freqOff) must be <= 15625.0/2\n"},
        {NAN, 100, 15625, false, "CKalvexIppKaiserFir::CheckFir() ERROR abs(freqOff) must be <= 15625.0/2\n"},
    };
    for (const auto& t : table) {
        EXPECT_EQ(k.CheckFir(t.offset, t.bw, t.rate), t.ok) << t.offset << " " << t.bw << " " << t.rate;
        if (t.text) {
            EXPECT_STREQ(k.GetMessage(), t.text);
            // Every refused setting also makes SetFir throw.
            EXPECT_THROW(k.SetFir(t.offset, t.bw, t.rate), std::invalid_argument);
        }
    }
    EXPECT_FLOAT_EQ(k.GetNormBw(), 1000.0f / 15625.0f); // unchanged by the refused settings
}

// Overlap-save with the kernel's circular block filter: FIR-length history
// in front of m new samples.
std::vector<cf> RunKaiserOverlapSave(CKalvexIppKaiserCplxFdFir& k, const std::vector<cf>& x)
{
    // In the kernel's sizes FFT = FIR + m, so the buffer holds exactly the history plus one new
    // block.
    const int32_t m = k.GetInLen(), fir = k.GetFirLen(), fft = k.GetFftSize();
    std::vector<cf> buf(fft, cf(0, 0)), out(fft), y;
    // Only full blocks are filtered, and a trailing partial block is dropped. The first history is
    // zeros, matching the reference's zero initial state.
    for (size_t s = 0; s + m <= x.size(); s += m) {
        // Slides the last FIR samples to the front as the next history. memmove because the
        // regions overlap whenever m < FIR.
        std::memmove(buf.data(), buf.data() + m, sizeof(cf) * fir);
        std::memcpy(buf.data() + fir, x.data() + s, sizeof(cf) * m);
        k.Filter(AsIpp(buf.data()), AsIpp(out.data()));
        // The first FIR outputs of the circular filter are wrapped and dropped, leaving m valid
        // samples per block.
        y.insert(y.end(), out.begin() + fir, out.end());
    }
    return y;
}

TEST(KaiserFir, FrequencyDomainFilterEqualsDirectConvolution)
{
    const struct {
        int32_t m;
        float offsetHz, bwHz, rate;
    } table[] = {{896, 0.0f, 6000.0f, 15625.0f},
                 {768, 2000.0f, 3000.0f, 15625.0f},
                 {1984, 5000.0f, 20000.0f, 62500.0f},
                 {1024, 0.0f, 800.0f, 15625.0f},
                 {2048, 300.0f, 500.0f, 15625.0f}};
    for (const auto& t : table) {
        SCOPED_TRACE("m " + std::to_string(t.m));
        CKalvexIppKaiserCplxFdFir k(t.offsetHz, t.bwHz, t.rate);
        // The FIR length comes from the size, for example m 896 → 128 taps. The test reads it back
        // for the reference command.
        k.UpdateSize(t.m);
        k.Reset();
        ScratchDir dir;
        const int32_t blocks = 6;
        ASSERT_TRUE(RunFirReference("kaiserfir " + dir.Path() + " --firlen " + std::to_string(k.GetFirLen()) +
                                    " --block " + std::to_string(t.m) + " --nblocks " + std::to_string(blocks) +
                                    " --offset " + Fmt(t.offsetHz / t.rate) + " --bw " + Fmt(t.bwHz / t.rate)));
        const std::vector<cf> x = ReadRaw<cf>(dir.File("input"));
        const std::vector<cf> expected = ReadRaw<cf>(dir.File("expected"));
        EXPECT_LT(MaxAbsDiff(RunKaiserOverlapSave(k, x), expected), 1e-5);
    }
}

// ---- interpolator node --------------------------------------------------------

struct InterpCase {
    // Also the gtest test-name suffix.
    const char* name;
    float rateIn;
    // Bandwidth as a fraction of the input rate: 7812.5 × 0.768 = 6000 Hz.
    float shownFraction;
    int32_t n;
    // Expected up-sampling factor, 15625 / rateIn.
    int32_t factor;
    // Expected taps, which are 64 × factor in every row.
    int32_t firLen;
};

void PrintTo(const InterpCase& c, std::ostream* os)
{
    *os << c.name;
}

class InterpTest : public ::testing::TestWithParam<InterpCase> {};

// Every sub-channel rate below the audio rate, with its demodulator block.
const InterpCase kInterpCases[] = {
    {"r7812_L2_n448", 7812.5f, 0.768f, 448, 2, 128},  {"r3906_L4_n192", 3906.25f, 0.768f, 192, 4, 256},
    {"r1953_L8_n64", 1953.125f, 0.8192f, 64, 8, 512}, {"r976_L16_n64", 976.5625f, 0.8192f, 64, 16, 1024},
    {"r15625_L1_n1984", 15625.0f, 0.768f, 1984, 1, 64},
};

TEST_P(InterpTest, EqualsZeroInsertionAndDirectConvolution)
{
    const InterpCase& c = GetParam();
    // The output rate is 15625, or the input rate when that is higher, which gives factor 1.
    const float rateOut = std::max(c.rateIn, 15625.0f);
    const float bw = c.rateIn * c.shownFraction;
    CKalvexDspKaiserCplxInterpFir node(nullptr, 0, c.n, 0.0f, bw, c.rateIn, rateOut);
    ASSERT_TRUE(node.IsConfigured());
    ASSERT_EQ(node.GetFactor(), c.factor);
    ASSERT_EQ(node.GetKernel().GetFirLen(), c.firLen);
    // History of 64 input samples in each case, for example 512 taps / 8.
    EXPECT_EQ(node.GetMemBufferLen(), c.firLen / c.factor);
    EXPECT_FALSE(node.GetEnable()); // built disabled
    node.SetEnable(true);
    // Each n-sample call yields n × factor outputs: 448 × 2 = 896.
    EXPECT_EQ(node.GetOutBufferLen(), c.n * c.factor);

    const int32_t blocks = 8;
    ScratchDir dir;
    ASSERT_TRUE(RunFirReference("interp " + dir.Path() + " --firlen " + std::to_string(c.firLen) + " --block " +
                                std::to_string(c.n) + " --nblocks " + std::to_string(blocks) + " --factor " +
                                std::to_string(c.factor) + " --bw " + Fmt(bw / rateOut)));
    std::vector<cf> x = ReadRaw<cf>(dir.File("input"));
    const std::vector<cf> expected = ReadRaw<cf>(dir.File("expected"));
    ASSERT_EQ(expected.size(), x.size() * c.factor);

    std::vector<cf> y, out(static_cast<size_t>(c.n) * c.factor);
    for (int32_t b = 0; b < blocks; ++b) {
        // Every full block must be ready at once and produce exactly n × factor samples.
        node.Output(reinterpret_cast<float*>(x.data() + b * c.n), reinterpret_cast<float*>(out.data()), c.n);
        ASSERT_TRUE(node.GetOutputReady());
        ASSERT_EQ(node.GetProducedCount(), c.n * c.factor);
        y.insert(y.end(), out.begin(), out.end());
    }
    EXPECT_LT(MaxAbsDiff(y, expected), 1e-5);

    // The same stream from calls of random length.
    CKalvexDspKaiserCplxInterpFir split(nullptr, 0, c.n, 0.0f, bw, c.rateIn, rateOut);
    split.SetEnable(true);
    std::vector<cf> z;
    // Seed 3 and lengths from 1 to n. The output is sized len × factor, so each call must produce
    // factor outputs per input however the stream is split.
    std::mt19937 rng(3);
    for (size_t pos = 0; pos < x.size();) {
        const int32_t len =
            std::min<int32_t>(static_cast<int32_t>(x.size() - pos), std::uniform_int_distribution<int>(1, c.n)(rng));
        std::vector<cf> o(static_cast<size_t>(len) * c.factor);
        split.Output(reinterpret_cast<float*>(x.data() + pos), reinterpret_cast<float*>(o.data()), len);
        z.insert(z.end(), o.begin(), o.end());
        pos += len;
    }
    EXPECT_LT(MaxAbsDiff(z, expected), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Rates, InterpTest, ::testing::ValuesIn(kInterpCases),
                         [](const ::testing::TestParamInfo<InterpCase>& i) { return std::string(i.param.name); });

TEST(KaiserInterp, PropagationHandsLChunks)
{
    CKalvexDspKaiserCplxInterpFir node(nullptr, 0, 448, 0.0f, 6000.0f, 7812.5f, 15625.0f);
    // Records the length and samples of each call the interpolator passes on.
    RecordingNode child(&node, 0, "audio", 448, 448);
    node.SetPropagateOutput(true);
    node.SetEnable(true);
    // With propagation on, the output buffer length is 448, not 448 × 2.
    EXPECT_EQ(node.GetOutBufferLen(), 448);
    std::vector<cf> x = RandomSignal(448, 4);
    std::vector<cf> copy = x;
    node.Output(reinterpret_cast<float*>(x.data()), 448);
    // The 896 up-sampled samples arrive at the child in two 448-sample chunks.
    EXPECT_EQ(child.calls, (std::vector<int32_t>{448, 448}));
    EXPECT_EQ(x, copy); // the caller's block is not written
    // Disabled: the block passes unchanged.
    node.SetEnable(false);
    node.Output(reinterpret_cast<float*>(x.data()), 448);
    EXPECT_EQ(child.calls.size(), 3u);
    // The disabled pass-through is the child's third call and carries the original samples.
    EXPECT_EQ(std::vector<cf>(child.data.end() - 448, child.data.end()), copy);
}

TEST(KaiserInterp, BlockAboveTheKernelTableIsRefused)
{
    // 1984 samples at L = 2 would need an up-sampled block of 3968; the
    // kernel takes at most 2048: the node stays unconfigured.
    CKalvexDspKaiserCplxInterpFir node(nullptr, 5, 1984, 0.0f, 6000.0f, 7812.5f, 15625.0f);
    EXPECT_FALSE(node.IsConfigured());
    node.SetEnable(true);
    std::vector<cf> x(1984), out(3968);
    // Output on the unconfigured node throws.
    EXPECT_THROW(node.Output(reinterpret_cast<float*>(x.data()), reinterpret_cast<float*>(out.data()), 1984),
                 std::exception);
    EXPECT_FALSE(node.CheckSize(1984));
    EXPECT_STREQ(node.GetMessage(),
                 "EDspInterpCplxFir[5] CheckSize() -> CKalvexIppKaiserFir::CheckSize() ERROR: inlen must be > 0 and "
                 "<= 2048\n");
    // The table's block for 7812.5 Hz configures it.
    node.UpdateSize(448, false);
    EXPECT_TRUE(node.IsConfigured());
    node.Output(reinterpret_cast<float*>(x.data()), reinterpret_cast<float*>(out.data()), 448);
    // 448 inputs at factor 2.
    EXPECT_EQ(node.GetProducedCount(), 896);
    // Too many samples in one call.
    std::vector<cf> big(4096);
    // 4096 inputs in one call are refused even though the node is configured.
    EXPECT_THROW(node.Output(reinterpret_cast<float*>(big.data()), reinterpret_cast<float*>(out.data()), 4096),
                 std::invalid_argument);
}

TEST(KaiserInterp, CheckFirAndRateChanges)
{
    CKalvexDspKaiserCplxInterpFir node(nullptr, 1, 448, 0.0f, 6000.0f, 7812.5f, 15625.0f);
    const struct {
        float bw, in, out;
        bool ok;
        const char* text;
    } table[] = {
        {3000.0f, 3906.25f, 15625.0f, true, nullptr},
        {3000.0f, 0.0f, 15625.0f, false, "EDspInterpCplxFir[1]::CheckFir() ERROR sampleRate must be > 0\n"},
        {3000.0f, 4000.0f, 15625.0f, false,
         "EDspInterpCplxFir[1] CheckFir() ERROR samplerate must be submultiple of 15625.0\n"},
        {3000.0f, 31250.0f, 15625.0f, false,
         "EDspInterpCplxFir[1] CheckFir() ERROR samplerate must be submultiple of 15625.0\n"},
        {20000.0f, 7812.5f, 15625.0f, false,
         "EDspInterpCplxFir[1] CheckFir() -> CKalvexIppKaiserFir::CheckFir() ERROR freqBw must be < 15625.0\n\n"},
    };
    for (const auto& t : table) {
        EXPECT_EQ(node.CheckFir(0.0f, t.bw, t.in, t.out), t.ok) << t.in;
        if (t.text) {
            EXPECT_STREQ(node.GetMessage(), t.text);
            // UpdateRates reports the same refusal and keeps the factor at 2.
            EXPECT_FALSE(node.UpdateRates(0.0f, t.bw, t.in, t.out));
            EXPECT_EQ(node.GetFactor(), 2);
        }
    }
    // 3906.25 Hz with the same block: 448 x 4 = 1792 has no Kaiser length
    // (FFT 2048 - 1792 = 256 does): configured again at once.
    ASSERT_TRUE(node.UpdateRates(0.0f, 3000.0f, 3906.25f, 15625.0f));
    EXPECT_EQ(node.GetFactor(), 4);
    EXPECT_TRUE(node.IsConfigured());
    EXPECT_EQ(node.GetKernel().GetFirLen(), 256);
    // 256 taps / factor 4.
    EXPECT_EQ(node.GetMemBufferLen(), 64);
    // 192 × 4 = 768 → FFT 1024 with 256 taps, the same length as before.
    node.UpdateSize(192, false);
    EXPECT_EQ(node.GetKernel().GetFirLen(), 256);
    EXPECT_EQ(node.GetKernel().GetFftSize(), 1024);
    EXPECT_EQ(node.GetBlockLen(), 192);
    // A block the kernel cannot take is printed and changes nothing.
    node.SetEnable(true);
    // 100 × 4 = 400 → 512 − 400 = 112, which is not a table length, so the size is refused.
    node.UpdateSize(100, false);
    EXPECT_EQ(node.GetBlockLen(), 192);
    EXPECT_TRUE(node.IsConfigured());
}

} // namespace
