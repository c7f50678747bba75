// Setters and getters of CKalvexDspChannelSingle for the sub-channel's
// controls: averaging, volume and mute, audio device, S-meter and squelch,
// wide-band FM, CW and RTTY oscillators, noise blankers, de-emphasis. All
// run under the channel lock; a missing sub-channel prints
// "<operation>() ERROR: subchan[%i] is NULL" and changes nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/demod/KalvexAnalogDemWfmMono.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelOps.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCwResIIR.h"
#include "dsp/kalvexdsp/demod/KalvexDspRdsDecoder.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSMeter.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubNco.h"
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"
#include "dsp/kalvexdsp/demod/KalvexIppQSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"
#include "dsp/kalvexdsp/channel/KalvexWFmStationCopy.h"
#include "dsp/kalvexdsp/audio/KalvexXAudio2Mux.h"

namespace {

int32_t AvgCount(int32_t count)
{
    // Values below 1, including 0 and negatives, become 1; values above 100 become 100. For
    // example, 250 gives 100.
    return std::clamp(count, 1, 100);
}

float PowerRatio(float dB)
{
    // Converts dB to a linear power ratio in double precision, then narrows to float: 10 dB gives
    // 10, and -20 dB gives 0.01.
    return (float)std::pow(10.0, (double)dB / 10.0);
}

} // namespace

void CKalvexDspChannelSingle::SetSpectrumAvg(int32_t count)
{
    // Taking the lock keeps the averager from changing in the middle of a block on the sample
    // thread.
    KalvexChannelLock lock(this);
    if (_spectrum)
        _spectrum->SetAvgCount(1, AvgCount(count));
}

void CKalvexDspChannelSingle::SetSpectrumAvg2(int32_t count)
{
    KalvexChannelLock lock(this);
    // Same as SetSpectrumAvg but for the spectrum's second averager.
    if (_spectrum)
        _spectrum->SetAvgCount(2, AvgCount(count));
}

void CKalvexDspChannelSingle::SetSubChannelAvg(int subchIdx, int32_t count)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelAvg", subchIdx);
    // The sub-spectrum may be absent; only its first averager is set.
    if (sub && sub->GetSubSpectrum())
        sub->GetSubSpectrum()->SetAvgCount(1, AvgCount(count));
}

void CKalvexDspChannelSingle::SetSubChannelVol(int subchIdx, float dB, int32_t mode)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelVol", subchIdx);
    if (!sub)
        return;
    try {
        // subchIdx is in range here because _SubOrReport returns non-null only for valid indices.
        // The flag is set before Reset, so a reset that throws is not tried again.
        if (!_bVolumeSeen[subchIdx]) {
            _bVolumeSeen[subchIdx] = true;
            if (sub->GetDemodulator())
                sub->GetDemodulator()->Reset(true);
        }
        // A mode outside 0..2 falls back to 0, so 5 becomes 0 while 2 stays 2.
        if (sub->GetAudioOut())
            sub->GetAudioOut()->SetVolume(dB, (mode >= 0 && mode <= 2) ? mode : 0);
    } catch (const std::exception& e) {
        // Exceptions from Reset or SetVolume are printed and swallowed; the caller sees no error.
        std::printf("SetSubChannelVol() EXCEPTION: %s\n", e.what());
    }
}

void CKalvexDspChannelSingle::SetSubChannelVolAux(int subchIdx, float dB, int32_t mode)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelVolAux", subchIdx);
    // While the auxiliary output is disabled, the call is dropped and nothing reaches it.
    if (sub && sub->GetAudioOutAux() && sub->GetAudioOutAux()->GetEnable())
        sub->GetAudioOutAux()->SetVolume(dB, (mode >= 0 && mode <= 2) ? mode : 0);
}

void CKalvexDspChannelSingle::SetSubChannelMute(int subchIdx, bool mute)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelMute", subchIdx);
    if (sub && sub->GetAudioOut())
        sub->GetAudioOut()->SetMute(mute);
}

void CKalvexDspChannelSingle::SetSubChannelMuteAux(int subchIdx, bool mute)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelMuteAux", subchIdx);
    if (sub && sub->GetAudioOutAux() && sub->GetAudioOutAux()->GetEnable())
        sub->GetAudioOutAux()->SetMute(mute);
}

bool CKalvexDspChannelSingle::SetSubChannelAudio1Id(int subchIdx, const wchar_t* deviceId)
{
    // A null or empty id builds no player; it only disables the auxiliary output, and returns
    // false if there is no sub-channel or no auxiliary output.
    if (deviceId == nullptr || deviceId[0] == L'\0') {
        KalvexChannelLock lock(this);
        CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelAudio1Id", subchIdx);
        if (!sub || !sub->GetAudioOutAux())
            return false;
        sub->GetAudioOutAux()->SetEnable(false);
        return true;
    }
    // Opening a sound device may take long: it happens here, outside the
    // lock, while the sample thread goes on with the old player.
    CKalvexXAudio2Mux* player = new (std::nothrow) CKalvexXAudio2Mux(deviceId);
    CKalvexXAudio2Mux* old = nullptr;
    bool ok = false;
    {
        KalvexChannelLock lock(this);
        CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelAudio1Id", subchIdx);
        CKalvexDspAudioOut* aux = sub ? sub->GetAudioOutAux() : nullptr;
        // If the sub-channel exists but has no auxiliary output, this branch is skipped without a
        // message and the result stays false.
        if (aux && player == nullptr) {
            std::printf("%s[%d] CKalvexDspAudioOut::SetDevId() bad alloc\n", aux->GetName(), _index);
        } else if (aux) {
            try {
                // ReplacePlayer hands back the previous player, which this function now owns.
                // Clearing player keeps the delete below from freeing the object just handed over.
                old = aux->ReplacePlayer(player);
                player = nullptr;
                ok = true;
            } catch (const std::exception& e) {
                std::printf("SetSubChannelAudio1Id() EXCEPTION: %s\n", e.what());
            }
        }
    }
    // The player that is no longer used goes after the lock, too.
    delete old;
    // Frees the new player when it was never handed over, either because there was no auxiliary
    // output or because ReplacePlayer threw.
    delete player;
    return ok;
}

bool CKalvexDspChannelSingle::SetSubChannelSMeterMode(int subchIdx, int32_t mode)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelSMeterMode", subchIdx);
    // A missing sub-channel, demodulator or meter makes the call return false.
    CKalvexDspSMeter* meter = (sub && sub->GetDemodulator()) ? sub->GetDemodulator()->GetSMeter() : nullptr;
    if (!meter)
        return false;
    // The mode is validated before SetMode, so a refused mode leaves the meter unchanged and
    // prints the meter's own message.
    if (!meter->CheckMode(mode)) {
        std::printf("%s::%s[%d] CheckSMeterMode() -> %s\n", _name, meter->GetName(), _index, meter->GetMessage());
        return false;
    }
    return meter->SetMode(mode);
}

void CKalvexDspChannelSingle::SetSubChannelSquelch(int subchIdx, bool on, float levelDb)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelSquelch", subchIdx);
    CKalvexDspSMeter* meter = (sub && sub->GetDemodulator()) ? sub->GetDemodulator()->GetSMeter() : nullptr;
    if (meter)
        meter->SetSquelch(on, levelDb);
}

bool CKalvexDspChannelSingle::ForceSubChannelWfmMono(int subchIdx, bool mono)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("ForceSubChannelWfmMono", subchIdx);
    // Forcing mono is refused unless the record's code is WFM.
    if (!sub || _pRecord->nDemodCode != EDEMOD_WFM || !sub->GetDemodulator())
        return false;
    CKalvexDspWFmDem3* wfm = sub->GetDemodulator()->GetWFmStereo();
    // Forcing mono also requires the stereo decoder to be enabled with its stereo kernel in use;
    // otherwise nothing is set.
    if (!wfm || !wfm->GetEnable() || !wfm->IsStereoKernelInUse())
        return false;
    wfm->SetForceMono(mono ? 1 : 0);
    return true;
}

int32_t CKalvexDspChannelSingle::GetSubChannelWfmStatus(int subchIdx)
{
    KalvexChannelLock lock(this);
    // Uses GetSubChannel, so this polled getter prints nothing when the sub-channel is missing.
    CKalvexDspSubChannel* sub = GetSubChannel(subchIdx);
    CKalvexDspWFmDem3* wfm = (sub && sub->GetDemodulator()) ? sub->GetDemodulator()->GetWFmStereo() : nullptr;
    return KalvexWFmCopyStereoStatus(*this, _pRecord->nDemodCode, wfm);
}

int32_t CKalvexDspChannelSingle::GetSubChannelWfmRdsStationInfo(int subchIdx, uint16_t* pi, char* ps,
                                                                int32_t* psCap, char* rt, int32_t* rtCap)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = GetSubChannel(subchIdx);
    CKalvexDspAnalogDemObj* dem = sub ? sub->GetDemodulator() : nullptr;
    CKalvexDspWFmDem3* wfm = dem ? dem->GetWFmStereo() : nullptr;
    // The demodulator, the stereo decoder and the RDS node may each be null; all are passed on as
    // they are together with the caller's buffers.
    return KalvexWFmCopyRdsStation(*this, _pRecord->nDemodCode, wfm, KalvexFindRdsDecoder(dem), pi, ps, psCap, rt,
                                   rtCap);
}

bool CKalvexDspChannelSingle::SetCwPitch(float pitch, uint8_t sideband)
{
    KalvexChannelLock lock(this);
    // CW and RTTY settings always address sub-channel 0.
    CKalvexDspSubChannel* sub = _SubOrReport("SetCwPitch", 0);
    CKalvexDspAnalogDemObj* dem = sub ? sub->GetDemodulator() : nullptr;
    // Non-finite pitches are refused before any oscillator check.
    if (!dem || !std::isfinite(pitch))
        return false;
    // The NCO is checked with the signed pitch, so 700 Hz with sideband 1 is checked as -700. The
    // resonator is checked with the unsigned 700.
    const float f = sideband ? -pitch : pitch;
    CKalvexDspSubNco* nco = dem->GetCwNco();
    // Every check runs before any change, so a refusal leaves the demodulator and the resonator as
    // they were.
    if (nco && nco->GetEnable() && !nco->Check(f)) {
        std::printf("%s::%s[%d] CheckPicthfreq() ERROR -> %s\n", _name, nco->GetName(), _index, nco->GetMessage());
        return false;
    }
    CKalvexDspCwResIIR* res = dem->GetCwResonator();
    // The resonator is checked at its current Q index and at the demodulator's rate.
    if (res && res->GetEnable() && !res->Check(res->GetKernel().GetQIdx(), pitch, dem->GetRate())) {
        std::printf("%s::%s[%d] CheckPicthfreq() ERROR -> %s\n", _name, res->GetName(), _index, res->GetMessage());
        return false;
    }
    // The demodulator retunes its CW oscillator at the next block while it
    // runs CW; in the other modes the oscillator stays off.
    dem->SetCwPitch(pitch, sideband);
    if (res && res->GetEnable())
        res->SetResonator(res->GetKernel().GetQIdx(), pitch);
    return true;
}

bool CKalvexDspChannelSingle::SetRttyFreq(float freq, uint8_t sideband)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetRttyFreq", 0);
    CKalvexDspAnalogDemObj* dem = sub ? sub->GetDemodulator() : nullptr;
    if (!dem || !std::isfinite(freq))
        return false;
    // The sign convention is the reverse of CW: 170 Hz with sideband 0 is checked as -170, and
    // with sideband 1 as +170.
    const float f = sideband ? freq : -freq;
    CKalvexDspSubNco* nco = dem->GetRttyNco();
    if (nco && nco->GetEnable() && !nco->Check(f)) {
        std::printf("%s::%s[%d] CheckRTTYFreq() ERROR -> %s\n", _name, nco->GetName(), _index, nco->GetMessage());
        return false;
    }
    dem->SetRttyFreq(freq, sideband);
    return true;
}

void CKalvexDspChannelSingle::SetQuadratureSAM(bool on)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetQuadratureSAM", 0);
    CKalvexDspAnalogDemObj* dem = sub ? sub->GetDemodulator() : nullptr;
    if (!dem)
        return;
    // Both SAM demodulators are reset after the switch so neither keeps lock state from the
    // previous mode.
    dem->SetQuadratureSam(on);
    if (dem->GetSamDem())
        dem->GetSamDem()->Reset();
    if (dem->GetQSamDem())
        dem->GetQSamDem()->Reset();
}

void CKalvexDspChannelSingle::SetChannelNoiseBlanker(bool on, float thresholdDb)
{
    KalvexChannelLock lock(this);
    // A non-finite threshold drops the whole call, including the on/off change.
    if (!_noiseBlanker || !std::isfinite(thresholdDb))
        return;
    _noiseBlanker->SetEnable(on);
    // For example, 10 dB becomes a threshold of 10.
    _noiseBlanker->GetKernel().SetThreshold(PowerRatio(thresholdDb));
}

void CKalvexDspChannelSingle::SetSubChannelNoiseBlanker(int subchIdx, bool on, float thresholdDb)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelNoiseBlanker", subchIdx);
    if (!sub || !sub->GetDecimators() || !std::isfinite(thresholdDb))
        return;
    sub->GetDecimators()->SetNoiseBlanker(on, PowerRatio(thresholdDb));
    // The blanker's state is reset after the new settings so it starts fresh with them.
    sub->GetDecimators()->GetNoiseBlanker().Reset();
}

bool CKalvexDspChannelSingle::SetSubChannelDeenphasis(int subchIdx, float tauUs)
{
    KalvexChannelLock lock(this);
    CKalvexDspSubChannel* sub = _SubOrReport("SetSubChannelDeenphasis", subchIdx);
    CKalvexDspAnalogDemObj* dem = sub ? sub->GetDemodulator() : nullptr;
    if (!dem || !std::isfinite(tauUs))
        return false;
    // Values below 1 us, negatives included, mean off: 0.5 becomes 0, while 50 stays 50.
    const float tau = tauUs < 1.0f ? 0.0f : tauUs;
    if (CKalvexDspWFmDem3* wfm = dem->GetWFmStereo()) {
        // Only a nonzero time constant is checked; 0 always passes through to turn de-emphasis
        // off.
        if (tau > 0.0f && !wfm->CheckDeenphasis(tau)) {
            std::printf("%s::%s[%d] CheckDeenphasis() ERROR -> %s\n", _name, wfm->GetName(), _index,
                        wfm->GetMessage());
            return false;
        }
        wfm->SetDeenphasis(tau);
    }
    // The mono path of the demodulator (in use while no stereo decoder is
    // attached) takes the time constant in seconds.
    if (CKalvexAnalogDemWfmMono* mono = dem->GetWfmMono())
        mono->SetDeEmphasis(tau * 1e-6f);
    // Returns true even when the demodulator has neither a stereo decoder nor a mono path.
    return true;
}
