// Sub-channel decimation: the stage filters, the kernel
// CKalvexIppCplxDecimators2 against a staged scipy.signal.upfirdn and
// scipy.signal.freqz, and the node "EDspDecimators".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/DecimTestUtil.h"
#include "dsp/kalvexdsp/FirReference.h"
#include "dsp/kalvexdsp/RecordingNode.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDecimators.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxDecimators.h"

namespace {

// The half-band taps at odd distances 1, 3, 5, ... from the centre, as the
// stage filter table lists them.
const std::vector<std::vector<float>> kOddTaps = {
    {0.31715f, -0.10267f, 0.058096f, -0.037984f, 0.026231f, -0.018468f, 0.013017f, -0.0090833f, 0.0062256f,
     -0.0041643f, 0.0027026f, -0.0016918f, 0.0010147f, -0.00057853f, 0.00031036f, -0.00015446f, 6.9836e-05f,
     -2.7708e-05f, 9.0244e-06f, -2.0507e-06f},
    {0.30799f, -0.078618f, 0.027146f, -0.0080101f, 0.0016712f, -0.00018196f},
    {0.30012f, -0.06173f, 0.013063f, -0.0014522f},
    {0.30012f, -0.06173f, 0.013063f, -0.0014522f},
    {0.29306f, -0.048964f, 0.0059047f},
    {0.28129f, -0.031286f},
    {0.28129f, -0.031286f},
};

TEST(DecimStageFilters, HalfBandFiltersFollowTheTable)
{
    // The eleven filters are listed from the first stage to the last. Filters 0–6 are the
    // half-bands checked in detail below.
    const int32_t lengths[] = {79, 23, 15, 15, 11, 7, 7, 4, 4, 4, 3};
    for (int32_t k = 0; k < KALVEX_DECIM_NFILTERS; ++k)
        EXPECT_EQ(KalvexDecimFilterLen(k), lengths[k]) << k;
    // In a half-band filter the centre tap is 0.5, the taps are symmetric, and taps at even
    // distances are zero. For example, filter 5 (length 7, centre 3) has 0.28129 at distance 1, 0
    // at 2 and -0.031286 at 3.
    for (int32_t k = 0; k <= 6; ++k) {
        const float* h = KalvexDecimFilterTaps(k);
        const int32_t n = KalvexDecimFilterLen(k);
        const int32_t c = n / 2;
        EXPECT_EQ(h[c], 0.5f);
        for (int32_t d = 1; d <= c; ++d) {
            EXPECT_EQ(h[c - d], h[c + d]) << "filter " << k << " symmetric at " << d;
            const float expected = d % 2 == 0 ? 0.0f : kOddTaps[k][(d - 1) / 2];
            EXPECT_EQ(h[c + d], expected) << "filter " << k << " distance " << d;
        }
    }
    // The last four filters have short fixed taps: filters 7–9 are {1, 3, 3, 1}/8 and filter 10 is
    // {1, 2, 1}/4.
    const std::vector<float> c789 = {0.125f, 0.375f, 0.375f, 0.125f};
    const std::vector<float> c10 = {0.25f, 0.5f, 0.25f};
    for (int32_t k = 7; k <= 9; ++k)
        EXPECT_EQ(std::vector<float>(KalvexDecimFilterTaps(k), KalvexDecimFilterTaps(k) + 4), c789);
    EXPECT_EQ(std::vector<float>(KalvexDecimFilterTaps(10), KalvexDecimFilterTaps(10) + 3), c10);
    // Indices outside 0..10 give nullptr and a length of 0.
    EXPECT_EQ(KalvexDecimFilterTaps(11), nullptr);
    EXPECT_EQ(KalvexDecimFilterTaps(-1), nullptr);
    EXPECT_EQ(KalvexDecimFilterLen(11), 0);
}

TEST(DecimStageFilters, StageCount)
{
    const struct {
        int32_t factor, maxStages, expected;
    } table[] = {{1, 11, 0}, {2, 11, 1}, {4, 11, 2}, {2048, 11, 11}, {4096, 11, -1}, {3, 11, -1},
                 {0, 11, -1}, {-2, 11, -1}, {512, 9, 9}, {1024, 9, -1}};
    for (const auto& t : table)
        EXPECT_EQ(KalvexDecimStageCount(t.factor, t.maxStages), t.expected) << t.factor;
}

std::unique_ptr<CKalvexIppCplxDecimators2> MakeKernel(int32_t blockLen)
{
    // Every kernel in this file is built the same way: cut 0.8, then InitHBs, InitCics and
    // InitBuffers for the given block length.
    auto k = std::make_unique<CKalvexIppCplxDecimators2>(0.8f, blockLen, 0);
    k->InitHBs();
    k->InitCics();
    k->InitBuffers(blockLen);
    return k;
}

// Every power of two from 2^0 to 2^11.
const int32_t kFactors[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};

TEST(CplxDecimators2, EveryFactorMatchesStagedUpfirdn)
{
    constexpr int32_t kBlock = 2048;
    constexpr int32_t kBlocks = 24;
    ScratchDir dir;
    ExportStageTaps(dir);
    std::string list;
    for (int32_t f : kFactors)
        list += (list.empty() ? "" : ",") + std::to_string(f);
    // The reference writes the input and one expected stream per factor into the scratch
    // directory. Each factor is then checked against it.
    ASSERT_TRUE(RunFirReference("decim " + dir.File("ref") + " " + dir.Path() + " " + list +
                                " --block 2048 --nblocks " + std::to_string(kBlocks)));
    const std::vector<cf> x = ReadRaw<cf>(dir.File("ref/input"));
    ASSERT_EQ(x.size(), static_cast<size_t>(kBlock * kBlocks));
    for (int32_t factor : kFactors) {
        const std::vector<cf> expected = ReadRaw<cf>(dir.File("ref/expected_" + std::to_string(factor)));
        // A new kernel per factor keeps history from another factor out of the comparison. Within
        // one factor the state carries across the 24 blocks, each giving 2048/factor outputs.
        auto kernel = MakeKernel(kBlock);
        std::vector<cf> y;
        std::vector<cf> out(kBlock);
        for (int32_t b = 0; b < kBlocks; ++b) {
            const int32_t n = kernel->Decimate(AsIpp(out.data()), AsIpp(x.data() + b * kBlock), factor);
            ASSERT_EQ(n, kBlock / factor);
            y.insert(y.end(), out.begin(), out.begin() + n);
        }
        EXPECT_LT(MaxAbsDiff(y, expected), 1e-5) << "factor " << factor;
    }
}

TEST(CplxDecimators2, ToneResponseMatchesFreqzOfTheStages)
{
    constexpr int32_t kBlock = 2048;
    ScratchDir dir;
    ExportStageTaps(dir);
    for (int32_t factor : {2, 4, 128, 2048}) {
        const std::vector<double> freqs = ToneFrequencies(factor);
        ASSERT_TRUE(RunFirReference("decimresp " + dir.File("resp") + " " + dir.Path() + " " +
                                    std::to_string(factor) + " " + JoinFrequencies(freqs)));
        const std::vector<double> predicted = ReadRaw<double>(dir.File("resp/gain.f64"));
        const std::vector<double> figures = ReadRaw<double>(dir.File("resp/figures.f64"));
        ASSERT_EQ(predicted.size(), freqs.size());
        ASSERT_EQ(figures.size(), 3u);
        // The cascade's figures (from freqz of its stages): flat pass band
        // over 80 % of the output band, alias rejection beyond.
        EXPECT_GT(figures[0], -0.01) << factor;
        EXPECT_LT(figures[1], 0.01) << factor;
        EXPECT_LT(figures[2], -74.0) << factor;
        for (size_t i = 0; i < freqs.size(); ++i) {
            // A new kernel per frequency, so the previous tone leaves no history in the filters.
            auto kernel = MakeKernel(kBlock);
            const double g = ToneGain(
                [&](const std::vector<cf>& in, std::vector<cf>& out) {
                    std::vector<cf> y(kBlock);
                    const int32_t n = kernel->Decimate(AsIpp(y.data()), AsIpp(in.data()), factor);
                    out.insert(out.end(), y.begin(), y.begin() + n);
                },
                kBlock, factor, freqs[i]);
            // The absolute 3e-6 term keeps the check meaningful in the stop band, where the
            // predicted gain is tiny and the relative term alone would be too strict.
            EXPECT_NEAR(g, predicted[i], 3e-6 + 1e-4 * predicted[i])
                << "factor " << factor << " f " << freqs[i] << " (" << 20 * std::log10(predicted[i] + 1e-300)
                << " dB)";
        }
    }
}

TEST(CplxDecimators2, InvalidFactorsAndBlocksAreRefused)
{
    auto kernel = MakeKernel(2048);
    std::vector<cf> in(2048), out(2048, cf(9, 9));
    // The factors cover non-powers of two (3, 6, 2047), zero, a negative value and 4096, which is
    // above the 2048 the cascade reaches.
    for (int32_t factor : {3, 0, -2, 4096, 6, 2047})
        EXPECT_THROW(kernel->Decimate(AsIpp(out.data()), AsIpp(in.data()), factor), std::invalid_argument)
            << factor;
    // A refused call leaves the output buffer untouched.
    EXPECT_EQ(out[0], cf(9, 9));
    EXPECT_THROW(kernel->Decimate(nullptr, AsIpp(in.data()), 2), std::invalid_argument);
    // A block length that the factor does not divide.
    auto odd = MakeKernel(1000);
    // 1000/8 = 125 works. 1000/16 = 62.5 does not, so it is refused, with a message naming the
    // factor.
    EXPECT_EQ(odd->Decimate(AsIpp(out.data()), AsIpp(in.data()), 8), 125);
    EXPECT_THROW(odd->Decimate(AsIpp(out.data()), AsIpp(in.data()), 16), std::invalid_argument);
    EXPECT_NE(std::string(odd->GetMessage()).find("must be a multiple of 16"), std::string::npos);
    // Without stage states only factor 1 is possible.
    CKalvexIppCplxDecimators2 bare(0.8f, 256, 3);
    bare.InitBuffers(256);
    EXPECT_EQ(bare.GetMaxFactor(), 1);
    EXPECT_EQ(bare.Decimate(AsIpp(out.data()), AsIpp(in.data()), 1), 256);
    EXPECT_THROW(bare.Decimate(AsIpp(out.data()), AsIpp(in.data()), 2), std::invalid_argument);
    try {
        // InitBuffers(0) throws CDspIppException. The message carries the kernel's id, here #3.
        bare.InitBuffers(0);
        ADD_FAILURE() << "no exception";
    } catch (const CDspIppException& e) {
        EXPECT_STREQ(e.what(), "#3 InitBuffers()  ERROR: cic buffers bad alloc");
    }
}

TEST(CplxDecimators2, FactorOneCopiesAndFactorChangeRestartsHistory)
{
    auto kernel = MakeKernel(512);
    const std::vector<cf> x = RandomSignal(512 * 3, 21);
    std::vector<cf> out(512);
    ASSERT_EQ(kernel->Decimate(AsIpp(out.data()), AsIpp(x.data()), 1), 512);
    // Factor 1 passes the block through unchanged.
    EXPECT_EQ(out, std::vector<cf>(x.begin(), x.begin() + 512));
    ASSERT_EQ(kernel->Decimate(AsIpp(out.data()), AsIpp(x.data() + 512), 4), 128);
    // After a change of factor the cascade behaves as a new one.
    auto fresh = MakeKernel(512);
    std::vector<cf> ref(512);
    ASSERT_EQ(kernel->Decimate(AsIpp(out.data()), AsIpp(x.data() + 1024), 8), 64);
    ASSERT_EQ(fresh->Decimate(AsIpp(ref.data()), AsIpp(x.data() + 1024), 8), 64);
    // The outputs are equal sample for sample, so the switch from 4 to 8 cleared the history left
    // by earlier blocks.
    EXPECT_EQ(std::vector<cf>(out.begin(), out.begin() + 64), std::vector<cf>(ref.begin(), ref.begin() + 64));
}

// ---- the node -------------------------------------------------------------

struct Graph {
    std::unique_ptr<CKalvexDspDecimators> dec;
    std::unique_ptr<RecordingNode> spectrum;
    std::unique_ptr<RecordingNode> demod;

    Graph(int32_t id, double channelRate, double subRate, int32_t spectrumBlock, int32_t divider, int32_t demodBlock,
          int32_t inBufLen = 2048)
    {
        // The arguments are the channel rate, the sub-channel rate, cut 0.8, the input length,
        // 2048, the spectrum block, the divider and the demodulator block, in that order.
        dec = std::make_unique<CKalvexDspDecimators>(nullptr, id, channelRate, subRate, 0.8f, inBufLen, 2048,
                                                     spectrumBlock, divider, demodBlock);
        spectrum = std::make_unique<RecordingNode>(dec.get(), id, EDspSubSpectrum, 256, 256);
        demod = std::make_unique<RecordingNode>(dec.get(), id, EDspAnalogDem, 1984, 1984);
    }
};

TEST(DspDecimators, ChunksAtQuarterRate)
{
    // 250 kHz to 62.5 kHz: D = 4; each 2048-sample block gives 512 samples in
    // 8 chunks of 64 for the demodulator, a 256-sample block for the
    // sub-spectrum after every fourth chunk.
    Graph g(0, 250000.0, 62500.0, 256, 1, 64);
    ASSERT_EQ(g.dec->GetDecFactor(), 4);
    EXPECT_EQ(g.dec->GetOutBufferLen(), 256);
    EXPECT_EQ(g.dec->GetOutBufferLen1(), 64);
    EXPECT_EQ(g.dec->GetSpectrumChildIdx(), 0);
    EXPECT_EQ(g.dec->GetDemodChildIdx(), 1);
    std::vector<cf> x = RandomSignal(2048 * 3, 2);
    for (int b = 0; b < 3; ++b)
        g.dec->Output(reinterpret_cast<float*>(x.data() + b * 2048), 2048);
    // Three blocks of 8 chunks give 24 demodulator calls of 64 samples each. Spectrum blocks of
    // 256 arrive twice per block, 6 in all.
    EXPECT_EQ(g.demod->calls, std::vector<int32_t>(24, 64));
    EXPECT_EQ(g.spectrum->calls, std::vector<int32_t>(6, 256));

    auto kernel = MakeKernel(2048);
    std::vector<cf> expected, y(512);
    for (int b = 0; b < 3; ++b) {
        kernel->Decimate(AsIpp(y.data()), AsIpp(x.data() + b * 2048), 4);
        expected.insert(expected.end(), y.begin(), y.end());
    }
    // Both children receive exactly the stream the bare kernel produces at factor 4.
    EXPECT_EQ(g.demod->data, expected);
    EXPECT_EQ(g.spectrum->data, expected);
}

TEST(DspDecimators, ElevenStagesAt2MHz)
{
    // 2e6 / 976.5625 = 2048, so all eleven stages run. Each 2048-sample block yields a single
    // sample, so every buffer holds 1 sample and each child gets one call per block.
    Graph g(1, 2000000.0, 976.5625, 256, 8, 64);
    ASSERT_EQ(g.dec->GetDecFactor(), 2048);
    EXPECT_EQ(g.dec->GetKernel()->GetMaxFactor(), 2048);
    EXPECT_EQ(g.dec->GetDecBufferLen(), 1);
    EXPECT_EQ(g.dec->GetOutBufferLen(), 1);
    EXPECT_EQ(g.dec->GetOutBufferLen1(), 1);
    std::vector<cf> x = RandomSignal(2048 * 5, 3);
    for (int b = 0; b < 5; ++b)
        g.dec->Output(reinterpret_cast<float*>(x.data() + b * 2048), 2048);
    EXPECT_EQ(g.demod->calls, std::vector<int32_t>(5, 1));
    EXPECT_EQ(g.spectrum->calls, std::vector<int32_t>(5, 1));
    EXPECT_EQ(g.dec->GetKernel()->GetLastFactor(), 2048);
}

TEST(DspDecimators, RandomCallSizesEqualWholeBlocks)
{
    const std::vector<cf> x = RandomSignal(2048 * 6, 4);
    // 500000 / 31250 = 16, so 6 blocks give 768 output samples.
    Graph whole(0, 500000.0, 31250.0, 256, 1, 64);
    for (int b = 0; b < 6; ++b) {
        std::vector<cf> block(x.begin() + b * 2048, x.begin() + (b + 1) * 2048);
        whole.dec->Output(reinterpret_cast<float*>(block.data()), 2048);
    }
    Graph split(0, 500000.0, 31250.0, 256, 1, 64);
    std::mt19937 rng(8);
    for (size_t pos = 0; pos < x.size();) {
        // Piece sizes from 1 to 2048 come from a fixed seed. The node must buffer partial blocks
        // so the children see the same data and call pattern as with whole blocks.
        const size_t n = std::min<size_t>(x.size() - pos, std::uniform_int_distribution<int>(1, 2048)(rng));
        std::vector<cf> piece(x.begin() + pos, x.begin() + pos + n);
        split.dec->Output(reinterpret_cast<float*>(piece.data()), static_cast<int32_t>(n));
        pos += n;
    }
    EXPECT_EQ(split.demod->data, whole.demod->data);
    EXPECT_EQ(split.spectrum->data, whole.spectrum->data);
    EXPECT_EQ(split.demod->calls, whole.demod->calls);
    ASSERT_EQ(whole.demod->data.size(), 6u * 2048 / 16);
    // More than the input length in one call is an error, nothing buffered.
    std::vector<cf> big(4096);
    EXPECT_THROW(split.dec->Output(reinterpret_cast<float*>(big.data()), 4096), std::invalid_argument);
}

TEST(DspDecimators, CheckDecFactorTexts)
{
    Graph g(2, 250000.0, 62500.0, 256, 1, 64);
    const struct {
        int32_t factor;
        bool ok;
        const char* text;
    } table[] = {
        {1, true, nullptr},
        {2, true, nullptr},
        {2048, true, nullptr},
        {3, false, "EDspDecimators[2] ERROR: CheckDecFactor() decimation factor must be power of two\n"},
        {96, false, "EDspDecimators[2] ERROR: CheckDecFactor() decimation factor must be power of two\n"},
        {4096, false, "EDspDecimators[2] ERROR: CheckDecFactor() decimation factor must be < 2048 and > 0\n"},
        {0, false, "EDspDecimators[2] ERROR: CheckDecFactor() decimation factor must be < 2048 and > 0\n"},
        {-4, false, "EDspDecimators[2] ERROR: CheckDecFactor() decimation factor must be < 2048 and > 0\n"},
    };
    for (const auto& t : table) {
        // Factors 1 and 2048 are accepted, as are powers of two in between. For refused factors
        // the message text is checked exactly.
        EXPECT_EQ(g.dec->CheckDecFactor(t.factor), t.ok) << t.factor;
        if (t.text) {
            EXPECT_STREQ(g.dec->GetMessage(), t.text);
        }
    }
    const struct {
        float cut;
        bool ok;
    } cuts[] = {{0.5f, false}, {1.0f, false}, {0.8f, true}, {0.768f, true}, {0.8192f, true}, {-1.0f, false},
                {NAN, false}};
    for (const auto& c : cuts) {
        // Cuts of 0.768, 0.8 and 0.8192 are accepted. 0.5, 1.0, -1 and NaN are refused with the
        // same message.
        EXPECT_EQ(g.dec->CheckHBFilter(c.cut), c.ok) << c.cut;
        if (!c.ok) {
            EXPECT_STREQ(g.dec->GetMessage(), "EDspDecimators[2] ERROR: CheckHBFilter() argument out of range\n");
        }
    }
}

TEST(DspDecimators, InvalidConstructionLeavesAnInertNode)
{
    {
        // A zero sub-channel rate leaves a node with no buffers. Output then passes nothing to
        // either child.
        Graph g(1, 250000.0, 0.0, 256, 1, 64);
        EXPECT_STREQ(g.dec->GetMessage(), "EDspDecimators[1] ERROR: value must be != 0\n");
        EXPECT_EQ(g.dec->GetMaxBufferLen(), 0);
        std::vector<cf> x(2048);
        g.dec->Output(reinterpret_cast<float*>(x.data()), 2048);
        EXPECT_TRUE(g.demod->calls.empty());
        EXPECT_TRUE(g.spectrum->calls.empty());
    }
    {
        // 250000 / 83333.3 = 3: not a power of two.
        Graph g(1, 250000.0, 250000.0 / 3.0, 256, 1, 64);
        EXPECT_STREQ(g.dec->GetMessage(),
                     "EDspDecimators[1] ERROR: CheckDecFactor() decimation factor must be power of two\n");
        EXPECT_EQ(g.dec->GetMaxBufferLen(), 0);
    }
    {
        Graph g(1, 250000.0, -62500.0, 256, 1, 64);
        EXPECT_STREQ(g.dec->GetMessage(), "EDspDecimators[1] ERROR: value must be != 0\n");
    }
}

TEST(DspDecimators, ResizeOutBuffers)
{
    Graph g(0, 250000.0, 62500.0, 256, 1, 64);
    std::vector<cf> x = RandomSignal(2048, 5);
    g.dec->Output(reinterpret_cast<float*>(x.data()), 2048);
    // Row 6 at 250 kHz: D = 256, sub-spectrum block 256 / 8 = 32.
    ASSERT_TRUE(g.dec->ResizeOutBuffers(250000.0, 256, 32, 64));
    EXPECT_EQ(g.dec->GetDecFactor(), 256);
    // 2048/256 = 8 samples per input block, so each buffer holds 8 and the demodulator gets one
    // call of 8.
    EXPECT_EQ(g.dec->GetDecBufferLen(), 8);
    EXPECT_EQ(g.dec->GetOutBufferLen(), 8);
    EXPECT_EQ(g.dec->GetOutBufferLen1(), 8);
    EXPECT_DOUBLE_EQ(g.dec->GetSubChannelRate(), 976.5625);
    EXPECT_FLOAT_EQ(g.dec->GetNoiseBlanker().GetK(), 0.01f); // k of a rate below 1 kHz
    EXPECT_EQ(g.spectrum->GetInBufferLen(), 32);
    EXPECT_EQ(g.spectrum->GetMemBufferLen(), 224);
    g.demod->calls.clear();
    g.dec->Output(reinterpret_cast<float*>(x.data()), 2048);
    EXPECT_EQ(g.demod->calls, std::vector<int32_t>(1, 8));

    // Refused factors change nothing.
    for (int32_t bad : {3, 4096, 0}) {
        EXPECT_FALSE(g.dec->ResizeOutBuffers(250000.0, bad, 32, 64)) << bad;
        EXPECT_EQ(g.dec->GetDecFactor(), 256);
        EXPECT_EQ(g.dec->GetOutBufferLen(), 8);
    }
    // A spectrum block the spectrum cannot take changes nothing either.
    EXPECT_FALSE(g.dec->ResizeOutBuffers(250000.0, 4, 512, 64));
    EXPECT_EQ(g.dec->GetDecFactor(), 256);
    EXPECT_EQ(g.spectrum->GetInBufferLen(), 32);
}

TEST(DspDecimators, NoiseBlankerFollowsTheSubChannelRate)
{
    // The blanker's k depends on the sub-channel rate, as the table shows. The threshold defaults
    // to 10, and the blanker starts disabled.
    const struct {
        double subRate;
        float k;
    } table[] = {{62500.0, 0.00125f}, {250000.0, 0.00001f}, {3906.25, 0.0025f}, {1953.125, 0.005f}};
    for (const auto& t : table) {
        Graph g(0, 250000.0, t.subRate, 256, 1, 64);
        EXPECT_FLOAT_EQ(g.dec->GetNoiseBlanker().GetK(), t.k) << t.subRate;
        EXPECT_FLOAT_EQ(g.dec->GetNoiseBlanker().GetThreshold(), 10.0f);
        EXPECT_EQ(g.dec->GetNoiseBlanker().GetEnable(), 0);
    }
}

TEST(DspDecimators, NoiseBlankerZeroesImpulses)
{
    // D = 1 (62500 Hz in and out): the decimated block is the input.
    Graph g(0, 62500.0, 62500.0, 256, 1, 64);
    ASSERT_EQ(g.dec->GetDecFactor(), 1);
    g.dec->SetNoiseBlanker(true, 10.0f);
    std::vector<cf> x(2048 * 2);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = cf(0.1f * std::cos(0.01f * i), 0.1f * std::sin(0.01f * i));
    for (size_t i : {3000u, 3500u, 3501u})
        x[i] = cf(3.0f, -2.0f);
    for (int b = 0; b < 2; ++b)
        g.dec->Output(reinterpret_cast<float*>(x.data() + b * 2048), 2048);
    // Reference: the blanker rule in double precision.
    const double k = 0.00125, thr = 10.0;
    double avg = 0.0, prev = 0.0;
    std::vector<cf> expected(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        // The average takes the previous sample's power before the comparison, so a sample is
        // never judged against an average that already includes itself.
        avg = (1.0 - k) * avg + k * prev;
        const double p = std::norm(std::complex<double>(x[i]));
        prev = p;
        // A sample is blanked when its power exceeds 10 times the average. From a zero average,
        // roughly the first 85 tone samples are blanked, until the average passes 0.001. At 3501
        // the average has risen only by about 0.016, so that sample is blanked too. At 3502 it has
        // not risen enough, and the tone passes.
        expected[i] = p > avg * thr ? cf(0, 0) : x[i];
    }
    ASSERT_EQ(g.demod->data.size(), x.size());
    // Right after the reset the average is 0: the first samples are blanked,
    // later the three impulses.
    EXPECT_EQ(g.demod->data[0], cf(0, 0));
    EXPECT_EQ(g.demod->data[3000], cf(0, 0));
    EXPECT_EQ(g.demod->data[3501], cf(0, 0));
    // The sample just before the first impulse passes unchanged.
    EXPECT_EQ(g.demod->data[2999], x[2999]);
    EXPECT_EQ(g.demod->data, expected);
}

TEST(DspDecimators, TwentyFirstChildIsRefused)
{
    CKalvexDspDecimators dec(nullptr, 0, 250000.0, 62500.0, 0.8f, 2048, 2048, 256, 1, 64);
    std::vector<std::unique_ptr<RecordingNode>> kids;
    // The node takes EDSPOBJ_MAXCHILDS children. One more is refused with an exception, and the
    // child count stays the same.
    for (int i = 0; i < EDSPOBJ_MAXCHILDS; ++i)
        kids.push_back(std::make_unique<RecordingNode>(&dec, 0, "child", 64, 64));
    EXPECT_EQ(dec.GetChildCount(), EDSPOBJ_MAXCHILDS);
    RecordingNode extra(nullptr, 0, "extra", 64, 64);
    EXPECT_THROW(dec.AddChild(&extra, true), std::invalid_argument);
    EXPECT_EQ(dec.GetChildCount(), EDSPOBJ_MAXCHILDS);
}

} // namespace
