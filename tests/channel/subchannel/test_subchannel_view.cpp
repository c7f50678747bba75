// The sub-channel view without drawing: the sub-spectrum axis and passband
// of the filter-set row, IF-row and demodulation changes with the remembered
// rows per code, passband edits and their adoption by another window, and
// the DAB+ switch with its display state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../../dsp/kalvexdsp/channel/ChannelGraphTestUtil.h"
#include "app/settings/AppChannelSettings.h"
#include "base/AppDemodSettings.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "tests/dsp/kalvexdsp/channel/ChannelGraphTestUtil.h"
#include "dab/JvDspDabDecoder.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "channel/window/AppGuiChannel.h"

namespace {

constexpr int32_t kRates[4] = {250000, 500000, 1000000, 2000000};

class SubchannelView : public ::testing::Test {
protected:
    void SetUp() override
    {
        appGuiChannelSettings = AppGuiChannelSettingsDefaults();
        appDemodSettings = AppDemodSettingsDefaults();
        AppGuiFilterEdit = SubchannelFilterEdit{};
        AppGuiDabChannelBits = 0;
        ChannelDataSource = nullptr;  // nothing is registered with a board
    }

    // A window of channel ch (pair when dual) on rate index rateIdx whose
    // record holds code and, through the remembered rows, row.
    std::unique_ptr<CAppGuiChannelSingle> Window(int32_t ch, int32_t rateIdx, int32_t code, int32_t row,
                                                 bool dual = false)
    {
        // Every window keeps its own source alive until the test ends.
        _sources.push_back(std::make_unique<TestSource>(rateIdx));
        TestSource* src = _sources.back().get();
        _records[ch] = MakeRecord(kRates[rateIdx], code, row);
        appGuiChannelSettings.ifBwRow[ch][code - 1] = row;
        const char* names[4] = {"HF 1", "HF 2", "VHF 1", "VHF 2"};
        if (dual)
            return std::make_unique<CAppGuiChannelSingle2>(ch, &_records[ch], &src->status, true,
                                                           ch == 0 ? "HF 1 & 2" : "VHF 1 & 2", nullptr);
        return std::make_unique<CAppGuiChannelSingle>(ch, &_records[ch], &src->status, true, names[ch], nullptr,
                                                      false);
    }

    static int ModeIndex(const CAppGuiChannelSingle& w, int32_t code)
    {
        for (int i = 0; i < w.modeCount; ++i)
            if (w.modeList[i] == code)
                return i;
        return -1;
    }

    std::vector<std::unique_ptr<TestSource>> _sources;
    AppDemodRecord _records[4]{};
};

struct AxisCase {
    int32_t rateIdx, code, row;
    int32_t points;     // shown points of the row
    float spanKHz;      // shown fraction x sub-channel rate
    int32_t low, high;  // passband in points
};

// Passbands worked by hand from the rows: centre = the point nearest the
// row's offset, half = int(bandwidth / shown Hz x points / 2).
const AxisCase kAxisCases[] = {
    // AM 31250 Hz, 205 of 256 shown: span 25 kHz, 9 kHz centred on point 102.
    {0, 1, 1, 205, 25.0f, 66, 138},
    // USB 3906.25 Hz x 0.768: span 3 kHz, 1.4 kHz about +0.7 kHz (point 144).
    {0, 6, 4, 197, 3.0f, 99, 189},
    // LSB 62500 Hz: span 50 kHz, 2.4 kHz about -1.2 kHz (point 97).
    {3, 5, 0, 205, 50.0f, 93, 101},
    // FM 7812.5 Hz x 0.768: span 6 kHz, the whole 6 kHz about 0.
    {1, 7, 3, 197, 6.0f, 0, 196},
};

TEST_F(SubchannelView, AxisAndPassbandFollowTheFilterSetRow)
{
    for (const AxisCase& c : kAxisCases) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.rateIdx << " code " << c.code << " row " << c.row);
        auto w = Window(0, c.rateIdx, c.code, c.row);
        const CAppGuiSubchannelView& v = w->subView;
        ASSERT_EQ(v.pointCount, c.points);
        ASSERT_EQ(static_cast<int32_t>(v.axis.size()), c.points);
        EXPECT_NEAR(v.span, c.spanKHz, 1e-4);
        EXPECT_EQ(v.shownPoints, static_cast<float>(c.points));
        EXPECT_EQ(v.centerPoint, c.points * 0.5f);
        // Evenly spaced from -span/2 to +span/2.
        for (int32_t i = 0; i < c.points; ++i)
            ASSERT_NEAR(v.axis[i], i * c.spanKHz / (c.points - 1) - c.spanKHz / 2, 1e-4) << i;
        EXPECT_EQ(v.passband[0][0], c.low);
        EXPECT_EQ(v.passband[0][1], 0.0f);
        EXPECT_EQ(v.passband[0][2], c.high);
        EXPECT_EQ(v.passband[0][3], 260.0f);
    }
}

TEST_F(SubchannelView, NearestPointIsTheFirstOnTiesAndFollowsTheDisplayUnit)
{
    auto w = Window(0, 0, 1, 1);  // 205 points over 25 kHz
    CAppGuiSubchannelView& v = w->subView;
    EXPECT_EQ(v.FindNearestBin(0), 102);
    EXPECT_EQ(v.FindNearestBin(-12500), 0);
    EXPECT_EQ(v.FindNearestBin(99999), 204);
    // 3 kHz lies between points 126 (2.941) and 127 (3.064).
    EXPECT_EQ(v.FindNearestBin(3000), 126);
    // Hz display: the value is compared as it is.
    w->displayUnit = 0;
    EXPECT_EQ(v.FindNearestBin(3), 126);
    // Exactly midway between two points: the first one.
    for (size_t i = 0; i < v.axis.size(); ++i)
        v.axis[i] = 10.0f * static_cast<float>(i);
    EXPECT_EQ(v.FindNearestBin(15), 1);
    EXPECT_EQ(v.FindNearestBin(2035), 203);
    v.pointCount = 0;
    EXPECT_EQ(v.FindNearestBin(1000), 0);
}

TEST_F(SubchannelView, IfRowChangeIsRememberedPerCode)
{
    auto w = Window(0, 0, 6, 4);  // USB, span 3 kHz
    CAppGuiSubchannelView& v = w->subView;
    w->redraw = false;
    ASSERT_TRUE(v.SetIFBandwidth(1));  // 31250 Hz x 0.8
    EXPECT_EQ(+w->record->nIfBwRow, 1);
    EXPECT_EQ(+appGuiChannelSettings.ifBwRow[0][5], 1);
    EXPECT_EQ(v.pointCount, 205);
    EXPECT_NEAR(v.span, 25.0f, 1e-4);
    EXPECT_TRUE(w->redraw);
    // 2.4 kHz about +1.2 kHz: centre point 112, half int(2400/25000*205/2) = 9.
    EXPECT_EQ(v.passband[0][0], 103.0f);
    EXPECT_EQ(v.passband[0][2], 121.0f);
    // A row the channel refuses changes nothing.
    EXPECT_FALSE(v.SetIFBandwidth(9));
    EXPECT_EQ(+w->record->nIfBwRow, 1);
    EXPECT_EQ(+appGuiChannelSettings.ifBwRow[0][5], 1);
}

TEST_F(SubchannelView, ModeChangeRestoresEachCodesRowAndResetsTheAudioAids)
{
    auto w = Window(0, 0, 1, 1);
    CAppGuiSubchannelView& v = w->subView;
    // USB remembers row 4 (its default), AM keeps row 1.
    w->nrOn = w->notchOn = true;
    ASSERT_TRUE(v.SetModo(ModeIndex(*w, 6)));
    EXPECT_EQ(+w->record->nDemodCode, 6);
    EXPECT_EQ(+w->record->nIfBwRow, 4);
    EXPECT_EQ(+appGuiChannelSettings.ifBwRow[0][0], 1);
    EXPECT_FALSE(w->nrOn);
    EXPECT_FALSE(w->notchOn);
    EXPECT_EQ(v.pointCount, 197);
    EXPECT_EQ(v.passband[0][0], 99.0f);
    EXPECT_EQ(v.passband[0][2], 189.0f);
    // Leaving WFM hides the RDS constellation; leaving FM and WFM for
    // another mode re-pushes the AGC.
    ASSERT_TRUE(v.SetModo(ModeIndex(*w, 8)));
    v.rdsShown = true;
    w->agcChanged = false;
    ASSERT_TRUE(v.SetModo(ModeIndex(*w, 7)));
    EXPECT_FALSE(v.rdsShown);
    EXPECT_FALSE(w->agcChanged);
    ASSERT_TRUE(v.SetModo(ModeIndex(*w, 8)));
    v.rdsShown = true;
    ASSERT_TRUE(v.SetModo(ModeIndex(*w, 1)));
    EXPECT_FALSE(v.rdsShown);
    EXPECT_TRUE(w->agcChanged);
    EXPECT_EQ(+w->record->nIfBwRow, 1);
    EXPECT_EQ(v.pointCount, 205);
    // Positions outside the list, and DAB+ on an HF window, are refused.
    EXPECT_FALSE(v.SetModo(-1));
    EXPECT_FALSE(v.SetModo(w->modeCount));
    EXPECT_EQ(ModeIndex(*w, 11), -1);
}

TEST_F(SubchannelView, PassbandEditIsAppliedRememberedAndAdoptedOnce)
{
    auto w1 = Window(0, 0, 1, 1);
    auto w2 = Window(1, 0, 1, 1);
    CAppGuiSubchannelView& v1 = w1->subView;
    CAppGuiSubchannelView& v2 = w2->subView;
    ASSERT_EQ(v2.passband[0][0], 66.0f);
    // Equal edges, unchanged edges and edges off the axis are refused.
    EXPECT_FALSE(v1.SetFilterEdges(90, 90));
    EXPECT_FALSE(v1.SetFilterEdges(66, 138));
    EXPECT_FALSE(v1.SetFilterEdges(-1, 100));
    EXPECT_FALSE(v1.SetFilterEdges(100, 205));
    EXPECT_EQ(AppGuiFilterEdit.lastChannel, -1);
    // 40 points (4.902 kHz) centred 2 points (0.244 kHz) below the middle.
    ASSERT_TRUE(v1.SetFilterEdges(80, 120));
    const float bw = 40.0f * 25.0f / 204.0f * 1000.0f;
    const float off = -2.0f * 25.0f / 205.0f * 1000.0f;
    const AppBwEntry e = CAppGuiSubchannelView::GetBwTable(0, 1)[1];
    EXPECT_NEAR(e.fBandwidth, bw, 0.05f);
    EXPECT_NEAR(e.fOffset, off, 0.05f);
    const FirSetRow& row = GetFirSetTable(0, 1)[1];
    EXPECT_NEAR(row.ifBandwidth, bw, 0.05f);
    EXPECT_NEAR(row.ifOffset, off, 0.05f);
    EXPECT_EQ(v1.passband[0][0], 80.0f);
    EXPECT_EQ(v1.passband[0][2], 120.0f);
    EXPECT_EQ(AppGuiFilterEdit.lastChannel, 0);
    EXPECT_EQ(AppGuiFilterEdit.channel[0].code, 1);
    EXPECT_EQ(AppGuiFilterEdit.channel[0].row, 1);
    // The editor adopts nothing; the other window with the same rate, code
    // and row redraws its passband from the shared row once.
    EXPECT_FALSE(v1.AdoptFilterEdit());
    ASSERT_TRUE(v2.AdoptFilterEdit());
    EXPECT_EQ(v2.passband[0][0], 80.0f);
    EXPECT_EQ(v2.passband[0][2], 120.0f);
    EXPECT_FALSE(v2.AdoptFilterEdit());
    // Another row in the second window: nothing to adopt from a new edit.
    ASSERT_TRUE(v1.SetFilterEdges(70, 120));
    ASSERT_TRUE(v2.SetIFBandwidth(2));
    EXPECT_FALSE(v2.AdoptFilterEdit());
    // Unknown rate: no edit.
    w1->record->nSampleRate = 123456;
    EXPECT_FALSE(v1.SetFilterEdges(60, 120));
    EXPECT_FALSE(v1.SetModo(0));
}

TEST_F(SubchannelView, PixelAndPointMappingAreInverse)
{
    auto w = Window(0, 0, 1, 1);
    CAppGuiSubchannelView& v = w->subView;
    v.marginLeft = 30.0f;
    v.marginRight = 4.0f;
    for (float p : {0.0f, 51.0f, 204.0f}) {
        const float x = v.PixelOfPoint(p, 100.0f, 250.0f);
        EXPECT_NEAR(v.PointOfPixel(x - 1.0f, 100.0f, 250.0f), p, 1e-3);
    }
    EXPECT_NEAR(v.PointOfPixel(130.0f, 100.0f, 250.0f), 0.0f, 1e-4);
    EXPECT_NEAR(CAppGuiSubchannelView::UnitsOfPixel(150.0f, 50.0f, 200.0f), 112.5f, 1e-4);
    EXPECT_NEAR(CAppGuiSubchannelView::PixelOfUnits(112.5f, 50.0f, 200.0f), 150.0f, 1e-4);
}

// The VHF windows build a DAB decoder, which reads its data files from the
// run folder.
class SubchannelViewDab : public SubchannelView {
protected:
    void SetUp() override
    {
        SubchannelView::SetUp();
        ASSERT_EQ(chdir(ORVANE_RUN_DIR), 0);
    }
};

TEST_F(SubchannelViewDab, DabPlusSetsAndRestoresTheDisplayState)
{
    auto w = Window(2, 3, 8, 0);  // VHF 1, WFM at 2 MS/s
    CAppGuiSubchannelView& v = w->subView;
    w->set.center = false;
    w->set.tracking = true;
    w->set.snap = false;
    ASSERT_TRUE(v.SetModo(ModeIndex(*w, 11)));
    EXPECT_EQ(+w->record->nDemodCode, 11);
    EXPECT_TRUE(w->set.center);
    EXPECT_FALSE(w->set.tracking);
    EXPECT_TRUE(w->set.snap);
    EXPECT_EQ(w->set.levelUnit, 3);
    EXPECT_EQ(AppGuiDabChannelBits, 1u << 2);
    // The DAB axis: point index minus 1024 over the 2048-point block.
    ASSERT_EQ(v.pointCount, 2048);
    EXPECT_EQ(v.shownPoints, 2048.0f);
    EXPECT_EQ(v.axis[0], -1024.0f);
    EXPECT_EQ(v.axis[2047], 1023.0f);
    // The user switch follows the code (no data source here).
    v.SyncDabUser();
    EXPECT_TRUE(w->dabMode);
    EXPECT_EQ(w->GetDsp(), static_cast<CDspChannel*>(w->DabDecoder()));
    ASSERT_TRUE(v.SetModo(ModeIndex(*w, 8)));
    EXPECT_EQ(w->set.levelUnit, 0);
    EXPECT_EQ(AppGuiDabChannelBits, 0u);
    v.SyncDabUser();
    EXPECT_FALSE(w->dabMode);
    EXPECT_EQ(w->GetDsp(), static_cast<CDspChannel*>(w->Dsp()));
}

// The switch into DAB+ turns Snap on and tunes once, as a Snap tune would:
// the down-converter goes to the Band III channel (ETSI EN 300 401) nearest
// the frequency the window was on, the sub-channel offset to 0.
TEST_F(SubchannelViewDab, DabPlusTunesOnceToTheNearestChannel)
{
    struct Case {
        double centreHz, offsetHz;  // where the analog mode left the window
        double channelHz;           // the channel's centre
        const char* what;
    };
    const Case cases[] = {
        {98.2e6, 0.0, 174.928e6, "below Band III: 5A"},
        {203.0e6, 0.0, 202.928e6, "9A"},
        {200.0e6, 500000.0, 201.072e6, "the tuned frequency, not the centre: 8D"},
        {202.928e6, 0.0, 202.928e6, "already on 9A"},
        {239.9e6, 0.0, 239.2e6, "above the table: 13F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = Window(2, 3, 8, 0);  // VHF 1, WFM at 2 MS/s
        w->set.center = false;
        w->set.snap = false;
        w->status->dDDCFreq[2] = c.centreHz;
        w->SetSubchannelOffset(c.offsetHz, 0, false);
        ASSERT_EQ(w->TunedHz(), c.centreHz + c.offsetHz);
        ASSERT_TRUE(w->subView.SetModo(ModeIndex(*w, 11)));
        // Packed records: copies, no references into them.
        const double ddc = w->status->dDDCFreq[2], offset = w->record->dSubChanOffset;
        EXPECT_EQ(ddc, c.channelHz);
        EXPECT_EQ(offset, 0.0);
        EXPECT_EQ(w->TunedHz(), c.channelHz);
        AppGuiDabChannelBits = 0;
    }
}

TEST_F(SubchannelViewDab, DabPlusNeedsTwoMegasamplesAndASingleWindow)
{
    {
        auto w = Window(2, 2, 8, 0);  // 1 MS/s
        EXPECT_FALSE(w->subView.SetModo(ModeIndex(*w, 11)));
        EXPECT_EQ(+w->record->nDemodCode, 8);
        EXPECT_EQ(AppGuiDabChannelBits, 0u);
    }
    {
        auto w = Window(2, 3, 8, 0, true);  // VHF 1 & 2
        EXPECT_FALSE(w->subView.SetModo(ModeIndex(*w, 11)));
        EXPECT_EQ(+w->record->nDemodCode, 8);
    }
}

}  // namespace
