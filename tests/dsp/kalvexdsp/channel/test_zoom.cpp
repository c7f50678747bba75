// Zoom of the channel spectrum: the zoom view table, the kernel
// CKalvexIppCplxZoomDecimators against a staged scipy.signal.upfirdn and
// scipy.signal.freqz, and the node "EDspZoomDecimators".
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/kalvexdsp/DecimTestUtil.h"
#include "dsp/kalvexdsp/FirReference.h"
#include "dsp/kalvexdsp/RecordingNode.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/nodes/KalvexDspZoomDecimators.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxZoomDecimators.h"
#include "dsp/kalvexdsp/channel/ZoomTable.h"

namespace {

// ---- zoom view table ------------------------------------------------------

const char* const kLabels[11][4] = {
    {"250.0k/122.1 ", "500.0k/244.1 ", "1000.0k/488.3", "2000.0k/976.6"},
    {"200.0k/122.1 ", "400.0k/244.1 ", "800.0k/488.3 ", "1600.0k/976.6"},
    {"100.0k/61.0  ", "200.0k/122.1 ", "400.0k/244.1 ", "800.0k/488.3 "},
    {"50.0k/30.5   ", "100.0k/61.0  ", "200.0k/122.1 ", "400.0k/244.1 "},
    {"25.0k/15.3   ", "50.0k/30.5   ", "100.0k/61.0  ", "200.0k/122.1 "},
    {"12.5k/7.6    ", "25.0k/15.3   ", "50.0k/30.5   ", "100.0k/61.0  "},
    {"6.3k/3.8     ", "12.5k/7.6    ", "25.0k/15.3   ", "50.0k/30.5   "},
    {"3.1k/1.9     ", "6.3k/3.8     ", "12.5k/7.6    ", "25.0k/15.3   "},
    {"1.6k/1.0     ", "3.1k/1.9     ", "6.3k/3.8     ", "12.5k/7.6    "},
    {"0.8k/0.5     ", "1.6k/1.0     ", "3.1k/1.9     ", "6.3k/3.8     "},
    {"0.4k/0.2     ", "0.8k/0.5     ", "1.6k/1.0     ", "3.1k/1.9     "},
};

// Bin widths as stored, by rate / zoom.
float StoredBinWidth(double binWidth)
{
    const struct {
        double exact;
        float stored;
    } table[] = {{976.5625, 976.563f},   {488.28125, 488.281f},  {244.140625, 244.141f}, {122.0703125, 122.07f},
                 {61.03515625, 61.035f}, {30.517578, 30.518f},   {15.258789, 15.259f},   {7.6293945, 7.629f},
                 {3.8146973, 3.815f},    {1.9073486, 1.907f},    {0.95367432, 0.954f},   {0.47683716, 0.477f},
                 {0.23841858, 0.238f}};
    // A width matches an entry only within 1e-5; with no match the -1 return makes the caller's
    // comparison fail.
    for (const auto& t : table)
        if (std::fabs(t.exact - binWidth) < 1e-5)
            return t.stored;
    return -1.0f;
}

TEST(ZoomTable, RowsFollowTheViewTable)
{
    // Rate index ri selects both this rate and column ri of kLabels.
    const double rates[4] = {250000, 500000, 1000000, 2000000};
    for (int ri = 0; ri < 4; ++ri) {
        const ZoomTableRow* t = ZoomTable(ri);
        ASSERT_NE(t, nullptr);
        for (int row = 0; row < 11; ++row) {
            SCOPED_TRACE("rate " + std::to_string(ri) + " row " + std::to_string(row));
            // Row 0 and row 1 both have zoom 1; from row 1 on the zoom doubles per row, so row r
            // has zoom 2^(r-1), e.g. row 3 has zoom 4 and row 10 has zoom 512.
            const int zoom = row == 0 ? 1 : 1 << (row - 1);
            EXPECT_EQ(t[row].zoom, zoom);
            EXPECT_STREQ(t[row].label, kLabels[row][ri]);
            EXPECT_EQ(std::strlen(t[row].label), 13u);
            // Bin width is rate / zoom / 2048, e.g. rate index 2, row 3: 1000000 / 4 / 2048 =
            // 122.0703125, stored as 122.07f.
            EXPECT_FLOAT_EQ(t[row].binWidth, StoredBinWidth(rates[ri] / zoom / 2048));
            // The span is the label's value.
            const float spanK = std::strtof(t[row].label, nullptr);
            EXPECT_FLOAT_EQ(t[row].span, spanK * 1000.0f);
            // Row 0 is the full view: fraction 1 and all 2048 bins; every later row uses a
            // pass-band fraction below.
            if (row == 0) {
                EXPECT_FLOAT_EQ(t[row].fraction, 1.0f);
                EXPECT_EQ(t[row].bins, 2048);
                continue;
            }
            // Span comes from the label text, so the exact float compares against 6300, 3100 and
            // so on are exact.
            const float span = t[row].span;
            float fraction = 0.8f;
            // Bins are fraction times 2048 rounded to nearest: 0.8 gives 1638.4 -> 1638, 0.8064
            // gives 1651.5 -> 1652, 0.7936 gives 1625.3 -> 1625, 0.8192 gives 1677.7 -> 1678.
            int bins = 1638;
            if (span == 6300.0f) {
                fraction = 0.8064f;
                bins = 1652;
            } else if (span == 3100.0f) {
                fraction = 0.7936f;
                bins = 1625;
            } else if (span == 1600.0f || span == 800.0f || span == 400.0f) {
                fraction = 0.8192f;
                bins = 1678;
            }
            // Fraction is checked for exact equality, not with a float tolerance.
            EXPECT_EQ(t[row].fraction, fraction);
            EXPECT_EQ(t[row].bins, bins);
        }
        // Index 11 ends the table: zoom 0 and bins 0.
        EXPECT_EQ(t[11].zoom, 0);
        EXPECT_EQ(t[11].bins, 0);
    }
    // For rate index 0 the wide table has two rows with the 2 MHz column's labels, ended at index
    // 2.
    const ZoomTableRow* wide = ZoomTable(0, true);
    EXPECT_STREQ(wide[0].label, "2000.0k/976.6");
    EXPECT_STREQ(wide[1].label, "1600.0k/976.6");
    EXPECT_EQ(wide[2].zoom, 0);
    // Rate indexes outside 0..3 give no table.
    EXPECT_EQ(ZoomTable(4), nullptr);
    EXPECT_EQ(ZoomTable(-1), nullptr);
}

TEST(ZoomTable, FindZoomIndex)
{
    // Expected rows: a zoom the table lacks (1024, 3, or 2 in the wide table) gives -1; zoom 1
    // gives row 0, the first of the two zoom-1 rows; out-of-range rate indexes 5 and -1 give row
    // 0, not -1.
    const struct {
        int rate, zoom;
        bool wide;
        int row;
    } table[] = {{2, 4, false, 3}, {0, 1024, false, -1}, {0, 1, false, 0},  {3, 512, false, 10},
                 {1, 2, false, 2}, {5, 4, false, 0},     {-1, 4, false, 0}, {3, 1, true, 0},
                 {0, 1, true, 0},  {3, 2, true, -1},     {2, 3, false, -1}};
    for (const auto& t : table)
        EXPECT_EQ(FindZoomIndex(t.rate, t.zoom, t.wide), t.row) << t.rate << " " << t.zoom;
    EXPECT_EQ(FindZoomIndex(2, 4, false), 3);
    EXPECT_STREQ(ZoomTable(2)[3].label, "200.0k/122.1 ");

    // The span variant tells the two zoom-1 rows apart by fraction (0.8 gives row 1, 1.0 row 0);
    // zoom 32 at rate index 0 is row 6, span 6.3k, which matches only fraction 0.8064.
    EXPECT_EQ(FindZoomIndexSpan(0, 1, 0.8f, false), 1);
    EXPECT_EQ(FindZoomIndexSpan(0, 1, 1.0f, false), 0);
    EXPECT_EQ(FindZoomIndexSpan(0, 32, 0.8064f, false), 6);
    EXPECT_EQ(FindZoomIndexSpan(0, 32, 0.8f, false), -1);
    EXPECT_EQ(FindZoomIndexSpan(3, 1, 0.8f, true), 1);
    EXPECT_EQ(FindZoomIndexSpan(7, 1, 0.8f, false), 0);
}

// ---- kernel -----------------------------------------------------------------

TEST(CplxZoomDecimators, OverlapTable)
{
    // Row r is the rate index, column z the zoom index, zoom 2^z; the factor doubles with each
    // deeper zoom, and each higher rate index starts the doubling one zoom index later.
    const int expected[4][10] = {{1, 1, 1, 1, 1, 2, 4, 8, 16, 32},
                                 {1, 1, 1, 1, 1, 1, 2, 4, 8, 16},
                                 {1, 1, 1, 1, 1, 1, 1, 2, 4, 8},
                                 {1, 1, 1, 1, 1, 1, 1, 1, 2, 4}};
    for (int r = 0; r < 4; ++r)
        for (int z = 0; z < 10; ++z)
            EXPECT_EQ(CKalvexIppCplxZoomDecimators::OverlapFactor(r, z), expected[r][z]);
    // An out-of-range rate index gives factor 1.
    EXPECT_EQ(CKalvexIppCplxZoomDecimators::OverlapFactor(255, 3), 1);
}

TEST(CplxZoomDecimators, RateAndZoomChecks)
{
    CKalvexIppCplxZoomDecimators k(2048);
    for (double rate : {250000.0, 500000.0, 1000000.0, 2000000.0}) {
        // The four rates are accepted; after the loop the last one, 2 MHz, leaves rate index 3.
        EXPECT_TRUE(k._CheckSampleRateIdx(rate));
        k.SetSampleRateIdx(rate);
        EXPECT_TRUE(k._CheckZoomFactor(512)) << rate;
        EXPECT_TRUE(k._CheckZoomFactor(1)) << rate;
        EXPECT_FALSE(k._CheckZoomFactor(3)) << rate;
        // After a failed check GetMessage holds that check's error text.
        EXPECT_STREQ(k.GetMessage(), "CKalvexIppCplxZoomDecimators::_CheckZoomFactor()  ERROR zoomfactor not found\n");
        // Zoom indexes end at 9 (zoom 512), so 1024 fails at every rate.
        EXPECT_FALSE(k._CheckZoomFactor(1024)) << rate;
    }
    EXPECT_EQ(k.GetRateIdx(), 3);
    EXPECT_FALSE(k._CheckSampleRateIdx(300000.0));
    EXPECT_STREQ(k.GetMessage(),
                 "CKalvexIppCplxZoomDecimators::_CheckSampleRateIdx()  ERROR sample rate idx out of range\n");
    // An unsupported rate sets the invalid index, after which even a power-of-two zoom is refused.
    k.SetSampleRateIdx(48000.0);
    EXPECT_EQ(k.GetRateIdx(), ZOOM_RATEIDX_INVALID);
    EXPECT_FALSE(k._CheckZoomFactor(2));
    k.SetSampleRateIdx(500000.0);
    k.SetZoomFactor(64);
    // Zoom 64 is 2^6.
    EXPECT_EQ(k.GetZoomIdx(), 6);
    k.SetZoomFactor(48); // refused: the index stays
    EXPECT_EQ(k.GetZoomIdx(), 6);
    // Rate index 1, zoom index 6: the overlap table gives 2.
    EXPECT_EQ(k.GetOverlapFactor(), 2);
}

TEST(CplxZoomDecimators, EveryZoomMatchesStagedUpfirdn)
{
    constexpr int32_t kBlock = 2048;
    constexpr int32_t kBlocks = 12;
    ScratchDir dir;
    // The reference reads the exported stage taps and writes the input of 12 blocks and one
    // expected output per zoom listed.
    ExportStageTaps(dir);
    ASSERT_TRUE(RunFirReference("decim " + dir.File("ref") + " " + dir.Path() +
                                " 1,2,4,8,16,32,64,128,256,512 --block 2048 --nblocks 12 --seed 3"));
    const std::vector<cf> x = ReadRaw<cf>(dir.File("ref/input"));
    ASSERT_EQ(x.size(), static_cast<size_t>(kBlock * kBlocks));
    for (int32_t zoom = 1; zoom <= 512; zoom *= 2) {
        const std::vector<cf> expected = ReadRaw<cf>(dir.File("ref/expected_" + std::to_string(zoom)));
        // A fresh kernel per zoom keeps filter state of one zoom out of the next.
        CKalvexIppCplxZoomDecimators k(kBlock);
        k.SetSampleRateIdx(1000000.0);
        k.SetZoomFactor(zoom);
        std::vector<cf> y, out(kBlock);
        for (int32_t b = 0; b < kBlocks; ++b) {
            const int32_t n = k.ApplyZoom(AsIpp(out.data()), AsIpp(x.data() + b * kBlock), kBlock);
            // Each 2048-sample block yields 2048 / zoom samples, e.g. 4 at zoom 512; the blocks
            // are concatenated so they must continue one stream.
            ASSERT_EQ(n, kBlock / zoom);
            y.insert(y.end(), out.begin(), out.begin() + n);
        }
        EXPECT_LT(MaxAbsDiff(y, expected), 1e-5) << "zoom " << zoom;
    }
}

TEST(CplxZoomDecimators, ToneResponseMatchesFreqzOfTheStages)
{
    constexpr int32_t kBlock = 2048;
    ScratchDir dir;
    ExportStageTaps(dir);
    for (int32_t zoom : {2, 32, 512}) {
        const std::vector<double> freqs = ToneFrequencies(zoom);
        ASSERT_TRUE(RunFirReference("decimresp " + dir.File("resp") + " " + dir.Path() + " " + std::to_string(zoom) +
                                    " " + JoinFrequencies(freqs)));
        const std::vector<double> predicted = ReadRaw<double>(dir.File("resp/gain.f64"));
        const std::vector<double> figures = ReadRaw<double>(dir.File("resp/figures.f64"));
        ASSERT_EQ(predicted.size(), freqs.size());
        EXPECT_GT(figures[0], -0.01);
        EXPECT_LT(figures[1], 0.01);
        EXPECT_LT(figures[2], -74.0);
        for (size_t i = 0; i < freqs.size(); ++i) {
            // Each tone runs on a fresh kernel, so no state from the previous tone reaches its
            // measurement.
            CKalvexIppCplxZoomDecimators k(kBlock);
            k.SetZoomFactor(zoom);
            const double g = ToneGain(
                [&](const std::vector<cf>& in, std::vector<cf>& out) {
                    std::vector<cf> y(kBlock);
                    const int32_t n = k.ApplyZoom(AsIpp(y.data()), AsIpp(in.data()), kBlock);
                    out.insert(out.end(), y.begin(), y.begin() + n);
                },
                kBlock, zoom, freqs[i]);
            // Tolerance is 3e-6 absolute plus 1e-4 of the predicted gain.
            EXPECT_NEAR(g, predicted[i], 3e-6 + 1e-4 * predicted[i]) << "zoom " << zoom << " f " << freqs[i];
        }
    }
}

TEST(CplxZoomDecimators, BlocksThatCannotBeDividedProduceNothing)
{
    CKalvexIppCplxZoomDecimators k(2048);
    EXPECT_EQ(k.GetBlockLen(), 2048);
    k.SetZoomFactor(16);
    std::vector<cf> in(4096), out(4096, cf(5, 5));
    // 1000 is not a multiple of the zoom 16, 4096 exceeds the 2048 block and 0 is empty; each
    // returns 0 and out keeps its fill value.
    EXPECT_EQ(k.ApplyZoom(AsIpp(out.data()), AsIpp(in.data()), 1000), 0);
    EXPECT_EQ(k.ApplyZoom(AsIpp(out.data()), AsIpp(in.data()), 4096), 0); // above the buffers' block
    EXPECT_EQ(k.ApplyZoom(AsIpp(out.data()), AsIpp(in.data()), 0), 0);
    EXPECT_EQ(out[0], cf(5, 5));
    k.UpdateSize(4096);
    // After resizing, 4096 / 16 gives 256 samples; a size of 0 throws.
    EXPECT_EQ(k.ApplyZoom(AsIpp(out.data()), AsIpp(in.data()), 4096), 256);
    EXPECT_THROW(k.UpdateSize(0), CDspIppException);
}

// ---- node -------------------------------------------------------------------

TEST(DspZoomDecimators, ZoomOnePassesTheBlockUnchanged)
{
    // At zoom 1 the spectrum child gets each block unchanged and whole.
    CKalvexDspZoomDecimators node(nullptr, 0, 250000.0, 2048, 1);
    RecordingNode spectrum(&node, 0, EDspSpectrumCh, 2048, 2048);
    EXPECT_EQ(node.GetSpectrumChildIdx(), 0);
    std::vector<cf> x = RandomSignal(2048 * 2, 6);
    for (int b = 0; b < 2; ++b)
        node.Output(reinterpret_cast<float*>(x.data() + b * 2048), 2048);
    EXPECT_EQ(spectrum.calls, (std::vector<int32_t>{2048, 2048}));
    EXPECT_EQ(spectrum.data, x);
}

TEST(DspZoomDecimators, DeepZoomAndSpectrumOverlap)
{
    CKalvexDspZoomDecimators node(nullptr, 0, 250000.0, 2048, 1);
    RecordingNode spectrum(&node, 0, EDspSpectrumCh, 2048, 2048);
    RecordingNode other(&node, 1, "EDspSpectrumOther", 2048, 2048); // another channel's id: not the spectrum
    ASSERT_TRUE(node.UpdateZoom(512));
    EXPECT_EQ(node.GetZoomFactor(), 512);
    // 2048 / 512 leaves 4 samples per block.
    EXPECT_EQ(node.GetOutBufferLen(), 4);
    // Overlap 32 at 250 kHz: the spectrum keeps 31/32 of its window.
    EXPECT_EQ(spectrum.GetInBufferLen(), 64);
    EXPECT_EQ(spectrum.GetMemBufferLen(), 1984);
    // A child with another id keeps its buffer length.
    EXPECT_EQ(other.GetInBufferLen(), 2048);
    std::vector<cf> x = RandomSignal(2048 * 3, 7);
    for (int b = 0; b < 3; ++b)
        node.Output(reinterpret_cast<float*>(x.data() + b * 2048), 2048);
    // Each of the three 2048-sample inputs hands 4 samples to the spectrum.
    EXPECT_EQ(spectrum.calls, (std::vector<int32_t>{4, 4, 4}));

    // Refused zooms change nothing.
    EXPECT_FALSE(node.UpdateZoom(3));
    EXPECT_FALSE(node.UpdateZoom(1024));
    EXPECT_EQ(node.GetZoomFactor(), 512);
    EXPECT_EQ(node.GetOutBufferLen(), 4);

    // A rate change re-blocks with the new rate's overlap (2 MHz, zoom 512: 4).
    ASSERT_TRUE(node.UpdateSampleRate(2000000.0));
    EXPECT_EQ(node.GetRateIdx(), 3);
    // With overlap 4: in 2048 / 4 = 512, mem 2048 - 512 = 1536.
    EXPECT_EQ(spectrum.GetInBufferLen(), 512);
    EXPECT_EQ(spectrum.GetMemBufferLen(), 1536);
    // An unsupported rate is refused and the rate index stays 3.
    EXPECT_FALSE(node.UpdateSampleRate(123456.0));
    EXPECT_EQ(node.GetRateIdx(), 3);
}

TEST(DspZoomDecimators, RandomCallSizesEqualWholeBlocks)
{
    const std::vector<cf> x = RandomSignal(2048 * 5, 8);
    // At 1 MHz and zoom 8 each block gives 256 samples, 1280 for the five.
    CKalvexDspZoomDecimators whole(nullptr, 0, 1000000.0, 2048, 8);
    RecordingNode s1(&whole, 0, EDspSpectrumCh, 2048, 2048);
    for (int b = 0; b < 5; ++b) {
        std::vector<cf> block(x.begin() + b * 2048, x.begin() + (b + 1) * 2048);
        whole.Output(reinterpret_cast<float*>(block.data()), 2048);
    }
    CKalvexDspZoomDecimators split(nullptr, 0, 1000000.0, 2048, 8);
    RecordingNode s2(&split, 0, EDspSpectrumCh, 2048, 2048);
    std::mt19937 rng(9);
    // Chunks of 1 to 2048 samples, the last cut to what remains; equal output to the whole-block
    // run means the node carries partial blocks across calls.
    for (size_t pos = 0; pos < x.size();) {
        const size_t n = std::min<size_t>(x.size() - pos, std::uniform_int_distribution<int>(1, 2048)(rng));
        std::vector<cf> piece(x.begin() + pos, x.begin() + pos + n);
        split.Output(reinterpret_cast<float*>(piece.data()), static_cast<int32_t>(n));
        pos += n;
    }
    EXPECT_EQ(s2.data, s1.data);
    EXPECT_EQ(s1.data.size(), 5u * 256);
    std::vector<cf> big(4096);
    // A call longer than the 2048 block throws std::invalid_argument.
    EXPECT_THROW(split.Output(reinterpret_cast<float*>(big.data()), 4096), std::invalid_argument);
}

TEST(DspZoomDecimators, InvalidConstructionLeavesAnInertNode)
{
    const struct {
        double rate;
        int32_t n, zoom;
    } table[] = {{300000.0, 2048, 4}, {250000.0, 2048, 3}, {250000.0, 2048, 1024}, {250000.0, 1000, 16},
                 {250000.0, 0, 1}};
    for (const auto& t : table) {
        CKalvexDspZoomDecimators node(nullptr, 2, t.rate, t.n, t.zoom);
        EXPECT_EQ(node.GetMaxBufferLen(), 0) << t.rate << " " << t.n << " " << t.zoom;
        // A child added after the failed construction still gets no output, and a later valid zoom
        // is refused too.
        RecordingNode spectrum(&node, 2, EDspSpectrumCh, 2048, 2048);
        std::vector<cf> x(2048);
        node.Output(reinterpret_cast<float*>(x.data()), 2048);
        EXPECT_TRUE(spectrum.calls.empty());
        EXPECT_FALSE(node.UpdateZoom(2));
    }
}

} // namespace
