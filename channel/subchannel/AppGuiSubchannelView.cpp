/*
 * Keeps one channel window's sub-spectrum axis, passband markers and sub-channel settings in step
 * with its signal-processing channel. The current filter-set row gives the span in kHz and the
 * point count, and RefreshAxis turns these into the axis and then the passband. Each setter asks
 * the channel first and refreshes only after the channel accepts. Filter edits are remembered per
 * rate and code and published in AppGuiFilterEdit, so other windows on the same row refresh once.
 */
#include "channel/subchannel/AppGuiSubchannelView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "base/DemodCode.h"
#include "app/settings/AppChannelSettings.h"
#include "base/AppDemodSettings.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "base/AppFormat.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/window/TuningTables.h"
#include "source/DataSourceOrvane.h"

// Written by ApplyFilterEdges and read by AdoptFilterEdit, indexed by channel number masked to
// 0..3.
SubchannelFilterEdit AppGuiFilterEdit;

namespace {

}  // namespace

CAppGuiSubchannelView::CAppGuiSubchannelView(CAppGuiChannelSingle* w) : window(w)
{
    id = w != nullptr ? w->channel : 0;
}

int32_t CAppGuiSubchannelView::CurrentSub() const
{
    return 0;  // one sub-channel exists
}

int32_t CAppGuiSubchannelView::RateIndex() const
{
    return window->RateIndex();
}

const FirSetRow* CAppGuiSubchannelView::CurrentRow() const
{
    // Null when there is no filter set or when the record's IF row is outside 0..FIRSET_ROWS-1;
    // callers then leave the axis and passband alone.
    const FirSetRow* rows = window->GetFilterSet(CurrentSub());
    const int32_t row = window->record->nIfBwRow;
    if (rows == nullptr || row < 0 || row >= FIRSET_ROWS)
        return nullptr;
    return &rows[row];
}

float CAppGuiSubchannelView::PointOfPixel(float x, float x0, float w) const
{
    // With w 420, margins 10 and 10, shownPoints 200 and centerPoint 100, x = x0 + 210 gives 200 /
    // 400 * 200 + 0 = point 100; no room between the margins gives 0.
    const float usable = w - (marginRight + marginLeft);
    if (usable <= 0.0f)
        return 0.0f;
    return (x - x0 - marginLeft) / usable * shownPoints + (centerPoint - shownPoints * 0.5f);
}

float CAppGuiSubchannelView::PixelOfPoint(float p, float x0, float w) const
{
    if (shownPoints <= 0.0f)
        return x0;
    return (p - (centerPoint - shownPoints * 0.5f)) / shownPoints * (w - (marginLeft + marginRight)) + x0 +
           (marginLeft + 1.0f);
}

void CAppGuiSubchannelView::ResetAxis()
{
    try {
        // Sized only while axisAllocated is clear, which RefreshAxis clears when the row's point
        // count changes.
        if (!axisAllocated) {
            axis.assign(static_cast<size_t>(std::max<int32_t>(pointCount, 0)), 0.0f);
            axisAllocated = true;
        }
        ComputeAxis();
    } catch (const std::exception& e) {
        std::printf("%s[%d] EXCEPTION on Reset(): %s\n", name, id, e.what());
    }
}

void CAppGuiSubchannelView::ComputeAxis()
{
    const AppDemodRecord* rec = window->record;
    const FirSetRow* row = CurrentRow();
    const bool dab = rec->nDemodCode == EDEMOD_DAB;
    // DAB shows a whole block (2048 without a block length); other codes show FFT size times shown
    // fraction, rounded: 1024 * 0.75 = 768.
    const int32_t blockLen = rec->nBlockLen > 0 ? rec->nBlockLen : 2048;
    int32_t b = 0;
    if (dab)
        b = blockLen;
    else if (row != nullptr)
        b = static_cast<int32_t>(static_cast<float>(row->fftSize) * row->shownFraction + 0.5f);
    else
        return;  // no filter set for this rate and code: the axis stays
    if (b != pointCount) {
        pointCount = blockLen;
        axis.assign(static_cast<size_t>(pointCount), 0.0f);
        axisAllocated = true;
    }
    if (static_cast<int32_t>(axis.size()) != pointCount)
        axis.assign(static_cast<size_t>(std::max<int32_t>(pointCount, 0)), 0.0f);
    shownPoints = static_cast<float>(b);
    centerPoint = static_cast<float>(b) * 0.5f;
    // Fewer than two points leave no step to divide by.
    if (pointCount < 2) {
        std::fill(axis.begin(), axis.end(), 0.0f);
        return;
    }
    float step = 0.0f, half = 0.0f;
    if (dab) {
        // Integer step: the DAB axis is the point index minus 1024, 1 kHz a
        // point at 2.048 MHz.
        step = static_cast<float>(b / (pointCount - 1));
        half = static_cast<float>(b) * 0.5f;
    } else {
        // Span 50 with 101 points gives step 0.5 and an axis from -25 to 25 kHz.
        step = span / static_cast<float>(pointCount - 1);
        half = span * 0.5f;
    }
    for (int32_t i = 0; i < pointCount; ++i)
        axis[static_cast<size_t>(i)] = static_cast<float>(i) * step - half;
}

int32_t CAppGuiSubchannelView::FindNearestBin(int32_t hz) const
{
    if (pointCount <= 0 || axis.empty())
        return 0;
    // hz is brought to the axis unit: unit 1 divides by 1000, unit 2 by a million.
    double value = hz;
    if (window->displayUnit == 1)
        value *= 0.001;
    else if (window->displayUnit == 2)
        value *= 1e-6;
    // The strict comparison keeps the first index on ties; a value 2,000,000 or more away from
    // every point gives 0. On the axis above, 1000 Hz becomes 1.0 and index 52.
    double best = 2000000.0;
    int32_t index = 0;
    const int32_t n = std::min<int32_t>(pointCount, static_cast<int32_t>(axis.size()));
    for (int32_t i = 0; i < n; ++i) {
        const double d = std::fabs(static_cast<double>(axis[static_cast<size_t>(i)]) - value);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

void CAppGuiSubchannelView::UpdateFilterMarkers(int sub)
{
    const FirSetRow* row = CurrentRow();
    if (row == nullptr || sub < 0 || sub > 0)
        return;
    const int32_t centre = FindNearestBin(static_cast<int32_t>(row->ifOffset));
    // ifBandwidth 10000 Hz over 0.5 * 100000 Hz shown on 200 points gives half = 10000 / 50000 *
    // 200 * 0.5 = 20, so centre 100 yields edges 80 and 120.
    const float shownHz = row->shownFraction * row->subRate;
    const int32_t half =
        shownHz > 0.0f ? static_cast<int32_t>(row->ifBandwidth / shownHz * shownPoints * 0.5f) : 0;
    passband[sub][0] = static_cast<float>(centre - half);
    passband[sub][1] = 0.0f;
    passband[sub][2] = static_cast<float>(centre + half);
    passband[sub][3] = kPassbandBottom;
}

void CAppGuiSubchannelView::RefreshAxis()
{
    const FirSetRow* row = CurrentRow();
    if (row != nullptr) {
        // Shown part of the sub-rate in kHz: 0.5 * 100000 * 0.001 = 50.
        span = row->shownFraction * row->subRate * 0.001f;
        if (row->shownBins != pointCount) {
            pointCount = row->shownBins;
            axisAllocated = false;
        }
    }
    // The axis must exist before UpdateFilterMarkers searches it for the IF offset.
    ResetAxis();
    UpdateFilterMarkers(CurrentSub());
    window->redraw = true;
}

bool CAppGuiSubchannelView::SetIFBandwidth(int32_t row)
{
    const int32_t rate = RateIndex();
    if (rate < 0)
        return false;
    const FirSetRow* before = CurrentRow();
    // -1 without a row, so any new bin count counts as a change and rebuilds the axis below.
    const int32_t oldShown = before != nullptr ? before->shownBins : -1;
    if (!window->dsp->UpdateSubchIFBandwidth(rate, CurrentSub(), row))
        return false;  // refused: the channel printed why, nothing changed
    RefreshAxis();
    if (const FirSetRow* now = CurrentRow()) {
        span = now->shownFraction * now->subRate * 0.001f;
        if (now->shownBins != oldShown)
            axisAllocated = false;
    }
    ResetAxis();
    const int32_t code = window->record->nDemodCode;
    // Remembered per channel and code (slot code - 1), so SetModo restores it when this code is
    // chosen again.
    if (EDemodCodeIsValid(code))
        appGuiChannelSettings.ifBwRow[window->channel & 3][code - 1] = row;
    UpdateFilterMarkers(CurrentSub());
    window->redraw = true;
    window->RefreshMemories(false, false);
    return true;
}

bool CAppGuiSubchannelView::SetFilterEdges(int32_t low, int32_t high)
{
    float* pb = passband[CurrentSub()];
    // Unchanged edges or a zero width are refused before any range check.
    if ((static_cast<float>(low) == pb[0] && static_cast<float>(high) == pb[2]) || low == high)
        return false;
    const int32_t n = pointCount;
    if (n <= 0 || low < 0 || high < 0 || low >= n || high >= n || static_cast<int32_t>(axis.size()) < n)
        return false;
    // The offset is the band centre's distance from the middle point, truncated to whole points,
    // times span / n: n 200, span 50, low 80, high 140 give (220 - 200) * 0.5 = 10 points, 10 * 50
    // / 200 = 2.5 kHz.
    const float bandwidth = axis[static_cast<size_t>(high)] - axis[static_cast<size_t>(low)];
    const float offset =
        static_cast<float>(static_cast<int32_t>(static_cast<float>((low + high) - n) * 0.5f)) * span /
        static_cast<float>(n);
    const int32_t rate = RateIndex();
    if (rate < 0)
        return false;
    if (!window->dsp->CheckSubChanFilterParams(rate, CurrentSub(), bandwidth * 1000.0f, offset * 1000.0f))
        return false;
    ApplyFilterEdges(bandwidth, offset);
    // Set after ApplyFilterEdges, whose RefreshAxis rebuilds the passband from the row, so the
    // dragged edges are what stays shown.
    pb[0] = static_cast<float>(low);
    pb[1] = 0.0f;
    pb[2] = static_cast<float>(high);
    pb[3] = kPassbandBottom;
    return true;
}

void CAppGuiSubchannelView::ApplyFilterEdges(float bandwidthKHz, float offsetKHz)
{
    const float bw = bandwidthKHz * 1000.0f;
    const float off = offsetKHz * 1000.0f;
    const int32_t rate = RateIndex();
    if (rate < 0)
        return;
    AppDemodRecord* rec = window->record;
    window->dsp->UpdateSubChanFilterParams(rate, CurrentSub(), bw, off);
    if (AppBwEntry* table = GetBwTable(rate, rec->nDemodCode)) {
        const int32_t row = rec->nIfBwRow;
        if (row >= 0 && row < kAppBwRows)
            table[row] = AppBwEntry{bw, off};
    }
    RefreshAxis();
    // Clearing every adopted flag lets each other window adopt this edit once.
    for (auto& e : AppGuiFilterEdit.channel)
        e.adopted = 0;
    const int32_t ch = window->channel & 3;
    AppGuiFilterEdit.lastChannel = ch;
    AppGuiFilterEdit.channel[ch].code = rec->nDemodCode;
    AppGuiFilterEdit.channel[ch].rateIdx = rate;
    AppGuiFilterEdit.channel[ch].row = rec->nIfBwRow;
    window->redraw = true;
    window->RefreshMemories(false, false);
}

bool CAppGuiSubchannelView::AdoptFilterEdit()
{
    const int32_t ch = window->channel & 3;
    const int32_t editor = AppGuiFilterEdit.lastChannel;
    if (editor < 0 || editor > 3 || editor == ch)
        return false;
    SubchannelFilterEdit::Entry& mine = AppGuiFilterEdit.channel[ch];
    const SubchannelFilterEdit::Entry& theirs = AppGuiFilterEdit.channel[editor];
    if (mine.adopted != 0)
        return false;
    const AppDemodRecord* rec = window->record;
    // Only a window on the same rate, code and IF row re-reads the edited row; the adopted flag
    // stops repeats.
    if (RateIndex() != theirs.rateIdx || rec->nDemodCode != theirs.code || rec->nIfBwRow != theirs.row)
        return false;
    mine.adopted = 1;
    mine.rateIdx = theirs.rateIdx;
    mine.code = theirs.code;
    mine.row = theirs.row;
    RefreshAxis();
    return true;
}

void CAppGuiSubchannelView::TuneToBin(double offsetKHz)
{
    const double unit = DisplayUnitHz(window->displayUnit);
    // The offset is added in the window's display unit, and the result must pass CheckFrequency in
    // the current centre mode.
    const double f = window->TunedHz() / unit + offsetKHz;
    if (window->CheckFrequency(f, window->set.center))
        window->TuneFrequency(f, window->set.center, window->set.tracking);
}

AppBwEntry* CAppGuiSubchannelView::GetBwTable(int32_t rateIdx, int32_t code)
{
    return AppGuiBwTable(rateIdx, code);
}

void CAppGuiSubchannelView::ReapplyIFBandwidth()
{
    const int32_t rate = RateIndex();
    if (rate < 0)
        return;
    const int32_t row = window->record->nIfBwRow;
    if (window->dsp->CheckSubchIFBandwidth(rate, CurrentSub(), row))
        SetIFBandwidth(row);
}

bool CAppGuiSubchannelView::SetModo(int index)
{
    CAppGuiChannelSingle& w = *window;
    const int32_t rate = RateIndex();
    if (rate < 0 || index < 0 || index >= w.modeCount)
        return false;
    const int32_t code = w.modeList[index];
    // DAB+ needs a single window at 2 MS/s with a decoder.
    if (code == EDEMOD_DAB && (w.dualInput || rate < 3 || !w.dab))
        return false;
    if (!w.dsp->CheckSubChanDemodulation(rate, CurrentSub(), code))
        return false;
    AppDemodRecord* rec = w.record;
    const int32_t old = rec->nDemodCode;
    const int32_t ch = w.channel & 3;
    // The old code's IF row is saved and the new code's row restored, clamped to 0..6, before the
    // channel switches.
    if (EDemodCodeIsValid(old))
        appGuiChannelSettings.ifBwRow[ch][old - 1] = rec->nIfBwRow;
    if (EDemodCodeIsValid(code))
        rec->nIfBwRow = std::clamp<int32_t>(int32_t{appGuiChannelSettings.ifBwRow[ch][code - 1]}, 0, 6);
    if (!w.dsp->UpdateSubChanDemodulation(rate, CurrentSub(), code))
        return false;
    RefreshAxis();
    // Leaving FM or WFM for another code flags the AGC; leaving WFM hides RDS.
    const bool oldFm = old == EDEMOD_FM || old == EDEMOD_WFM;
    const bool newFm = code == EDEMOD_FM || code == EDEMOD_WFM;
    if (oldFm && !newFm)
        w.agcChanged = true;
    if (old == EDEMOD_WFM && code != EDEMOD_WFM)
        rdsShown = false;
    // Entering DAB+ sets centred tuning without tracking, snap and level unit 3 and sets this
    // channel's bit in AppGuiDabChannelBits; leaving it restores level unit 0 and clears the bit.
    if (code == EDEMOD_DAB && old != EDEMOD_DAB) {
        w.set.center = true;
        w.set.tracking = false;
        w.set.snap = true;
        w.set.levelUnit = 3;
        w.ResetDAB();
        AppGuiDabChannelBits |= static_cast<uint16_t>(1u << w.channel);
        w.ResetSpectrumScale();
        w.TuneToDabChannel();
        std::printf("CAppGuiSubchannelView::SetModo \n");
    } else if (old == EDEMOD_DAB && code != EDEMOD_DAB) {
        w.set.levelUnit = 0;
        AppGuiDabChannelBits &= static_cast<uint16_t>(~(1u << w.channel));
        w.ResetSpectrumScale();
    }
    w.nrOn = false;
    w.notchOn = false;
    w.redraw = true;
    return true;
}

void CAppGuiSubchannelView::SyncDabUser()
{
    CAppGuiChannelSingle& w = *window;
    // The pair windows share VHF 1's record but never run the decoder.
    const bool want = w.IsDabCode() && w.dab != nullptr && !w.dualInput;
    // Acts only on a change; windows 2 and 3 hand logical channel VHF 1 or VHF 2 to the window's
    // GetDsp result.
    if (want == w.dabMode)
        return;
    w.dabMode = want;
    if ((w.channel == 2 || w.channel == 3) && !w.dualInput && ChannelDataSource != nullptr)
        ChannelDataSource->_DemuxSetUser(w.channel == 2 ? LOGCH_VHF1 : LOGCH_VHF2, w.GetDsp());
}
