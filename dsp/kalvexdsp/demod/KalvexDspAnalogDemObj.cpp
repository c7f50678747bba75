// Composite analog demodulator: construction, audio-source interface, block
// gathering and mode switching. Checks and rate updates are in
// KalvexDspAnalogDemConfig.cpp, the per-block processing in
// KalvexDspAnalogDemProcess.cpp.
#include "dsp/kalvexdsp/demod/KalvexDspAnalogDemObj.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/demod/KalvexAnalogDemWfmMono.h"
#include "dsp/kalvexdsp/demod/KalvexWFmStereoRds.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAgc.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAntiAliasFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCwResIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDcRemIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDecimators.h"
#include "dsp/kalvexdsp/nodes/KalvexDspKaiserInterpFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNrLmsCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNrLmsFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSMeter.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubNco.h"
#include "dsp/kalvexdsp/demod/KalvexIppAmDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppFmDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppLsbDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppQSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppSamDem.h"
#include "dsp/kalvexdsp/demod/KalvexIppUsbDem.h"

namespace {
// This tap count is also used for the audio anti-alias FIR.
constexpr int32_t kIfFirLen = 64;
constexpr int32_t kIfCapacity = 2048;
// GetPassbandFraction falls back to this value.
constexpr float kDefaultFraction = 0.8f;
// Rate the members are built with when the given one is unusable (the mode
// check then refuses the configuration and the node stays silent).
constexpr float kFallbackRate = 62500.0f;
} // namespace

CKalvexDspAnalogDemObj::CKalvexDspAnalogDemObj(const char* channelName, CKalvexDspObj* parent, int32_t id, float rate,
                                               int32_t demodCode, int32_t blockLen, int32_t firMode, float ifBw,
                                               float ifOffset)
    : CKalvexDspObj(parent, id, EDspAnalogDem, true, kMaxBlockLen, 0, kMaxBlockLen, kAudioBlockLen,
                    EDSP_SAMPLE_CPLX, EDSP_SAMPLE_CPLX),
      _rate(rate), _demodCode(demodCode), _ifBw(ifBw), _ifOffset(ifOffset), _firMode(firMode),
      _channelName(channelName ? channelName : "")
{
    _work.assign(2 * kMaxBlockLen, 0.0f);
    _workI.assign(kMaxStagedLen, 0.0f);
    _workQ.assign(kMaxStagedLen, 0.0f);
    _cplx.assign(2 * kMaxStagedLen, 0.0f);
    _interpBuf.assign(2 * kMaxStagedLen, 0.0f);
    _wfmOut.assign(2 * 2 * kMaxBlockLen, 0.0f);
    _stage.assign(2 * kMaxStagedLen, 0.0f);

    // A rate at or below the SAM minimum (or NaN) only changes what the members are built with.
    // Check at the end still receives the original rate and refuses it.
    const bool rateUsable = std::isfinite(rate) && rate > CKalvexIppSamDem::kMinSampleRate;
    if (!rateUsable)
        _Print("%s::%s[%d] exception: sample rate %.1f must be > %.1f\n", _channelName, _name, _id, (double)rate,
               (double)CKalvexIppSamDem::kMinSampleRate);
    const float r = rateUsable ? rate : kFallbackRate;
    const float f = GetPassbandFraction();
    // Out-of-range values are replaced so that construction itself does not fail. For example, r =
    // 62500 with ifBw 0 gives safeBw 31250, and an offset beyond r / 2 becomes 0.
    const float safeBw = (std::isfinite(ifBw) && ifBw > 0.0f && ifBw <= r) ? ifBw : 0.5f * r;
    const float safeOff = (std::isfinite(ifOffset) && std::fabs(ifOffset) <= r / 2) ? ifOffset : 0.0f;

    // Members, all without propagation: the demodulator drives each itself.
    _ifFir = std::make_unique<CKalvexDspCplxFir>(nullptr, id, EDspCplxFir, false, kMaxBlockLen, kIfFirLen,
                                                 kIfCapacity, false, kIfCapacity, kIfFirLen, safeOff / r, safeBw / r,
                                                 firMode == 2 ? 2 : 0);
    _cwRes = std::make_unique<CKalvexDspCwResIIR>(nullptr, id, false, kMaxBlockLen, r, 0, kDefaultCwPitch);
    _sMeter = std::make_unique<CKalvexDspSMeter>(nullptr, id, r, -130.0f, false, kMaxBlockLen);
    _agc = std::make_unique<CKalvexDspAgc>(nullptr, id, r, false, kMaxBlockLen);
    _lsbDem = std::make_unique<CKalvexIppLsbDem>();
    _usbDem = std::make_unique<CKalvexIppUsbDem>();
    _amDem = std::make_unique<CKalvexIppAmDem>();
    _samDem = std::make_unique<CKalvexIppSamDem>(r);
    _qsamDem = std::make_unique<CKalvexIppQSamDem>(r);
    _fmDem = std::make_unique<CKalvexIppFmDem>(safeBw, f, r, 1.0f);
    // Wide-band FM: below 62500 Hz the decoder runs at 62500 Hz with a
    // 50 kHz audio bandwidth and fraction 0.8, else at the rate with the IF
    // bandwidth and the decimators' fraction.
    const bool wfmLow = r < CKalvexAnalogDemWfmMono::kOutRate;
    // Example: r = 48000 builds the decoder at 62500 Hz with 50000 Hz bandwidth and fraction 0.8.
    // r = 250000 builds it at the rate with safeBw and the parent's fraction.
    _wfmMono = std::make_unique<CKalvexAnalogDemWfmMono>(wfmLow ? 50000.0f : safeBw, wfmLow ? kDefaultFraction : f,
                                                         std::max(r, CKalvexAnalogDemWfmMono::kOutRate));
    _dcRem = std::make_unique<CKalvexDspDcRemIIR>(nullptr, id, EDspDscRemPost, false, kMaxBlockLen, EDSP_SAMPLE_REAL);
    _dcRemIQ =
        std::make_unique<CKalvexDspDcRemIIR>(nullptr, id, EDspDscRemPostIQ, false, kMaxBlockLen, EDSP_SAMPLE_CPLX);
    _nrLms = std::make_unique<CKalvexDspNrLmsFir>(nullptr, id, false, kMaxBlockLen);
    _nrLmsIQ = std::make_unique<CKalvexDspNrLmsCplxFir>(nullptr, id, false, kMaxBlockLen);
    _anLms = std::make_unique<CKalvexDspAnLmsFir>(nullptr, id, false, kMaxBlockLen);
    _anLmsIQ = std::make_unique<CKalvexDspAnLmsCplxFir>(nullptr, id, false, kMaxBlockLen);
    _antiAlias = std::make_unique<CKalvexDspAntiAliasFir>(nullptr, id, EDspAudioAntiAliasFir, false, kMaxBlockLen,
                                                          kIfFirLen, kIfCapacity, false, 0.0f, 0.95f * r, r, 0);
    const float outRate = std::max(r, kMinAudioRate);
    // An out-of-range block length builds the interpolator at kMaxBlockLen; ResizeDem later
    // rejects that length.
    const int32_t interpBlock = (blockLen >= 1 && blockLen <= kMaxBlockLen) ? blockLen : kMaxBlockLen;
    _interp = std::make_unique<CKalvexDspKaiserCplxInterpFir>(nullptr, id, interpBlock, 0.0f, r * f, r, outRate);
    _cwNco = std::make_unique<CKalvexDspSubNco>(nullptr, id, EDspCwNco, false, 0.0f, r, kMaxBlockLen);
    _rttyNco = std::make_unique<CKalvexDspSubNco>(nullptr, id, EDspRttyNco, false, 0.0f, r, kMaxBlockLen);

    if (_IsInert())
        return;
    // While the DAB decoder is the channel's user this node stays idle: the
    // DAB code is no analog mode to check or set up.
    const bool analog = demodCode != EDEMOD_DAB;
    // The first check only gates enabling the mode's members. InitUpdate waits for the second
    // check, after the block length and the interpolator are settled.
    if (analog && Check(demodCode, rate, ifBw, ifOffset))
        UpdateDemodulation(demodCode);
    // Set after the first mode setup, so Reset calls from later mode switches do not propagate to
    // children.
    _bFirstResetPropagate = false;
    // If the length already matches, only the enabled interpolator is re-sized, as ResizeDem does
    // for an equal length.
    if (blockLen != _block) {
        ResizeDem(blockLen);
    } else if (_interp->GetEnable()) {
        Reset(false);
        _interp->UpdateSize(blockLen, false);
    }
    EnableInterp(rate);
    if (analog && Check(demodCode, rate, ifBw, ifOffset))
        InitUpdate(rate, ifBw, ifOffset, firMode);
}

CKalvexDspAnalogDemObj::~CKalvexDspAnalogDemObj() = default;

void CKalvexDspAnalogDemObj::_Print(const char* fmt, ...) const
{
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
}

float CKalvexDspAnalogDemObj::GetPassbandFraction() const
{
    // The parent's cut-off is used only when the parent is the decimators node and the value lies
    // in (0, 1]. NaN or 1.5, for example, gives 0.8.
    const auto* decimators = dynamic_cast<const CKalvexDspDecimators*>(_parent);
    if (decimators) {
        const float f = decimators->GetCutOff();
        if (std::isfinite(f) && f > 0.0f && f <= 1.0f)
            return f;
    }
    return kDefaultFraction;
}

// --- audio source ---

float CKalvexDspAnalogDemObj::GetAudioSampleRate()
{
    // This uses the same rounding as the mono decoder's _n. 250000 Hz gives n = 4 and 62500;
    // 100000 Hz gives n = 2 and 50000; 48000 Hz runs at 62500 with n = 1.
    if (_demodCode == EDEMOD_WFM) {
        const float v = std::max(_rate, CKalvexAnalogDemWfmMono::kOutRate);
        const int32_t n = std::max(1, (int32_t)std::floor(v / CKalvexAnalogDemWfmMono::kOutRate + 0.5f));
        return v / (float)n;
    }
    if (_interp->GetEnable())
        return _rate * (float)_interp->GetFactor();
    return _rate;
}

uint32_t CKalvexDspAnalogDemObj::GetSamplingRate()
{
    const float rate = GetAudioSampleRate();
    // The negated test also catches NaN. Callers get 0 rather than an exception.
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        _Print("%s::%s[%d] EXCEPTION -> %s", _channelName, _name, _id, "GetSamplingRate(): value must be != 0\n");
        return 0;
    }
    // Rounds to the nearest integer, for example 62499.6 to 62500.
    return (uint32_t)(rate + 0.5f);
}

// --- node ---

bool CKalvexDspAnalogDemObj::_IsSubSpectrum(const CKalvexDspObj* child) const
{
    // Both must hold: the name contains the sub-spectrum tag and the id equals this node's id.
    return child && std::strstr(child->GetName(), EDspSubSpectrum) != nullptr && child->GetId() == _id;
}

void CKalvexDspAnalogDemObj::AddChild(CKalvexDspObj* child, bool propagate)
{
    if (_nChilds >= EDSPOBJ_MAXCHILDS)
        _ThrowInvalid("%s[%d] AddChild() ERROR: _nChilds==EDSPOBJ_MAXCHILDS", _name, _id);
    // The sub-spectrum child's index is remembered; Output never forwards audio to it.
    if (_IsSubSpectrum(child))
        _subSpectrumChild = _nChilds;
    _childs[_nChilds++] = child;
    // The flag of the most recent AddChild decides propagation for all children.
    _bPropagateOutput = propagate;
}

void CKalvexDspAnalogDemObj::Output(float* samples, int32_t count)
{
    // On first use the buffers are allocated before any sample is taken.
    KalvexDspEnterSampleThread();
    if (!_bAllocated)
        Reset(_bFirstResetPropagate);
    if (!_bEnable || _IsInert() || !_pInBuffer || !samples || count <= 0)
        return;
    // An oversized count throws before any sample is appended.
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: MemInBuffer() inSamples > _inBufferLen", _name, _id);
    // Appended in pieces that end on block boundaries, so a caller's count
    // that does not divide the block never overruns the input buffer.
    while (count > 0) {
        // samples holds interleaved I/Q pairs, hence the step of 2 floats per sample. Example with
        // block 1024, an empty buffer and count 1500: take is 1024, which completes a block; the
        // other 476 go in a later pass.
        const int32_t take = std::min(count, _block - _inBufferFill);
        MemInBuffer(samples, take);
        samples += (size_t)take * 2;
        count -= take;
        while (_inBufferFill >= _block) {
            int32_t consumed = 0;
            const int32_t produced = Process(_pOutBuffer, _pInBuffer, _block, consumed);
            // Children get the output only when a full output buffer was produced and propagation
            // is on.
            if (produced == _outBufferLen && _bPropagateOutput) {
                for (int32_t i = 0; i < _nChilds; ++i)
                    if (_childs[i] && !_IsSubSpectrum(_childs[i]))
                        _childs[i]->Output(_pOutBuffer, _outBufferLen);
            }
            ShiftMemBuffer(consumed);
        }
    }
}

void CKalvexDspAnalogDemObj::ShiftMemBuffer(int32_t consumed)
{
    // Nothing moves until the whole input buffer has been consumed.
    if (consumed < _inBufferLen)
        return;
    const int32_t rest = std::max(0, _inBufferFill - consumed);
    if (rest > 0)
        std::memmove(_pInBuffer, _pInBuffer + (size_t)consumed * 2, sizeof(float) * 2 * (size_t)rest);
    // The unconsumed tail is moved to the front, and the fill counts it after _memBufferLen.
    _inBufferFill = _memBufferLen + rest;
}

void CKalvexDspAnalogDemObj::Reset(bool propagate)
{
    try {
        // A first call allocates; later calls only make sure storage exists.
        const bool wasAllocated = _bAllocated;
        if (!wasAllocated)
            AllocBuffers();
        else
            _EnsureStorage();
        ClearMemBuffer();
        InitializeVar(wasAllocated);
        if (propagate) {
            _ifFir->Reset(true);
            for (int32_t i = 0; i < _nChilds; ++i) {
                if (!_childs[i])
                    continue;
                // A child keeps its allocated flag only if this node was already allocated too.
                _childs[i]->SetAllocated(wasAllocated && _childs[i]->IsAllocated());
                _childs[i]->Reset(true);
            }
            _Print("%s::%s[%d]::Reset()\n", _channelName, _name, _id);
        }
    } catch (const std::exception& e) {
        // Reset failures are printed and never rethrown.
        _Print("%s::%s[%d] EXCEPTION on Reset(): %s", _channelName, _name, _id, e.what());
    }
}

void CKalvexDspAnalogDemObj::InitializeVar(bool /*keep*/)
{
    std::fill(_work.begin(), _work.end(), 0.0f);
    std::fill(_interpBuf.begin(), _interpBuf.end(), 0.0f);
    std::fill(_stage.begin(), _stage.end(), 0.0f);
    _readPos = 0;
    _subSpectrumPos = 0;
    _writePos = 0;
    _stagedCount = 0;
    // Processing restarts from empty scratch buffers and zero positions, including the wide FM
    // fill.
    _wfmFill = 0;
}

// --- mode switching ---

void CKalvexDspAnalogDemObj::DisableAll()
{
    _ifFir->SetEnable(false);
    _cwRes->SetEnable(false);
    _sMeter->SetEnable(false);
    _agc->SetEnable(false);
    // Stereo decoder hook: an attached container (with its RDS branch) is
    // switched off here too.
    CKalvexWFmStereoRds::SetBranchEnable(_pWFmStereo, false);
    _dcRem->SetEnable(false);
    _dcRemIQ->SetEnable(false);
    _nrLms->SetEnable(false);
    _nrLmsIQ->SetEnable(false);
    _anLms->SetEnable(false);
    _anLmsIQ->SetEnable(false);
    _antiAlias->SetEnable(false);
    _interp->SetEnable(false);
    _cwNco->SetEnable(false);
    _rttyNco->SetEnable(false);
}

void CKalvexDspAnalogDemObj::_ResetAgc()
{
    // Each mode that uses the AGC restarts it at target 0.5.
    _agc->GetKernel()->SetTarget(0.5f);
    _agc->Reset(false);
}

void CKalvexDspAnalogDemObj::UpdateDemodulation(int32_t code)
{
    // Every member is switched off first, so only the new mode's members end up enabled.
    DisableAll();
    // An invalid code leaves _demodCode unchanged and marks the mode invalid, so _UpdateCommon
    // refuses to run.
    if (code < EDEMOD_AM || code > EDEMOD_IQ) {
        _Print("%s::%s[%d] UpdateDemodulation() ERROR: Uncoded demodulation\n", _channelName, _name, _id);
        // Everything is off: the node stays silent until a valid mode.
        _bModeValid = false;
        return;
    }
    _ifFir->SetEnable(true);
    _sMeter->SetEnable(true);
    switch (code) {
    case EDEMOD_AM:
        _agc->SetEnable(true);
        _dcRem->SetEnable(true);
        break;
    case EDEMOD_SAM:
        _agc->SetEnable(true);
        _samDem->Reset();
        _qsamDem->Reset();
        break;
    case EDEMOD_LSB:
    case EDEMOD_USB:
    case EDEMOD_DSB:
    case EDEMOD_IQ:
        _agc->SetEnable(true);
        break;
    case EDEMOD_CW:
        _agc->SetEnable(true);
        _cwNco->SetEnable(true);
        // The pending flag is cleared when _ProgramCwNco sets the NCO frequency during an update.
        _cwPending = 1;
        break;
    case EDEMOD_RTTY:
        _agc->SetEnable(true);
        _rttyNco->SetEnable(true);
        _rttyPending = 1;
        break;
    // For FM only the IF filter and S-meter are enabled here; the audio anti-alias filter is
    // enabled by the update path.
    case EDEMOD_FM:
        break;
    case EDEMOD_WFM:
        // Stereo decoder hook: an attached container and its RDS branch are
        // enabled here (and start afresh: new station data); without one the
        // mono path runs.
        _wfmMono->Reset();
        if (_pWFmStereo) {
            CKalvexWFmStereoRds::SetBranchEnable(_pWFmStereo, true);
            _pWFmStereo->Reset(true);
        }
        break;
    default:
        break;
    }
    if (_agc->GetEnable())
        _ResetAgc();
    // The code is stored only after the reset, and the mode becomes valid last.
    Reset(_bFirstResetPropagate);
    _demodCode = code;
    _bModeValid = true;
}

void CKalvexDspAnalogDemObj::EnableNoiseReduction(bool on)
{
    if (_demodCode == EDEMOD_WFM) {
        _Print("%s::%s[%d] EnableNoiseReduction() ERROR: demodulation must be different from WFM\n", _channelName,
               _name, _id);
        return;
    }
    _nrLms->SetEnable(false);
    _nrLmsIQ->SetEnable(false);
    // Complex modes (CW, RTTY, IQ, and SAM with _quadSam) use the I/Q variant, and the other modes
    // use the real one. Both are switched off first, so at most one is on.
    const bool cplx = _demodCode == EDEMOD_CW || _demodCode == EDEMOD_RTTY || _demodCode == EDEMOD_IQ ||
                      (_demodCode == EDEMOD_SAM && _quadSam);
    CKalvexDspInPlace* node = cplx ? static_cast<CKalvexDspInPlace*>(_nrLmsIQ.get()) : _nrLms.get();
    node->SetEnable(on);
    // Adaptation starts afresh.
    if (on)
        node->Reset(false);
}

void CKalvexDspAnalogDemObj::SetNrParams(float p1, float p2)
{
    // Parameters go to whichever variant is enabled; with neither enabled they are dropped.
    if (_nrLms->GetEnable())
        _nrLms->SetLmsParams(p1, p2);
    else if (_nrLmsIQ->GetEnable())
        _nrLmsIQ->SetLmsParams(p1, p2);
}

void CKalvexDspAnalogDemObj::EnableAutoNotch(bool on)
{
    // Unlike noise reduction, the auto notch is refused for FM as well as WFM.
    if (_demodCode == EDEMOD_WFM || _demodCode == EDEMOD_FM) {
        _Print("%s::%s[%d] EnableAutoNotch() ERROR: demodulation must be different from WFM or FM\n", _channelName,
               _name, _id);
        return;
    }
    _anLms->SetEnable(false);
    _anLmsIQ->SetEnable(false);
    const bool cplx = _demodCode == EDEMOD_CW || _demodCode == EDEMOD_RTTY || _demodCode == EDEMOD_IQ ||
                      (_demodCode == EDEMOD_SAM && _quadSam);
    CKalvexDspInPlace* node = cplx ? static_cast<CKalvexDspInPlace*>(_anLmsIQ.get()) : _anLms.get();
    node->SetEnable(on);
    if (on)
        node->Reset(false);
}

void CKalvexDspAnalogDemObj::SetAnParams(float p1, float p2)
{
    if (_anLms->GetEnable())
        _anLms->SetLmsParams(p1, p2);
    else if (_anLmsIQ->GetEnable())
        _anLmsIQ->SetLmsParams(p1, p2);
}

void CKalvexDspAnalogDemObj::SetCwPitch(float pitch, uint8_t sideband)
{
    // Stored only; the NCO takes the new value when _ProgramCwNco runs in Update or InitUpdate. A
    // nonzero sideband negates the pitch there.
    _cwPitch = pitch;
    _cwSideband = sideband ? 1 : 0;
    _cwPending = 1;
}

void CKalvexDspAnalogDemObj::SetRttyFreq(float freq, uint8_t sideband)
{
    // In _ProgramRttyNco a nonzero sideband uses +freq and a zero sideband uses -freq.
    _rttyFreq = freq;
    _rttySideband = sideband ? 1 : 0;
    _rttyPending = 1;
}
