// The channel graph (CKalvexDspChannelSingle): construction and wiring,
// filter-row fallback, packets at every rate, block-length changes, the
// channel spectrum, the S-meter, the sub-channel switch, and audio of every
// analog mode at every channel rate measured against a numpy/scipy tone
// fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ChannelGraphTestUtil.h"
#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/RecordingNode.h"
#include "dsp/kalvexdsp/WFmTestChain.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"

namespace {

constexpr int32_t kRates[4] = {250000, 500000, 1000000, 2000000};

// Returns the name of child i, or an empty string when the node is null or has no such child, so a
// name check fails cleanly instead of dereferencing null.
std::string ChildName(CKalvexDspObj* node, int32_t i)
{
    CKalvexDspObj* c = node ? node->GetChild(i) : nullptr;
    return c ? c->GetName() : "";
}

// Every test in this fixture starts from the default filter-set table, whatever an earlier test
// changed in it.
class ChannelGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs when kNullAudio is false.
        ASSERT_TRUE(kNullAudio);
        FirSetTableRestoreDefaults();
    }
};

// Channel index i selects the name: 0 and 1 are the HF channels, 2 and 3 the VHF ones. The same
// index is returned by GetIndex and stored in _channelIdx.
TEST_F(ChannelGraphTest, NamesOfTheFourChannels)
{
    const char* names[] = {"HF1", "HF2", "VHF1", "VHF2"};
    // The source is created before the channels and outlives every channel built in the loop.
    TestSource src(0);
    for (int32_t i = 0; i < 4; ++i) {
        AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
        CKalvexDspChannelSingle ch(i, &rec, nullptr, nullptr);
        EXPECT_STREQ(ch.GetName(), names[i]);
        EXPECT_EQ(ch.GetIndex(), i);
        EXPECT_EQ(ch._channelIdx, i);
        EXPECT_TRUE(ch.IsSingleChannel());
    }
}

// A channel cannot be built without a demodulation record: the constructor throws
// std::invalid_argument rather than returning a channel with no sub-channel.
TEST_F(ChannelGraphTest, NullRecordIsRefused)
{
    TestSource src(0);
    EXPECT_THROW(CKalvexDspChannelSingle(0, nullptr, nullptr, nullptr), std::invalid_argument);
}

// For each rate index, this walks the whole node tree of channel 2 (VHF1). The converter feeds the
// noise blanker and the NCO. The blanker feeds the zoom decimators and then the channel spectrum.
// The NCO feeds the decimators, which feed the sub-spectrum and the demodulator.
TEST_F(ChannelGraphTest, NodeTreeAndLengths)
{
    for (int32_t idx = 0; idx < 4; ++idx) {
        TestSource src(idx);
        AppDemodRecord rec = MakeRecord(kRates[idx], EDEMOD_USB, 3);
        CKalvexDspChannelSingle ch(2, &rec, nullptr, nullptr);
        SCOPED_TRACE(testing::Message() << "rate index " << idx);

        CKalvexDspDataConverter* conv = ch.GetConverter();
        ASSERT_NE(conv, nullptr);
        // The input length grows with the rate (2048 << idx, e.g. 16384 at 2 MHz) while the output
        // stays at 2048, so each call is split into 2048-sample blocks.
        EXPECT_EQ(conv->GetInBufferLen(), 2048 << idx);
        EXPECT_EQ(conv->GetMaxBufferLen(), 2048 << idx);
        EXPECT_EQ(conv->GetOutBufferLen(), 2048);
        // The converter is the root of the tree: it has no parent.
        EXPECT_EQ(conv->GetParent(), nullptr);
        ASSERT_EQ(conv->GetChildCount(), 2);
        EXPECT_EQ(ChildName(conv, 0), EDspNoiseBlankerCh);
        EXPECT_EQ(ChildName(conv, 1), EDspNco);

        CKalvexDspNoiseBlanker* nb = ch.GetNoiseBlankerCh();
        EXPECT_FALSE(nb->GetEnable());
        EXPECT_TRUE(nb->GetPropagateOutput());
        EXPECT_EQ(nb->GetInBufferLen(), 2048);
        EXPECT_EQ(ChildName(nb, 0), EDspZoomDecimators);
        EXPECT_EQ(ChildName(ch.GetZoomDecimators(), 0), EDspSpectrumCh);
        EXPECT_TRUE(ch.GetSpectrumCh()->HasSecondAverager());
        EXPECT_EQ(ch.GetSpectrumCh()->GetFftSize(), 2048);
        EXPECT_EQ(ch.GetCapacity(), 2048);

        CKalvexDspSubChannel* sub = ch.GetSubChannel(0);
        ASSERT_NE(sub, nullptr);
        EXPECT_TRUE(sub->IsReady());
        EXPECT_EQ(sub->GetNco().GetInBufferLen(), 2048);
        EXPECT_TRUE(sub->GetNco().GetEnable());
        EXPECT_EQ(ChildName(&sub->GetNco(), 0), EDspDecimators);
        CKalvexDspDecimators* dec = sub->GetDecimators();
        // Factor = channel rate / 7812.5. For example, 250000 / 7812.5 = 32 and 2000000 / 7812.5 =
        // 256. The guard only yields 0 for a rate below 7812.5, which none of kRates is.
        EXPECT_EQ(dec->GetDecFactor(), kRates[idx] / 7812.5 > 0 ? (int32_t)(kRates[idx] / 7812.5) : 0);
        EXPECT_EQ(dec->GetSubChannelRate(), 7812.5);
        EXPECT_FLOAT_EQ(dec->GetCutOff(), 0.768f);
        EXPECT_EQ(ChildName(dec, 0), EDspSubSpectrum);
        EXPECT_EQ(ChildName(dec, 1), EDspAnalogDem);
        EXPECT_EQ(sub->GetSubSpectrum()->GetFftSize(), 256);
        EXPECT_FALSE(sub->GetSubSpectrum()->HasSecondAverager());
        CKalvexDspAnalogDemObj* dem = sub->GetDemodulator();
        EXPECT_EQ(dem->GetDemodCode(), EDEMOD_USB);
        EXPECT_EQ(dem->GetRate(), 7812.5f);
        EXPECT_EQ(dem->GetBlockLen(), 448);
        EXPECT_EQ(dem->GetIfBandwidth(), 2400.0f);
        EXPECT_EQ(dem->GetIfOffset(), 1200.0f);
        EXPECT_STREQ(dem->GetChannelName(), "VHF1");
        // 15625 Hz is twice the 7812.5 Hz sub-channel rate.
        EXPECT_EQ(dem->GetSamplingRate(), 15625u);
        ASSERT_EQ(dem->GetChildCount(), 2);
        // The demodulator's two children are both audio outputs. The main one is on; the auxiliary
        // one stays off when no device id is given.
        EXPECT_EQ(ChildName(dem, 0), "CKalvexDspAudioOut");
        EXPECT_EQ(ChildName(dem, 1), "CKalvexDspAudioOutAux");
        EXPECT_TRUE(sub->GetAudioOut()->GetEnable());
        EXPECT_FALSE(sub->GetAudioOutAux()->GetEnable());
        EXPECT_EQ(sub->GetSubSpectrumCopyCap(), 256);
        // The copy holds twice its 256 capacity.
        EXPECT_EQ(sub->GetSubSpectrumCopy().size(), 512u);
        EXPECT_EQ(sub->GetSecondBufferCap(), 256);
        EXPECT_NE(sub->GetSecondBuffer(), nullptr);
        // Every node carries the channel index.
        for (CKalvexDspObj* n : {(CKalvexDspObj*)conv, (CKalvexDspObj*)nb, (CKalvexDspObj*)&sub->GetNco(),
                                 (CKalvexDspObj*)dec, (CKalvexDspObj*)dem})
            EXPECT_EQ(n->GetId(), 2) << n->GetName();
        // A single channel has only sub-channel 0. Index 1 and negative indices give null.
        EXPECT_EQ(ch.GetSubChannel(1), nullptr);
        EXPECT_EQ(ch.GetSubChannel(-1), nullptr);
    }
}

// A non-empty device id turns the auxiliary audio output on. An empty id leaves it off, as the
// null id in NodeTreeAndLengths does.
TEST_F(ChannelGraphTest, AuxiliaryOutputIsEnabledByADeviceId)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle with(0, &rec, nullptr, L"null:0");
    ASSERT_NE(with.GetSubChannel(0), nullptr);
    EXPECT_TRUE(with.GetSubChannel(0)->GetAudioOutAux()->GetEnable());
    CKalvexDspChannelSingle empty(0, &rec, nullptr, L"");
    EXPECT_FALSE(empty.GetSubChannel(0)->GetAudioOutAux()->GetEnable());
}

// One case of the filter-row lookup. Fields: channel rate, demodulation code, and the row asked
// for. Then whether sub-channel 0 gets built, and the row written back into the record when it is.
struct FallbackCase {
    int32_t rate, code, row;
    bool built;
    int32_t storedRow;
};
// A row not valid for the rate and mode is replaced by another valid row, which is written back to
// the record. For example, WFM row 5 at 250 kHz becomes row 2. When no row exists for the mode or
// rate, no sub-channel is built and the record keeps the requested row.
const FallbackCase kFallback[] = {
    {250000, EDEMOD_WFM, 5, true, 2},  // searches downwards first
    {250000, EDEMOD_WFM, 2, true, 2},
    {2000000, EDEMOD_WFM, 6, true, 3},
    {500000, EDEMOD_CW, 6, true, 3},
    {500000, EDEMOD_AM, 9, true, 6},   // out of range
    {250000, EDEMOD_DAB, 0, false, 0}, // no DAB+ row below 2 MHz
    {123456, EDEMOD_AM, 0, false, 0},  // no filter set for that rate
};

TEST_F(ChannelGraphTest, FilterRowFallback)
{
    for (const auto& c : kFallback) {
        // ChannelRateIndex gives a negative index for an unknown rate such as 123456. Clamping to
        // 0 still provides a source for the construction.
        TestSource src(std::max(0, ChannelRateIndex(c.rate)));
        AppDemodRecord rec = MakeRecord(c.rate, c.code, c.row);
        // The constructor reports the bad row and any replacement on stdout, so that output is
        // captured around it.
        testing::internal::CaptureStdout();
        CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " code " << c.code << " row " << c.row);
        EXPECT_EQ(ch.GetSubChannel(0) != nullptr, c.built);
        EXPECT_EQ(int32_t{rec.nIfBwRow}, c.built ? c.storedRow : c.row); // (a copy: the record is packed)
        // The error line appears whenever the requested row is unusable, even when a replacement
        // is then found. The info line appears only in that replacement case. For example,
        // {500000, AM, 9} prints the error for IFBW(9) and then the info for IFBW(6).
        const bool rowValid = c.built && c.storedRow == c.row;
        const std::string err = "CKalvexDspChannelSingle[0] ERROR: subchan[0] not initializated, WRONG DEMODULATION(" +
                                std::to_string(c.code) + ") or IFBW(" + std::to_string(c.row) + ")\n";
        EXPECT_EQ(out.find(err) != std::string::npos, !rowValid) << out;
        const std::string info =
            "CKalvexDspChannelSingle[0] INFO: subchan[0] find new valid IFBW(" + std::to_string(c.storedRow) + ")\n";
        EXPECT_EQ(out.find(info) != std::string::npos, c.built && !rowValid) << out;
    }
}

// The stereo decoder each sub-channel attaches to its demodulator, in every
// mode, and how the channel's re-configurations keep it in step.
struct StereoState {
    bool enabled;        // container, RDS re-blocker and RDS decoder
    float inputRate;     // max(sub-channel rate, 62500)
    int32_t decimation;  // to 62500 Hz
    bool stereoKernel;   // false at 62500 Hz (mono kernel)
    bool rdsFed;         // 250000 Hz and more
};

// Checks that the demodulator holds the same stereo container the sub-channel built. Then compares
// the enable flags of all three stereo nodes and the container's rate settings with the expected
// state. Its ASSERTs end only this helper, not the calling test.
void ExpectStereo(CKalvexDspChannelSingle& ch, const StereoState& e)
{
    CKalvexDspSubChannel* sub = ch.GetSubChannel(0);
    ASSERT_NE(sub, nullptr);
    CKalvexWFmStereoRds* stereo = sub->GetWFmStereo();
    ASSERT_NE(stereo, nullptr);
    CKalvexDspWFmDem3* wfm = stereo->GetContainer();
    EXPECT_EQ(sub->GetDemodulator()->GetWFmStereo(), wfm);
    EXPECT_EQ(wfm->GetEnable(), e.enabled);
    EXPECT_EQ(stereo->GetRdsBuffer()->GetEnable(), e.enabled);
    EXPECT_EQ(stereo->GetRdsDecoder()->GetEnable(), e.enabled);
    EXPECT_EQ(wfm->GetInputRate(), e.inputRate);
    EXPECT_EQ(wfm->GetDecimation(), e.decimation);
    EXPECT_EQ(wfm->IsStereoKernelInUse(), e.stereoKernel);
    EXPECT_EQ(wfm->IsRdsFed(), e.rdsFed);
}

TEST_F(ChannelGraphTest, StereoDecoderIsAttachedToTheDemodulator)
{
    {
        // Another mode: attached, switched off, at 62500 Hz for a sub-channel
        // below that rate; every node carries the channel index.
        TestSource src(0);
        AppDemodRecord rec = MakeRecord(250000, EDEMOD_USB, 3);
        CKalvexDspChannelSingle ch(3, &rec, nullptr, nullptr);
        SCOPED_TRACE("USB at 7812.5 Hz");
        // USB at 7812.5 Hz: the decoder is attached but off, runs at the 62500 Hz floor with no
        // decimation, uses the mono kernel and receives no RDS.
        ExpectStereo(ch, {false, 62500.0f, 1, false, false});
        CKalvexWFmStereoRds* stereo = ch.GetSubChannel(0)->GetWFmStereo();
        EXPECT_STREQ(stereo->GetContainer()->GetName(), "EDspWFmDem");
        EXPECT_STREQ(stereo->GetRdsBuffer()->GetName(), "EDspWFmBufDspRds");
        EXPECT_STREQ(stereo->GetRdsDecoder()->GetName(), "EDspWFmRds");
        // Like the channel's own nodes, the three stereo nodes carry the channel index, 3 here.
        for (CKalvexDspObj* n : {(CKalvexDspObj*)stereo->GetContainer(), (CKalvexDspObj*)stereo->GetRdsBuffer(),
                                 (CKalvexDspObj*)stereo->GetRdsDecoder()})
            EXPECT_EQ(n->GetId(), 3) << n->GetName();
        EXPECT_EQ(stereo->GetContainer()->GetRdsChildIdx(), 0);
        // Built at 62500 Hz with a 50 kHz audio bandwidth and fraction 0.8:
        // full scale at 50000 / (2 x 0.8) Hz.
        EXPECT_FLOAT_EQ(stereo->GetContainer()->GetStereoKernel().GetFullScaleDeviation(), 31250.0f);
        // The demodulator's own children are still only the audio outputs.
        EXPECT_EQ(ch.GetSubChannel(0)->GetDemodulator()->GetChildCount(), 2);
    }
    {
        TestSource src(0);
        AppDemodRecord rec = MakeRecord(250000, EDEMOD_WFM, 0);
        CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
        SCOPED_TRACE("WFM at 250000 Hz");
        // Row 0 at 250 kHz: the sub-channel runs at 250000 Hz, decimated by 4 to 62500 Hz. At this
        // rate the stereo kernel is in use and RDS is fed.
        ExpectStereo(ch, {true, 250000.0f, 4, true, true});
        // The row's IF bandwidth and the decimators' fraction.
        EXPECT_FLOAT_EQ(ch.GetSubChannel(0)->GetWFmStereo()->GetContainer()->GetStereoKernel().GetFullScaleDeviation(),
                        150000.0f / (2.0f * 0.8f));
    }
    {
        TestSource src(3);
        AppDemodRecord rec = MakeRecord(2000000, EDEMOD_WFM, 3);
        CKalvexDspChannelSingle ch(1, &rec, nullptr, nullptr);
        SCOPED_TRACE("WFM at 62500 Hz");
        // A 2 MHz channel at row 3 gives a 62500 Hz sub-channel: no decimation, mono kernel, no
        // RDS. Before any data the status reads 0.
        ExpectStereo(ch, {true, 62500.0f, 1, false, false});
        EXPECT_EQ(ch.GetSubChannelWfmStatus(0), 0);
    }

    // The channel's operations re-configure it with the demodulator.
    TestSource src(1);
    AppDemodRecord rec = MakeRecord(500000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle ch(2, &rec, nullptr, nullptr);
    ExpectStereo(ch, {false, 62500.0f, 1, false, false});
    // The first argument of these update calls follows the channel rate index: 1 while the channel
    // is at 500 kHz, 0 after the switch to 250 kHz.
    ASSERT_TRUE(ch.UpdateSubChanDemodulation(1, 0, EDEMOD_WFM)); // row 1: 250 kHz
    {
        SCOPED_TRACE("to WFM");
        ExpectStereo(ch, {true, 250000.0f, 4, true, true});
    }
    ASSERT_TRUE(ch.UpdateSubchIFBandwidth(1, 0, 0));
    {
        SCOPED_TRACE("row 0");
        // Row 0 at 500 kHz: 500000 / 8 = 62500. The full scale is 300000 / 1.6 = 187500 Hz.
        ExpectStereo(ch, {true, 500000.0f, 8, true, true});
        EXPECT_FLOAT_EQ(ch.GetSubChannel(0)->GetWFmStereo()->GetContainer()->GetStereoKernel().GetFullScaleDeviation(),
                        300000.0f / (2.0f * 0.8f));
    }
    ASSERT_TRUE(ch.UpdateSubchIFBandwidth(1, 0, 2));
    {
        SCOPED_TRACE("row 2");
        // Row 2 at 500 kHz gives 125000 Hz: decimation 2 with the stereo kernel. Below 250000 Hz
        // RDS is not fed.
        ExpectStereo(ch, {true, 125000.0f, 2, true, false});
    }
    ASSERT_TRUE(ch.UpdateSubchIFBandwidth(1, 0, 3));
    {
        SCOPED_TRACE("row 3");
        ExpectStereo(ch, {true, 62500.0f, 1, false, false});
    }
    ASSERT_TRUE(ch.UpdateChannelSampleRate(0)); // row 3 missing at 250 kHz: row 2, 62500 Hz
    ASSERT_TRUE(ch.UpdateSubchIFBandwidth(0, 0, 0));
    {
        SCOPED_TRACE("250 kHz channel, row 0");
        ExpectStereo(ch, {true, 250000.0f, 4, true, true});
    }
    // A new IF bandwidth also rebuilds the full scale: 120000 / 1.6 = 75000 Hz.
    ASSERT_TRUE(ch.UpdateSubChanFilterParams(0, 0, 120000.0f, 0.0f));
    EXPECT_FLOAT_EQ(ch.GetSubChannel(0)->GetWFmStereo()->GetContainer()->GetStereoKernel().GetFullScaleDeviation(),
                    120000.0f / (2.0f * 0.8f));
    ASSERT_TRUE(ch.UpdateSubChanDemodulation(0, 0, EDEMOD_AM));
    {
        SCOPED_TRACE("back to AM");
        // Leaving WFM only disables the three stereo nodes. Rate, decimation and kernel keep the
        // settings of the current row, and the status reads -1.
        ExpectStereo(ch, {false, 250000.0f, 4, true, true});
        EXPECT_EQ(ch.GetSubChannelWfmStatus(0), -1);
    }
}

TEST_F(ChannelGraphTest, WideBandFmStereoAndRdsThroughTheChannel)
{
    // A broadcast multiplex at 250 kS/s as the data source delivers it: 1 kHz
    // on the left only (60 kHz deviation), pilot 6.75 kHz, RDS 2 kHz with
    // groups 0A and 2A, 40 dB carrier-to-noise.
    constexpr double fs = 250000.0;
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_WFM, 0);
    // The tapped channel (index 2) collects the demodulator's left and right audio while IQ words
    // are fed to it.
    TappedChannel tc(2, rec);
    ASSERT_NE(tc.channel->GetSubChannel(0), nullptr);
    const std::vector<float> iq =
        GenerateFm("--rate 250000 --seconds 3.0 --audio left --audio-freq 1000 --audio-dev 60000 --pilot-dev 6750 "
                   "--rds-dev 2000 --groups 0A,2A --pi 5A2B --ps \"WIRE FM \" --rt \"Through the channel\" "
                   "--snr 40 --seed 11");
    const size_t total = iq.size() / 2;
    // The generator returns interleaved I/Q floats, hence iq.size() / 2 samples. At least 3 s are
    // needed for the RDS groups to arrive.
    ASSERT_GE(total, (size_t)(3.0 * fs));

    const uint32_t packet = 2048;
    std::vector<int32_t> w(2 * packet);
    double stereoAt = -1.0, rdsAt = -1.0;
    uint16_t pi = 0;
    char ps[9] = {}, rt[65] = {};
    for (size_t pos = 0; pos + packet <= total; pos += packet) {
        for (uint32_t i = 0; i < 2 * packet; ++i)
            w[i] = (int32_t)std::lround((double)iq[2 * pos + i] * 0.5 * 1073741824.0);
        tc.Feed(w, packet);
        // t is the signal time at the end of the packet just fed; it is used to time the first
        // stereo detection and the first complete PI and PS.
        const double t = (double)(pos + packet) / fs;
        if (stereoAt < 0.0 && tc.channel->GetSubChannelWfmStatus(0) == 1)
            stereoAt = t;
        if (rdsAt < 0.0) {
            // The capacities go in by pointer, so they are set afresh before every query.
            int32_t psCap = 9, rtCap = 65;
            tc.channel->GetSubChannelWfmRdsStationInfo(0, &pi, ps, &psCap, rt, &rtCap);
            // The programme service name is eight characters with its trailing space kept, so it
            // is compared including the space.
            if (pi == 0x5A2B && std::string(ps) == "WIRE FM ")
                rdsAt = t;
        }
    }
    std::printf("WFM through the channel: stereo after %.3f s, PI and PS after %.3f s\n", stereoAt, rdsAt);
    EXPECT_GE(stereoAt, 0.0);
    EXPECT_LT(stereoAt, 0.1);
    EXPECT_EQ(tc.channel->GetSubChannelWfmStatus(0), 1);
    ASSERT_GE(rdsAt, 0.0) << "PI " << pi << " PS \"" << ps << "\"";
    EXPECT_LE(rdsAt, 3.0);
    int32_t psCap = 9, rtCap = 65;
    // The radiotext ends at its carriage return (kept as the end of text).
    EXPECT_EQ(tc.channel->GetSubChannelWfmRdsStationInfo(0, &pi, ps, &psCap, rt, &rtCap), 19);
    EXPECT_EQ(pi, 0x5A2B);
    EXPECT_STREQ(ps, "WIRE FM ");
    EXPECT_STREQ(rt, "Through the channel");

    // The last 0.5 s of audio (62500 Hz). The multiplex carries (L+R)/2 in
    // base band and (L-R)/2 on 38 kHz; the decoder halves the L+R band and
    // takes the positive-frequency half of the L-R band, so left = ((L+R)/4 +
    // (L-R)/4) x 1.1111112 = L/2 x 1.1111112 and right = ((L+R)/4 - (L-R)/4)
    // x 1.1111112 = 0 but for the crosstalk, with L = 60000 Hz over the full
    // scale of 150000 / (2 x 0.8) Hz (no de-emphasis set).
    const double rate = tc.channel->GetSubChannel(0)->GetDemodulator()->GetAudioSampleRate();
    ASSERT_EQ(rate, 62500.0);
    // 31250 frames is 0.5 s at 62500 Hz. More than twice that must exist, so the tail lies past
    // the start-up of the decoder.
    const size_t keep = 31250;
    ASSERT_GT(tc.left.size(), 2 * keep);
    const std::vector<double> l(tc.left.end() - (long)keep, tc.left.end());
    const std::vector<double> r(tc.right.end() - (long)keep, tc.right.end());
    const double aL = ToneAmplitude(l, 1000.0, rate), aR = ToneAmplitude(r, 1000.0, rate);
    // A separation of 20 dB means the 1 kHz tone on the right is at most a tenth of the one on the
    // left.
    const double separation = 20.0 * std::log10(aL / aR);
    std::printf("WFM through the channel: left %.4f right %.5f, separation %.1f dB\n", aL, aR, separation);
    EXPECT_GE(separation, 20.0);
    // 60000 / (150000 / 1.6) = 0.64; half of that is 0.32; times 1.1111112 gives about 0.3556.
    const double expectL = 0.5 * 60000.0 / (150000.0 / (2.0 * 0.8)) * 1.1111112;
    EXPECT_NEAR(20.0 * std::log10(aL / expectL), 0.0, 0.5) << "left " << aL;
}

// DAB at 250 kHz builds no sub-channel. The sub-channel operations print an error and do nothing,
// the S-meter reads -300, and the channel spectrum is still computed.
TEST_F(ChannelGraphTest, WithoutSubChannelTheOperationsReportAndTheSpectrumRuns)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_DAB, 0);
    TappedChannel tc(2, rec);
    ASSERT_EQ(tc.channel->GetSubChannel(0), nullptr);
    testing::internal::CaptureStdout();
    tc.channel->UpdateSubchFrequencyShift(0, 1000.0);
    tc.channel->UpdateSubchDemodulator(0, true);
    tc.channel->SetSubChannelAgc(0, 1, 100);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("UpdateSubchFrequencyShift() ERROR: subchan[0] is NULL\n"), std::string::npos);
    EXPECT_NE(out.find("UpdateSubchDemodulator() ERROR: subchan[0] is NULL\n"), std::string::npos);
    EXPECT_NE(out.find("SetSubChannelAgc() ERROR: subchan[0] is NULL\n"), std::string::npos);
    EXPECT_EQ(tc.channel->GetSubChannelSMeter(0), -300.0f);
    // 250000 x 100 / 2048 Hz is exactly bin 100 of the 2048-point spectrum (122.07 Hz per bin).
    // The spectrum is centred, so zero frequency is at 1024 and the peak is at 1124.
    tc.Run(Tone(0.1, 250000.0 * 100 / 2048), 250000, 0.1, 2048);
    // The buffer has room for two spectra of 2048 points; only the first is searched here.
    std::vector<float> spec(4096);
    EXPECT_TRUE(tc.channel->GetChannelSpectrum(spec.data(), 2048));
    EXPECT_EQ(std::max_element(spec.begin(), spec.begin() + 2048) - spec.begin(), 1024 + 100);
}

// One call of 2048 << idx samples reaches the blanker and the NCO as 1 << idx calls of 2048 each.
// For example, index 3 feeds 16384 samples as eight blocks. GetLastBlockLen keeps the whole call's
// length.
TEST_F(ChannelGraphTest, OneCallAtRateIndex3HandsEightBlocksToBlankerAndNco)
{
    for (int32_t idx = 0; idx < 4; ++idx) {
        TestSource src(idx);
        AppDemodRecord rec = MakeRecord(kRates[idx], EDEMOD_AM, 1);
        TappedChannel tc(0, rec);
        CKalvexDspSubChannel* sub = tc.channel->GetSubChannel(0);
        ASSERT_NE(sub, nullptr);
        // Recording nodes under the blanker and the NCO log the length of every call they receive.
        RecordingNode afterBlanker(tc.channel->GetNoiseBlankerCh(), 0, "afterBlanker", 2048, 2048);
        RecordingNode afterNco(&sub->GetNco(), 0, "afterNco", 2048, 2048);
        const uint32_t n = 2048u << idx;
        std::vector<int32_t> w(2 * (size_t)n, 1000);
        tc.Feed(w, n);
        EXPECT_EQ(afterBlanker.calls, std::vector<int32_t>((size_t)1 << idx, 2048)) << idx;
        EXPECT_EQ(afterNco.calls, std::vector<int32_t>((size_t)1 << idx, 2048)) << idx;
        EXPECT_EQ(tc.channel->GetLastBlockLen(), n);
    }
}

// A null buffer, a zero length and any input count other than 1 are ignored: nothing reaches the
// converter and the last block length stays 0. Only the count of 2 is checked for an error
// message.
TEST_F(ChannelGraphTest, CallsThatAreNoSingleChannelPacketDoNothing)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    TappedChannel tc(0, rec);
    RecordingNode rec0(tc.channel->GetConverter(), 0, "rec", 2048, 2048);
    std::vector<int32_t> w(4 * 2048, 77);
    // The channel is locked around the direct ProcessInputData calls, as for a normal feed.
    tc.channel->Lock();
    tc.channel->ProcessInputData(nullptr, 2048, 1);
    tc.channel->ProcessInputData(w.data(), 0, 1);
    testing::internal::CaptureStdout();
    tc.channel->ProcessInputData(w.data(), 2048, 2);
    tc.channel->ProcessInputData(w.data(), 2048, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    tc.channel->Unlock();
    EXPECT_TRUE(rec0.calls.empty());
    EXPECT_EQ(tc.channel->GetLastBlockLen(), 0u);
    EXPECT_NE(out.find("HF1[0] ERROR: ProcessInputData() 2 inputs"), std::string::npos) << out;
}

// The converter divides by the data source's scale for this channel. The readings fit word / 2^30
// / scale: 2^28 gives 0.25 / 0.5 = 0.5 with the first scale and 0.25 / 2 = 0.125 with the second.
TEST_F(ChannelGraphTest, ScaleChangeByTheDataSourceAppliesFromTheNextCall)
{
    TestSource src(1, 0.5f);
    AppDemodRecord rec = MakeRecord(500000, EDEMOD_AM, 1);
    TappedChannel tc(1, rec);
    RecordingNode out(tc.channel->GetConverter(), 1, "rec", 2048, 2048);
    std::vector<int32_t> w(2 * 4096, 1 << 28);
    tc.Feed(w, 4096);
    // The scale changes after the first call. The output already recorded still shows the old
    // scale, and channel 0's scale has no effect on channel 1.
    src.scales[1].store(2.0f);
    src.scales[0].store(8.0f);  // another channel's scale
    EXPECT_FLOAT_EQ(out.data.back().real(), 0.5f);
    tc.Feed(w, 4096);
    EXPECT_FLOAT_EQ(out.data.back().real(), 0.125f);
}

// Block length changes between calls: the converter is re-sized on the
// next call, no call is lost and the audio stays one continuous tone.
TEST_F(ChannelGraphTest, BlockLengthChangesBetweenCalls)
{
    TestSource src(3);
    AppDemodRecord rec = MakeRecord(2000000, EDEMOD_USB, 3, 0.0);
    TappedChannel tc(0, rec);
    tc.channel->SetSubChannelAgc(0, 0, 20);  // manual gain 1
    const double fo = -250000.0;
    // The sub-channel sits 250 kHz below the centre. A tone 1200 Hz above it gives 1200 Hz USB
    // audio.
    tc.channel->UpdateSubchFrequencyShift(0, fo);
    const SignalFn s = Tone(0.2, fo + 1200.0);
    RecordingNode blocks(tc.channel->GetConverter(), 0, "rec", 2048, 2048);
    // Every length is a multiple of 2048; 6144 becomes three blocks. Lengths both grow and shrink
    // between calls, so the converter is re-sized in both directions.
    const uint32_t lengths[] = {16384, 2048, 4096, 16384, 8192, 2048, 16384, 6144, 16384, 4096};
    int64_t pos = 0;
    size_t expectBlocks = 0;
    for (int rep = 0; rep < 12; ++rep) {
        for (uint32_t n : lengths) {
            // Each call continues the signal at sample pos, so the tone is phase-continuous across
            // calls and any dropped or repeated block shows in the fit.
            auto w = SignalWords(s, 2000000.0, pos, n);
            tc.Feed(w, n);
            pos += n;
            expectBlocks += n / 2048;
            ASSERT_EQ(tc.channel->GetLastBlockLen(), n);
            ASSERT_EQ(tc.channel->GetConverter()->GetInBufferLen(), (int32_t)n);
            ASSERT_EQ(blocks.calls.size(), expectBlocks);
        }
    }
    // 15625 Hz audio for the 7812.5 Hz sub-channel: one frame per 128 input samples.
    const double expectFrames = (double)pos / 128.0;
    // The tolerance covers audio still in flight in the filters at the end of the run.
    EXPECT_NEAR((double)tc.left.size(), expectFrames, 2 * 1984 + 256);
    ASSERT_GT(tc.left.size(), 7000u);
    std::vector<double> tail(tc.left.end() - 6000, tc.left.end());
    // The reference fits a tone to the last 6000 audio frames. f0, a0 and r0 are its frequency,
    // amplitude and residue.
    RefArrays in{{"x0", tail}, {"rate0", {15625.0}}};
    RefArrays ref = RunReference("audio_tone_reference.py", in);
    EXPECT_NEAR(ref["f0"][0], 1200.0, 0.5);
    EXPECT_NEAR(ref["a0"][0], 0.2, 0.2 * 0.06);
    EXPECT_LT(ref["r0"][0], 0.02) << "a gap or a repeated block would leave a residue";
}

TEST_F(ChannelGraphTest, DisabledSubChannelIsSilentWhileTheSpectrumRuns)
{
    TestSource src(0);
    // The last flag builds sub-channel 0 with its NCO off.
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1, 0.0, false);
    TappedChannel tc(0, rec);
    ASSERT_NE(tc.channel->GetSubChannel(0), nullptr);
    EXPECT_FALSE(tc.channel->GetSubChannel(0)->GetNco().GetEnable());
    // 250000 x 300 / 2048 Hz is exactly bin 300, so the spectrum peak is at 1024 + 300.
    const double f = 250000.0 * 300 / 2048;
    tc.channel->UpdateSubchFrequencyShift(0, f);
    tc.Run(Tone(0.3, f), 250000, 0.5, 2048);
    EXPECT_TRUE(tc.left.empty());
    // A disabled sub-channel reads -200, distinct from the -300 of an absent one.
    EXPECT_EQ(tc.channel->GetSubChannelSMeter(0), -200.0f);
    std::vector<float> spec(4096);
    EXPECT_TRUE(tc.channel->GetChannelSpectrum(spec.data(), 2048));
    EXPECT_EQ(std::max_element(spec.begin(), spec.begin() + 2048) - spec.begin(), 1024 + 300);

    tc.channel->UpdateSubchDemodulator(0, true);
    tc.Run(Tone(0.3, f), 250000, 0.5, 2048);
    EXPECT_GT(tc.left.size(), 10000u);
    // Once enabled, the S-meter reads the tone level: 20 x log10(0.3) is about -10.5 dB.
    EXPECT_NEAR(tc.channel->GetSubChannelSMeter(0), 20.0 * std::log10(0.3), 0.5);
    tc.channel->UpdateSubchDemodulator(0, false);
    const size_t frames = tc.left.size();
    tc.Run(Tone(0.3, f), 250000, 0.2, 2048);
    // After disabling again, the next 0.2 s adds no audio frames.
    EXPECT_EQ(tc.left.size(), frames);
}

// The shift tunes the NCO to -shift / rate, wrapped into [0, 1). +10000 / 250000 = 0.04 gives 1 -
// 0.04 = 0.96, and -10000 gives 0.04. The shift is also stored in the record. The SAM lock counter
// stays at 0 after retuning.
TEST_F(ChannelGraphTest, FrequencyShiftIsStoredAndTunesTheNco)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_SAM, 1);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    ch.UpdateSubchFrequencyShift(0, 10000.0);
    EXPECT_NEAR(ch.GetSubChannel(0)->GetNco().GetFrequency(), 0.96f, 1e-6);
    EXPECT_EQ(double{rec.dSubChanOffset}, 10000.0);
    ch.UpdateSubchFrequencyShift(0, -10000.0);
    EXPECT_NEAR(ch.GetSubChannel(0)->GetNco().GetFrequency(), 0.04f, 1e-6);
    EXPECT_EQ(double{rec.dSubChanOffset}, -10000.0);
    EXPECT_EQ(ch.GetSubChannel(0)->GetDemodulator()->GetSamDem()->GetLockCounter(), 0);
}

// --- Channel spectrum: a bin-centred carrier at its bin and level ---

struct SpectrumCase {
    // Rate index, zoom factor, the bin the carrier is placed in (negative: below the centre), and
    // its amplitude.
    int32_t rateIdx, zoom, bin;
    double amplitude;
};
// Each rate appears once without zoom and once with a zoom of 2 to 16. Bins lie on both sides of
// the centre.
const SpectrumCase kSpectrum[] = {
    {0, 1, 300, 0.1},   {1, 1, -411, 0.5},  {2, 1, 17, 0.01},  {3, 1, -900, 0.25},
    {0, 4, 500, 0.1},   {1, 2, -700, 0.05}, {2, 8, 250, 0.3},  {3, 16, -333, 0.02},
};

TEST_F(ChannelGraphTest, ChannelSpectrumShowsTheCarrierAtItsBinAndLevel)
{
    for (const auto& c : kSpectrum) {
        const double fs = kRates[c.rateIdx];
        TestSource src(c.rateIdx);
        AppDemodRecord rec = MakeRecord((int32_t)fs, EDEMOD_AM, 1, 0.0, true, c.zoom);
        TappedChannel tc(0, rec);
        SCOPED_TRACE(testing::Message() << "rate " << fs << " zoom " << c.zoom << " bin " << c.bin);
        ASSERT_EQ(tc.channel->GetZoomDecimators()->GetZoomFactor(), c.zoom);
        // Zoom narrows the span, so a bin is fs / zoom / 2048 wide. For example, {2, 8, 250} puts
        // the carrier at 250 x 1000000 / 8 / 2048, about 15259 Hz.
        const double f = c.bin * fs / c.zoom / 2048.0;
        tc.Run(Tone(c.amplitude, f), fs, 0.2, 2048u << c.rateIdx);
        std::vector<float> spec(4096, -999.0f);
        EXPECT_TRUE(tc.channel->GetChannelSpectrum(spec.data(), 2048));
        const auto peak = std::max_element(spec.begin(), spec.begin() + 2048) - spec.begin();
        EXPECT_EQ(peak, 1024 + c.bin);
        // The spectrum is in dB of amplitude: 0.1 reads -20 dB.
        EXPECT_NEAR(spec[(size_t)peak], 20.0 * std::log10(c.amplitude), 0.5);
        // Far from the carrier the window keeps the floor low.
        EXPECT_LT(spec[(size_t)(1024 + c.bin + (c.bin > 0 ? -200 : 200))], 20.0 * std::log10(c.amplitude) - 60.0);
    }
}

// With 512 points asked, the buffer holds two spectra back to back. The carrier shows 64 bins
// above the centre in both, so the second is complete. The flag is set until cleared.
TEST_F(ChannelGraphTest, SecondSpectrumArrivesBehindTheFirst)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    TappedChannel tc(0, rec);
    tc.Run(Tone(0.1, 250000.0 * 64 / 2048), 250000, 0.1, 2048);
    std::vector<float> spec(2 * 512, -999.0f);
    tc.channel->GetChannelSpectrum(spec.data(), 512);
    EXPECT_TRUE(tc.channel->GetSecondSpectrumFlag());
    EXPECT_EQ(std::max_element(spec.begin(), spec.begin() + 512) - spec.begin(), 256 + 64);
    EXPECT_EQ(std::max_element(spec.begin() + 512, spec.end()) - spec.begin(), 512 + 256 + 64);
    tc.channel->ClearSecondSpectrumFlag();
    EXPECT_FALSE(tc.channel->GetSecondSpectrumFlag());
}

// --- S-meter: a carrier's level in dB, whatever the rate, level and scale ---

struct SMeterCase {
    // Rate index, tone amplitude, the data source's scale, and the sub-channel offset the tone is
    // placed at.
    int32_t rateIdx;
    double amplitude;
    float scale;
    double offset;
};
// Offsets reach up to 777 kHz at 2 MHz, on both sides of the centre. Scales range from 0.2162 to
// 2.5.
const SMeterCase kSMeter[] = {
    {0, 0.1, 1.0f, 37000.0},   {1, 0.5, 1.0f, -150000.0}, {2, 0.01, 1.0f, 333333.0}, {3, 0.001, 1.0f, -777000.0},
    {0, 0.25, 0.3f, -12000.0}, {1, 0.03, 2.5f, 1000.0},   {2, 0.8, 0.9f, 0.0},       {3, 0.05, 0.2162f, 600000.0},
};

TEST_F(ChannelGraphTest, SMeterReadsTheCarrierLevel)
{
    for (const auto& c : kSMeter) {
        const double fs = kRates[c.rateIdx];
        TestSource src(c.rateIdx, c.scale);
        AppDemodRecord rec = MakeRecord((int32_t)fs, EDEMOD_AM, 1);
        TappedChannel tc(3, rec);
        tc.channel->UpdateSubchFrequencyShift(0, c.offset);
        // Words carry the scale: the converter takes it out again.
        tc.Run(Tone(c.amplitude, c.offset), fs, 0.4, 2048u << c.rateIdx, c.scale);
        // The reading must be the amplitude in dB at any rate, offset or scale. For example, 0.001
        // reads -60 dB.
        EXPECT_NEAR(tc.channel->GetSubChannelSMeter(0), 20.0 * std::log10(c.amplitude), 0.5)
            << "rate " << fs << " amplitude " << c.amplitude << " scale " << c.scale;
    }
}

// --- Audio of every analog mode at every channel rate ---

struct ModeCase {
    int32_t code;
    int32_t row;
    // Fields: mode, filter row, expected tone, expected amplitude, and expected S-meter reading.
    double audioFreq;    // expected tone
    double level;        // expected amplitude (left; right for IQ too)
    double sMeterDb;     // expected S-meter reading (NAN: not checked)
};

// Every mode's signal uses this amplitude, so single-tone modes expect an S-meter of 20 x
// log10(0.1) = -20 dB.
constexpr double kA = 0.1;    // carrier amplitude
// The AM modulation depth: AM and DSB expect 0.1 x 0.5 = 0.05 and SAM twice that.
constexpr double kDepth = 0.5;

// Test signal of a mode around the sub-channel offset fo.
SignalFn ModeSignal(int32_t code, double fo, double fs)
{
    switch (code) {
    case EDEMOD_AM:
    case EDEMOD_SAM:
    // The AM-type modes share one 1 kHz modulated carrier at the offset.
    case EDEMOD_DSB: return AmSignal(kA, fo, kDepth, 1000.0);
    case EDEMOD_USB: return Tone(kA, fo + 1200.0);
    // LSB uses a tone 1200 Hz below the offset, so it gives 1200 Hz audio just as USB does from
    // above.
    case EDEMOD_LSB: return Tone(kA, fo - 1200.0);
    case EDEMOD_IQ: return Tone(kA, fo + 1200.0);
    // The CW oscillator moves the signal down by the 440 Hz pitch, the RTTY
    // one up by 1700 Hz: carriers below the dial give 740 and 850 Hz.
    case EDEMOD_CW: return Tone(kA, fo - 300.0);
    case EDEMOD_RTTY: return Tone(kA, fo - 850.0);
    // FM and WFM use 3 kHz and 25 kHz deviation with a 1 kHz tone.
    case EDEMOD_FM: return FmSignal(kA, fo, 3000.0, 1000.0);
    case EDEMOD_WFM: return FmSignal(kA, fo, 25000.0, 1000.0);
    default: return Tone(0.0, 0.0);
    }
    (void)fs;
}

ModeCase ExpectedFor(int32_t code, int32_t rateIdx)
{
    const double tone = 20.0 * std::log10(kA);
    switch (code) {
    case EDEMOD_AM: return {code, 1, 1000.0, kA * kDepth, NAN};
    case EDEMOD_SAM: return {code, 1, 1000.0, 2.0 * kA * kDepth, NAN};
    case EDEMOD_DSB: return {code, 3, 1000.0, kA * kDepth, NAN};
    case EDEMOD_USB: return {code, 3, 1200.0, kA, tone};
    case EDEMOD_LSB: return {code, 3, 1200.0, kA, tone};
    case EDEMOD_IQ: return {code, 3, 1200.0, kA, tone};
    case EDEMOD_CW: return {code, 0, 740.0, kA, tone};
    case EDEMOD_RTTY: return {code, 2, 850.0, kA, tone};
    // FM at 31250 Hz, IF 15000 Hz: full scale at 15000 / (2 x 0.8) Hz.
    case EDEMOD_FM: return {code, 1, 1000.0, 2.0 * 0.8 * 3000.0 / 15000.0, tone};
    // WFM row 0: 250 kHz (IF 150 kHz) at rate index 0, 500 kHz (300 kHz)
    // above; the stereo decoder runs. Its discriminator gives full scale at
    // IF / (2 x 0.8) Hz as FM does; the L+R band is halved ((L+R)/2), and
    // without a pilot both channels carry (L+R)/2. The de-emphasis stays off
    // until the channel's de-emphasis operation sets it.
    case EDEMOD_WFM:
        // At rate index 0: 0.5 x 1.6 x 25000 / 150000, about 0.133. At the higher rates the 300
        // kHz IF halves it to about 0.067.
        return {code, 0, 1000.0, 0.5 * 2.0 * 0.8 * 25000.0 / (rateIdx == 0 ? 150000.0 : 300000.0), tone};
    default: return {code, 0, 0, 0, NAN};
    }
}

// The result of one mode at one rate, kept from the suite setup for the parameterised test: audio
// rate, frame count, S-meter, and the audio tails that were fitted.
struct ModeRun {
    int32_t code = 0, rateIdx = 0;
    ModeCase expect{};
    double audioRate = 0;
    size_t frames = 0;
    float sMeter = 0;
    std::vector<double> left, right;
};

class ChannelModesTest : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {
public:
    // All 40 mode and rate pairs run once here, and every tail goes to a single reference run.
    // Slots maps a pair to its left slot k; the right channel is slot k + 1.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kNullAudio);
        FirSetTableRestoreDefaults();
        const int32_t codes[] = {EDEMOD_AM,  EDEMOD_SAM, EDEMOD_CW,  EDEMOD_RTTY, EDEMOD_LSB,
                                 EDEMOD_USB, EDEMOD_FM,  EDEMOD_WFM, EDEMOD_DSB,  EDEMOD_IQ};
        RefArrays in;
        int32_t k = 0;
        for (int32_t code : codes) {
            for (int32_t idx = 0; idx < 4; ++idx) {
                ModeRun run;
                run.code = code;
                run.rateIdx = idx;
                run.expect = ExpectedFor(code, idx);
                const double fs = kRates[idx];
                // Offsets on both sides of the centre, 15 % of the rate away.
                const double fo = (idx % 2 ? -0.15 : 0.15) * fs;
                TestSource src(idx);
                AppDemodRecord rec = MakeRecord((int32_t)fs, code, run.expect.row);
                // The channel index alternates between 0 and 1 with the rate index.
                TappedChannel tc(idx % 2, rec);
                if (!tc.channel->GetSubChannel(0)) {
                    // A run is stored even without a sub-channel, so the test still finds its
                    // expected row; it then fails on the missing slot.
                    Runs()[{code, idx}] = run;
                    continue;
                }
                tc.channel->UpdateSubchFrequencyShift(0, fo);
                tc.channel->SetSubChannelAgc(0, 0, 20);  // manual gain 1 (FM, WFM: no AGC)
                tc.Run(ModeSignal(code, fo, fs), fs, 0.5, 2048u << idx);
                run.audioRate = tc.channel->GetSubChannel(0)->GetDemodulator()->GetAudioSampleRate();
                run.frames = tc.left.size();
                run.sMeter = tc.channel->GetSubChannelSMeter(0);
                // The fitted tail is at most 0.2 s of audio and at most half the frames, which
                // skips the start-up.
                const size_t keep = std::min<size_t>(tc.left.size() / 2, (size_t)(0.2 * run.audioRate));
                run.left.assign(tc.left.end() - (long)keep, tc.left.end());
                run.right.assign(tc.right.end() - (long)keep, tc.right.end());
                // Tails of 1000 frames or fewer get no slot, so that test reports no audio.
                if (keep > 1000) {
                    in["x" + std::to_string(k)] = run.left;
                    in["rate" + std::to_string(k)] = {run.audioRate};
                    Slots()[{code, idx}] = k++;
                    in["x" + std::to_string(k)] = run.right;
                    in["rate" + std::to_string(k)] = {run.audioRate};
                    k++;
                }
                Runs()[{code, idx}] = run;
            }
        }
        Ref() = RunReference("audio_tone_reference.py", in);
    }

    // Function-local statics hold the results, filled once by SetUpTestSuite and read by every
    // instance of the test.
    static std::map<std::pair<int32_t, int32_t>, ModeRun>& Runs()
    {
        static std::map<std::pair<int32_t, int32_t>, ModeRun> m;
        return m;
    }
    static std::map<std::pair<int32_t, int32_t>, int32_t>& Slots()
    {
        static std::map<std::pair<int32_t, int32_t>, int32_t> m;
        return m;
    }
    static RefArrays& Ref()
    {
        static RefArrays r;
        return r;
    }
};

TEST_P(ChannelModesTest, AudioAtTheExpectedFrequencyAndLevel)
{
    const auto [code, idx] = GetParam();
    const ModeRun& run = Runs()[{code, idx}];
    SCOPED_TRACE(testing::Message() << EDemodCodeName(code) << " at " << kRates[idx] << " Hz, row " << run.expect.row);
    // The audio rate is 62500 Hz for WFM. For other modes it is the row's sub-channel rate with a
    // floor of 15625 Hz; for example, a 7812.5 Hz row gives 15625.
    const double rate = code == EDEMOD_WFM ? 62500.0
                                           : std::max(15625.0, (double)GetFirSetTable(idx, code)[run.expect.row].subRate);
    EXPECT_EQ(run.audioRate, rate);
    // 0.5 s of input: the audio of about 0.5 s (less the blocks in flight).
    EXPECT_NEAR((double)run.frames, 0.5 * rate, 0.5 * rate * 0.1 + 2048);
    ASSERT_TRUE(Slots().count({code, idx})) << "no audio";
    const int32_t k = Slots()[{code, idx}];
    RefArrays& ref = Ref();
    const double fL = ref["f" + std::to_string(k)][0], aL = ref["a" + std::to_string(k)][0];
    const double fR = ref["f" + std::to_string(k + 1)][0], aR = ref["a" + std::to_string(k + 1)][0];
    const double rL = ref["r" + std::to_string(k)][0];
    EXPECT_NEAR(fL, run.expect.audioFreq, 1.0);
    // Amplitudes are compared in dB, within 0.5 dB of the expected level.
    EXPECT_NEAR(20.0 * std::log10(aL / run.expect.level), 0.0, 0.5) << "amplitude " << aL;
    EXPECT_LT(rL, 0.1) << "not a clean tone";
    EXPECT_NEAR(fR, run.expect.audioFreq, 1.0);
    EXPECT_NEAR(20.0 * std::log10(aR / run.expect.level), 0.0, 0.5) << "amplitude " << aR;
    if (code == EDEMOD_IQ) {
        // Left I, right Q: the right channel lags by a quarter turn.
        const double d = std::remainder(ref["p" + std::to_string(k + 1)][0] - ref["p" + std::to_string(k)][0],
                                        2.0 * M_PI);
        // std::remainder maps the phase difference into [-π, π], so a lag of a quarter turn reads
        // -π/2.
        EXPECT_NEAR(d, -M_PI / 2.0, 0.05);
    } else {
        // Apart from IQ, every mode must put identical samples on both channels, frame by frame.
        for (size_t i = 0; i < run.left.size(); ++i)
            ASSERT_EQ(run.left[i], run.right[i]) << "both channels carry the same audio, frame " << i;
    }
    // Modes with no expected S-meter reading (AM, SAM, DSB) must still read above -20.5 dB.
    if (!std::isnan(run.expect.sMeterDb))
        EXPECT_NEAR(run.sMeter, run.expect.sMeterDb, 0.5);
    else
        EXPECT_GT(run.sMeter, 20.0 * std::log10(kA) - 0.5);
}

// All ten analog modes at all four rates: 40 tests, each named after its mode and channel rate.
INSTANTIATE_TEST_SUITE_P(AllModesAllRates, ChannelModesTest,
                         testing::Combine(testing::Values(EDEMOD_AM, EDEMOD_SAM, EDEMOD_CW, EDEMOD_RTTY, EDEMOD_LSB,
                                                          EDEMOD_USB, EDEMOD_FM, EDEMOD_WFM, EDEMOD_DSB, EDEMOD_IQ),
                                          testing::Values(0, 1, 2, 3)),
                         [](const testing::TestParamInfo<std::tuple<int32_t, int32_t>>& info) {
                             return std::string(EDemodCodeName(std::get<0>(info.param))) + "_" +
                                    std::to_string(kRates[std::get<1>(info.param)]);
                         });

} // namespace
