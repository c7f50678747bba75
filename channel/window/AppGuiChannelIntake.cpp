// Per-frame data intake of a channel window: the sample-rate check, focus,
// the copies out of the signal-processing channel (each getter takes the
// channel lock itself) or the DAB decoder, and the push of the sub-channel
// settings that changed since the last frame.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/DemodCode.h"
#include "app/core/AppGuiFrameShared.h"
#include "app/settings/AppGuiSettingsRules.h"
#include "app/settings/AppSettings.h"
#include "dab/JvDspDabDecoder.h"
#include "dsp/kalvexdsp/audio/KalvexAudioEnumMux.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/channel/KalvexDspSubChannel.h"
#include "dsp/kalvexdsp/channel/ZoomTable.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/window/TuningTables.h"

namespace {

// Noise bandwidth of the spectrum window in bins: N sum w^2 / (sum w)^2.
double WindowNoiseBandwidth(CKalvexDspSpectrum* s)
{
    if (s == nullptr || s->GetWindow() == nullptr)
        return 1.0;
    const float* w = s->GetWindow();
    const int32_t n = s->GetFftSize();
    double sum = 0.0, sum2 = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = w[2 * i];
        sum += v;
        sum2 += v * v;
    }
    return sum > 0.0 ? n * sum2 / (sum * sum) : 1.0;
}

}  // namespace

void CAppGuiChannelSingle::CheckSampleRate(GuiStatus* st)
{
    const int32_t recIdx = RateIndex();
    const int32_t idx = st->srchanidx;
    if (recIdx < 0 || idx < 0 || idx > 3 || recIdx == idx)
        return;
    int32_t result = 0;
    if (!dsp->CheckChannelSampleRate(idx, &result)) {
        st->srchanidx = recIdx;
        return;
    }
    if (!dsp->UpdateChannelSampleRate(idx)) {
        st->srchanidx = recIdx;
        return;
    }
    record->nSampleRate = GuiStatusSampleRate(idx);
    nbwFactor = 0.0;
    view.UpdateFreqAxis();
    subView.RefreshAxis();
    ResetSpanFraction();
    // A lower rate narrows the channel: a sub-channel tuned outside the new
    // span goes back to its centre (its passband, read-out and S-meter would
    // otherwise belong to no part of the spectrum shown).
    if (!IsInsideSpan(TunedHz())) {
        std::printf("offset %.0f Hz outside the %d Hz channel: re-centred\n", record->dSubChanOffset,
                    record->nSampleRate);
        SetSubchannelOffset(0.0, 0, set.center);
        lastTuned = DdcHz();
    }
    redraw = true;
}

void CAppGuiChannelSingle::ResetSpanFraction()
{
    const int32_t idx = status->srchanidx;
    const ZoomTableRow* t = ZoomTable(idx);
    if (t == nullptr)
        return;
    record->nZoom = 1;
    zoomFactor = 1;
    spanFraction = 0.8f;
    if (FindZoomIndexSpan(idx, 1, 0.8f, false) < 0) {
        const int32_t r = FindZoomIndex(idx, 1, false);
        if (r >= 0)
            spanFraction = t[r].fraction;
    }
    view.SetPointScale(view.n, spanFraction);
    view.UpdateFreqAxis();
    redraw = true;
}

void CAppGuiChannelSingle::ManageFocus(bool isFocused, bool open)
{
    focused = isFocused;
    if (!open) {
        AppGuiSetFocusedChannel(-1);
        return;
    }
    if (isFocused || AppGuiFocusList.requested == -1) {
        AppGuiSetFocusedChannel(Slot());
        if (!dualInput)
            ChannelLastOffset[channel & 3] = record->dSubChanOffset;
        if (AppGuiFocusList.changed) {
            ImGui::SetWindowFocus();
            std::printf("CAppGuiChannelSingle::GuiFocusManage. focused=%d\n", AppGuiFocusList.requested);
        }
    }
}

void CAppGuiChannelSingle::ReadDabData()
{
    // Each read takes the decoder's lock itself.
    dabSourceFlag = 1;
    if (!dab)
        return;
    CJvDspDabDecoder& d = *dab;
    dabSync = d.IsSynced();
    const int32_t n = std::min<int32_t>(spectrumN, 2048);
    d.GetSymbolSpectrum(spectrum.data(), n);
    std::copy_n(spectrum.begin(), std::min<int32_t>(n, subSpectrumN), subSpectrum.begin());
    d.GetCIR(cir.data());
    d.GetTiiSpectrum(tiiSpectrum.data());
    dabFreqError = d.GetFrequencyError() * 1000.0f;
    const float snrDb = d.GetSnrDb();
    dabSnr = (snrDb >= 0.0f && snrDb <= 100.0f) ? snrDb : 0.0f;
    d.GetCarrierPower(carriers.data());
    // Graph 1 shows the impulse response, 2 the carrier levels, 3 the TII
    // symbol's spectrum in place of the data symbols'.
    if (dabGraph == 1)
        std::copy(cir.begin(), cir.end(), spectrum.begin());
    else if (dabGraph == 2)
        std::copy(carriers.begin(), carriers.end(), spectrum.begin());
    else if (dabGraph == 3)
        std::copy(tiiSpectrum.begin(), tiiSpectrum.end(), spectrum.begin());
    ApplyDabAudio();
    CopyDabState();
}

void CAppGuiChannelSingle::SetDabService(uint32_t id)
{
    if (id > 0xFFFF)
        return;
    currentDabService = id;
    if (dab)
        dab->SelectService(id);
    const int best = InfoDabChannelIndex();
    if (best >= 0)
        set.dabService[best] = static_cast<int32_t>(id);
}

void CAppGuiChannelSingle::SyncSubChannel(int /*n*/)
{
    CKalvexDspChannelSingle* c = dsp.get();
    // Channel spectrum and waterfall line.
    const int32_t n = spectrumN;
    if (static_cast<int32_t>(spectrum.size()) >= 2 * n) {
        const bool fresh = c->GetChannelSpectrum(spectrum.data(), n);
        if (fresh && c->GetSecondSpectrumFlag())
            newLine = true;
        c->ClearSecondSpectrumFlag();
    }
    // Sub-spectrum: the window is taken under the lock, the transform
    // runs outside it.
    CopySubSpectrum();
    // S-meter.
    smeter = c->GetSubChannelSMeter(0);
    // Squelch and S-meter mode.
    if (squelchChanged) {
        c->SetSubChannelSquelch(0, squelchOn, squelchLevel);
        squelchChanged = false;
    }
    if (lastSmeterMode != set.smeterMode) {
        c->SetSubChannelSMeterMode(0, set.smeterMode);
        lastSmeterMode = set.smeterMode;
    }
    // Mute: closed window, the mute button, or auto-mute away from focus.
    const bool mute = closed || muteButton || (appGuiSettings.bChannelsAutoMute && Slot() != AppGuiFocusList.requested);
    if (lastMute != static_cast<int32_t>(mute)) {
        c->SetSubChannelMute(0, mute);
        lastMute = mute;
    }
    // Volume.
    if (volumeChanged) {
        c->SetSubChannelVol(0, set.audioVolume, set.audioSide);
        volumeChanged = false;
    }
    // Second output, from the channel's selection in the device list.
    if (audioSel != nullptr) {
        const int32_t dev = audioSel->GetChannelDev(channel);
        if (lastAuxDev != dev) {
            c->SetSubChannelAudio1Id(0, audioSel->GetChannelDevId(channel));
            lastAuxDev = dev;
            lastAuxSide = lastAuxMute = -1;
            lastAuxVolume = -1000.0f;
        }
        const AppAudioSides sides{audioSel->GetChannelMask(channel), audioSel->GetChannelMute(channel)};
        const int32_t side = AppAudioAuxSide(sides);
        if (lastAuxVolume != set.audioVolume || lastAuxSide != side) {
            c->SetSubChannelVolAux(0, set.audioVolume, side);
            lastAuxVolume = set.audioVolume;
            lastAuxSide = side;
        }
        if (lastAuxMute != static_cast<int32_t>(sides.mute)) {
            c->SetSubChannelMuteAux(0, sides.mute);
            lastAuxMute = sides.mute;
        }
    }
    // Averaging and AGC.
    const int32_t subAvg = static_cast<int32_t>(set.subSpectrumAveraging);
    if (lastSubAvg != subAvg) {
        c->SetSubChannelAvg(0, subAvg);
        lastSubAvg = subAvg;
    }
    if (agcChanged) {
        // The channel reads the value as the threshold in the AGC modes and
        // as the gain in manual mode (0).
        c->SetSubChannelAgc(0, set.agcMode,
                            static_cast<float>(set.agcMode != 0 ? set.agcThreshold : set.agcManualGain));
        agcChanged = false;
    }
    const int32_t chAvg = static_cast<int32_t>(set.channelSpectrumAveraging);
    if (lastChAvg != chAvg) {
        c->SetSpectrumAvg(chAvg);
        lastChAvg = chAvg;
    }
    const int32_t wfAvg = static_cast<int32_t>(set.waterfallAveraging);
    if (lastWfAvg != wfAvg) {
        c->SetSpectrumAvg2(wfAvg);
        lastWfAvg = wfAvg;
    }
    // WFM status and forced mono (pushed on change like every other
    // setting, so an idle frame takes no setter lock).
    wfmStatus = record->nDemodCode == EDEMOD_WFM ? c->GetSubChannelWfmStatus(0) : -1;
    ReadRdsData();
    if (lastWfmMono != static_cast<int32_t>(wfmMono)) {
        c->ForceSubChannelWfmMono(0, wfmMono);
        lastWfmMono = wfmMono;
    }
    // Noise reduction and auto notch.
    const int32_t nr = nrOn ? nrLevel : -nrLevel - 1;
    if (lastNr != nr) {
        c->SetSubChannelNoiseReduction(0, nrOn, static_cast<float>(nrLevel), 100.0f);
        lastNr = nr;
    }
    const int32_t notch = notchOn ? notchLevel : -notchLevel - 1;
    if (lastNotch != notch) {
        c->SetSubChannelAutoNotch(0, notchOn, static_cast<float>(notchLevel), 100.0f);
        lastNotch = notch;
    }
    // CW and RTTY pitch with their reverse flags, quadrature SAM.
    if (lastCwPitch != appGuiSettings.nCwPitch || lastCwReversed != static_cast<int32_t>(cwReversed)) {
        c->SetCwPitch(static_cast<float>(appGuiSettings.nCwPitch), cwReversed ? 1 : 0);
        lastCwPitch = appGuiSettings.nCwPitch;
        lastCwReversed = cwReversed;
    }
    if (lastRttyPitch != appGuiSettings.nRttyPitch || lastRttyReversed != static_cast<int32_t>(rttyReversed)) {
        c->SetRttyFreq(static_cast<float>(appGuiSettings.nRttyPitch), rttyReversed ? 1 : 0);
        lastRttyPitch = appGuiSettings.nRttyPitch;
        lastRttyReversed = rttyReversed;
    }
    if (lastQuadratureSam != static_cast<int32_t>(quadratureSam)) {
        c->SetQuadratureSAM(quadratureSam);
        lastQuadratureSam = quadratureSam;
    }
    // Noise blankers and the WFM de-emphasis.
    const int32_t chNb = channelNbOn ? set.noiseBlankerLevel : -set.noiseBlankerLevel - 1;
    if (lastChNb != chNb) {
        c->SetChannelNoiseBlanker(channelNbOn, static_cast<float>(set.noiseBlankerLevel));
        lastChNb = chNb;
    }
    const int32_t subNb = subNbOn ? subNbLevel : -subNbLevel - 1;
    if (lastSubNb != subNb) {
        c->SetSubChannelNoiseBlanker(0, subNbOn, static_cast<float>(subNbLevel));
        lastSubNb = subNb;
    }
    if (lastDeemphasis != appGuiSettings.nWfmDeemphasis) {
        c->SetSubChannelDeenphasis(0, static_cast<float>(appGuiSettings.nWfmDeemphasis));
        lastDeemphasis = appGuiSettings.nWfmDeemphasis;
    }
    // A zoom change asked for by the controls.
    ApplyPendingZoom();
    // Noise bandwidth of the spectrum window (the window is built once,
    // so it is read when the zoom or the rate re-sized it).
    if (nbwFactor <= 0.0) {
        KalvexChannelLock lock(c);
        nbwFactor = WindowNoiseBandwidth(c->GetSpectrumCh());
    }
}

void CAppGuiChannelSingle::CopySubSpectrum()
{
    CKalvexDspChannelSingle* c = dsp.get();
    CKalvexDspSpectrum* node = nullptr;
    bool copied = false;
    size_t need = 0;
    {
        KalvexChannelLock lock(c);
        CKalvexDspSubChannel* sub = c->GetSubChannel(0);
        node = sub != nullptr ? sub->GetSubSpectrum() : nullptr;
        if (node != nullptr) {
            need = 2 * static_cast<size_t>(std::max(node->GetFftSize(), 0));
            if (subSpectrumWindow.size() >= need)
                node->TakeInputCopy(subSpectrumWindow.data(), static_cast<int32_t>(subSpectrumWindow.size() / 2),
                                    &copied);
        }
    }
    if (node == nullptr)
        return;
    if (subSpectrumWindow.size() < need) {
        subSpectrumWindow.resize(need);  // grown outside the lock; the next frame copies
        return;
    }
    if (copied && node->ComputeSpectrum(subSpectrumWindow.data(), node->GetFftSize()) && node->IsReady(1))
        node->GetSpectrum(subSpectrum.data(), std::min<int32_t>(subSpectrumN, node->GetFftSize()));
}

void CAppGuiChannelSingle::ApplyPendingZoom()
{
    if (zoomFactor == record->nZoom)
        return;
    CKalvexDspZoomDecimators* z = dsp->GetZoomDecimators();
    bool ok = false;
    {
        KalvexChannelLock lock(dsp.get());
        ok = z != nullptr && z->_CheckZoomFactor(zoomFactor) && z->UpdateZoom(zoomFactor);
    }
    if (ok) {
        record->nZoom = zoomFactor;
        nbwFactor = 0.0;
        view.UpdateFreqAxis();
    } else {
        zoomFactor = record->nZoom;
    }
    redraw = true;
}
