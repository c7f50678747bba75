// Composite analog demodulator: one processing step.
//
// A new block is demodulated whenever the audio staged for the previous one
// has been emitted; every step then emits up to 64 staged frames into the
// current 256-frame output block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/demod/KalvexAnalogDemWfmMono.h"
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAgc.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAnLmsFir.h"
#include "dsp/kalvexdsp/demod/KalvexDspAnalogDemObj.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAntiAliasFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCplxFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspCwResIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDcRemIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspKaiserInterpFir.h"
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

void CKalvexDspAnalogDemObj::_RunInPlace(CKalvexDspInPlace* node, float* samples, int32_t count, int32_t sampleType)
{
    if (!node->GetEnable() || count <= 0)
        return;
    const int32_t step = std::max(1, node->GetInBufferLen());
    for (int32_t off = 0; off < count; off += step)
        node->Output(samples + (size_t)off * sampleType, std::min(step, count - off));
}

int32_t CKalvexDspAnalogDemObj::Process(float* output, float* input, int32_t /*count*/, int32_t& consumed)
{
    consumed = 0;
    int32_t L = _stagedCount > 0 ? _stagedCount : _block;
    _readPos %= L;
    if (L <= kChunkLen || _readPos == 0) {
        _readPos = 0;
        if (!_DemodulateBlock(input)) {
            // Wide-band FM delivers at its own pace: nothing this time.
            consumed = _block;
            return 0;
        }
        L = _stagedCount;
    }
    return _Emit(output, L, consumed);
}

int32_t CKalvexDspAnalogDemObj::_Emit(float* output, int32_t L, int32_t& consumed)
{
    if (_writePos >= kAudioBlockLen)
        _writePos = 0;
    const int32_t n = std::min({kChunkLen, L - _readPos, kAudioBlockLen - _writePos});
    std::memcpy(output + (size_t)_writePos * 2, _stage.data() + (size_t)_readPos * 2, sizeof(float) * 2 * n);
    _readPos += n;
    _writePos += n;
    if (_readPos >= L) {
        _stagedCount = 0;
        _readPos = 0;
        consumed = _block;
    }
    return _writePos;
}

bool CKalvexDspAnalogDemObj::_DemodulateBlock(const float* input)
{
    const int32_t n = _block;
    std::memcpy(_work.data(), input, sizeof(float) * 2 * n);
    if (!_bModeValid) {
        // No mode configured: silence at the block's pace.
        std::fill(_stage.begin(), _stage.begin() + 2 * n, 0.0f);
        _stagedCount = n;
        return true;
    }

    // IF filter, CW resonator, S-meter (with the squelch decision), AGC.
    _RunInPlace(_ifFir.get(), _work.data(), n, 2);
    _RunInPlace(_cwRes.get(), _work.data(), n, 2);
    if (_sMeter->GetEnable()) {
        _RunInPlace(_sMeter.get(), _work.data(), n, 2);
        _sMeterLevel = _sMeter->GetLevel();
    }
    const bool squelched =
        _sMeter->GetSquelchOn() && _demodCode != EDEMOD_WFM && _sMeter->GetSquelchClosed();
    _squelchGain = squelched ? 0.0f : 1.0f;

    if (_demodCode == EDEMOD_WFM)
        return _WfmStep(n);

    _RunInPlace(_agc.get(), _work.data(), n, 2);
    const auto* x = reinterpret_cast<const Ipp32fc*>(_work.data());
    ippsCplxToReal_32fc(x, _workI.data(), _workQ.data(), n);

    bool complexPath = false;
    _ModeStep(n, complexPath);
    _PostNodes(n, complexPath);

    // The interpolator works on complex samples: the real path is widened
    // with zero imaginary parts.
    auto* cplx = reinterpret_cast<Ipp32fc*>(_cplx.data());
    if (!complexPath)
        ippsRealToCplx_32f(_workI.data(), nullptr, cplx, n);
    float* audio = _cplx.data();
    int32_t len = n;
    if (_interp->GetEnable() && _interp->IsConfigured() && n <= _interp->GetInBufferLen()) {
        _interp->Output(_cplx.data(), _interpBuf.data(), n);
        const int32_t produced = _interp->GetProducedCount();
        if (produced > n && produced <= kMaxStagedLen) {
            audio = _interpBuf.data();
            len = produced;
        }
    }
    // Beat-frequency oscillators (only the enabled one acts).
    _RunInPlace(_cwNco.get(), audio, len, 2);
    _RunInPlace(_rttyNco.get(), audio, len, 2);
    _Stage(complexPath, audio, len);
    return true;
}

void CKalvexDspAnalogDemObj::_ModeStep(int32_t n, bool& complexPath)
{
    const auto* x = reinterpret_cast<const Ipp32fc*>(_work.data());
    auto* cplx = reinterpret_cast<Ipp32fc*>(_cplx.data());
    const float audioRate = std::max(_rate, kMinAudioRate);
    switch (_demodCode) {
    case EDEMOD_AM:
    case EDEMOD_DSB:
        _amDem->Demodulate(x, _workI.data(), n);
        break;
    case EDEMOD_LSB:
        _lsbDem->Demodulate(x, _workI.data(), n);
        break;
    case EDEMOD_USB:
        _usbDem->Demodulate(x, _workI.data(), n);
        break;
    case EDEMOD_SAM:
        _dcRem->SetEnable(false);
        _dcRemIQ->SetEnable(false);
        if (_quadSam) {
            _qsamDem->Demodulate(x, cplx, n);
            _dcRemIQ->SetEnable(true);
            complexPath = true;
        } else {
            _samDem->Demodulate(x, _workI.data(), n);
            _dcRem->SetEnable(true);
        }
        break;
    case EDEMOD_CW:
        if (_cwPending)
            _ProgramCwNco(audioRate);
        ippsRealToCplx_32f(_workI.data(), _workQ.data(), cplx, n);
        complexPath = true;
        break;
    case EDEMOD_RTTY:
        if (_rttyPending)
            _ProgramRttyNco(audioRate);
        ippsRealToCplx_32f(_workI.data(), _workQ.data(), cplx, n);
        complexPath = true;
        break;
    case EDEMOD_FM:
        _fmDem->Demodulate(x, _workI.data(), n);
        break;
    case EDEMOD_IQ:
        ippsRealToCplx_32f(_workI.data(), _workQ.data(), cplx, n);
        complexPath = true;
        break;
    default:
        break;
    }
}

void CKalvexDspAnalogDemObj::_PostNodes(int32_t n, bool complexPath)
{
    // Real nodes act on the real path, complex ones on the complex path;
    // the other path carries no audio in this mode.
    if (complexPath) {
        _RunInPlace(_dcRemIQ.get(), _cplx.data(), n, 2);
        _RunInPlace(_nrLmsIQ.get(), _cplx.data(), n, 2);
        _RunInPlace(_anLmsIQ.get(), _cplx.data(), n, 2);
    } else {
        _RunInPlace(_dcRem.get(), _workI.data(), n, 1);
        _RunInPlace(_nrLms.get(), _workI.data(), n, 1);
        _RunInPlace(_anLms.get(), _workI.data(), n, 1);
        _RunInPlace(_antiAlias.get(), _workI.data(), n, 1);
    }
}

void CKalvexDspAnalogDemObj::_Stage(bool complexPath, const float* audio, int32_t len)
{
    float* st = _stage.data();
    const bool twoChannels = complexPath && (_demodCode == EDEMOD_IQ || _demodCode == EDEMOD_SAM);
    if (twoChannels) {
        // (left, right) = (re, im): quadrature SAM, I/Q.
        std::memcpy(st, audio, sizeof(float) * 2 * len);
    } else {
        // The real audio (CW, RTTY: the real part of the mixed signal) in
        // both channels.
        for (int32_t i = 0; i < len; ++i) {
            st[2 * i] = audio[2 * i];
            st[2 * i + 1] = audio[2 * i];
        }
    }
    if (_squelchGain != 1.0f)
        ippsMulC_32f_I(_squelchGain, st, 2 * len);
    _stagedCount = len;
}

bool CKalvexDspAnalogDemObj::_WfmStep(int32_t n)
{
    // Stereo decoder hook: an attached container takes the block here and
    // reports when it has a finished block of stereo frames.
    if (_pWFmStereo && _pWFmStereo->GetEnable()) {
        _pWFmStereo->Output(_work.data(), _wfmOut.data(), n);
        if (!_pWFmStereo->GetReadyFlag())
            return false;
        _pWFmStereo->ClearReadyFlag();
        const int32_t len = _pWFmStereo->GetOutBufferLen();
        const int32_t frames = std::min(len > 0 ? len : CKalvexDspWFmDem3::kFrames, kMaxStagedLen);
        std::memcpy(_stage.data(), _wfmOut.data(), sizeof(float) * 2 * frames);
        _stagedCount = frames;
        return true;
    }
    const auto* x = reinterpret_cast<const Ipp32fc*>(_work.data());
    const int32_t room = (int32_t)(_wfmOut.size() / 2) - _wfmFill;
    const int32_t produced = _wfmMono->Process(x, std::min(n, room), _wfmOut.data() + (size_t)_wfmFill * 2);
    _wfmFill += produced;
    // Blocks of the demodulator's length leave at the decoder's pace.
    if (_wfmFill < n)
        return false;
    std::memcpy(_stage.data(), _wfmOut.data(), sizeof(float) * 2 * n);
    _wfmFill -= n;
    if (_wfmFill > 0)
        std::memmove(_wfmOut.data(), _wfmOut.data() + (size_t)n * 2, sizeof(float) * 2 * _wfmFill);
    _stagedCount = n;
    return true;
}
