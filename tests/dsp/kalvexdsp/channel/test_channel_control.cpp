// Control operations of the single channel: the checks over every
// demodulation code, channel, rate index and filter row; the updates, whose
// effect is measured on the audio (tone frequency against a numpy/scipy fit,
// pass band on white noise against a Welch spectrum); the setters and
// getters; and the reports of a channel without a sub-channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ChannelGraphTestUtil.h"
#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/WFmTestChain.h"
#include "dsp/kalvexdsp/demod/KalvexAnalogDemWfmMono.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCwResIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSMeter.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubNco.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealIir1.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "dsp/kalvexdsp/audio/KalvexXAudio2Mux.h"

namespace {

// Channel rates by rate index (the source's srchanidx), each double the one before. Records are
// built from them, and expected decimation factors derive from them; for example, index 2 gives
// 1000000 / 15625 = 64.
constexpr int32_t kRates[4] = {250000, 500000, 1000000, 2000000};

// Captured output may carry other lines around a message, so the tests check messages by substring
// rather than by equality.
bool Contains(const std::string& s, const std::string& what)
{
    return s.find(what) != std::string::npos;
}

// The codes each channel accepts, written out independently of the table.
bool Accepts(int32_t channel, int32_t code)
{
    // Channels 0 and 1 accept this first list and any other channel index the second. Codes 0, 9
    // and 12 are in neither list, so every channel refuses them.
    static const std::vector<int32_t> hf = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    static const std::vector<int32_t> vhf = {1, 3, 4, 5, 6, 7, 8, 11, 10};
    // Channel indices 0 and 1 take the hf list; 2 and 3 take the vhf list.
    const auto& l = channel < 2 ? hf : vhf;
    return std::find(l.begin(), l.end(), code) != l.end();
}

// Sub-channel rates of the filter rows, written out independently.
double RowRate(int32_t code, int32_t rateIdx, int32_t row)
{
    // Default rows start at 62500 Hz and halve per row down to 976.5625 Hz at row 6. They are the
    // same for every rate index.
    static const double common[7] = {62500, 31250, 15625, 7812.5, 3906.25, 1953.125, 976.5625};
    // Rows outside 0..6 have no rate. The row-range test, which runs rows -1 to 7, relies on this
    // to expect the index error at both ends.
    if (row < 0 || row > 6)
        return 0.0;
    switch (code) {
    // CW has rows 0..3 only, mapped onto the four slowest common rates. Row 0 gives 7812.5 Hz, the
    // rate the CW switch test expects.
    case EDEMOD_CW: return row <= 3 ? common[row + 3] : 0.0;
    // WFM rows depend on the rate: three rows at rate index 0, four at any other index. Row 2 at
    // index 0 is 62500 Hz.
    case EDEMOD_WFM: {
        static const double w0[7] = {250000, 125000, 62500, 0, 0, 0, 0};
        static const double w1[7] = {500000, 250000, 125000, 62500, 0, 0, 0};
        return rateIdx == 0 ? w0[row] : w1[row];
    }
    // DAB+ has one row, and only at rate index 3 (2 MHz). At the other indices a DAB+ record
    // yields a channel without a sub-channel.
    case EDEMOD_DAB: return (rateIdx == 3 && row == 0) ? 2000000.0 : 0.0;
    // Every other code uses all seven common rows at every rate index.
    default: return common[row];
    }
}

// The row a record's row falls back to (lower first at equal distance).
int32_t UsableRow(int32_t code, int32_t rateIdx, int32_t row)
{
    // A row with its own rate is kept as it is.
    if (RowRate(code, rateIdx, row) > 0.0)
        return row;
    // The search works outward by distance, trying the lower row before the higher. For example,
    // WFM at index 0 from row 5: rows 4 and 6 have no rate, then 3 and 7, then row 2 (62500 Hz) is
    // found at d = 3, which is the row the WFM switch test expects.
    for (int32_t d = 1; d < 14; ++d) {
        if (RowRate(code, rateIdx, row - d) > 0.0)
            return row - d;
        if (RowRate(code, rateIdx, row + d) > 0.0)
            return row + d;
    }
    // -1 means the code has no row at all at this rate, as with DAB+ at rate indices 0 to 2.
    return -1;
}

// Fixture shared by all tests. It resets the global filter-row table around each test.
class ChannelControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The assertion confirms that the header's setenv has run, so sound-card outputs opened by
        // the channels go to the null back end.
        ASSERT_TRUE(kNullAudio);
        // The filter-row table is global. Tests write to it through shownFraction, SetFirSetEntry
        // and UpdateSubChanFilterParams, so it is restored before and after each test to keep
        // changes from leaking between tests.
        FirSetTableRestoreDefaults();
    }
    void TearDown() override { FirSetTableRestoreDefaults(); }
};

// Flushing first makes buffered printf output from the channel part of the capture. Call it
// exactly once after each CaptureStdout.
std::string Captured()
{
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// --- checks ---

TEST_F(ChannelControlTest, CheckSubChanDemodulationOverEveryCodeChannelRateAndRow)
{
    // Over the 4 rates, 4 channels, 3 rows and 13 codes, 624 checks run in all.
    int32_t accepted = 0, refused = 0;
    for (int32_t rateIdx = 0; rateIdx < 4; ++rateIdx) {
        // The source is installed for each rate index and removed when it goes out of scope at the
        // end of the iteration.
        TestSource src(rateIdx);
        for (int32_t channel = 0; channel < 4; ++channel) {
            // An AM record at row 0 gives a sub-channel on every channel and rate, which the
            // assertion confirms.
            AppDemodRecord rec = MakeRecord(kRates[rateIdx], EDEMOD_AM, 0);
            CKalvexDspChannelSingle ch(channel, &rec, nullptr, nullptr);
            ASSERT_NE(ch.GetSubChannel(0), nullptr);
            // The first, middle and last rows stand in for the row range.
            for (int32_t row : {0, 3, 6}) {
                for (int32_t code = 0; code <= 12; ++code) {
                    // The check takes no row argument, yet the expected result depends on this
                    // row. The channel therefore reads the row from the record it holds by
                    // pointer.
                    rec.nIfBwRow = row;
                    const AppDemodRecord before = rec;
                    const bool listed = Accepts(channel, code);
                    // A listed code passes whenever any row is usable at the rate, through the
                    // nearest-row fallback, not only when the requested row is.
                    const bool hasRow = UsableRow(code, rateIdx, row) >= 0;
                    // Both conditions must hold: the channel's list and a usable row.
                    const bool expect = listed && hasRow;
                    // Captured so that the message for each refusal can be matched.
                    testing::internal::CaptureStdout();
                    const bool got = ch.CheckSubChanDemodulation(rateIdx, 0, code);
                    const std::string out = Captured();
                    // The trace labels each failure with its rate, channel, row and code.
                    SCOPED_TRACE(testing::Message() << "rate " << rateIdx << " channel " << channel << " row " << row
                                                    << " code " << code);
                    EXPECT_EQ(got, expect) << out;
                    // When a code is not in the list, the list message is expected; the row
                    // message is checked only for listed codes.
                    if (!listed) {
                        EXPECT_TRUE(Contains(out, "CheckSubChanDemodulation() ERROR: NOT VALID DEMODULATION for "
                                                  "channel[" + std::to_string(channel) + "].subchannel[0]\n"))
                            << out;
                    } else if (!hasRow) {
                        // A listed code with no usable row at this rate reports the IFBW message.
                        EXPECT_TRUE(Contains(out, "CheckSubChanDemodulation() ERROR: NOT VALID IFBW for this "
                                                  "SUB-CHANNEL SAMPLE RATE\n"))
                            << out;
                    }
                    // A check changes nothing.
                    EXPECT_EQ(std::memcmp(&rec, &before, sizeof(rec)), 0);
                    // The demodulator stays AM, so the check built or switched nothing.
                    EXPECT_EQ(ch.GetSubChannel(0)->GetDemodulator()->GetDemodCode(), EDEMOD_AM);
                    (got ? accepted : refused)++;
                }
            }
        }
    }
    // Both counts must be large, so neither outcome is covered only by a handful of cases.
    EXPECT_GT(accepted, 200);
    EXPECT_GT(refused, 200);
}

TEST_F(ChannelControlTest, DemodulationEdgeCasesOfTheChannelLists)
{
    // Rate index 3 gives DAB+ its row, so each refusal here comes from the channel lists alone.
    TestSource src(3);
    struct Case {
        int32_t channel, code;
        bool ok;
    } cases[] = {
        {2, EDEMOD_SAM, false}, {3, EDEMOD_SAM, false}, {0, EDEMOD_DAB, false}, {1, EDEMOD_DAB, false},
        {0, EDEMOD_DSB, false}, {1, EDEMOD_DSB, false}, {2, EDEMOD_DSB, false}, {3, EDEMOD_DSB, false},
        {2, EDEMOD_DAB, true},  {0, EDEMOD_SAM, true},
    };
    // A fresh channel for each case, built with AM so a sub-channel exists.
    for (const auto& c : cases) {
        AppDemodRecord rec = MakeRecord(2000000, EDEMOD_AM, 0);
        CKalvexDspChannelSingle ch(c.channel, &rec, nullptr, nullptr);
        EXPECT_EQ(ch.CheckSubChanDemodulation(3, 0, c.code), c.ok) << c.channel << " " << c.code;
    }
}

// Without a sub-channel, both checks fail and report it.
TEST_F(ChannelControlTest, CheckSubChanDemodulationRefusesAMissingSubChannel)
{
    TestSource src(0);
    // DAB+ has no row at rate index 0, so channel 2 builds no sub-channel.
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_DAB, 0); // no row at 250 kHz: no sub-channel
    CKalvexDspChannelSingle ch(2, &rec, nullptr, nullptr);
    ASSERT_EQ(ch.GetSubChannel(0), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ch.CheckSubChanDemodulation(0, 0, EDEMOD_AM));
    // The preset 7 shows that the failed rate check still writes 0 to the result.
    int32_t result = 7;
    // Rate index 1 is asked; the missing sub-channel fails the check regardless.
    EXPECT_FALSE(ch.CheckChannelSampleRate(1, &result));
    const std::string out = Captured();
    EXPECT_EQ(result, 0);
    // Only the demodulation check's message is matched here.
    EXPECT_TRUE(Contains(out, "CheckSubChanDemodulation() ERROR: subchan[0] is NULL\n")) << out;
}

// Each case is built at every starting rate and then checked against every target rate.
TEST_F(ChannelControlTest, CheckChannelSampleRateOverCodesRowsAndRates)
{
    // Cases mix channels, codes and rows, including rows that some rates lack, such as WFM row 3
    // and CW row 3.
    struct Case {
        int32_t channel, code, row;
    } cases[] = {
        {0, EDEMOD_AM, 0},  {0, EDEMOD_AM, 6},  {0, EDEMOD_SAM, 2},  {0, EDEMOD_CW, 0},  {0, EDEMOD_CW, 3},
        {1, EDEMOD_RTTY, 5}, {1, EDEMOD_LSB, 4}, {1, EDEMOD_USB, 6}, {0, EDEMOD_FM, 0},  {0, EDEMOD_WFM, 0},
        {0, EDEMOD_WFM, 3}, {1, EDEMOD_IQ, 1},  {2, EDEMOD_DAB, 0},  {3, EDEMOD_FM, 1},
    };
    // Outer loop over the cases.
    for (const auto& c : cases) {
        for (int32_t from = 0; from < 4; ++from) {
            TestSource src(from);
            AppDemodRecord rec = MakeRecord(kRates[from], c.code, c.row);
            CKalvexDspChannelSingle ch(c.channel, &rec, nullptr, nullptr);
            // A DAB+ record at rates below 2 MHz yields no sub-channel, so there is nothing to
            // check.
            if (!ch.GetSubChannel(0))
                continue; // DAB+ exists at 2 MHz only
            // The row is read back after construction because it may differ from c.row once the
            // channel has settled the record.
            const int32_t recRow = rec.nIfBwRow;
            for (int32_t to = 0; to < 4; ++to) {
                SCOPED_TRACE(testing::Message() << EDemodCodeName(c.code) << " row " << recRow << " " << from
                                                << " -> " << to);
                // The result is 1 when the row, or its nearest fallback, exists at the target
                // rate, and -1 otherwise.
                int32_t expect = 1;
                if (UsableRow(c.code, to, recRow) < 0)
                    expect = -1;
                // The preset 99 shows that the check always writes the result.
                int32_t result = 99;
                testing::internal::CaptureStdout();
                const bool ok = ch.CheckChannelSampleRate(to, &result);
                const std::string out = Captured();
                // The result value is compared with the captured output attached, to help diagnose
                // a failure.
                EXPECT_EQ(result, expect) << out;
                // The boolean return agrees with a result of 1.
                EXPECT_EQ(ok, expect == 1);
                // Unary plus passes the field's value rather than a reference to the macro. The
                // record keeps its rate and row, since a check changes nothing.
                EXPECT_EQ(+rec.nSampleRate, kRates[from]);
                // The row, like the rate, is left as it was.
                EXPECT_EQ(+rec.nIfBwRow, recRow);
            }
        }
    }
}

// Every non-DAB+ code on channel 0 at each rate.
TEST_F(ChannelControlTest, CheckSubchIFBandwidthOverEveryRow)
{
    const int32_t codes[] = {EDEMOD_AM, EDEMOD_SAM, EDEMOD_CW, EDEMOD_RTTY, EDEMOD_LSB, EDEMOD_USB,
                             EDEMOD_FM, EDEMOD_WFM, EDEMOD_IQ};
    // One source per rate index.
    for (int32_t rateIdx = 0; rateIdx < 4; ++rateIdx) {
        TestSource src(rateIdx);
        // Nine codes, each built at row 0.
        for (int32_t code : codes) {
            AppDemodRecord rec = MakeRecord(kRates[rateIdx], code, 0);
            CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
            // Row 0 exists for every one of these codes, so a sub-channel is always built.
            ASSERT_NE(ch.GetSubChannel(0), nullptr);
            // Rows -1 and 7 fall outside the table.
            for (int32_t row = -1; row <= 7; ++row) {
                SCOPED_TRACE(testing::Message() << EDemodCodeName(code) << " rate " << rateIdx << " row " << row);
                // Here the expectation is the row's own rate, with no fallback: this check tests
                // the exact row.
                const bool expect = RowRate(code, rateIdx, row) > 0.0;
                testing::internal::CaptureStdout();
                const bool got = ch.CheckSubchIFBandwidth(rateIdx, 0, row);
                const std::string out = Captured();
                EXPECT_EQ(got, expect) << out;
                // Out-of-range rows report the index error. In-range rows without a rate report
                // the rate error, naming the rate index, code and row.
                if (row < 0 || row > 6) {
                    EXPECT_TRUE(Contains(out, "CheckSubchIFBandwidth() ERROR: NOT VALID IFBW INDEX, for srchanidx = " +
                                                  std::to_string(rateIdx)))
                        << out;
                } else if (!expect) {
                    EXPECT_TRUE(Contains(out, "CheckSubchIFBandwidth() ERROR: NOT VALID IFBW sample rate, for "
                                              "srchanidx = " +
                                                  std::to_string(rateIdx) + ", demod code = " +
                                                  std::to_string(code) + ", ifbw row = " + std::to_string(row)))
                        << out;
                }
                // The record keeps row 0 throughout; checks only read it.
                EXPECT_EQ(+rec.nIfBwRow, 0);
            }
        }
    }
}

// The check reads the live table row, so editing it through the returned pointer changes the
// outcome. TearDown restores it.
TEST_F(ChannelControlTest, CheckSubchIFBandwidthRefusesAShownFractionOutsideTheHalfBand)
{
    TestSource src(0);
    // AM row 1 at rate index 0 is the channel's running row.
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    // The table's row array for rate index 0 and AM.
    FirSetRow* rows = GetFirSetTable(0, EDEMOD_AM);
    // Each of these three fractions is refused with the half-band message.
    for (float fraction : {0.5f, 1.0f, 0.3f}) {
        rows[2].shownFraction = fraction;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ch.CheckSubchIFBandwidth(0, 0, 2)) << fraction;
        EXPECT_TRUE(Contains(Captured(), "EDspDecimators[0] ERROR: CheckHBFilter() argument out of range\n"));
    }
    // With this fraction restored, the same row passes.
    rows[2].shownFraction = 0.768f;
    EXPECT_TRUE(ch.CheckSubchIFBandwidth(0, 0, 2));
}

// A check measures the bandwidth and offset against the row's rate and never writes the table.
TEST_F(ChannelControlTest, CheckSubChanFilterParamsAgainstTheRowRate)
{
    // All cases except the last run at rate index 0.
    TestSource src(0);
    struct Case {
        int32_t code, row;
        float bw, offset;
        bool ok;
    } cases[] = {
        {EDEMOD_USB, 3, 2400, 1200, true},    {EDEMOD_USB, 3, 7812.5f, 0, true}, {EDEMOD_USB, 3, 8000, 0, false},
        {EDEMOD_USB, 3, 0, 0, false},         {EDEMOD_USB, 3, -100, 0, false},   {EDEMOD_LSB, 3, 2400, -3906, true},
        {EDEMOD_LSB, 3, 2400, -4000, false},  {EDEMOD_AM, 0, 25000, 0, true},    {EDEMOD_AM, 6, 900, 0, true},
        {EDEMOD_AM, 6, 1000, 0, false},       {EDEMOD_FM, 0, 40000, 0, true},    {EDEMOD_AM, 1, NAN, 0, false},
    };
    // Each case gets a fresh channel at its own code and row.
    for (const auto& c : cases) {
        AppDemodRecord rec = MakeRecord(250000, c.code, c.row);
        CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
        // The table entry is recorded before the check to prove it is left unchanged afterwards.
        const float bwBefore = GetFirSetTable(0, c.code)[c.row].ifBandwidth;
        EXPECT_EQ(ch.CheckSubChanFilterParams(0, 0, c.bw, c.offset), c.ok)
            << EDemodCodeName(c.code) << " " << c.bw << " " << c.offset;
        // Compared with the value read before the check.
        EXPECT_EQ(GetFirSetTable(0, c.code)[c.row].ifBandwidth, bwBefore);
    }
    // A second source at rate index 3 for DAB+.
    TestSource src3(3);
    AppDemodRecord dab = MakeRecord(2000000, EDEMOD_DAB, 0);
    CKalvexDspChannelSingle vhf(2, &dab, nullptr, nullptr);
    // This DAB+ case runs on VHF channel 2.
    EXPECT_TRUE(vhf.CheckSubChanFilterParams(3, 0, 1.0f, 0.0f)); // DAB+ has no IF filter to check
}

// --- updates: the audio follows ---

TEST_F(ChannelControlTest, DemodulatedToneMovesWithTheShift)
{
    // USB row 3 runs at 7812.5 Hz. With the tone at 31 kHz, the shifts 30000, 29600, 30500 and
    // 29000 should give 1000, 1400, 500 and 2000 Hz of audio.
    TestSource src(0);
    const double fs = 250000, tone = 31000;
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_USB, 3);
    TappedChannel tc(0, rec);
    // The same AGC setting that the noise test marks as manual gain 1.
    tc.channel->SetSubChannelAgc(0, 0, 20);
    const double shifts[] = {30000, 29600, 30500, 29000};
    RefArrays in;
    for (size_t k = 0; k < std::size(shifts); ++k) {
        // A shift update also writes the record's offset, as the next line checks.
        tc.channel->UpdateSubchFrequencyShift(0, shifts[k]);
        EXPECT_EQ(+tc.record.dSubChanOffset, shifts[k]);
        // Only audio from this shift is analysed.
        tc.left.clear();
        tc.right.clear();
        // 0.4 s in 2048-sample packets rounds to 49 packets, 100352 samples, continuing the
        // signal's time from the samples already fed.
        tc.Run(Tone(0.1, tone), fs, 0.4, 2048);
        // The audio must be long enough to take 3000 samples from its end.
        ASSERT_GT(tc.left.size(), 4000u);
        // Only the last 3000 samples are used, after the filters have settled.
        in["x" + std::to_string(k)] = std::vector<double>(tc.left.end() - 3000, tc.left.end());
        // The reference fit needs the demodulator's audio rate to turn the fit into hertz.
        in["rate" + std::to_string(k)] = {(double)tc.channel->GetSubChannel(0)->GetDemodulator()->GetAudioSampleRate()};
    }
    // The script returns one fitted frequency f<k> per run.
    const RefArrays ref = RunReference("audio_tone_reference.py", in);
    for (size_t k = 0; k < std::size(shifts); ++k)
        EXPECT_NEAR(ref.at("f" + std::to_string(k))[0], tone - shifts[k], 1.0) << shifts[k];
}

// The NCO holds the shift as a fraction of the 250 kHz channel rate.
TEST_F(ChannelControlTest, FrequencyShiftEdgeCases)
{
    TestSource src(0);
    // AM row 1 on channel 0 at rate index 0.
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    // 10000 / 250000 = 0.04. A positive shift is stored as 1 - 0.04 = 0.96, and a negative shift
    // as 0.04.
    ch.UpdateSubchFrequencyShift(0, 10000.0);
    EXPECT_NEAR(ch.GetSubChannel(0)->GetNco().GetFrequency(), 0.96f, 1e-6);
    ch.UpdateSubchFrequencyShift(0, -10000.0);
    EXPECT_NEAR(ch.GetSubChannel(0)->GetNco().GetFrequency(), 0.04f, 1e-6);
    // A zero shift stores exactly 0, not 1.
    ch.UpdateSubchFrequencyShift(0, 0.0);
    EXPECT_EQ(ch.GetSubChannel(0)->GetNco().GetFrequency(), 0.0f);
}

// One noise run: left audio as i, right audio as q, and the audio rate.
struct NoiseRun {
    std::vector<double> i, q;
    double rate = 0;
};

// White complex noise through the channel; the last `seconds` of audio.
NoiseRun RunNoise(TappedChannel& tc, double fs, double seconds, uint32_t packet, uint32_t seed)
{
    // The seed makes the noise repeatable; callers pass a new seed for each run.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 0.05);
    tc.left.clear();
    tc.right.clear();
    // Unlike Run, this truncates: 0.7 s at 2048 samples is 85.4 packets, so 85 are fed.
    const int64_t total = (int64_t)(seconds * fs / packet) * packet;
    std::vector<int32_t> w(2 * (size_t)packet);
    for (int64_t s = 0; s < total; s += packet) {
        // A fresh draw fills every word of the packet.
        for (auto& v : w)
            v = (int32_t)std::lround(g(rng) * 1073741824.0);
        tc.Feed(w, packet);
    }
    NoiseRun r;
    r.rate = tc.channel->GetSubChannel(0)->GetDemodulator()->GetAudioSampleRate();
    // At most half the audio and at most 0.6 s of it are kept, which drops the settling start.
    const size_t keep = std::min(tc.left.size() / 2, (size_t)(0.6 * r.rate));
    // Both channels keep the same number of samples from their ends.
    r.i.assign(tc.left.end() - (long)keep, tc.left.end());
    r.q.assign(tc.right.end() - (long)keep, tc.right.end());
    return r;
}

TEST_F(ChannelControlTest, IfRowAndFilterParametersSetThePassbandOnWhiteNoise)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_IQ, 3);
    TappedChannel tc(1, rec);
    // Channel 1, an HF channel.
    tc.channel->SetSubChannelAgc(0, 0, 20); // manual gain 1
    struct Step {
        int32_t row;        // IF row (UpdateSubchIFBandwidth), -1: filter parameters
        float bw, offset;   // expected band / the parameters applied
    };
    // Rows 3 to 6 should give 4800, 2400, 1400 and 700 Hz bands. Each -1 step applies the filter
    // parameters to whichever row is current: row 6 at step 4 and row 3 at step 6.
    const Step steps[] = {
        {3, 4800, 0}, {4, 2400, 0}, {5, 1400, 0}, {6, 700, 0}, {-1, 500, 0}, {3, 4800, 0}, {-1, 3000, 1000},
    };
    RefArrays in;
    uint32_t seed = 1;
    for (size_t k = 0; k < std::size(steps); ++k) {
        const Step& s = steps[k];
        if (s.row >= 0) {
            // Sub-channel 1 does not exist, so a check on it fails.
            ASSERT_TRUE(tc.channel->CheckSubchIFBandwidth(0, 1, s.row) == false); // sub-channel 1 does not exist
            // The check must pass before the same row is applied.
            ASSERT_TRUE(tc.channel->CheckSubchIFBandwidth(0, 0, s.row));
            // An accepted row update also writes the record's row, as checked next.
            ASSERT_TRUE(tc.channel->UpdateSubchIFBandwidth(0, 0, s.row));
            EXPECT_EQ(+tc.record.nIfBwRow, s.row);
        } else {
            // Filter parameters are checked before they are applied.
            ASSERT_TRUE(tc.channel->CheckSubChanFilterParams(0, 0, s.bw, s.offset));
            ASSERT_TRUE(tc.channel->UpdateSubChanFilterParams(0, 0, s.bw, s.offset));
            // Applying the parameters writes the shared table entry of the current row, which is
            // why TearDown restores the table.
            const FirSetRow& r = GetFirSetTable(0, EDEMOD_IQ)[tc.record.nIfBwRow];
            // The table now holds the applied band and offset.
            EXPECT_EQ(r.ifBandwidth, s.bw);
            EXPECT_EQ(r.ifOffset, s.offset);
        }
        // A new seed for each step keeps the runs independent.
        const NoiseRun r = RunNoise(tc, 250000, 0.7, 2048, seed++);
        // Each step must leave enough audio for the Welch estimate.
        ASSERT_GT(r.i.size(), 4000u);
        in["i" + std::to_string(k)] = r.i;
        in["q" + std::to_string(k)] = r.q;
        in["rate" + std::to_string(k)] = {r.rate};
    }
    // The script returns a width bw<k> and a centre c<k> for each step.
    const RefArrays ref = RunReference("control_reference.py", in);
    for (size_t k = 0; k < std::size(steps); ++k) {
        const double bw = ref.at("bw" + std::to_string(k))[0];
        const double centre = ref.at("c" + std::to_string(k))[0];
        // The measured bands are printed for reading in the test log.
        std::printf("IF pass band %.0f Hz at offset %.0f Hz: measured %.0f Hz wide around %.0f Hz\n",
                    (double)steps[k].bw, (double)steps[k].offset, bw, centre);
        // The width must be within 10% of the expected band.
        EXPECT_NEAR(bw / steps[k].bw, 1.0, 0.1) << "step " << k << ": " << bw << " Hz";
        // The centre may stray by 6% of the band. For 3000 Hz at a 1000 Hz offset, that allows 820
        // to 1180 Hz.
        EXPECT_NEAR(centre, steps[k].offset, 0.06 * steps[k].bw) << "step " << k;
    }
}

// Row 6 at 250 kHz: 250000 / 256 = 976.5625 Hz.
TEST_F(ChannelControlTest, IfRowAtTheLowestRateSetsDecimation256AndASubSpectrumBlockOf32)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    // Row 6 is applied to a channel that started at row 1.
    ASSERT_TRUE(ch.UpdateSubchIFBandwidth(0, 0, 6));
    CKalvexDspDecimators* dec = ch.GetSubChannel(0)->GetDecimators();
    EXPECT_EQ(dec->GetDecFactor(), 256);
    EXPECT_DOUBLE_EQ(dec->GetSubChannelRate(), 976.5625);
    // A 2048-sample block decimated by 256 gives 8 samples.
    EXPECT_EQ(dec->GetOutBufferLen(), 8); // 2048 / 256 decimated samples per block
    // The sub-spectrum's input length at this row.
    EXPECT_EQ(ch.GetSubChannel(0)->GetSubSpectrum()->GetInBufferLen(), 32);
    // The demodulator's block length at this row.
    EXPECT_EQ(ch.GetSubChannel(0)->GetDemodulator()->GetBlockLen(), 64);
    EXPECT_EQ(+rec.nIfBwRow, 6);
}

// In the first case the row is kept; in the second it is forced by the fallback.
TEST_F(ChannelControlTest, DemodulationChangesFollowTheRowRules)
{
    TestSource src(0);
    {
        AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 0);
        CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
        // CW has row 0 (7812.5 Hz), so the row stays 0.
        ASSERT_TRUE(ch.UpdateSubChanDemodulation(0, 0, EDEMOD_CW));
        EXPECT_EQ(+rec.nDemodCode, EDEMOD_CW);
        EXPECT_EQ(+rec.nIfBwRow, 0);
        EXPECT_DOUBLE_EQ(ch.GetSubChannel(0)->GetDecimators()->GetSubChannelRate(), 7812.5);
        EXPECT_EQ(ch.GetSubChannel(0)->GetDemodulator()->GetDemodCode(), EDEMOD_CW);
    }
    {
        // WFM has no row 5 at rate index 0. The fallback search settles on row 2, as traced in
        // UsableRow.
        AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 5);
        CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(ch.UpdateSubChanDemodulation(0, 0, EDEMOD_WFM));
        const std::string out = Captured();
        // The warning gives the old and the forced bandwidth; the next message gives the final
        // 62500 Hz row rate.
        EXPECT_TRUE(Contains(out, ">> UPDATE SUBCHANNEL HF1[0] WARNING: new demodulation = WFM, ifbw = 1600.0 Hz => "
                                  "force ifbw = 50000.0 Hz <<\n"))
            << out;
        EXPECT_TRUE(Contains(out, ">> UPDATE SUBCHANNEL HF1[0]: new demodulation = WFM, ifbw = 62500.0000 Hz <<\n"))
            << out;
        // The record takes the forced row.
        EXPECT_EQ(+rec.nIfBwRow, 2);
        EXPECT_EQ(+rec.nDemodCode, EDEMOD_WFM);
    }
}

// Every failing update prints an exception line and leaves the record byte for byte as it was.
TEST_F(ChannelControlTest, FailedUpdatesLeaveTheRecordAsItWas)
{
    TestSource src(0);
    // USB row 4 on channel 2 at rate index 0.
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_USB, 4);
    CKalvexDspChannelSingle ch(2, &rec, nullptr, nullptr);
    const AppDemodRecord before = rec;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ch.UpdateSubChanDemodulation(0, 0, EDEMOD_DAB)); // no DAB+ row at 250 kHz
    // Row 9 is outside 0..6.
    EXPECT_FALSE(ch.UpdateSubchIFBandwidth(0, 0, 9));
    // Rate index 4 is beyond the four rates.
    EXPECT_FALSE(ch.UpdateChannelSampleRate(4));
    // A NaN bandwidth.
    EXPECT_FALSE(ch.UpdateSubChanFilterParams(0, 0, NAN, 0.0f));
    const std::string out = Captured();
    // Each failed update leaves its own exception line.
    EXPECT_TRUE(Contains(out, "UpdateSubChanDemodulation() EXCEPTION: ")) << out;
    EXPECT_TRUE(Contains(out, "UpdateSubchIFBandwidth() EXCEPTION: ")) << out;
    EXPECT_TRUE(Contains(out, "UpdateChannelSampleRate() EXCEPTION: ")) << out;
    EXPECT_TRUE(Contains(out, "UpdateSubChanFilterParams() EXCEPTION: ")) << out;
    // A byte-wise comparison covers every field of the record.
    EXPECT_EQ(std::memcmp(&rec, &before, sizeof(rec)), 0);
}

// Each step holds a mode, its row, and where the carrier sits relative to the shift.
struct ModeSwitch {
    int32_t code, row;
    double carrierOffset; // carrier relative to the shift
    double audio;         // expected tone
};

// The audio is checked against the reference fit after each demodulation change.
TEST_F(ChannelControlTest, AudioFollowsDemodulationChanges)
{
    TestSource src(0);
    const double fs = 250000, shift = -20000;
    // The offset goes into the record, and the same shift is applied to the NCO below.
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1, shift);
    TappedChannel tc(0, rec);
    tc.channel->UpdateSubchFrequencyShift(0, shift);
    tc.channel->SetSubChannelAgc(0, 0, 20);
    // USB, LSB, RTTY and IQ should give the carrier's distance from the shift as audio. The CW
    // figure comes from the demodulator's own CW settings.
    const ModeSwitch steps[] = {
        {EDEMOD_USB, 3, 700, 700}, {EDEMOD_LSB, 3, -900, 900}, {EDEMOD_CW, 0, -300, 740},
        {EDEMOD_RTTY, 2, -850, 850}, {EDEMOD_IQ, 3, 1100, 1100},
    };
    RefArrays in;
    for (size_t k = 0; k < std::size(steps); ++k) {
        const ModeSwitch& s = steps[k];
        // Each mode is checked before it is applied.
        ASSERT_TRUE(tc.channel->CheckSubChanDemodulation(0, 0, s.code));
        ASSERT_TRUE(tc.channel->UpdateSubChanDemodulation(0, 0, s.code));
        // The row is set after the mode, since the mode change may move the row.
        ASSERT_TRUE(tc.channel->UpdateSubchIFBandwidth(0, 0, s.row));
        // AGC is set again after each change, so every run uses the same setting.
        tc.channel->SetSubChannelAgc(0, 0, 20);
        EXPECT_EQ(+tc.record.nDemodCode, s.code);
        tc.left.clear();
        tc.right.clear();
        // The carrier sits at the shift plus the step's offset.
        tc.Run(Tone(0.1, shift + s.carrierOffset), fs, 0.4, 2048);
        // The mode name labels a failure.
        ASSERT_GT(tc.left.size(), 3000u) << EDemodCodeName(s.code);
        in["x" + std::to_string(k)] = std::vector<double>(tc.left.end() - 3000, tc.left.end());
        in["rate" + std::to_string(k)] = {(double)tc.channel->GetSubChannel(0)->GetDemodulator()->GetAudioSampleRate()};
    }
    // The script fits one tone per step.
    const RefArrays ref = RunReference("audio_tone_reference.py", in);
    for (size_t k = 0; k < std::size(steps); ++k)
        EXPECT_NEAR(ref.at("f" + std::to_string(k))[0], steps[k].audio, 1.0) << EDemodCodeName(steps[k].code);
}

// Channel 1 in USB at row 2 (15625 Hz at every rate). The 31 kHz carrier and 30 kHz shift should
// give 1000 Hz at each rate.
TEST_F(ChannelControlTest, ChannelRateChangesReconfigureTheSubChannel)
{
    TestSource src(0);
    const double shift = 30000, carrier = 31000;
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_USB, 2, shift);
    TappedChannel tc(1, rec);
    tc.channel->SetSubChannelAgc(0, 0, 20);
    // The path visits every rate index, in both directions.
    const int32_t path[] = {1, 3, 2, 0, 3};
    RefArrays in;
    for (size_t k = 0; k < std::size(path); ++k) {
        const int32_t idx = path[k];
        int32_t result = 0;
        // The rate is checked before it is applied.
        ASSERT_TRUE(tc.channel->CheckChannelSampleRate(idx, &result));
        ASSERT_TRUE(tc.channel->UpdateChannelSampleRate(idx));
        // The source is moved to the new rate after the channel, so the two agree for the data
        // that follows.
        src.status.srchanidx = idx;
        EXPECT_EQ(+tc.record.nSampleRate, kRates[idx]);
        // Row 2 has the same rate at every index, so it is kept.
        EXPECT_EQ(+tc.record.nIfBwRow, 2);
        // The zoom decimators follow the new rate index.
        EXPECT_EQ(tc.channel->GetZoomDecimators()->GetRateIdx(), idx);
        CKalvexDspDecimators* dec = tc.channel->GetSubChannel(0)->GetDecimators();
        // For example, index 3: 2000000 / 15625 = 128.
        EXPECT_EQ(dec->GetDecFactor(), kRates[idx] / 15625);
        // The NCO is rescaled to the new rate; at 500000 Hz, 1 - 30000 / 500000 = 0.94.
        EXPECT_NEAR(tc.channel->GetSubChannel(0)->GetNco().GetFrequency(), 1.0 - shift / kRates[idx], 1e-6);
        tc.left.clear();
        tc.right.clear();
        // 2048 << idx keeps each packet at 8.192 ms at every rate.
        tc.Run(Tone(0.1, carrier), kRates[idx], 0.3, 2048u << idx);
        ASSERT_GT(tc.left.size(), 3000u);
        in["x" + std::to_string(k)] = std::vector<double>(tc.left.end() - 3000, tc.left.end());
        // Row 2's rate is also the audio rate used for the fit.
        in["rate" + std::to_string(k)] = {15625.0};
    }
    const RefArrays ref = RunReference("audio_tone_reference.py", in);
    for (size_t k = 0; k < std::size(path); ++k) {
        // The tone must be 1000 Hz at every rate. The script's second figure, r<k>, must stay
        // under 0.1.
        EXPECT_NEAR(ref.at("f" + std::to_string(k))[0], carrier - shift, 1.0) << "rate index " << path[k];
        EXPECT_LT(ref.at("r" + std::to_string(k))[0], 0.1) << "rate index " << path[k];
    }
}

// SetFirSetEntry writes only the table. The running demodulator keeps its bandwidth until a row is
// applied again.
TEST_F(ChannelControlTest, FilterRowEntriesAreWrittenWithoutTouchingTheRunningSubChannel)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_USB, 3);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    const float bw = ch.GetSubChannel(0)->GetDemodulator()->GetIfBandwidth();
    // USB row 3 at rate index 0 takes a new band and offset.
    EXPECT_TRUE(ch.SetFirSetEntry(0, EDEMOD_USB, 3, 1800.0f, 900.0f));
    EXPECT_EQ(GetFirSetTable(0, EDEMOD_USB)[3].ifBandwidth, 1800.0f);
    EXPECT_EQ(GetFirSetTable(0, EDEMOD_USB)[3].ifOffset, 900.0f);
    // The demodulator's bandwidth is the one read before the write.
    EXPECT_EQ(ch.GetSubChannel(0)->GetDemodulator()->GetIfBandwidth(), bw);
    // The DAB+ entry is refused and keeps its value.
    EXPECT_FALSE(ch.SetFirSetEntry(3, EDEMOD_DAB, 0, 1.0f, 0.0f));
    EXPECT_EQ(GetFirSetTable(3, EDEMOD_DAB)[0].ifBandwidth, 1500000.0f);
    // Row 7 is out of range and refused.
    EXPECT_FALSE(ch.SetFirSetEntry(0, EDEMOD_USB, 7, 1.0f, 0.0f));
    // The RTTY rows that the settings file leaves empty pass the checks.
    EXPECT_EQ(GetFirSetTable(0, EDEMOD_RTTY)[5].ifBandwidth, 700.0f);
    // Like row 5, RTTY row 6 holds a band of its own.
    EXPECT_EQ(GetFirSetTable(0, EDEMOD_RTTY)[6].ifBandwidth, 350.0f);
}

// --- setters and getters ---

TEST_F(ChannelControlTest, AveragingCountsAreLimited)
{
    // All three averaging settings share one limit, 1 to 100: 0 and -5 become 1, and 150 becomes
    // 100.
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    struct Case {
        int32_t in, out;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {100, 100}, {150, 100}};
    // Each count is applied to all three settings.
    for (const auto& c : cases) {
        ch.SetSpectrumAvg(c.in);
        EXPECT_EQ(ch.GetSpectrumCh()->GetAvgCount(1), c.out);
        ch.SetSpectrumAvg2(c.in);
        EXPECT_EQ(ch.GetSpectrumCh()->GetAvgCount(2), c.out);
        ch.SetSubChannelAvg(0, c.in);
        EXPECT_EQ(ch.GetSubChannel(0)->GetSubSpectrum()->GetAvgCount(1), c.out);
    }
}

// Gain is 10^(dB/20): -6 dB gives 0.501187 and -20 dB gives 0.1. +6 dB is held at 1.0. Modes 0 to
// 2 are stored, and 3 or -1 become 0.
TEST_F(ChannelControlTest, VolumeMuteAndOutputModes)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    // The main output and the auxiliary output of sub-channel 0.
    CKalvexDspAudioOut* out = ch.GetSubChannel(0)->GetAudioOut();
    CKalvexDspAudioOut* aux = ch.GetSubChannel(0)->GetAudioOutAux();
    struct Case {
        float dB;
        int32_t mode, mode_out;
        float gain;
    } cases[] = {{0, 0, 0, 1.0f}, {-6, 1, 1, 0.501187f}, {-20, 2, 2, 0.1f}, {6, 3, 0, 1.0f}, {-40, -1, 0, 0.01f}};
    for (const auto& c : cases) {
        ch.SetSubChannelVol(0, c.dB, c.mode);
        EXPECT_NEAR(out->GetPlayer()->GetVolume(), c.gain, 1e-5);
        EXPECT_EQ(out->GetChannelMode(), c.mode_out);
    }
    // Mute is set on the main output's player.
    ch.SetSubChannelMute(0, true);
    EXPECT_TRUE(out->GetPlayer()->GetMute());
    ch.SetSubChannelMute(0, false);
    EXPECT_FALSE(out->GetPlayer()->GetMute());
    // The auxiliary output takes them only while enabled.
    ASSERT_FALSE(aux->GetEnable());
    ch.SetSubChannelVolAux(0, -20, 1);
    ch.SetSubChannelMuteAux(0, true);
    // While it is disabled, volume and mute leave its player at gain 1 and unmuted.
    EXPECT_NEAR(aux->GetPlayer()->GetVolume(), 1.0f, 1e-6);
    EXPECT_FALSE(aux->GetPlayer()->GetMute());
    // Setting a device id enables the auxiliary output; after that the settings take effect.
    ASSERT_TRUE(ch.SetSubChannelAudio1Id(0, L"null:0"));
    ASSERT_TRUE(aux->GetEnable());
    ch.SetSubChannelVolAux(0, -20, 1);
    ch.SetSubChannelMuteAux(0, true);
    EXPECT_NEAR(aux->GetPlayer()->GetVolume(), 0.1f, 1e-6);
    EXPECT_EQ(aux->GetChannelMode(), 1);
    EXPECT_TRUE(aux->GetPlayer()->GetMute());
}

// The auxiliary device is given at construction, so the output starts enabled.
TEST_F(ChannelControlTest, AuxiliaryDeviceIsSwappedWithVolumeAndMute)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    TappedChannel tc(0, rec, L"null:0");
    CKalvexDspAudioOut* aux = tc.channel->GetSubChannel(0)->GetAudioOutAux();
    ASSERT_TRUE(aux->GetEnable());
    // -10 dB is 10^(-0.5), about 0.316.
    tc.channel->SetSubChannelVolAux(0, -10, 0);
    tc.channel->SetSubChannelMuteAux(0, true);
    // A short run opens the output.
    tc.Run(AmSignal(0.1, 0, 0.5, 1000), 250000, 0.1, 2048);
    ASSERT_TRUE(aux->IsOpened());
    CKalvexXAudio2Mux* first = aux->GetPlayer();
    // A new id replaces the player object. Its volume and mute are carried over, and it reopens at
    // once because the old one had run.
    ASSERT_TRUE(tc.channel->SetSubChannelAudio1Id(0, L"null:0"));
    EXPECT_NE(aux->GetPlayer(), first);
    EXPECT_TRUE(aux->GetEnable());
    EXPECT_TRUE(aux->IsOpened()); // it had run: opened again at once
    EXPECT_NEAR(aux->GetPlayer()->GetVolume(), std::pow(10.0, -0.5), 1e-5);
    EXPECT_TRUE(aux->GetPlayer()->GetMute());
    tc.Run(AmSignal(0.1, 0, 0.5, 1000), 250000, 0.1, 2048);
    // More audio is queued on the new player.
    EXPECT_GT(aux->GetPlayer()->GetBuffersQueued(), 0);
    // An empty id switches the output off.
    EXPECT_TRUE(tc.channel->SetSubChannelAudio1Id(0, L""));
    EXPECT_FALSE(aux->GetEnable());
    EXPECT_TRUE(tc.channel->SetSubChannelAudio1Id(0, nullptr));
}

// Only modes 0 and 1 are accepted. A refused mode leaves the stored mode unchanged: after 1, a 7
// still leaves 1.
TEST_F(ChannelControlTest, SMeterModeAndSquelch)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    CKalvexDspSMeter* meter = ch.GetSubChannel(0)->GetDemodulator()->GetSMeter();
    struct Case {
        int32_t mode;
        bool ok;
        int32_t stored;
    } cases[] = {{1, true, 1}, {0, true, 0}, {2, false, 0}, {-1, false, 0}, {1, true, 1}, {7, false, 1}};
    // Each case captures the output to match the refusal message.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(ch.SetSubChannelSMeterMode(0, c.mode), c.ok) << c.mode;
        const std::string out = Captured();
        EXPECT_EQ(meter->GetKernel().GetMode(), c.stored);
        if (!c.ok) {
            EXPECT_TRUE(Contains(out, "HF1::EDspSMeter[0] CheckSMeterMode() -> EDspSMeter[0] CheckMode() bad "
                                      "argument, mode must be 0 or 1)\n"))
                << out;
        }
    }
    // The threshold is stored whether squelch is on or off.
    ch.SetSubChannelSquelch(0, true, -90.0f);
    EXPECT_TRUE(meter->GetSquelchOn());
    EXPECT_EQ(meter->GetKernel().GetSquelchThreshold(), -90.0f);
    ch.SetSubChannelSquelch(0, false, -120.0f);
    EXPECT_FALSE(meter->GetSquelchOn());
    EXPECT_EQ(meter->GetKernel().GetSquelchThreshold(), -120.0f);
}

// The carrier sits 300 Hz below the 12 kHz dial. Upper sideband gives 300 + pitch; lower gives
// |pitch - 300|.
TEST_F(ChannelControlTest, CwAndRttyOscillators)
{
    TestSource src(0);
    const double fs = 250000, shift = 12000;
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_CW, 0, shift);
    TappedChannel tc(0, rec);
    tc.channel->UpdateSubchFrequencyShift(0, shift);
    tc.channel->SetSubChannelAgc(0, 0, 20);
    CKalvexDspAnalogDemObj* dem = tc.channel->GetSubChannel(0)->GetDemodulator();
    struct Step {
        float pitch;
        uint8_t sideband;
        bool ok;
        double audio; // carrier 300 Hz below the dial: 300 + pitch (upper), |pitch - 300| (lower)
    } steps[] = {{600, 0, true, 900}, {500, 1, true, 200}, {1e6f, 0, false, 200}, {800, 0, true, 1100}};
    RefArrays in;
    size_t k = 0;
    for (const auto& s : steps) {
        testing::internal::CaptureStdout();
        // The pitch and sideband are applied together.
        EXPECT_EQ(tc.channel->SetCwPitch(s.pitch, s.sideband), s.ok) << s.pitch;
        const std::string out = Captured();
        if (!s.ok) {
            EXPECT_TRUE(Contains(out, "HF1::EDspCwNco[0] CheckPicthfreq() ERROR -> ")) << out;
            // A refused step adds no run, so k counts only accepted steps and expected holds three
            // entries.
            continue;
        }
        EXPECT_EQ(dem->GetCwPitch(), s.pitch);
        EXPECT_EQ(dem->GetCwSideband(), s.sideband);
        tc.left.clear();
        tc.right.clear();
        // The carrier is 300 Hz below the shift.
        tc.Run(Tone(0.1, shift - 300.0), fs, 0.4, 2048);
        // The last 3000 audio samples are sent for fitting.
        in["x" + std::to_string(k)] = std::vector<double>(tc.left.end() - 3000, tc.left.end());
        in["rate" + std::to_string(k)] = {(double)dem->GetAudioSampleRate()};
        ++k;
    }
    const RefArrays ref = RunReference("audio_tone_reference.py", in);
    const double expected[] = {900, 200, 1100};
    for (size_t j = 0; j < k; ++j)
        EXPECT_NEAR(ref.at("f" + std::to_string(j))[0], expected[j], 1.0) << j;
    // The last accepted pitch stays.
    EXPECT_EQ(dem->GetCwPitch(), 800.0f);

    // RTTY: stored, checked while its oscillator runs.
    ASSERT_TRUE(tc.channel->UpdateSubChanDemodulation(0, 0, EDEMOD_RTTY));
    // The RTTY frequency and sideband are stored in the demodulator.
    EXPECT_TRUE(tc.channel->SetRttyFreq(1275.0f, 1));
    EXPECT_EQ(dem->GetRttyFreq(), 1275.0f);
    EXPECT_EQ(dem->GetRttySideband(), 1);
    // A short run starts the RTTY oscillator, so the refused value below is checked while it is
    // running.
    tc.Run(Tone(0.1, shift), fs, 0.05, 2048);
    testing::internal::CaptureStdout();
    // Refused; the frequency stays 1275 Hz.
    EXPECT_FALSE(tc.channel->SetRttyFreq(5e5f, 0));
    EXPECT_TRUE(Contains(Captured(), "HF1::EDspRttyNco[0] CheckRTTYFreq() ERROR -> "));
    EXPECT_EQ(dem->GetRttyFreq(), 1275.0f);
    // A NaN pitch is refused as well.
    EXPECT_FALSE(tc.channel->SetCwPitch(NAN, 0));
}

// Switches on the demodulator and blankers, and de-emphasis in the mono WFM path.
TEST_F(ChannelControlTest, QuadratureSamNoiseBlankersAndDeemphasis)
{
    TestSource src(0);
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_SAM, 1);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    CKalvexDspAnalogDemObj* dem = ch.GetSubChannel(0)->GetDemodulator();
    // The quadrature flag is passed through to the demodulator.
    ch.SetQuadratureSAM(true);
    EXPECT_TRUE(dem->GetQuadratureSam());
    ch.SetQuadratureSAM(false);
    EXPECT_FALSE(dem->GetQuadratureSam());

    struct Nb {
        bool on;
        float dB, linear;
    } nbs[] = {{true, 10.0f, 10.0f}, {true, 6.0f, 3.98107f}, {false, 20.0f, 100.0f}};
    for (const auto& c : nbs) {
        // The channel's blanker.
        ch.SetChannelNoiseBlanker(c.on, c.dB);
        EXPECT_EQ(ch.GetNoiseBlankerCh()->GetEnable(), c.on);
        EXPECT_NEAR(ch.GetNoiseBlankerCh()->GetKernel().GetThreshold(), c.linear, 1e-4 * c.linear);
        // The sub-channel decimators' blanker takes the same pair.
        ch.SetSubChannelNoiseBlanker(0, c.on, c.dB);
        EXPECT_EQ(ch.GetSubChannel(0)->GetDecimators()->GetNoiseBlanker().GetEnable() != 0, c.on);
        EXPECT_NEAR(ch.GetSubChannel(0)->GetDecimators()->GetNoiseBlanker().GetThreshold(), c.linear,
                    1e-4 * c.linear);
    }

    // WFM gives the demodulator its mono path.
    ASSERT_TRUE(ch.UpdateSubChanDemodulation(0, 0, EDEMOD_WFM));
    CKalvexAnalogDemWfmMono* mono = dem->GetWfmMono();
    ASSERT_NE(mono, nullptr);
    struct Tau {
        float us;
        bool on;
    } taus[] = {{75.0f, true}, {50.0f, true}, {0.5f, false}, {0.0f, false}, {75.0f, true}};
    for (const auto& t : taus) {
        EXPECT_TRUE(ch.SetSubChannelDeenphasis(0, t.us));
        EXPECT_EQ(mono->GetDeEmphasisFilter().GetEnabled() != 0, t.on) << t.us;
        if (t.on) {
            EXPECT_NEAR(mono->GetDeEmphasisFilter().GetTau(), t.us * 1e-6f, 1e-9f);
        }
    }
    // NaN is refused, and the last tau, 75 us, stays.
    EXPECT_FALSE(ch.SetSubChannelDeenphasis(0, NAN));
    EXPECT_NEAR(mono->GetDeEmphasisFilter().GetTau(), 75e-6f, 1e-9f);
}

// Channel 2 at rate index 1 (500 kHz).
TEST_F(ChannelControlTest, WideBandFmStatusAndRdsStationWithoutAStereoDecoder)
{
    TestSource src(1);
    AppDemodRecord rec = MakeRecord(500000, EDEMOD_AM, 1);
    CKalvexDspChannelSingle ch(2, &rec, nullptr, nullptr);
    CKalvexDspAnalogDemObj* dem = ch.GetSubChannel(0)->GetDemodulator();
    // -1 while the mode is not WFM; mono cannot be forced.
    EXPECT_EQ(ch.GetSubChannelWfmStatus(0), -1); // not WFM
    EXPECT_FALSE(ch.ForceSubChannelWfmMono(0, true));
    // WFM at rate index 1 takes row 1 (250 kHz).
    ASSERT_TRUE(ch.UpdateSubChanDemodulation(1, 0, EDEMOD_WFM));
    // The sub-channel's own stereo decoder runs: no pilot without a signal.
    ASSERT_NE(dem->GetWFmStereo(), nullptr);
    // 0: the decoder runs but finds no pilot.
    EXPECT_EQ(ch.GetSubChannelWfmStatus(0), 0);
    EXPECT_TRUE(ch.ForceSubChannelWfmMono(0, false));
    // As a sub-channel whose decoder could not be built: WFM plays through
    // the demodulator's mono path, without status and RDS.
    dem->SetWFmStereo(nullptr);
    EXPECT_EQ(ch.GetSubChannelWfmStatus(0), -1); // no stereo decoder attached
    EXPECT_FALSE(ch.ForceSubChannelWfmMono(0, true));

    uint16_t pi = 77;
    char ps[8] = {'x'};
    char rt[80] = {'y'};
    int32_t psCap = 8, rtCap = 80;
    // A PS capacity of 8 is one short of the 9 the call reports back. Neither buffer is written,
    // even though rt's 80 would fit; the capacities return the needed sizes and pi is set to 0.
    ch.GetSubChannelWfmRdsStationInfo(0, &pi, ps, &psCap, rt, &rtCap);
    EXPECT_EQ(pi, 0);
    EXPECT_EQ(psCap, 9);
    EXPECT_EQ(rtCap, 65);
    EXPECT_EQ(ps[0], 'x');
    EXPECT_EQ(rt[0], 'y');

    char ps9[9], rt65[65];
    psCap = 9;
    rtCap = 65;
    pi = 77;
    // With the reported sizes, the call returns 0 and gives an empty PS and RT.
    EXPECT_EQ(ch.GetSubChannelWfmRdsStationInfo(0, &pi, ps9, &psCap, rt65, &rtCap), 0);
    EXPECT_EQ(pi, 0);
    EXPECT_EQ(ps9[0], '\0');
    EXPECT_EQ(rt65[0], '\0');
}

// Tone amplitude of x at f (fs) by correlation over whole cycles.
double ToneAmp(const std::vector<float>& x, size_t from, double f, double fs)
{
    // A single-bin DFT over x from `from` to its end.
    std::complex<double> acc(0.0, 0.0);
    const size_t n = x.size() - from;
    for (size_t i = 0; i < n; ++i)
        acc += (double)x[from + i] * std::polar(1.0, -2.0 * M_PI * f * (double)i / fs);
    // For A cos(2 pi f t), |acc| is about A n / 2, so 2|acc|/n gives A.
    return 2.0 * std::abs(acc) / (double)n;
}

// Runs WFM with stereo and RDS on a generated broadcast, then checks the controls.
TEST_F(ChannelControlTest, WideBandFmControlsWithTheStereoDecoderAttached)
{
    TestSource src(1);
    const double fs = 500000;
    AppDemodRecord rec = MakeRecord(500000, EDEMOD_AM, 1);
    TappedChannel tc(2, rec);
    CKalvexDspAnalogDemObj* dem = tc.channel->GetSubChannel(0)->GetDemodulator();
    // The sub-channel's own decoder, switched off in AM.
    CKalvexWFmStereoRds& stereo = *tc.channel->GetSubChannel(0)->GetWFmStereo();
    // The demodulator points at the sub-channel's own decoder container.
    ASSERT_EQ(dem->GetWFmStereo(), stereo.GetContainer());
    ASSERT_FALSE(stereo.GetContainer()->GetEnable());
    ASSERT_TRUE(tc.channel->CheckSubChanDemodulation(1, 0, EDEMOD_WFM));
    ASSERT_TRUE(tc.channel->UpdateSubChanDemodulation(1, 0, EDEMOD_WFM));
    // Row 1 at 500 kHz is 250 kHz, wide enough for stereo and RDS.
    ASSERT_EQ(+tc.record.nIfBwRow, 1); // 250 kHz: stereo and RDS
    ASSERT_TRUE(stereo.GetContainer()->GetEnable());
    ASSERT_EQ(stereo.GetContainer()->GetInputRate(), 250000.0f);

    // A generated FM broadcast carrying left-only audio and RDS with a set PI and PS.
    const std::vector<float> iq = GenerateFm("--rate 500000 --seconds 3.0 --audio left --audio-dev 60000 "
                                             "--rds-dev 2000 --groups 0A,2A --pi 2E1F --ps \"CTRL OK \" "
                                             "--rt \"x\" --snr 35 --seed 5");
    const size_t total = iq.size() / 2;
    size_t pos = 0;
    // Feeds whole 4096-sample packets up to `seconds` more. pos persists across calls, so each
    // call continues the signal.
    auto feed = [&](double seconds) {
        const uint32_t n = 4096;
        const size_t end = std::min(total, pos + (size_t)(seconds * fs));
        std::vector<int32_t> w(2 * n);
        for (; pos + n <= end; pos += n) {
            for (uint32_t i = 0; i < 2 * n; ++i)
                w[i] = (int32_t)std::lround((double)iq[2 * pos + i] * 0.5 * 1073741824.0);
            tc.Feed(w, n);
        }
    };
    // 1.6 s lets the pilot lock and RDS decode the station.
    feed(1.6);
    // 1: stereo pilot found.
    EXPECT_EQ(tc.channel->GetSubChannelWfmStatus(0), 1);
    uint16_t pi = 0;
    char ps[9] = {}, rt[65] = {};
    int32_t psCap = 9, rtCap = 65;
    // Buffers sized to the reported 9 and 65.
    tc.channel->GetSubChannelWfmRdsStationInfo(0, &pi, ps, &psCap, rt, &rtCap);
    EXPECT_EQ(pi, 0x2E1F);
    EXPECT_STREQ(ps, "CTRL OK ");
    // Left only: stereo keeps the right channel quiet.
    size_t from = tc.left.size();
    feed(0.3);
    // Separation in dB at 1000 Hz, taken at 62500 Hz audio from the samples added since `from`.
    const double stereoSep = 20.0 * std::log10(ToneAmp(tc.left, from, 1000, 62500) / ToneAmp(tc.right, from, 1000, 62500));
    EXPECT_GT(stereoSep, 15.0);

    // Forcing mono sets the flag in the stereo kernel.
    ASSERT_TRUE(tc.channel->ForceSubChannelWfmMono(0, true));
    EXPECT_EQ(stereo.GetContainer()->GetStereoKernel().GetForceMono(), 1);
    // 0.2 s is discarded while the change settles.
    feed(0.2);
    from = tc.left.size();
    feed(0.3);
    // In forced mono both channels carry the same tone, so separation is near 0 dB.
    const double monoSep = 20.0 * std::log10(ToneAmp(tc.left, from, 1000, 62500) / ToneAmp(tc.right, from, 1000, 62500));
    std::printf("WFM: separation %.1f dB in stereo, %.2f dB forced mono\n", stereoSep, monoSep);
    EXPECT_NEAR(monoSep, 0.0, 1.0);
    // Stereo is restored.
    ASSERT_TRUE(tc.channel->ForceSubChannelWfmMono(0, false));
    EXPECT_EQ(stereo.GetContainer()->GetStereoKernel().GetForceMono(), 0);

    // De-emphasis on the stereo decoder: 50 and 75 us, or off; 60 refused.
    EXPECT_TRUE(tc.channel->SetSubChannelDeenphasis(0, 75.0f));
    // The stereo decoder reports tau in microseconds.
    EXPECT_FLOAT_EQ(stereo.GetContainer()->GetStereoKernel().GetDeEmphasis().GetTauUs(), 75.0f);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tc.channel->SetSubChannelDeenphasis(0, 60.0f));
    EXPECT_TRUE(Contains(Captured(), "VHF1::EDspWFmDem[2] CheckDeenphasis() ERROR -> "));
    // 60 us is refused and 75 us stays.
    EXPECT_FLOAT_EQ(stereo.GetContainer()->GetStereoKernel().GetDeEmphasis().GetTauUs(), 75.0f);
    EXPECT_TRUE(tc.channel->SetSubChannelDeenphasis(0, 50.0f));
    EXPECT_FLOAT_EQ(stereo.GetContainer()->GetStereoKernel().GetDeEmphasis().GetTauUs(), 50.0f);

    // A retune restarts RDS: the station is gone until it is decoded again.
    tc.channel->UpdateSubchFrequencyShift(0, 0.0);
    pi = 1;
    tc.channel->GetSubChannelWfmRdsStationInfo(0, &pi, ps, &psCap, rt, &rtCap);
    EXPECT_EQ(pi, 0);
    // Another mode: no WFM status.
    ASSERT_TRUE(tc.channel->UpdateSubChanDemodulation(1, 0, EDEMOD_AM));
    EXPECT_EQ(tc.channel->GetSubChannelWfmStatus(0), -1);
    EXPECT_FALSE(tc.channel->ForceSubChannelWfmMono(0, true));
    EXPECT_FALSE(stereo.GetContainer()->GetEnable());
}

// Every sub-channel operation fails with a "subchan[0] is NULL" line and leaves the record
// unchanged; channel-level operations still work.
TEST_F(ChannelControlTest, EveryOperationReportsAMissingSubChannel)
{
    TestSource src(0);
    // No DAB+ row at 250 kHz, so there is no sub-channel.
    AppDemodRecord rec = MakeRecord(250000, EDEMOD_DAB, 0);
    CKalvexDspChannelSingle ch(2, &rec, nullptr, nullptr);
    ASSERT_EQ(ch.GetSubChannel(0), nullptr);
    const AppDemodRecord before = rec;
    testing::internal::CaptureStdout();
    ch.SetSubChannelAvg(0, 5);
    ch.SetSubChannelVol(0, -3, 0);
    ch.SetSubChannelVolAux(0, -3, 0);
    ch.SetSubChannelMute(0, true);
    ch.SetSubChannelMuteAux(0, true);
    EXPECT_FALSE(ch.SetSubChannelAudio1Id(0, L"null:0"));
    EXPECT_FALSE(ch.SetSubChannelAudio1Id(0, L""));
    EXPECT_FALSE(ch.SetSubChannelSMeterMode(0, 1));
    ch.SetSubChannelSquelch(0, true, -100);
    EXPECT_FALSE(ch.ForceSubChannelWfmMono(0, true));
    EXPECT_FALSE(ch.SetCwPitch(500, 0));
    EXPECT_FALSE(ch.SetRttyFreq(500, 0));
    ch.SetQuadratureSAM(true);
    ch.SetSubChannelNoiseBlanker(0, true, 10);
    EXPECT_FALSE(ch.SetSubChannelDeenphasis(0, 50));
    EXPECT_FALSE(ch.UpdateSubChanDemodulation(0, 0, EDEMOD_AM));
    EXPECT_FALSE(ch.UpdateSubchIFBandwidth(0, 0, 1));
    EXPECT_FALSE(ch.UpdateSubChanFilterParams(0, 0, 1000, 0));
    const std::string out = Captured();
    // One message must appear for each operation called above.
    for (const char* op : {"SetSubChannelAvg", "SetSubChannelVol", "SetSubChannelVolAux", "SetSubChannelMute",
                           "SetSubChannelMuteAux", "SetSubChannelAudio1Id", "SetSubChannelSMeterMode",
                           "SetSubChannelSquelch", "ForceSubChannelWfmMono", "SetCwPitch", "SetRttyFreq",
                           "SetQuadratureSAM", "SetSubChannelNoiseBlanker", "SetSubChannelDeenphasis",
                           "UpdateSubChanDemodulation", "UpdateSubchIFBandwidth", "UpdateSubChanFilterParams"})
        EXPECT_TRUE(Contains(out, std::string(op) + "() ERROR: subchan[0] is NULL\n")) << op;
    // No sub-channel, so there is no WFM status.
    EXPECT_EQ(ch.GetSubChannelWfmStatus(0), -1);
    // None of the failed calls changed the record.
    EXPECT_EQ(std::memcmp(&rec, &before, sizeof(rec)), 0);
    // The channel spectrum settings still work.
    ch.SetSpectrumAvg(4);
    EXPECT_EQ(ch.GetSpectrumCh()->GetAvgCount(1), 4);
    // A channel rate change without a sub-channel moves the spectrum.
    EXPECT_TRUE(ch.UpdateChannelSampleRate(2));
    EXPECT_EQ(+rec.nSampleRate, 1000000);
    EXPECT_EQ(ch.GetZoomDecimators()->GetRateIdx(), 2);
}

// At 2 MHz, AM audio opens both outputs. DAB+ closes them, and AM reopens them.
TEST_F(ChannelControlTest, DabStopsTheAudioOutputsAndBackRestartsThem)
{
    TestSource src(3);
    AppDemodRecord rec = MakeRecord(2000000, EDEMOD_AM, 1);
    TappedChannel tc(2, rec, L"null:0");
    // 16384 = 2048 << 3. 0.05 s rounds to 6 packets.
    tc.Run(AmSignal(0.1, 0, 0.5, 1000), 2000000, 0.05, 16384);
    CKalvexDspAudioOut* out = tc.channel->GetSubChannel(0)->GetAudioOut();
    CKalvexDspAudioOut* aux = tc.channel->GetSubChannel(0)->GetAudioOutAux();
    ASSERT_TRUE(out->IsOpened());
    ASSERT_TRUE(aux->IsOpened());
    ASSERT_TRUE(tc.channel->CheckSubChanDemodulation(3, 0, EDEMOD_DAB));
    // DAB+ closes both outputs.
    ASSERT_TRUE(tc.channel->UpdateSubChanDemodulation(3, 0, EDEMOD_DAB));
    EXPECT_EQ(+tc.record.nDemodCode, EDEMOD_DAB);
    EXPECT_FALSE(out->IsOpened());
    EXPECT_FALSE(aux->IsOpened());
    // DAB+ runs the sub-channel undecimated at the full 2 MHz.
    EXPECT_EQ(tc.channel->GetSubChannel(0)->GetDecimators()->GetDecFactor(), 1);
    // Switching back to AM reopens both outputs.
    ASSERT_TRUE(tc.channel->UpdateSubChanDemodulation(3, 0, EDEMOD_AM));
    EXPECT_TRUE(out->IsOpened());
    EXPECT_TRUE(aux->IsOpened());
    tc.left.clear();
    // 0.1 s of AM brings the audio back.
    tc.Run(AmSignal(0.1, 0, 0.5, 1000), 2000000, 0.1, 16384);
    EXPECT_GT(tc.left.size(), 1000u);
}

} // namespace
