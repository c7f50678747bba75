// Tuning rules of a channel window: the centre frequency of the
// down-converter (kept in the status record, applied to the board after the
// frame) and the sub-channel offset (applied to the signal-processing
// channel at once).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/DemodCode.h"
#include "app/settings/AppChannelSettings.h"
#include "base/AppDemodSettings.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "base/AppFormat.h"
#include "dsp/kalvexdsp/channel/KalvexSubchRateTable.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/window/TuningTables.h"
#include "source/DataSourceOrvane.h"

int32_t CAppGuiChannelSingle::RateIndex() const
{
    switch (record->nSampleRate) {
    case 250000: return 0;
    case 500000: return 1;
    case 1000000: return 2;
    case 2000000: return 3;
    default: return -1;
    }
}

double CAppGuiChannelSingle::DdcHz() const
{
    return status->dDDCFreq[channel & 3];
}

double CAppGuiChannelSingle::TunedHz() const
{
    return DdcHz() + record->dSubChanOffset;
}

bool CAppGuiChannelSingle::IsInsideSpan(double x) const
{
    const int32_t n = record->nBlockLen > 0 ? record->nBlockLen : 2048;
    const float m = SpanEdgeMargin(n, spanFraction, record->nSampleRate);
    return ::IsInsideSpan(x, DdcHz(), record->nSampleRate, m);
}

bool CAppGuiChannelSingle::IsRecording() const
{
    return ChannelDataSource != nullptr && ChannelDataSource->_bRecording;
}

bool CAppGuiChannelSingle::CheckFrequency(double value, bool centre)
{
    const bool recording = IsRecording();
    if (centre && recording)
        return false;
    // Where the tune would put the window: in DAB+ with Snap on that is the
    // nearest DAB channel, which the shared VHF clock may forbid although the
    // value asked for is allowed.
    const double hz = SnapTuneHz(value * DisplayUnitHz(displayUnit));
    if (ChannelDataSource != nullptr && !ChannelDataSource->CheckFrequency(channel, hz))
        return false;
    if (recording && (!IsInsideSpan(hz) || dragging))
        return false;
    return FrequencyWithinLimit(value, displayUnit, centre, record->nSampleRate);
}

int32_t CAppGuiChannelSingle::GetStepHz() const
{
    return StepHz(set.stepUnit, set.stepIndex);
}

double CAppGuiChannelSingle::SnapToStep(double x) const
{
    return ::SnapToStep(x, GetStepHz(), snapSuspended);
}

void CAppGuiChannelSingle::SetSubchannelOffset(double offset, int sub, bool centre)
{
    if (set.snap && !dragging && !centre && !IsDabCode()) {
        const double c = DdcHz();
        offset = SnapToStep(c + offset) - c;
    }
    dsp->UpdateSubchFrequencyShift(sub, offset);
    if (sub == record->nSubChannel && ChannelLastOffset[channel & 3] != offset)
        ChannelLastOffset[channel & 3] = offset;
    RefreshMemories(true, true);
}

double CAppGuiChannelSingle::SnapTuneHz(double hz) const
{
    // In DAB+ with Snap on the request goes to the nearest channel of the
    // table, except while a recording plays back (its frequency is fixed).
    const bool playback = ChannelDataSource != nullptr && ChannelDataSource->_bPlayback;
    return IsDabCode() && set.snap && !playback ? NearestDabChannel(hz) : hz;
}

void CAppGuiChannelSingle::TuneToDabChannel()
{
    // The switch into DAB+ turns Snap on; without a tune the down-converter
    // would stay where the analog mode left it. One Snap tune from the
    // frequency the window is on puts it on the nearest channel. The
    // destination itself is checked: while the board may not move there (a
    // recording holds the centre, the shared VHF clock forbids the band) the
    // tune is held and tried again each frame, and until it is made the
    // information area names no channel.
    if (!IsDabCode()) {
        dabTunePending = false;
        return;
    }
    const double value = SnapTuneHz(TunedHz()) / DisplayUnitHz(displayUnit);
    if (CheckFrequency(value, set.center))
        TuneFrequency(value, set.center, set.tracking);
    else
        dabTunePending = true;
}

int CAppGuiChannelSingle::InfoDabChannelIndex() const
{
    return dabTunePending ? -1 : DabNearestChannelIndex(TunedHz());
}

void CAppGuiChannelSingle::TuneFrequency(double value, bool centre, bool /*tracking*/)
{
    const double f = SnapTuneHz(value * DisplayUnitHz(displayUnit));
    const double oldCentre = DdcHz();
    const double oldOffset = record->dSubChanOffset;
    double c = oldCentre;
    double offset = 0.0;
    bool offsetFromSpan = false;
    if (centre) {
        if (f != oldCentre || (set.snap && !snapSuspended))
            c = f;
        offset = 0.0;
    } else if (IsInsideSpan(f)) {
        offset = f - oldCentre;
        offsetFromSpan = true;
    } else {
        c = f;
        offset = 0.0;
    }
    if (c != oldCentre || (centre && c == f && set.snap && !snapSuspended)) {
        if (set.snap && !dragging && centre && !IsDabCode())
            c = SnapToStep(c);
        status->dDDCFreq[channel & 3] = c;
        if (IsDabCode())
            ResetDAB();
        view.UpdateFreqAxis();
    }
    SetSubchannelOffset(offset, 0, centre);
    redraw = true;
    if (offsetFromSpan || oldOffset != 0.0)
        lastTuned = DdcHz() + record->dSubChanOffset;
    dabTunePending = false;
}

void CAppGuiChannelSingle::SetCenterFrequency(double value, bool centre, bool tracking, bool force)
{
    double x = value * DisplayUnitHz(displayUnit);
    if (IsDabCode() && set.snap && !dragging)
        x = NearestDabChannel(x);
    const double t = lastTuned;
    double offset = record->dSubChanOffset;
    const int32_t r = record->nSampleRate;
    const int32_t n = record->nBlockLen > 0 ? record->nBlockLen : 2048;
    const float m = SpanEdgeMargin(n, spanFraction, r);
    const double halfR = static_cast<double>(r / 2);
    bool tInside = false;
    if (record->bSubChanActive && tracking) {
        tInside = IsInsideSpan(t);
        if (tInside)
            offset = t - x;
        else if (t <= x - halfR + m)
            offset = -halfR + m;
        else if (t >= x + halfR - m)
            offset = halfR - m;
    }
    if (x != DdcHz() || force) {
        if (set.snap && !dragging && centre && !IsDabCode())
            x = SnapToStep(x);
        status->dDDCFreq[channel & 3] = x;
        if (IsDabCode())
            ResetDAB();
    }
    view.UpdateFreqAxis();
    SetSubchannelOffset(offset, 0, centre);
    redraw = true;
    if (record->bSubChanActive && (!tracking || !tInside))
        lastTuned = DdcHz() + record->dSubChanOffset;
    dabTunePending = false;
    RefreshMemories(true, true);
}

FirSetRow* CAppGuiChannelSingle::GetFilterSet(int /*sub*/) const
{
    const int32_t r = RateIndex();
    if (r < 0)
        return nullptr;
    return GetFirSetTable(r, record->nDemodCode);
}

void CAppGuiChannelSingle::InitSubChanFilterParams()
{
    for (int32_t rate = 0; rate < 4; ++rate) {
        for (int32_t code = EDEMOD_FIRST; code <= EDEMOD_LAST; ++code) {
            const AppBwEntry* bw = AppGuiBwTable(rate, code);
            const FirSetRow* rows = GetFirSetTable(rate, code);
            for (int32_t row = 0; row < 7; ++row) {
                if (bw == nullptr || bw[row].fBandwidth <= 0.0f)
                    continue;
                if (rows == nullptr) {
                    std::printf("CheckSubChanFilterParams() ERROR: NOT VALID channel samplerate or demodulation for "
                                "srchanidx = %i, demod code = %i\n",
                                rate, code);
                    continue;
                }
                if (dsp->GetSubChannel(0) == nullptr) {
                    std::printf("CheckSubChanFilterParams() ERROR: subchan[%i] is NULL\n", 0);
                    continue;
                }
                if (code != EDEMOD_DAB && FindSubchRateEntry(rate, rows[row].subRate) == nullptr) {
                    std::printf("CheckSubChanFilterParams() ERROR: NOT VALID FIR SET for srchanidx = %i, demod code = "
                                "%i, srsubchan = %.1f Hz\n",
                                rate, code, rows[row].subRate);
                    continue;
                }
                dsp->SetFirSetEntry(rate, code, row, bw[row].fBandwidth, bw[row].fOffset);
            }
        }
    }
    ApplySubChanFilterParams();
}

void CAppGuiChannelSingle::ApplySubChanFilterParams()
{
    const int32_t rate = status->srchanidx;
    const AppBwEntry* bw = AppGuiBwTable(rate, record->nDemodCode);
    if (bw == nullptr)
        return;
    const AppBwEntry e = bw[std::clamp<int32_t>(int32_t{record->nIfBwRow}, 0, 6)];
    if (dsp->CheckSubChanFilterParams(rate, 0, e.fBandwidth, e.fOffset))
        dsp->UpdateSubChanFilterParams(rate, 0, e.fBandwidth, e.fOffset);
}

void CAppGuiChannelSingle::SetChannelEnable(int enable, int fileMode)
{
    CDataSourceOrvane* src = ChannelDataSource;
    if (enable == 1) {
        // VHF channels share the ADC clock band.
        if ((channel == 2 || channel == 3) && src != nullptr && !src->CheckFrequency(channel, DdcHz())) {
            std::printf("Frequency of ch=%d is incompatible with current ADC sample rate.\n Syncing with other VHF "
                        "channel\n",
                        channel);
            status->dDDCFreq[channel] = status->dDDCFreq[channel == 2 ? 3 : 2];
        }
        // Down-converter and channel restart.
        if (src != nullptr)
            src->SetChannelFrequency(channel);
        dsp->Reset();
        // The stored demodulation (DAB+ reads as WFM in a pair window).
        int32_t code = record->nDemodCode;
        if (code == EDEMOD_DAB && dualInput)
            code = EDEMOD_WFM;
        for (int i = 0; i < modeCount; ++i)
            if (modeList[i] == code) {
                subView.SetModo(i);
                break;
            }
        // Re-tune to the shown frequency.
        const double f = TunedHz() / DisplayUnitHz(displayUnit);
        if (CheckFrequency(f, set.center))
            TuneFrequency(f, set.center, set.tracking);
        // Filter edges and IF row.
        ApplySubChanFilterParams();
        if (RateIndex() >= 0 && dsp->CheckSubchIFBandwidth(RateIndex(), 0, record->nIfBwRow))
            subView.SetIFBandwidth(record->nIfBwRow);
        // Push every sub-channel setting on the next frame.
        volumeChanged = agcChanged = squelchChanged = true;
        lastSubAvg = lastChAvg = lastWfAvg = lastNr = lastNotch = lastSmeterMode = -1;
        lastDeemphasis = -1;
        RenameBank(0, "--");
        if (!dualInput)
            ChannelLastOffset[channel & 3] = record->dSubChanOffset;
        view.UpdateFreqAxis();
        redraw = true;
    } else {
        // A closed window hides its Geo Plotter too: a forecast read under
        // way is of no use any more (reopening the window reads afresh), and
        // it would hold the program's one read at a time from the plotters
        // still shown.
        if (geoPlot != nullptr)
            geoPlot->StopForecastRead();
        if (fileMode == 1)
            dsp->SetSubChannelVol(0, -50.0f, set.audioSide);
    }
    std::printf("%s %d %s\n", dualInput ? "Canale Sincrono" : "Canale Singolo", channel,
                enable == 1 ? "attivato" : "disattivato");
    if (enable == 1) {
        view.image.Reset();
        view.lastLine.clear();
    }
    if (IsDabCode()) {
        if (enable == 1) {
            set.center = true;
            set.tracking = false;
            set.snap = true;
            set.levelUnit = 3;
            ResetDAB();
            AppGuiDabChannelBits |= static_cast<uint16_t>(1u << channel);
        } else {
            set.levelUnit = 0;
            AppGuiDabChannelBits &= static_cast<uint16_t>(~(1u << channel));
        }
    }
}
