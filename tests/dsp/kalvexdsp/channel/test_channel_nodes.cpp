// The two nodes at the head of a channel graph: the input converter
// "EDspConverterCh" (raw 32-bit words to scaled complex floats, blocks of
// 2048, re-sizing, the data source's channel scale) and the sub-channel
// oscillator "EDspNco" (frequency shift with a running phase).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dsp/kalvexdsp/RecordingNode.h"
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "dsp/kalvexdsp/channel/KalvexDspDataConverter.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNco.h"

namespace {

using cf = std::complex<float>;

// Links the nodes to a stand-in data source for the test's lifetime.
class SourceFixture : public ::testing::Test {
protected:
    // Each test starts from a value-initialised status and with every channel scale at 1.0, and
    // only then links them, so a converter built in the test reads exactly these values.
    void SetUp() override
    {
        status = GuiStatus{};
        for (auto& s : scales)
            s.store(1.0f);
        // The link holds the addresses of this fixture's own members; TearDown unlinks with two
        // nulls before the fixture is destroyed, so no later code reads a dead status or scale
        // array.
        KalvexSetChannelSource(&status, scales);
    }
    void TearDown() override { KalvexSetChannelSource(nullptr, nullptr); }

    // Gives interleaved I/Q words, two per sample (the tests read words[2 * i] and words[2 * i +
    // 1]), drawn over the whole int32 range with a fixed seed so that a failure repeats.
    std::vector<int32_t> RandomWords(size_t samples, uint32_t seed)
    {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int32_t> d(std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max());
        std::vector<int32_t> w(2 * samples);
        for (auto& x : w)
            x = d(gen);
        return w;
    }

    GuiStatus status{};
    // One scale per channel index 0 to 3; std::atomic lets the test store a scale while the
    // converter loads it, with no lock.
    std::atomic<float> scales[4];
};

using ConverterTest = SourceFixture;

TEST_F(ConverterTest, ConstructionLengths)
{
    for (int32_t idx = 0; idx < 4; ++idx) {
        status.srchanidx = idx;
        // srchanidx passes straight through as the rate index for 0 to 3, so n is 2048, 4096, 8192
        // and 16384; both the input and the maximum length must equal that packet size.
        const int32_t n = 2048 << KalvexChannelSourceRateIndex();
        CKalvexDspDataConverter conv(idx, n);
        ASSERT_TRUE(conv.SetOutputBlock(2048));
        EXPECT_STREQ(conv.GetName(), "EDspConverterCh");
        EXPECT_EQ(conv.GetId(), idx);
        EXPECT_EQ(conv.GetInBufferLen(), 2048 << idx);
        EXPECT_EQ(conv.GetMaxBufferLen(), 2048 << idx);
        EXPECT_EQ(conv.GetMemBufferLen(), 0);
        EXPECT_EQ(conv.GetOutBufferLen(), 2048);
        EXPECT_TRUE(conv.GetEnable());
        conv.SetEnable(false);
        // SetEnable(false) is ignored, so a graph can never stall at its first node.
        EXPECT_TRUE(conv.GetEnable()) << "the converter cannot be switched off";
    }
    // An output block above the input block raises maxBufLen.
    CKalvexDspDataConverter small(0, 1024);
    // With input 1024 and output 2048, the maximum becomes the larger of the two (2048) while the
    // input length stays 1024.
    ASSERT_TRUE(small.SetOutputBlock(2048));
    EXPECT_EQ(small.GetInBufferLen(), 1024);
    EXPECT_EQ(small.GetMaxBufferLen(), 2048);
    EXPECT_EQ(small.GetOutBufferLen(), 2048);
}

struct ScaleCase {
    int32_t channel;
    float scale;
};
// The scales fall below and above 1, so the expected values only match when the divisor really
// uses the scale and is not a constant 2^30.
const ScaleCase kScales[] = {{0, 1.0f}, {1, 0.2162f}, {2, 4.75f}, {3, 0.0371f}};

TEST_F(ConverterTest, WordsAreDividedByTwoToThe30TimesTheScale)
{
    for (const auto& c : kScales) {
        scales[c.channel].store(c.scale);
        CKalvexDspDataConverter conv(c.channel, 4096);
        conv.SetOutputBlock(2048);
        RecordingNode rec(&conv, c.channel, "rec", 2048, 2048);
        const auto words = RandomWords(4096, 7u + (uint32_t)c.channel);
        conv.Output(words.data(), 4096);
        ASSERT_EQ(rec.calls, (std::vector<int32_t>{2048, 2048}));
        ASSERT_EQ(rec.data.size(), 4096u);
        EXPECT_EQ(conv.GetScale(), c.scale);
        // Each word is divided by 2^30 times the scale; with scale 0.2162 a word of 2^30 becomes 1
        // / 0.2162, about 4.625.
        const double div = 1073741824.0 * (double)c.scale;
        for (size_t i = 0; i < 4096; ++i) {
            const double re = words[2 * i] / div, im = words[2 * i + 1] / div;
            // A relative float tolerance, plus a tiny absolute one so that a word of zero still
            // compares.
            ASSERT_NEAR(rec.data[i].real(), re, 1e-6 * std::abs(re) + 1e-12) << i;
            ASSERT_NEAR(rec.data[i].imag(), im, 1e-6 * std::abs(im) + 1e-12) << i;
        }
    }
}

struct BlockCase {
    int32_t rateIdx;
    int32_t blocks;
};

TEST_F(ConverterTest, OnePacketGivesOneBlockPer2048Samples)
{
    // Each packet holds 2048 << rateIdx samples, so 1 << rateIdx blocks come out; both downstream
    // nodes get the same call sizes, which shows the converter fans out to every node linked to
    // it.
    for (BlockCase c : {BlockCase{0, 1}, BlockCase{1, 2}, BlockCase{2, 4}, BlockCase{3, 8}}) {
        const int32_t n = 2048 << c.rateIdx;
        CKalvexDspDataConverter conv(0, n);
        conv.SetOutputBlock(2048);
        RecordingNode first(&conv, 0, "first", 2048, 2048);
        RecordingNode second(&conv, 0, "second", 2048, 2048);
        std::vector<int32_t> words(2 * (size_t)n);
        for (int32_t i = 0; i < n; ++i)
            words[2 * i] = i << 8;
        conv.Output(words.data(), n);
        EXPECT_EQ((int32_t)first.calls.size(), c.blocks);
        EXPECT_EQ(second.calls, first.calls);
        // The blocks come in order: sample k of the packet is k << 8 / 2^30.
        for (int32_t i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ(first.data[i].real(), (float)((double)(i << 8) / 1073741824.0)) << i;
        // Once the packet is used up completely, the read position is back at 0.
        EXPECT_EQ(conv.GetReadPos(), 0);
    }
}

TEST_F(ConverterTest, RemainderIsDroppedAndNeverReadLater)
{
    CKalvexDspDataConverter conv(0, 5000);
    conv.SetOutputBlock(2048);
    RecordingNode rec(&conv, 0, "rec", 2048, 2048);
    std::vector<int32_t> words(2 * 5000);
    for (int32_t i = 0; i < 5000; ++i)
        words[2 * i] = (i + 1) << 10;
    for (int call = 0; call < 3; ++call) {
        // If the 904 dropped samples were kept, the next call's first block would start with
        // sample 4097's value and not with 1024 / 2^30.
        conv.Output(words.data(), 5000);
        ASSERT_EQ(rec.calls.size(), 2u * (size_t)(call + 1));
        // Each call starts again at the packet's first sample.
        EXPECT_FLOAT_EQ(rec.data[4096 * (size_t)call].real(), (float)(1024.0 / 1073741824.0));
        EXPECT_FLOAT_EQ(rec.data[4096 * (size_t)call + 4095].real(), (float)(4096.0 * 1024.0 / 1073741824.0));
        EXPECT_EQ(conv.GetReadPos(), 0);
    }
}

TEST_F(ConverterTest, ScaleChangeTakesEffectWithTheNextCall)
{
    CKalvexDspDataConverter conv(1, 2048);
    conv.SetOutputBlock(2048);
    RecordingNode rec(&conv, 1, "rec", 2048, 2048);
    std::vector<int32_t> words(2 * 2048, 1 << 29);
    conv.Output(words.data(), 2048);
    scales[1].store(0.25f);
    // This check comes after the store but before the next call, so the 0.5 (2^29 / 2^30 at scale
    // 1) shows that stored output is not recomputed; the next call gives 0.5 / 0.25 = 2.0.
    EXPECT_FLOAT_EQ(rec.data.back().real(), 0.5f);
    conv.Output(words.data(), 2048);
    EXPECT_FLOAT_EQ(rec.data.back().real(), 2.0f);
    EXPECT_EQ(conv.GetScale(), 0.25f);
}

TEST_F(ConverterTest, ScaleThatIsNoPositiveNumberKeepsTheScaleInUse)
{
    // The data source starts with scales of 0 until it has computed them.
    scales[2].store(0.0f);
    CKalvexDspDataConverter conv(2, 2048);
    conv.SetOutputBlock(2048);
    RecordingNode rec(&conv, 2, "rec", 2048, 2048);
    std::vector<int32_t> words(2 * 2048, 1 << 28);
    // 0, -1, NaN and infinity each leave the scale in use at 1.0, so 2^28 words give 0.25.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        scales[2].store(bad);
        conv.Output(words.data(), 2048);
        ASSERT_FLOAT_EQ(rec.data.back().real(), 0.25f) << bad;
        EXPECT_EQ(conv.GetScale(), 1.0f);
    }
    // A valid 0.5 is taken up (2^28 / 2^30 / 0.5 = 0.5), and a later 0 keeps that 0.5 and does not
    // go back to 1.0.
    scales[2].store(0.5f);
    conv.Output(words.data(), 2048);
    EXPECT_FLOAT_EQ(rec.data.back().real(), 0.5f);
    scales[2].store(0.0f);
    conv.Output(words.data(), 2048);
    EXPECT_FLOAT_EQ(rec.data.back().real(), 0.5f);
    // Any rejected scale that got through would show up here as a NaN or infinity.
    for (const cf& v : rec.data)
        ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
}

TEST_F(ConverterTest, WithoutALinkTheScaleIsOne)
{
    KalvexSetChannelSource(nullptr, nullptr);
    EXPECT_EQ(KalvexChannelSourceRateIndex(), 0);
    EXPECT_EQ(KalvexChannelSourceScale(0), 1.0f);
    // With no link, channel 0 reads a scale of 1, but index 4, outside the four channels, reads 0;
    // the converter must then fall back to 1, as 272 shows.
    EXPECT_EQ(KalvexChannelSourceScale(4), 0.0f);
    CKalvexDspDataConverter conv(3, 2048);
    conv.SetOutputBlock(2048);
    RecordingNode rec(&conv, 3, "rec", 2048, 2048);
    // -(2^30) divided by 2^30 at scale 1 gives exactly -1.0.
    std::vector<int32_t> words(2 * 2048, -(1 << 30));
    conv.Output(words.data(), 2048);
    EXPECT_FLOAT_EQ(rec.data.back().imag(), -1.0f);
}

TEST_F(ConverterTest, LinkedRateIndexIsLimited)
{
    for (int32_t idx : {0, 1, 2, 3}) {
        status.srchanidx = idx;
        EXPECT_EQ(KalvexChannelSourceRateIndex(), idx);
    }
    // Indices outside 0 to 3, both above and below, fall back to rate index 0.
    status.srchanidx = 7;
    EXPECT_EQ(KalvexChannelSourceRateIndex(), 0);
    status.srchanidx = -1;
    EXPECT_EQ(KalvexChannelSourceRateIndex(), 0);
}

// Each re-size drops the buffers until the next Output, which allocates them again; n / 2048
// blocks follow, for example 16384 gives 8.
TEST_F(ConverterTest, ResizeInputReallocatesOnTheNextOutput)
{
    CKalvexDspDataConverter conv(0, 2048);
    conv.SetOutputBlock(2048);
    RecordingNode rec(&conv, 0, "rec", 2048, 2048);
    for (int32_t n : {2048, 16384, 4096, 8192, 2048, 16384}) {
        ASSERT_TRUE(conv.ResizeInput(n));
        EXPECT_FALSE(conv.IsAllocated());
        EXPECT_EQ(conv.GetInBufferLen(), n);
        EXPECT_EQ(conv.GetMaxBufferLen(), n);
        EXPECT_EQ(conv.GetOutBufferLen(), 2048);
        const size_t before = rec.calls.size();
        std::vector<int32_t> words(2 * (size_t)n, 1 << 20);
        conv.Output(words.data(), n);
        EXPECT_TRUE(conv.IsAllocated());
        EXPECT_EQ(rec.calls.size() - before, (size_t)(n / 2048)) << n;
    }
}

TEST_F(ConverterTest, ShorterThanABlockIsRefusedAndNothingOverflows)
{
    CKalvexDspDataConverter conv(0, 4096);
    conv.SetOutputBlock(2048);
    RecordingNode rec(&conv, 0, "rec", 2048, 2048);
    // 1024 < the output block: the re-size is refused, the lengths stay.
    EXPECT_FALSE(conv.ResizeInput(1024));
    EXPECT_EQ(conv.GetInBufferLen(), 4096);
    std::vector<int32_t> words(2 * 1024, 5);
    // The 1024 samples still lack a whole 2048 block, so nothing reaches the recorder.
    conv.Output(words.data(), 1024);
    EXPECT_TRUE(rec.calls.empty());
    // A call larger than the buffers (no re-size) is dropped, not copied.
    std::vector<int32_t> big(2 * 8192, 5);
    conv.Output(big.data(), 8192);
    EXPECT_TRUE(rec.calls.empty());
    // A null pointer and a zero length both pass nothing on, and nothing is written through the
    // pointer.
    conv.Output(static_cast<const int32_t*>(nullptr), 2048);
    conv.Output(words.data(), 0);
    EXPECT_TRUE(rec.calls.empty());
}

// --- NCO ---

struct ShiftCase {
    double shift, rate;
    float expected;
};
// The result is the fraction of -shift / rate in [0, 1): 10000 at 250000 is -0.04, which gives
// 0.96; 300000 gives -1.2, which gives 0.8; 1e-12 gives 0 and not 1.0 from float rounding; a rate
// of 0 gives 0.
const ShiftCase kShifts[] = {
    {10000.0, 250000.0, 0.96f},  {-10000.0, 250000.0, 0.04f}, {0.0, 250000.0, 0.0f},
    {500000.0, 2000000.0, 0.75f}, {-750000.0, 2000000.0, 0.375f}, {1e-12, 2000000.0, 0.0f},
    {250000.0, 250000.0, 0.0f},  {-300000.0, 250000.0, 0.2f},  {300000.0, 250000.0, 0.8f},
    {1000.0, 0.0, 0.0f},
};

TEST(NcoFrequency, ForShift)
{
    for (const auto& c : kShifts) {
        const float f = CKalvexDspNco::FrequencyForShift(c.shift, c.rate);
        EXPECT_NEAR(f, c.expected, 1e-6) << c.shift << " at " << c.rate;
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
}

// SetFrequency keeps only the fraction: 1.25 gives 0.25, -0.25 gives 0.75, and 1.0, -1e-9 and NaN
// all give 0, so the stored value stays below 1.
TEST(NcoFrequency, SetFrequencyWrapsIntoOneTurn)
{
    CKalvexDspNco nco(nullptr, 0, true, 2048);
    const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {1.25f, 0.25f}, {-0.25f, 0.75f}, {1.0f, 0.0f},
                                             {-1e-9f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& [in, out] : cases) {
        nco.SetFrequency(in);
        EXPECT_NEAR(nco.GetFrequency(), out, 1e-6) << in;
        EXPECT_LT(nco.GetFrequency(), 1.0f);
    }
}

TEST(Nco, ShiftsBlocksWithAContinuousPhase)
{
    const double rate = 250000.0, shift = -37000.0;  // a tone at -37 kHz goes to 0 Hz
    CKalvexDspNco nco(nullptr, 2, true, 2048);
    RecordingNode rec(&nco, 2, "rec", 2048, 2048);
    nco.SetFrequency(CKalvexDspNco::FrequencyForShift(shift, rate));
    EXPECT_STREQ(nco.GetName(), "EDspNco");
    const int32_t blocks = 6;
    std::vector<float> in(2 * 2048);
    // The input sits at -36875 Hz; the NCO at 37000 / 250000 = 0.148 turns per sample moves it to
    // +125 Hz.
    const double w = 2.0 * M_PI * (-37000.0 + 125.0) / rate; // leaves a 125 Hz tone
    for (int32_t b = 0; b < blocks; ++b) {
        for (int32_t i = 0; i < 2048; ++i) {
            const double k = (double)b * 2048 + i;
            in[2 * i] = (float)(0.7 * std::cos(w * k));
            in[2 * i + 1] = (float)(0.7 * std::sin(w * k));
        }
        nco.Output(in.data(), 2048);
    }
    ASSERT_EQ(rec.data.size(), (size_t)blocks * 2048);
    // The NCO's magnitude is 1, so the output keeps the input amplitude of 0.7.
    EXPECT_EQ(nco.GetMagnitude(), 1.0f);
    // Against the tone of the frequency actually used (a float): what is
    // left is the phase carried from block to block.
    const double f = (double)nco.GetFrequency();
    // Expected phase = input phase plus 2π · frac(f · k), with f read back as the float in use.
    // Any phase lost at one of the five block joins would go far past the 2e-5 tolerance.
    for (size_t k = 0; k < rec.data.size(); ++k) {
        // fmod keeps the argument under one turn, so precision holds for k up to 12287.
        const double turns = std::fmod(f * (double)k, 1.0);
        const std::complex<double> want = 0.7 * std::polar(1.0, w * (double)k + 2.0 * M_PI * turns);
        ASSERT_NEAR(rec.data[k].real(), want.real(), 2e-5) << k;
        ASSERT_NEAR(rec.data[k].imag(), want.imag(), 2e-5) << k;
    }
}

TEST(Nco, DisabledPassesNothingAndResetRestartsThePhase)
{
    // Built with the third argument false, the NCO passes nothing on until SetEnable(true).
    CKalvexDspNco nco(nullptr, 0, false, 2048);
    RecordingNode rec(&nco, 0, "rec", 2048, 2048);
    std::vector<float> ones(2 * 2048);
    for (int32_t i = 0; i < 2048; ++i)
        ones[2 * i] = 1.0f;
    nco.SetFrequency(0.1f);
    nco.Output(ones.data(), 2048);
    EXPECT_TRUE(rec.calls.empty());
    nco.SetEnable(true);
    nco.Output(ones.data(), 2048);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_NE(nco.GetPhase(), 0.0f);
    // Reset(false) sets the phase to 0 but keeps the frequency, so the next block starts as if
    // freshly tuned.
    nco.Reset(false);
    EXPECT_EQ(nco.GetPhase(), 0.0f);
    EXPECT_NEAR(nco.GetFrequency(), 0.1f, 1e-7) << "a reset keeps the tuning";
    nco.Output(ones.data(), 2048);
    ASSERT_EQ(rec.calls.size(), 2u);
    // The input is 1 + 0j, so the output is the oscillator itself: cos 0 = 1, then cos(2π · 0.1).
    EXPECT_NEAR(rec.data[2048].real(), 1.0f, 1e-6);
    EXPECT_NEAR(rec.data[2049].real(), (float)std::cos(2.0 * M_PI * 0.1), 1e-6);
}

} // namespace
