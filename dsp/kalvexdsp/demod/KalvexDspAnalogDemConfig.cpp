// Composite analog demodulator: checks, rate and filter updates, block-length
// changes, interpolator and audio anti-alias filter.
//
// The checks evaluate a proposed (code, rate, IF filter) against the members'
// own checks and print the refusal; they never switch a member on or off,
// so a refused setting leaves the running chain untouched. Update and
// InitUpdate then apply an accepted setting; they print what goes wrong
// instead of throwing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/demod/KalvexAnalogDemWfmMono.h"
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAgc.h"
#include "dsp/kalvexdsp/demod/KalvexDspAnalogDemObj.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAntiAliasFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCwResIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspKaiserInterpFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSMeter.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubNco.h"
#include "dsp/kalvexdsp/demod/KalvexIppFmDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppQSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"

namespace {
// Audio anti-alias filter of FM: 8 kHz band at the rate, output at most
// 62500 Hz.
constexpr float kAntiAliasBw = 8000.0f;
constexpr float kAntiAliasMaxOut = 62500.0f;

const char* CheckName(int32_t code)
{
    static const char* const names[] = {"Check",    "CheckAM",  "CheckSAM", "CheckCW",  "CheckRTTY", "CheckLSB",
                                        "CheckUSB", "CheckFM",  "CheckWFM", "CheckDSB", "CheckIQ"};
    return (code >= EDEMOD_AM && code <= EDEMOD_IQ) ? names[code] : names[0];
}
} // namespace

// --- checks ---

bool CKalvexDspAnalogDemObj::_InterpWanted(int32_t code, float rate) const
{
    return code != EDEMOD_WFM && code != EDEMOD_DAB && rate < kMinAudioRate;
}

bool CKalvexDspAnalogDemObj::_CheckIf(const char* modeName, float rate, float ifBw, float ifOffset)
{
    CKalvexIppCplxFir& kernel = _ifFir->GetKernel();
    if (!std::isfinite(rate) || !std::isfinite(ifBw) || !std::isfinite(ifOffset) ||
        !kernel.CheckFir(ifOffset, ifBw, rate)) {
        char text[EDSPOBJ_MSGLEN];
        std::snprintf(text, sizeof(text), "%s[%d] CheckFir() -> %s\n", _ifFir->GetName(), _id,
                      kernel.GetMessage()[0] ? kernel.GetMessage() : "not a number\n");
        _Print("%s::%s[%d] %s() ERROR -> %s\n", _channelName, _name, _id, modeName, text);
        return false;
    }
    return true;
}

bool CKalvexDspAnalogDemObj::_AntiAliasWanted(float rate)
{
    return rate >= kMinAudioRate;
}

bool CKalvexDspAnalogDemObj::_CheckInterpFor(int32_t code, float rate)
{
    if (!_InterpWanted(code, rate))
        return true;
    const float outRate = std::max(rate, kMinAudioRate);
    const char* text = nullptr;
    char buf[EDSPOBJ_MSGLEN];
    if (!(outRate > 0.0f)) {
        std::snprintf(buf, sizeof(buf), "%s[%d]::CheckFir() ERROR sampleRateOut must be > 0\n", _interp->GetName(),
                      _id);
        text = buf;
    } else if (!_interp->CheckFir(0.0f, rate * GetPassbandFraction(), rate, outRate)) {
        text = _interp->GetMessage();
    }
    if (text) {
        // The interpolator's refusal reads the same in every mode.
        _Print("%s::%s[%d] CheckLSB() ERROR ->%s\n", _channelName, _name, _id, text);
        return false;
    }
    return true;
}

bool CKalvexDspAnalogDemObj::_CheckNcoFor(CKalvexDspSubNco* nco, float freq, float rate, const char* modeName)
{
    if (std::isfinite(freq) && rate > 0.0f && std::fabs(freq / rate) < 1.0f)
        return true;
    char text[EDSPOBJ_MSGLEN];
    std::snprintf(text, sizeof(text), "%s[%d] -> %s\n", nco->GetName(), _id,
                  "CKalvexIppSubNco::Check() ERROR: abs(freqNco) must be < sampleRate\n");
    _Print("%s::%s[%d] %s() ERROR -> %s\n", _channelName, _name, _id, modeName, text);
    return false;
}

bool CKalvexDspAnalogDemObj::_CheckWfm(float rate, float ifBw, float ifOffset, bool ifEnabled)
{
    if (ifEnabled && !_CheckIf("CheckWFM", rate, ifBw, ifOffset))
        return false;
    // Stereo decoder hook: an attached container checks its own rates here.
    if (_pWFmStereo) {
        const float v = std::max(rate, CKalvexDspWFmDem3::kMonoRate);
        CKalvexIppWFmDem3& stereo = _pWFmStereo->GetStereoKernel();
        if (v != CKalvexDspWFmDem3::kMonoRate && !stereo.CheckSampleRate(v)) {
            _Print("%s::%s[%d] CheckWFM() ERROR -> %s[%d] %s\n", _channelName, _name, _id, _pWFmStereo->GetName(),
                   _pWFmStereo->GetId(), stereo.GetMessage());
            return false;
        }
    }
    if (!_wfmMono->CheckSampleRate(rate)) {
        _Print("%s::%s[%d] CheckWFM() ERROR -> %s[%d] %s\n", _channelName, _name, _id, _name, _id,
               _wfmMono->GetMessage());
        return false;
    }
    return true;
}

bool CKalvexDspAnalogDemObj::_CheckMode(int32_t code, float rate, float ifBw, float ifOffset)
{
    if (code < EDEMOD_AM || code > EDEMOD_IQ) {
        _Print("%s::%s[%d] Check() ERROR: Uncoded demodulation\n", _channelName, _name, _id);
        return false;
    }
    const char* name = CheckName(code);
    // WFM always runs its IF filter, so its check covers the filter too.
    if (code == EDEMOD_WFM)
        return _CheckWfm(rate, ifBw, ifOffset, true);
    if (!_CheckIf(name, rate, ifBw, ifOffset))
        return false;
    const float audioRate = std::max(rate, kMinAudioRate);
    switch (code) {
    case EDEMOD_CW:
        if (_cwRes->GetEnable() && !_cwRes->Check(_cwRes->GetKernel().GetQIdx(), _cwPitch, rate)) {
            _Print("%s::%s[%d] %s() ERROR -> %s\n", _channelName, _name, _id, name, _cwRes->GetMessage());
            return false;
        }
        if (!_CheckInterpFor(code, rate))
            return false;
        return _CheckNcoFor(_cwNco.get(), _cwSideband ? -_cwPitch : _cwPitch, audioRate, name);
    case EDEMOD_RTTY:
        if (!_CheckInterpFor(code, rate))
            return false;
        return _CheckNcoFor(_rttyNco.get(), _rttySideband ? _rttyFreq : -_rttyFreq, audioRate, name);
    case EDEMOD_FM:
        if (!CheckAudioAntiAlias(rate))
            return false;
        return _CheckInterpFor(code, rate);
    default:
        return _CheckInterpFor(code, rate);
    }
}

bool CKalvexDspAnalogDemObj::Check(int32_t code, float rate, float ifBw, float ifOffset)
{
    return _CheckMode(code, rate, ifBw, ifOffset);
}

// --- interpolator ---

void CKalvexDspAnalogDemObj::EnableInterp(float rate)
{
    _interp->SetEnable(false);
    if (_InterpWanted(_demodCode, rate))
        _interp->SetEnable(true);
}

bool CKalvexDspAnalogDemObj::CheckInterp(float rate)
{
    // The same check the mode checks run, for the code in force: after
    // EnableInterp (rate) the interpolator runs exactly when it is wanted.
    return _CheckInterpFor(_demodCode, rate);
}

void CKalvexDspAnalogDemObj::UpdateInterp(float rate)
{
    if (!_interp->GetEnable())
        return;
    const float outRate = std::max(rate, kMinAudioRate);
    if (!_interp->UpdateRates(0.0f, rate * GetPassbandFraction(), rate, outRate)) {
        _Print("%s::%s[%d] UpdateInterp() ERROR -> %s", _channelName, _name, _id, _interp->GetMessage());
        return;
    }
    // The block in force is applied at the new factor (when the kernel
    // accepts it; ResizeDem applies the next one).
    if (_interp->CheckSize(_block))
        _interp->UpdateSize(_block, false);
    _interp->Reset(false);
}

// --- audio anti-alias filter ---

void CKalvexDspAnalogDemObj::EnableAudioAntiAlias(float rate)
{
    _antiAlias->SetEnable(false);
    if (_AntiAliasWanted(rate))
        _antiAlias->SetEnable(true);
}

bool CKalvexDspAnalogDemObj::CheckAudioAntiAlias(float rate)
{
    // Below 15625 Hz the filter does not run (EnableAudioAntiAlias), so
    // there is nothing to refuse; the FM check asks here before any change.
    if (!_AntiAliasWanted(rate))
        return true;
    if (!_antiAlias->CheckFir(0.0f, kAntiAliasBw, rate, std::min(rate, kAntiAliasMaxOut))) {
        _Print("%s::%s[%d] CheckFM() ERROR ->%s\n", _channelName, _name, _id, _antiAlias->GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspAnalogDemObj::UpdateAudioAntiAlias(float rate)
{
    if (!_antiAlias->GetEnable())
        return;
    const float outRate = std::min(rate, kAntiAliasMaxOut);
    if (_antiAlias->GetOffset() == 0.0f && _antiAlias->GetBandwidth() == kAntiAliasBw &&
        _antiAlias->GetOutSampleRate() == outRate && _antiAlias->GetSampleRate() == rate)
        return;
    UpdateAudioAntiAliasForced(rate);
}

void CKalvexDspAnalogDemObj::UpdateAudioAntiAliasForced(float rate)
{
    if (!_antiAlias->GetEnable())
        return;
    const float outRate = std::min(rate, kAntiAliasMaxOut);
    try {
        _antiAlias->SetFir(0.0f, kAntiAliasBw, rate, 0, outRate);
        // Its block follows the demodulator's.
        if (_antiAlias->CheckSize(_block))
            _antiAlias->UpdateSize(_block, false);
    } catch (const std::exception& e) {
        _Print("%s::%s[%d] CheckFM() ERROR ->%s\n", _channelName, _name, _id, e.what());
    }
}

// --- updates ---

void CKalvexDspAnalogDemObj::_SetIf(float rate, float ifBw, float ifOffset, int32_t firMode, bool /*nodeForm*/)
{
    _ifFir->GetKernel().SetFir(ifOffset, ifBw, rate, firMode);
    _ifFir->Reset(false);
}

void CKalvexDspAnalogDemObj::_ProgramCwNco(float audioRate)
{
    _rttyNco->SetEnable(false);
    _cwNco->SetEnable(true);
    if (!_cwNco->SetFrequency(_cwSideband ? -_cwPitch : _cwPitch, audioRate))
        _Print("%s::%s[%d] CheckCW() ERROR -> %s", _channelName, _name, _id, _cwNco->GetMessage());
    _cwNco->Reset(false);
    _cwPending = 0;
}

void CKalvexDspAnalogDemObj::_ProgramRttyNco(float audioRate)
{
    _cwNco->SetEnable(false);
    _rttyNco->SetEnable(true);
    if (!_rttyNco->SetFrequency(_rttySideband ? _rttyFreq : -_rttyFreq, audioRate))
        _Print("%s::%s[%d] CheckRTTY() ERROR -> %s", _channelName, _name, _id, _rttyNco->GetMessage());
    _rttyNco->Reset(false);
    _rttyPending = 0;
}

void CKalvexDspAnalogDemObj::_RateChanged(float rate, bool /*force*/)
{
    const int32_t code = _demodCode;
    // Every member that depends on the rate follows it, in use or not: a
    // later mode change at the same rate (which re-rates nothing) then finds
    // them right.
    _sMeter->SetSampleRate(rate);
    _sMeter->Reset(false);
    _agc->GetKernel()->SetSampleRate(rate);
    _agc->Reset(false);
    _samDem->SetSampleRate(rate);
    _samDem->Reset();
    _qsamDem->SetSampleRate(rate);
    _qsamDem->Reset();
    if (!_cwRes->SetSampleRate(rate) && _cwRes->GetEnable())
        _Print("%s::%s[%d] CheckCW() ERROR -> %s", _channelName, _name, _id, _cwRes->GetMessage());
    const float wfmRate = std::max(rate, CKalvexAnalogDemWfmMono::kOutRate);
    if (_wfmMono->GetSampleRate() != wfmRate && _wfmMono->CheckSampleRate(wfmRate))
        _wfmMono->SetSampleRate(wfmRate);
    _wfmFill = 0;
    if (code == EDEMOD_FM) {
        EnableAudioAntiAlias(rate);
        UpdateAudioAntiAlias(rate);
    }
    // Stereo decoder hook: in WFM an attached container takes the rate here.
    if (code != EDEMOD_WFM)
        UpdateInterp(rate);
}

void CKalvexDspAnalogDemObj::_UpdateCommon(float rate, float ifBw, float ifOffset, int32_t firMode, bool force)
{
    // After a refused mode the chain stays off (and the silence keeps the
    // block's pace) until a valid one is set.
    if (!_bModeValid || _demodCode < EDEMOD_AM || _demodCode > EDEMOD_IQ) {
        _Print("%s::%s[%d] %s() ERROR: Uncoded demodulation\n", _channelName, _name, _id,
               force ? "InitUpdate" : "Update");
        return;
    }
    EnableInterp(rate);
    try {
        const int32_t code = _demodCode;
        const float f = GetPassbandFraction();
        if (code != EDEMOD_WFM || _ifFir->GetEnable())
            _SetIf(rate, ifBw, ifOffset, firMode, force);
        if (force || rate != _rate)
            _RateChanged(rate, force);
        const float audioRate = std::max(rate, kMinAudioRate);
        switch (code) {
        case EDEMOD_CW:
            _ProgramCwNco(audioRate);
            break;
        case EDEMOD_RTTY:
            _ProgramRttyNco(audioRate);
            break;
        case EDEMOD_FM:
            _fmDem->SetParams(ifBw, f, rate);
            // Keeps the filter in step when only the rate's block changed.
            EnableAudioAntiAlias(rate);
            UpdateAudioAntiAlias(rate);
            break;
        case EDEMOD_WFM:
            // Stereo decoder hook: the container's kernel gets the
            // parameters when attached.
            if (_wfmMono->GetSampleRate() != std::max(rate, CKalvexAnalogDemWfmMono::kOutRate)) {
                _wfmMono->SetSampleRate(std::max(rate, CKalvexAnalogDemWfmMono::kOutRate));
                _wfmFill = 0;
            }
            if (rate < CKalvexAnalogDemWfmMono::kOutRate)
                _wfmMono->SetParams(50000.0f, 0.8f, CKalvexAnalogDemWfmMono::kOutRate);
            else
                _wfmMono->SetParams(ifBw, f, rate);
            if (_pWFmStereo) {
                // The container runs at max(rate, 62500); a new rate resets it.
                const float v = std::max(rate, CKalvexDspWFmDem3::kMonoRate);
                if (_pWFmStereo->GetInputRate() != v && _pWFmStereo->CheckSampleRate(v))
                    _pWFmStereo->UpdateSampleRate(v);
                if (rate < CKalvexDspWFmDem3::kMonoRate)
                    _pWFmStereo->SetParams(50000.0f, 0.8f, v);
                else
                    _pWFmStereo->SetParams(ifBw, f, rate);
            }
            break;
        default:
            break;
        }
        _rate = rate;
        _ifBw = ifBw;
        _ifOffset = ifOffset;
        _firMode = firMode;
    } catch (const std::exception& e) {
        _Print("%s::%s[%d] %s() EXCEPTION -> %s\n", _channelName, _name, _id, force ? "InitUpdate" : "Update",
               e.what());
    }
    _readPos = 0;
    _subSpectrumPos = 0;
    _writePos = 0;
    _stagedCount = 0;
}

void CKalvexDspAnalogDemObj::Update(float rate, float ifBw, float ifOffset, int32_t firMode)
{
    _UpdateCommon(rate, ifBw, ifOffset, firMode, false);
}

void CKalvexDspAnalogDemObj::InitUpdate(float rate, float ifBw, float ifOffset, int32_t firMode)
{
    _UpdateCommon(rate, ifBw, ifOffset, firMode, true);
}

void CKalvexDspAnalogDemObj::ResizeDem(int32_t len)
{
    if (len == _block) {
        if (_interp->GetEnable()) {
            Reset(false);
            _interp->UpdateSize(len, false);
        }
        return;
    }
    if (len < 1 || len > _maxBufferLen) {
        _Print("%s::%s[%d] ResizeDem(): ERRORE _maxBufferLen == %d len = %d\n", _channelName, _name, _id,
               _maxBufferLen, len);
        return;
    }
    try {
        SetBuffersLen(len, _memBufferLen, _maxBufferLen, _outBufferLen);
        _block = len;
        Reset(false);
        _ifFir->UpdateSize(len, true);
        // The audio filter and the interpolator follow the block too, so
        // both run at the block the demodulator hands them.
        _antiAlias->UpdateSize(len, false);
        if (_interp->GetEnable())
            _interp->UpdateSize(len, false);
    } catch (const std::exception& e) {
        _Print("%s::%s[%d] ResizeDem() EXCEPTION -> %s\n", _channelName, _name, _id, e.what());
    }
}
