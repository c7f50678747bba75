// The stereo decoder with RDS attached to the composite demodulator
// (SetWFmStereo): WFM audio comes from the container as stereo frames at
// 62500 Hz, the RDS branch decodes the station, and other modes switch the
// branch off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnalogDemodHarness.h"
#include "dsp/kalvexdsp/WFmTestChain.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/channel/KalvexWFmStationCopy.h"
#include "dsp/kalvexdsp/demod/KalvexWFmStereoRds.h"

namespace {

// Minimal channel: reports a single channel and ignores input data; it only serves as the channel
// argument of the copy functions below.
class TestChannel : public CDspChannel {
public:
    TestChannel() : CDspChannel(0) {}
    bool IsSingleChannel() override { return true; }
    void ProcessInputData(int32_t*, uint32_t, uint32_t) override {}
};

// Pairs interleaved I/Q floats into complex samples; an odd trailing float is dropped.
std::vector<demodtest::cf> ToComplex(const std::vector<float>& iq)
{
    std::vector<demodtest::cf> x(iq.size() / 2);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = demodtest::cf(iq[2 * i], iq[2 * i + 1]);
    return x;
}

// Drops the first skip samples, or returns an empty vector when there are no more than that; 31250
// at 62500 Hz skips the first 0.5 s.
std::vector<double> Tail(const std::vector<double>& v, size_t skip)
{
    return v.size() > skip ? std::vector<double>(v.begin() + (long)skip, v.end()) : std::vector<double>();
}

} // namespace

TEST(WFmDemodulator, StereoAndRdsThroughTheDemodulator)
{
    // Bandwidth 300 kHz at 500 kHz and 150 kHz otherwise, the same choice as the test chain.
    for (float rate : {250000.0f, 500000.0f}) {
        const float bw = rate >= 500000.0f ? 300000.0f : 150000.0f;
        demodtest::DemodHarness h(EDEMOD_WFM, rate, false, bw, 0.0f);
        CKalvexWFmStereoRds stereo(0, false, bw, 0.8f, rate);
        // The container is attached before Check, the mode choice and InitUpdate, and the enable
        // checks below follow that sequence.
        h.dem->SetWFmStereo(stereo.GetContainer());
        ASSERT_TRUE(h.dem->Check(EDEMOD_WFM, rate, bw, 0.0f));
        h.dem->UpdateDemodulation(EDEMOD_WFM);
        h.dem->InitUpdate(rate, bw, 0.0f, 0);
        EXPECT_TRUE(stereo.GetContainer()->GetEnable());
        EXPECT_TRUE(stereo.GetRdsDecoder()->GetEnable());
        EXPECT_FLOAT_EQ(h.dem->GetAudioSampleRate(), 62500.0f);

        char opts[512];
        std::snprintf(opts, sizeof opts,
                      "--rate %.0f --seconds 2.0 --audio left --audio-dev 60000 --rds-dev 2000 --groups 0A,2A "
                      "--pi 2E1F --ps \"DEMOD OK\" --rt \"x\" --snr 35 --seed 5",
                      rate);
        h.Feed(ToComplex(GenerateFm(opts)));
        // 2 s at 62500 Hz is 125000 frames, about 93750 after the skip; the guard requires at
        // least 40000.
        const auto l = Tail(h.Left(), 31250), r = Tail(h.Right(), 31250);
        ASSERT_GT(l.size(), 40000u);
        // The tone is sent in the left channel only, so the separation is 20 log10(L/R) at 1 kHz
        // and must exceed 20 dB.
        const double al = ToneAmplitude(l, 1000.0, 62500.0), ar = ToneAmplitude(r, 1000.0, 62500.0);
        std::printf("demodulator at %.0f Hz: L %.4f R %.4f separation %.1f dB\n", rate, al, ar,
                    20.0 * std::log10(al / ar));
        EXPECT_GT(20.0 * std::log10(al / ar), 20.0);

        TestChannel ch;
        uint16_t pi = 0;
        char ps[9], rt[65];
        // Capacities include the terminating null: 9 for the eight-character PS, 65 for the
        // radiotext.
        int32_t psCap = 9, rtCap = 65;
        KalvexWFmCopyRdsStation(ch, EDEMOD_WFM, stereo.GetContainer(), stereo.GetRdsDecoder(), &pi, ps, &psCap, rt,
                                &rtCap);
        EXPECT_EQ(pi, 0x2E1F);
        EXPECT_STREQ(ps, "DEMOD OK");
        EXPECT_EQ(KalvexWFmCopyStereoStatus(ch, EDEMOD_WFM, stereo.GetContainer()), 1);

        // Another mode switches the whole branch off.
        h.dem->UpdateDemodulation(EDEMOD_AM);
        EXPECT_FALSE(stereo.GetContainer()->GetEnable());
        EXPECT_FALSE(stereo.GetRdsBuffer()->GetEnable());
        EXPECT_FALSE(stereo.GetRdsDecoder()->GetEnable());
        // h was declared before stereo, so h outlives it; detaching clears the pointer before
        // stereo is destroyed at the end of the iteration.
        h.dem->SetWFmStereo(nullptr);
    }
}

TEST(WFmDemodulator, RateChangeReachesTheContainer)
{
    demodtest::DemodHarness h(EDEMOD_WFM, 250000.0f, false, 150000.0f, 0.0f);
    CKalvexWFmStereoRds stereo(0, false, 150000.0f, 0.8f, 250000.0f);
    h.dem->SetWFmStereo(stereo.GetContainer());
    h.dem->UpdateDemodulation(EDEMOD_WFM);
    h.dem->InitUpdate(250000.0f, 150000.0f, 0.0f, 0);
    // At 250 kHz the output rate of 62500 Hz means a decimation of 4.
    EXPECT_EQ(stereo.GetContainer()->GetDecimation(), 4);
    ASSERT_TRUE(h.dem->Check(EDEMOD_WFM, 125000.0f, 80000.0f, 0.0f));
    // 125 kHz halves the decimation to 2, and at that rate the RDS branch is not fed.
    h.dem->Update(125000.0f, 80000.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ(stereo.GetContainer()->GetInputRate(), 125000.0f);
    EXPECT_EQ(stereo.GetContainer()->GetDecimation(), 2);
    EXPECT_FALSE(stereo.GetContainer()->IsRdsFed());
    // At 62500 Hz the container uses its mono kernel instead of the stereo kernel.
    h.dem->Update(62500.0f, 40000.0f, 0.0f, 0);
    EXPECT_FALSE(stereo.GetContainer()->IsStereoKernelInUse());
    // Detached before stereo, declared after h, is destroyed at the end of the test.
    h.dem->SetWFmStereo(nullptr);
}
