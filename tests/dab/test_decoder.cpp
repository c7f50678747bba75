// The decoder channel and its demodulator without a DAB signal: refused
// settings, conversion in place with the channel scale, the 128/125
// resampler against an analytic tone, the window's read operations, and
// the null-symbol spacing that lets acquisition proceed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DabGenUtil.h"
#include "DabRunDir.h"
#include "dab/DabFiles.h"
#include "dab/JvDspDabDecoder.h"
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"

namespace {

std::unique_ptr<CJvDspDabDecoder> MakeDecoder(int ch = 2)
{
    dabtest::WorkingDir wd(dabtest::RunDir());
    auto d = std::make_unique<CJvDspDabDecoder>(ch, nullptr);
    d->Demodulator().FrameDecoder().verbose = false;
    return d;
}

std::string ConstructionError(int ch)
{
    dabtest::WorkingDir wd(dabtest::RunDir());
    try {
        CJvDspDabDecoder d(ch, nullptr);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

void Feed(CJvDspDabDecoder& d, std::vector<int32_t>& words)
{
    d.Lock();
    d.ProcessInputData(words.data(), static_cast<uint32_t>(words.size() / 2), 1);
    d.Unlock();
}

} // namespace

TEST(DabDecoder, OnlyVhfChannelsAreAccepted)
{
    EXPECT_EQ(ConstructionError(0), "CJvDABDemodulator: invalid channel (must be VHF)");
    EXPECT_EQ(ConstructionError(1), "CJvDABDemodulator: invalid channel (must be VHF)");
    EXPECT_EQ(ConstructionError(4), "CJvDABDemodulator: invalid channel (must be VHF)");
    EXPECT_EQ(ConstructionError(2), "");
    EXPECT_EQ(ConstructionError(3), "");
}

TEST(DabDecoder, ConvertsInPlaceWithTheChannelScale)
{
    auto d = MakeDecoder(3);
    std::vector<int32_t> w(2 * 16384);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<int32_t>((static_cast<int64_t>(i % 17) - 8) * (1 << 26));
    const std::vector<int32_t> orig = w;
    // The data source's scales reach the decoder through the channel-source
    // link, as in the program.
    std::atomic<float> scales[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    struct LinkScope {
        explicit LinkScope(const std::atomic<float>* scales)
        {
            KalvexGetChannelSource(&status, &old);
            KalvexSetChannelSource(status, scales);
        }
        ~LinkScope() { KalvexSetChannelSource(status, old); }
        const GuiStatus* status = nullptr;
        const std::atomic<float>* old = nullptr;
    } link(scales);
    Feed(*d, w);
    const float* f = reinterpret_cast<const float*>(w.data());
    for (size_t i = 0; i < w.size(); i += 97)
        ASSERT_FLOAT_EQ(f[i], static_cast<float>(orig[i]) / (1073741824.0f * 0.5f)) << i;
    // A scale not set yet counts as 1.
    scales[3] = 0.0f;
    w = orig;
    Feed(*d, w);
    for (size_t i = 0; i < w.size(); i += 97)
        ASSERT_FLOAT_EQ(f[i], static_cast<float>(orig[i]) / 1073741824.0f) << i;
    EXPECT_THROW(d->ProcessInputData(w.data(), 16384 / 2, 2), std::runtime_error);
}

TEST(DabDecoder, ResamplerKeepsATonesFrequencyAndLevel)
{
    // A complex tone of 300 kHz at 2.000 MS/s must come out as the same tone
    // at 2.048 MS/s: e^(j 2 pi f n / 2.048 MHz) after the filter's delay.
    std::vector<Ipp32fc> taps(DAB_RESAMPLER_TAPS);
    {
        FILE* f = std::fopen(dabtest::RunFile(DAB_TAPS_FILE).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fread(taps.data(), 8, taps.size(), f), taps.size());
        std::fclose(f);
    }
    CJvIppResampler r;
    ASSERT_TRUE(r.Init(taps.data(), DAB_RESAMPLER_TAPS));
    const double f0 = 300e3;
    std::vector<Ipp32fc> in(CJvIppResampler::kIn);
    std::vector<std::complex<double>> out;
    for (int call = 0; call < 10; ++call) {
        for (int i = 0; i < CJvIppResampler::kIn; ++i) {
            const double ph = 2 * M_PI * f0 * (call * CJvIppResampler::kIn + i) / 2e6;
            in[i] = Ipp32fc{static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph))};
        }
        r.Process(in.data());
        for (int i = 0; i < CJvIppResampler::kOut; ++i)
            out.emplace_back(r.Output()[i].re, r.Output()[i].im);
    }
    ASSERT_EQ(out.size(), 40960u) << "4000 samples in give 4096 out";
    // Past the filter's settling: unit level and the expected phase step.
    const double step = 2 * M_PI * f0 / 2.048e6;
    double maxLevelErr = 0, maxStepErr = 0;
    for (size_t n = 8192; n + 1 < out.size(); ++n) {
        maxLevelErr = std::max(maxLevelErr, std::fabs(std::abs(out[n]) - 1.0));
        const double d = std::arg(out[n + 1] * std::conj(out[n]));
        maxStepErr = std::max(maxStepErr, std::fabs(d - step));
    }
    EXPECT_LT(maxLevelErr, 0.01);
    EXPECT_LT(maxStepErr, 0.01);
}

TEST(DabDecoder, WindowReadsAreBounded)
{
    auto d = MakeDecoder();
    EXPECT_FALSE(d->IsSynced());
    DABSubchInfo sc{};
    EXPECT_FALSE(d->GetSubchInfo(64, &sc));
    EXPECT_FALSE(d->GetSubchInfo(-1, &sc));
    EXPECT_TRUE(d->GetSubchInfo(63, &sc));
    std::vector<float> buf(4096, 12345.0f);
    d->GetSymbolSpectrum(buf.data(), 5000);
    EXPECT_EQ(buf[2047], -160.0f - 0.0f) << "cleared spectrum before any symbol";
    EXPECT_EQ(buf[2048], 12345.0f) << "at most 2048 points";
    std::vector<float> i(8000, 7.0f), q(8000, 7.0f);
    EXPECT_EQ(d->GetIqPlanes(i.data(), q.data(), 8000), 6144);
    EXPECT_EQ(i[6144], 7.0f);
    DABEnsembleInfo ens;
    d->GetEnsembleInfo(&ens);
    EXPECT_EQ(ens.EId, 0xFFFFFFFFu);
    EXPECT_EQ(ens.selectedService, -1);
    d->SelectService(0x12345);
    d->GetEnsembleInfo(&ens);
    EXPECT_EQ(ens.selectedService, -1);
    d->SelectService(0x5A01);
    d->Reset();
    d->GetEnsembleInfo(&ens);
    EXPECT_EQ(ens.selectedService, 0x5A01) << "the selection survives a reset";
}

TEST(DabDecoder, NoiseNeverSyncsAndDropsNothing)
{
    auto d = MakeDecoder();
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<int32_t> w(2 * 16384);
    for (int p = 0; p < 300; ++p) {
        for (auto& x : w)
            x = static_cast<int32_t>(g(rng) * 1e8f);
        Feed(*d, w);
        ASSERT_FALSE(d->IsSynced());
    }
    EXPECT_EQ(d->DroppedBlocks(), 0u);
    EXPECT_EQ(d->DemodOverruns(), 0u);
}

namespace {

// Demodulator fed at 2.048 MS/s with noise and zero-power stretches of a
// null symbol's length: returns how often fine synchronisation was entered.
uint64_t FineSyncAttemptsForNullSpacing(int spacingBlocks)
{
    dabtest::WorkingDir wd(dabtest::RunDir());
    CDABDemodulator demod;
    demod.FrameDecoder().verbose = false;
    std::mt19937 rng(11);
    std::normal_distribution<float> g(0.0f, 1.0f);
    const int64_t null1 = 120000, null2 = null1 + static_cast<int64_t>(spacingBlocks) * 1024;
    std::vector<Ipp32fc> blk(CDABDemodulator::kBlock);
    int64_t n = 0;
    const int64_t end = null2 + 40000;
    while (n < end) {
        for (auto& s : blk) {
            const bool silent = (n >= null1 && n < null1 + DAB_NULL_SAMPLES) || (n >= null2 && n < null2 + DAB_NULL_SAMPLES);
            s = silent ? Ipp32fc{0.0f, 0.0f} : Ipp32fc{g(rng), g(rng)};
            ++n;
        }
        demod.Process(blk.data());
    }
    return demod.FineSyncAttempts();
}

} // namespace

TEST(DabDemodulator, SecondNullMustFollowOneFrameLater)
{
    struct Case {
        int spacing;
        bool proceeds;
    };
    const Case cases[] = {{189, false}, {190, true}, {192, true}, {194, true}, {195, false}};
    for (const Case& c : cases)
        EXPECT_EQ(FineSyncAttemptsForNullSpacing(c.spacing) > 0, c.proceeds) << "spacing " << c.spacing;
}

TEST(DabDemodulator, FiveGroupsAreReducedToTheStrongestFour)
{
    // Main identifiers 39 (groups 0, 3, 6, 7) and 40 (groups 0, 3, 5, 7) on
    // the same comb, the second 8 dB down: five groups are above threshold,
    // the weakest (5) goes, and 39 is listed with the reduced flag and the
    // pattern as seen.
    dabtest::ScratchDir dir;
    const std::string iq = dir.file("r.iq32");
    ASSERT_TRUE(dabtest::Generate("--seconds 2.5 --snr 25 --seed 3 --tii 39:5 --tii 40:5:0:-8 --i32 " + iq +
                                  " --json " + dir.file("r.json")));
    auto d = MakeDecoder();
    std::ifstream f(iq, std::ios::binary);
    std::vector<int32_t> w(2 * 16384);
    while (f.read(reinterpret_cast<char*>(w.data()), static_cast<std::streamsize>(w.size() * 4)))
        Feed(*d, w);
    DABTiiInfo tii{};
    d->GetTiiInfo(&tii);
    ASSERT_EQ(tii.count, 1);
    EXPECT_EQ(tii.entries[0].mainId, 39);
    EXPECT_EQ(tii.entries[0].subId, 5);
    EXPECT_EQ(tii.entries[0].reduced, 1);
    EXPECT_EQ(tii.entries[0].pattern, 0x97);
    EXPECT_EQ(tii.entries[0].delay, 0);
}

namespace {

// Logical frames of the selected service per Process call of a demodulator
// fed a generated DAB+ multiplex in blocks of 4096 samples.
struct CifTiming {
    uint64_t frames = 0;          // transmission frames completed
    int logicalFrames = 0;        // logical frames (CIFs) decoded
    int mostInOneCall = 0;        // the most logical frames out of one call
    int onFrameEndCalls = 0;      // logical frames out of calls that completed a frame
    uint64_t superframes = 0;
};

CifTiming DecodeCifTiming(const std::string& cf32)
{
    CifTiming t;
    std::ifstream in(cf32, std::ios::binary);
    std::vector<Ipp32fc> blk(CDABDemodulator::kBlock);
    CDABDemodulator demod;
    demod.FrameDecoder().verbose = false;
    demod.FrameDecoder().SelectService(0x5A01);
    int inCall = 0;
    demod.FrameDecoder().logicalFrameSink = [&](const uint8_t*, int) { ++inCall; };
    while (in.read(reinterpret_cast<char*>(blk.data()), static_cast<std::streamsize>(blk.size() * sizeof(Ipp32fc)))) {
        inCall = 0;
        const uint64_t before = demod.FramesDecoded();
        demod.Process(blk.data());
        t.logicalFrames += inCall;
        t.mostInOneCall = std::max(t.mostInOneCall, inCall);
        if (demod.FramesDecoded() != before)
            t.onFrameEndCalls += inCall;
    }
    t.frames = demod.FramesDecoded();
    t.superframes = demod.FrameDecoder().plusStats.superframes;
    return t;
}

} // namespace

// The MSC of a frame is decoded CIF by CIF as its 18 symbols come in: no call
// yields more than one logical frame, and only the last CIF of each frame
// comes out of the call that completes the frame. The audio still decodes
// (superframes of the DAB+ service).
TEST(DabDemodulator, EachCifIsDecodedAsSoonAsItsSymbolsAreIn)
{
    dabtest::ScratchDir dir;
    const std::string cf32 = dir.file("plus.cf32");
    ASSERT_TRUE(dabtest::Generate("--seconds 2 --start-offset 0 --snr 25 --seed 9 --dabplus 1:mono48 --f32 " + cf32 +
                                  " > /dev/null"));
    dabtest::WorkingDir wd(dabtest::RunDir());
    ASSERT_TRUE(wd.ok());
    const CifTiming t = DecodeCifTiming(cf32);
    ASSERT_GE(t.frames, 16u) << "the demodulator did not synchronise";
    // Every CIF after the time de-interleaver's 15-CIF delay and the frame
    // that brings the service's sub-channel.
    EXPECT_GE(t.logicalFrames, 4 * static_cast<int>(t.frames) - 15 - 4);
    EXPECT_EQ(t.mostInOneCall, 1);
    EXPECT_LE(t.onFrameEndCalls, static_cast<int>(t.frames));
    EXPECT_GE(t.superframes, 5u);
}
