// Spectrum nodes: windows against scipy, levels of bin-centred tones, whole
// spectra and averaging against numpy, the sliding window, the GUI copy and
// the refused settings.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSpectrum.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubSpectrum.h"
#include "dsp/kalvexdsp/KalvexReference.h"

namespace {

// Tests the spectrum node against a Python reference script and against tone levels worked out by
// hand. Input is always interleaved complex float: Noise and Tone build it, Reference passes the
// frames and "N len type" to the script and returns its named arrays, and ReadThroughNode drives
// the Output then CopyToGui path. Every test builds its own node with a null or local parent, so
// no state is shared between tests. The window table holds each weight in both the real and
// imaginary slot, scaled so that dividing by kS gives the reference window.
constexpr float kS = 0.70710677f;

// Builds complexCount interleaved complex samples whose real and imaginary parts are Gaussian with
// standard deviation 0.5; a fixed seed makes the same frames for the node and the reference.
std::vector<float> Noise(size_t complexCount, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, 0.5f);
    std::vector<float> v(2 * complexCount);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// Builds a complex exponential of the given amplitude, so a rate of bin / n lands exactly on a bin
// centre, and a negative bin gives a negative frequency, e.g. bin -300 of 2048.
std::vector<float> Tone(size_t n, double amplitude, double cyclesPerSample, double phase = 0.3)
{
    std::vector<float> v(2 * n);
    for (size_t i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * cyclesPerSample * (double)i + phase;
        v[2 * i] = (float)(amplitude * std::cos(a));
        v[2 * i + 1] = (float)(amplitude * std::sin(a));
    }
    return v;
}

// The script gets the frames as doubles and the arguments as one string such as "256 128 4"; the
// tests read its arrays by key: "window", "a0", "db" and "avgdb".
RefArrays Reference(int n, int len, int type, const std::vector<float>& frames)
{
    return RunReference("spectrum_reference.py", {{"frames", ToDouble(frames.data(), frames.size())}},
                        std::to_string(n) + " " + std::to_string(len) + " " + std::to_string(type));
}

// Feeds one block through the node and reads spectrum 1 (m = N bins).
std::vector<float> ReadThroughNode(CKalvexDspSpectrum& node, std::vector<float>& block)
{
    // The copy buffer is sized to 2N up front, because a smaller one is only grown on the first
    // call and nothing is computed, as SpectrumGuiCopy shows; dst starts at -999 so bins left
    // unwritten stand out.
    const int32_t n = node.GetFftSize();
    std::vector<float> copy(2 * (size_t)n), dst(2 * (size_t)n, -999.0f);
    node.Output(block.data(), n);
    bool second = false;
    node.CopyToGui(nullptr, copy, dst.data(), n, &second);
    dst.resize(n);
    return dst;
}

// Captures stdout because some constructor failures are printed rather than thrown out of the
// constructor.
std::string Printed(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

// ---------------------------------------------------------------- windows

struct WindowCase {
    int type, n;
};

class SpectrumWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(SpectrumWindow, MatchesScipyAndCarriesTheTableGain)
{
    const WindowCase c = GetParam();
    // Input length, overlap 1 and FFT size are all c.n, so the window spans the whole FFT; the
    // reference needs no frames for the window alone.
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, c.n, 1, c.n, true);
    ASSERT_TRUE(node.SetWindow(c.type, c.n));
    RefArrays ref = Reference(c.n, c.n, c.type, {});
    const float* w = node.GetWindow();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < c.n; ++i) {
        // Only the real slot is compared with scipy; the next check requires the imaginary slot to
        // hold the same value.
        ASSERT_NEAR(w[2 * i] / kS, ref["window"][i], 2e-7) << i;
        ASSERT_EQ(w[2 * i + 1], w[2 * i]);
    }
    EXPECT_DOUBLE_EQ(node.GetCoherentGain(), ref["a0"][0]);
    // The correction in dB undoes the coherent gain, e.g. a0 = 0.35875 gives 20 log10(2.7875),
    // about 8.90 dB.
    EXPECT_NEAR(node.GetGainCorrection(), 20.0 * std::log10(1.0 / ref["a0"][0]), 1e-6);
    // A window of n = N/2 samples: 2 w over the first half of the N-point window.
    ASSERT_TRUE(node.SetWindow(c.type, c.n / 2));
    EXPECT_EQ(node.GetWindowedLen(), c.n / 2);
    // The same pointer w is read after the second SetWindow, and the tolerance is doubled because
    // the weights are doubled.
    for (int i = 0; i < c.n / 2; ++i)
        ASSERT_NEAR(w[2 * i] / kS, 2.0 * ref["window"][i], 4e-7) << i;
}

// Type 9 is run at 256 only; the 2048 cases repeat types 1, 4 and 5 at the larger size.
INSTANTIATE_TEST_SUITE_P(Table, SpectrumWindow,
                         testing::Values(WindowCase{1, 256}, WindowCase{2, 256}, WindowCase{3, 256},
                                         WindowCase{4, 256}, WindowCase{5, 256}, WindowCase{1, 2048},
                                         WindowCase{4, 2048}, WindowCase{5, 2048}, WindowCase{9, 256}));

TEST(SpectrumWindow, NoneHasUnitGainAndNoCorrection)
{
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, 64, 1, 64, false);
    // Type 0 leaves the samples unweighted, so the gain is exactly 1 and no dB correction is
    // added; a windowed length of 0 is refused for any type.
    node.SetWindow(0, 64);
    EXPECT_EQ(node.GetCoherentGain(), 1.0);
    EXPECT_EQ(node.GetGainCorrection(), 0.0f);
    EXPECT_FALSE(node.SetWindow(4, 0));
}

TEST(SpectrumWindow, DefaultIsBlackmanHarris)
{
    // No SetWindow call, so these values come from construction alone.
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, 2048, 1, 2048, true);
    EXPECT_EQ(node.GetWindowType(), 4);
    EXPECT_EQ(node.GetWindowedLen(), 2048);
    EXPECT_DOUBLE_EQ(node.GetCoherentGain(), 0.35875);
}

// ---------------------------------------------------------------- levels

struct ToneCase {
    int type;
    double amplitude;
    int bin;
};

class SpectrumTone : public testing::TestWithParam<ToneCase> {};

TEST_P(SpectrumTone, BinCentredToneReadsItsAmplitudeInDb)
{
    const ToneCase c = GetParam();
    const int n = 2048;
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, 1, n, true);
    // Levels are read through Output and CopyToGui rather than ComputeSpectrum, so the GUI path
    // applies the same gain correction.
    node.SetWindow(c.type, n);
    std::vector<float> x = Tone(n, c.amplitude, (double)c.bin / n);
    std::vector<float> db = ReadThroughNode(node, x);
    // The spectrum is centred with DC at bin N/2, so bin 100 reads at index 1124 and bin -1000 at
    // index 24.
    const int peak = n / 2 + c.bin;
    // With the gain correction a bin-centred tone reads its amplitude, e.g. 0.01 reads -40 dB and
    // 0.001 reads -60 dB, within 0.01 dB.
    EXPECT_NEAR(db[peak], 20.0 * std::log10(c.amplitude), 0.01);
    for (int i = 0; i < n; ++i)
        ASSERT_LE(db[i], db[peak] + 1e-3) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, SpectrumTone,
                         testing::Values(ToneCase{0, 1.0, 100}, ToneCase{1, 1.0, 100}, ToneCase{2, 0.5, -300},
                                         ToneCase{3, 0.01, 517}, ToneCase{4, 1.0, 100}, ToneCase{4, 0.001, -1000},
                                         ToneCase{4, 0.25, 0}, ToneCase{5, 0.1, 700}, ToneCase{7, 1.0, 33}));

TEST(SpectrumTone, SilenceGivesTheFloorNotNaN)
{
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, 256, 1, 256, true);
    std::vector<float> x(512, 0.0f);
    std::vector<float> db = ReadThroughNode(node, x);
    for (float v : db) {
        ASSERT_TRUE(std::isfinite(v));
        // Zero input is clamped to a -200 dB floor and the default window's correction is still
        // added, giving about -191.10 dB instead of -inf or NaN.
        EXPECT_NEAR(v, -200.0 + 20.0 * std::log10(1.0 / 0.35875), 0.01);
    }
}

// ---------------------------------------------------------------- whole spectra

struct ShapeCase {
    int type, n, len;
};

class SpectrumShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(SpectrumShape, EveryBinMatchesNumpy)
{
    const ShapeCase c = GetParam();
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, c.n, 1, c.n, false);
    node.SetWindow(c.type, c.n);
    // The seed mixes size, type and length, e.g. {4, 256, 128} uses 768 + 4 + 128 = 900, so each
    // case gets its own noise.
    std::vector<float> x = Noise(c.len, 3 * c.n + c.type + c.len);
    RefArrays ref = Reference(c.n, c.len, c.type, x);
    ASSERT_TRUE(node.ComputeSpectrum(x.data(), c.len));
    // When fewer than N samples are given, the windowed length follows the input length, and the
    // reference computes with the same len.
    EXPECT_EQ(node.GetWindowedLen(), c.len);
    std::vector<float> db(c.n);
    node.GetSpectrum(db.data(), c.n);
    for (int i = 0; i < c.n; ++i)
        ASSERT_NEAR(db[i], ref["db"][i], 0.01) << i;
}

// Short inputs {4, 256, 128}, {2, 2048, 1024} and {0, 256, 100} cover a half-length window and a
// length that is not a power of two.
INSTANTIATE_TEST_SUITE_P(Table, SpectrumShape,
                         testing::Values(ShapeCase{0, 256, 256}, ShapeCase{1, 256, 256}, ShapeCase{4, 256, 256},
                                         ShapeCase{5, 256, 256}, ShapeCase{4, 256, 128}, ShapeCase{2, 2048, 1024},
                                         ShapeCase{0, 256, 100}, ShapeCase{3, 2048, 2048}));

TEST(SpectrumShape, CentralBinsAndBounds)
{
    const int n = 256;
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, 1, n, false);
    std::vector<float> x = Noise(n, 17);
    ASSERT_TRUE(node.ComputeSpectrum(x.data(), n));
    std::vector<float> all(n), mid(100), big(n + 50, 123.0f);
    node.GetSpectrum(all.data(), n);
    // The spectrum is computed again from the same frame before each read, so every read sees the
    // same bins.
    node.ComputeSpectrum(x.data(), n);
    node.GetSpectrum(mid.data(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(mid[i], all[n / 2 - 50 + i]);
    node.ComputeSpectrum(x.data(), n);
    node.GetSpectrum(big.data(), n + 50); // limited to N
    // A request for more than N bins writes only N, so the sentinel just past them survives.
    EXPECT_EQ(big[n], 123.0f);
    // Refused inputs: zero samples, more samples than the FFT size, and a null pointer.
    EXPECT_FALSE(node.ComputeSpectrum(x.data(), 0));
    EXPECT_FALSE(node.ComputeSpectrum(x.data(), n + 1));
    EXPECT_FALSE(node.ComputeSpectrum(nullptr, n));
}

// ---------------------------------------------------------------- averaging

TEST(SpectrumAverage, BlockAverageOfTenThenInstantaneousAtOnce)
{
    const int n = 256, frames = 25;
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, 1, n, false);
    std::vector<float> x = Noise((size_t)n * frames, 99);
    std::vector<float> first10(x.begin(), x.begin() + 2 * 10 * n);
    // The block average is compared with the script's average over the first ten frames; the
    // per-frame run of all 25 frames supplies the instantaneous check later.
    RefArrays avg = Reference(n, n, 4, first10);
    RefArrays each = Reference(n, n, 4, x);
    ASSERT_TRUE(node.SetAvgCount(1, 10));
    // A count above 1 switches averager 1 to block mode 1.
    EXPECT_EQ(node.GetAvgMode(1), 1);
    std::vector<float> db(n), held(n);
    for (int f = 0; f < 20; ++f) {
        node.ComputeSpectrum(x.data() + 2 * (size_t)f * n, n);
        // With a count of 10 the average is ready only after the 10th and 20th frames, i.e. f = 9
        // and f = 19.
        EXPECT_EQ(node.IsReady(1), f == 9 || f == 19) << f;
        if (f == 9) {
            node.GetSpectrum(held.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(held[i], avg["avgdb"][i], 0.01) << i;
        }
        if (f > 9 && f < 19) {
            node.GetSpectrum(db.data(), n);
            EXPECT_EQ(db, held); // the previous average stays valid
        }
    }
    // A count of 1 drops back to mode 0, and the very next frame is ready on its own.
    ASSERT_TRUE(node.SetAvgCount(1, 1));
    EXPECT_EQ(node.GetAvgMode(1), 0);
    node.ComputeSpectrum(x.data() + 2 * 20 * n, n);
    EXPECT_TRUE(node.IsReady(1));
    node.GetSpectrum(db.data(), n);
    // Frame 20 starts at complex offset 20 N in the reference's per-frame dB output.
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(db[i], each["db"][20 * n + i], 0.01) << i;
}

TEST(SpectrumAverage, SecondAveragerRunsItsOwnCount)
{
    const int n = 256, frames = 6;
    // Averager 2 gets a count of 3 while averager 1 stays instantaneous; their results are written
    // to the two halves of dst.
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, 1, n, true);
    std::vector<float> x = Noise((size_t)n * frames, 5);
    RefArrays each = Reference(n, n, 4, x);
    std::vector<float> last3(x.begin() + 2 * 3 * n, x.end());
    // The last three of six frames are what averager 2 holds after frame 5.
    RefArrays avg = Reference(n, n, 4, last3);
    ASSERT_TRUE(node.SetAvgCount(2, 3));
    std::vector<float> copy, dst(2 * n, 0.0f);
    bool second = false;
    // An empty copy buffer is grown to 2N by this call, so every later call in the loop computes.
    node.CopyToGui(nullptr, copy, dst.data(), n, &second); // grows the copy buffer
    EXPECT_EQ(copy.size(), 2u * n);
    for (int f = 0; f < frames; ++f) {
        node.Output(x.data() + 2 * (size_t)f * n, n);
        second = false;
        EXPECT_TRUE(node.CopyToGui(nullptr, copy, dst.data(), n, &second));
        // The second spectrum is flagged only when averager 2 completes a block of three, after
        // frames 2 and 5.
        EXPECT_EQ(second, f == 2 || f == 5) << f;
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(dst[i], each["db"][(size_t)f * n + i], 0.01);
    }
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(dst[n + i], avg["avgdb"][i], 0.01) << i;
}

TEST(SpectrumAverage, ResetRestartsTheAverage)
{
    const int n = 64;
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, 1, n, false);
    node.SetAvgCount(1, 4);
    std::vector<float> x = Noise(n, 1);
    node.ComputeSpectrum(x.data(), n);
    node.ComputeSpectrum(x.data(), n);
    // Two of the four frames were already summed; after Reset(false) those two no longer count
    // toward the block.
    node.Reset(false);
    for (int f = 0; f < 3; ++f) {
        node.ComputeSpectrum(x.data(), n);
        // Without the reset the fourth frame overall, f = 1 here, would already complete the
        // block.
        EXPECT_FALSE(node.IsReady(1));
    }
    // The fourth frame after the reset completes the block.
    node.ComputeSpectrum(x.data(), n);
    EXPECT_TRUE(node.IsReady(1));
}

struct BadAvg {
    int k, count;
    const char* text;
};

class SpectrumAvgRefused : public testing::TestWithParam<BadAvg> {};

TEST_P(SpectrumAvgRefused, InvalidCountsAreRefused)
{
    // Node id 2 shows up in the message as EDspSpectrumCh[2].
    CKalvexDspSpectrum node(nullptr, 2, EDspSpectrumCh, 64, 1, 64, true);
    node.SetAvgCount(1, 5);
    EXPECT_FALSE(node.SetAvgCount(GetParam().k, GetParam().count));
    EXPECT_STREQ(node.GetMessage(), GetParam().text);
    // A refused call changes no count: averager 1 keeps 5, and averager 2 keeps its initial 1.
    EXPECT_EQ(node.GetAvgCount(1), 5);
    EXPECT_EQ(node.GetAvgCount(2), 1);
}

// Counts must lie in 1..100 and the averager index must be 1 or 2; each message names the node and
// the call.
INSTANTIATE_TEST_SUITE_P(
    Table, SpectrumAvgRefused,
    testing::Values(BadAvg{1, 0, "EDspSpectrumCh[2] ERROR: SetAvgCount() count must be >= 1 and <= 100"},
                    BadAvg{2, 101, "EDspSpectrumCh[2] ERROR: SetAvgCount() count must be >= 1 and <= 100"},
                    BadAvg{1, -3, "EDspSpectrumCh[2] ERROR: SetAvgCount() count must be >= 1 and <= 100"},
                    BadAvg{3, 5, "EDspSpectrumCh[2] ERROR: SetAvgCount() averager must be 1 or 2"}));

// ---------------------------------------------------------------- sliding window

struct SlideCase {
    int fft, inputLen, overlap, callLen;
};

class SpectrumSlide : public testing::TestWithParam<SlideCase> {};

TEST_P(SpectrumSlide, KeepsTheLatestWindow)
{
    const SlideCase c = GetParam();
    // Input length divided by overlap gives the hop that each Output must fill; the memory keeps
    // the other fft - hop samples of the window.
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, c.inputLen, c.overlap, c.fft, false);
    const int hop = c.inputLen / c.overlap;
    EXPECT_EQ(node.GetInBufferLen(), hop);
    EXPECT_EQ(node.GetMemBufferLen(), c.fft - hop);
    // A ramp makes sample s read 2s in its real slot, so every copied sample shows where it came
    // from.
    std::vector<float> x(2 * 8 * (size_t)c.fft);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float)i;
    std::vector<float> copy(2 * (size_t)c.fft);
    size_t fed = 0;
    int windows = 0;
    while (fed + c.callLen <= x.size() / 2) {
        node.Output(x.data() + 2 * fed, c.callLen);
        fed += c.callLen;
        bool copied = false;
        // A window is ready only when whole hops have arrived, whatever the call length, e.g. 16
        // calls of 4 samples for a hop of 64.
        if (node.TakeInputCopy(copy.data(), c.fft, &copied)) {
            ++windows;
            ASSERT_TRUE(copied);
            ASSERT_EQ(fed % hop, 0u);
            // The last N samples, zeros in front while fewer have arrived.
            for (int i = 0; i < c.fft; ++i) {
                const long src = (long)fed - c.fft + i;
                ASSERT_EQ(copy[2 * i], src >= 0 ? (float)(2 * src) : 0.0f) << fed << " " << i;
            }
        }
    }
    // Every hop yields one window: 8 × 2048 samples with a hop of 512 give 32 windows.
    EXPECT_EQ(windows, (int)((x.size() / 2) / hop));
}

// Overlaps 1, 2, 4, 8 and 32 are each fed with calls shorter than, equal to or longer than the
// hop.
INSTANTIATE_TEST_SUITE_P(Table, SpectrumSlide,
                         testing::Values(SlideCase{2048, 2048, 1, 2048}, SlideCase{2048, 2048, 4, 512},
                                         SlideCase{2048, 2048, 2, 64}, SlideCase{2048, 2048, 32, 4},
                                         SlideCase{256, 256, 8, 32}));

TEST(SpectrumSlide, ResizedLikeAZoomChangeGrowsItsBuffer)
{
    const int n = 2048, f = 4;
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, 1, n, true);
    std::vector<float> x(2 * 4 * (size_t)n);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float)i;
    // The node first runs at its built sizes with a hop of N before it is resized.
    node.Output(x.data(), n);
    // A hop of N/4 = 512 and a memory of 1536 fill a 2048 window, as a zoom change would set them.
    node.SetBuffersLen(n / f, n - n / f, n, 0);
    node.Reset(false);
    std::vector<float> copy(2 * n);
    for (int k = 0; k < 8; ++k)
        node.Output(x.data() + 2 * (size_t)k * (n / f), n / f);
    bool copied = false;
    ASSERT_TRUE(node.TakeInputCopy(copy.data(), n, &copied));
    // 8 hops of n / 4 since the reset: the window holds samples n .. 2n - 1.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(copy[2 * i], (float)(2 * (n + i))) << i;
}

// ---------------------------------------------------------------- GUI copy

TEST(SpectrumGuiCopy, SmallCopyBufferGrowsAndComputesNextTime)
{
    const int n = 256;
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, 1, n, false);
    std::vector<float> x = Tone(n, 1.0, 10.0 / n);
    node.Output(x.data(), n);
    // A copy buffer of 10 floats is too small for 2N, and dst is filled with 55 to detect any
    // write.
    std::vector<float> copy(10), dst(n, 55.0f);
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // The first call only grows the copy buffer; it returns true yet leaves dst untouched and the
    // new data untaken.
    EXPECT_TRUE(node.CopyToGui(&cs, copy, dst.data(), n, nullptr));
    EXPECT_EQ(dst, std::vector<float>(n, 55.0f));
    EXPECT_EQ(copy.size(), 2u * n);
    EXPECT_TRUE(node.HasNewData()); // not taken yet
    EXPECT_TRUE(node.CopyToGui(&cs, copy, dst.data(), n, nullptr));
    EXPECT_FALSE(node.HasNewData());
    // A unit tone at bin 10 reads 0 dB at index N/2 + 10.
    EXPECT_NEAR(dst[n / 2 + 10], 0.0, 0.05);
    // With no new data left the call returns false.
    EXPECT_FALSE(node.CopyToGui(&cs, copy, dst.data(), n, nullptr));
    DeleteCriticalSection(&cs);
}

TEST(SpectrumGuiCopy, UnallocatedNodeComputesNothing)
{
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, 64, 1, 64, false);
    // Marks the node unallocated and frees its buffers, after which it must refuse any work.
    node.SetAllocated(false);
    node.FreeVar();
    std::vector<float> x(128, 1.0f);
    EXPECT_FALSE(node.ComputeSpectrum(x.data(), 64));
    std::vector<float> copy(128);
    // Starting at true shows that TakeInputCopy wrote false itself.
    bool copied = true;
    node.TakeInputCopy(copy.data(), 64, &copied);
    EXPECT_FALSE(copied);
}

// ---------------------------------------------------------------- construction

TEST(SpectrumConstruction, NonPowerOfTwoSizeThrowsAndLeavesTheParentClean)
{
    CKalvexDspSpectrum* dummy = nullptr;
    class Parent : public CKalvexDspObj {
    public:
        Parent() : CKalvexDspObj(nullptr, 0, "EDspZoomDecimators", true, 16, 0, 16, 16, 2, 2) {}
        // Consumes all input and reports no output, so the parent exists only to hold children.
        int32_t Process(float*, float*, int32_t c, int32_t& consumed) override
        {
            consumed = c;
            return 0;
        }
        void InitializeVar(bool) override {}
    } parent;
    try {
        // 3000 is not a power of two, so the FFT setup throws out of the constructor.
        dummy = new CKalvexDspSpectrum(&parent, 1, EDspSpectrumCh, 3000, 1, 3000, true);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "CKalvexIppCplxFft() ERROR: fft size must be power of two");
    }
    // The throw comes before the assignment, so the pointer stays null and nothing leaks into the
    // parent.
    EXPECT_EQ(dummy, nullptr);
    // The failed child must not remain linked to the parent.
    EXPECT_EQ(parent.GetChildCount(), 0);
}

struct BadOverlap {
    int inputLen, overlap;
    const char* text;
};

class SpectrumOverlapRefused : public testing::TestWithParam<BadOverlap> {};

TEST_P(SpectrumOverlapRefused, InvalidOverlapLeavesAnInertNode)
{
    const BadOverlap& c = GetParam();
    std::unique_ptr<CKalvexDspSpectrum> node;
    const std::string out =
        Printed([&] { node = std::make_unique<CKalvexDspSpectrum>(nullptr, 3, EDspSpectrumCh, c.inputLen, c.overlap, 256, false); });
    EXPECT_NE(out.find(std::string("EDspSpectrumCh[3] exception: ") + c.text + "\n"), std::string::npos) << out;
    std::vector<float> x(512, 1.0f);
    // The inert node accepts Output without throwing and never reports new data.
    EXPECT_NO_THROW(node->Output(x.data(), 256));
    EXPECT_FALSE(node->HasNewData());
}

// Overlap 0 or negative is refused directly; 256 / 512 gives a hop of 0; 1024 / 2 gives a hop of
// 512, larger than the 256-point FFT.
INSTANTIATE_TEST_SUITE_P(
    Table, SpectrumOverlapRefused,
    testing::Values(BadOverlap{256, 0, "EDspSpectrumCh[3] ERROR: overlap factor must be > 0"},
                    BadOverlap{256, -2, "EDspSpectrumCh[3] ERROR: overlap factor must be > 0"},
                    BadOverlap{256, 512,
                               "EDspSpectrumCh[3] ERROR in _CheckBuffersLen(): inBufLen must be > 0, maxBufLen must be > 0"},
                    BadOverlap{1024, 2,
                               "EDspSpectrumCh[3] ERROR in _CheckBuffersLen(): inBufLen + memBufLen > maxBufLen!!!"}));

TEST(SpectrumConstruction, RefusesChildsAndCannotBeDisabled)
{
    CKalvexDspSpectrum node(nullptr, 4, EDspSpectrumCh, 64, 1, 64, true);
    CKalvexDspSpectrum other(nullptr, 4, EDspSpectrumCh, 64, 1, 64, true);
    try {
        // The spectrum node is a leaf, so adding any child throws std::invalid_argument.
        node.AddChild(&other, true);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "EDspSpectrumCh[4] ERROR: AddChild() denied");
    }
    EXPECT_EQ(node.GetChildCount(), 0);
    // The spectrum node cannot be disabled: the request is ignored.
    node.SetEnable(false);
    EXPECT_TRUE(node.GetEnable());
    EXPECT_FALSE(node.GetPropagateOutput());
    // No output is passed on: propagation is off and the output buffer has length 0.
    EXPECT_EQ(node.GetOutBufferLen(), 0);
    // A node built with the spectrum as parent is refused, printed and unlinked.
    std::unique_ptr<CKalvexDspSpectrum> child;
    const std::string out =
        Printed([&] { child = std::make_unique<CKalvexDspSpectrum>(&node, 5, EDspSubSpectrum, 64, 1, 64, false); });
    EXPECT_NE(out.find("EDspSubSpectrum[5] exception: EDspSpectrumCh[4] ERROR: AddChild() denied"), std::string::npos)
        << out;
}

TEST(SubSpectrum, NamedAndWithoutSecondAverager)
{
    // Input 256 at overlap 4 gives a hop of 64 and a memory of 192 for the 256-point FFT.
    CKalvexDspSubSpectrum node(nullptr, 1, 256, 4, 256);
    EXPECT_STREQ(node.GetName(), "EDspSubSpectrum");
    EXPECT_FALSE(node.HasSecondAverager());
    EXPECT_EQ(node.GetInBufferLen(), 64);
    EXPECT_EQ(node.GetMemBufferLen(), 192);
    std::vector<float> x = Tone(256, 0.5, 32.0 / 256);
    std::vector<float> copy(512), dst(512, 7.0f);
    for (int k = 0; k < 4; ++k)
        node.Output(x.data() + 2 * 64 * k, 64);
    bool second = false;
    EXPECT_TRUE(node.CopyToGui(nullptr, copy, dst.data(), 256, &second));
    // The sub-spectrum has no second averager, so the flag is never set.
    EXPECT_FALSE(second);
    // Half amplitude at bin 32 reads about -6.02 dB at index 128 + 32.
    EXPECT_NEAR(dst[128 + 32], 20.0 * std::log10(0.5), 0.05);
    // Only N bins are written, so dst from 256 on keeps its fill value.
    EXPECT_EQ(dst[256], 7.0f);
}
