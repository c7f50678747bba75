/*
 * Demodulates wide-band FM, picking the kernel by the input rate: at exactly 62500 Hz the mono
 * kernel runs, at any other rate the stereo kernel runs. The mono path gathers input in _pInBuffer
 * until one kernel block is full, processes it and delivers the frames. The stereo path lets the
 * base container fill _pMainOut and _pAuxOut, decimates both with one shared phase into kFrames
 * blocks, de-emphasises each full frame block and hands the matching RDS block to the RDS child.
 * The flags _bDelivered, _bPending and _bReady are shared by both paths: the first finished block
 * of a call goes to the caller's output, a second is parked in _pPending and goes out at the start
 * of the next call, and a third throws.
 */
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "platform/ipp/ippcore.h"

CKalvexDspWFmDem3::CKalvexDspWFmDem3(CKalvexDspObj* parent, int32_t id, bool enable, float audioBw, float fraction,
                                     float inputRate)
    : CKalvexDspBufferInPlaceContainer(parent, id, enable)
{
    // An inert node builds nothing; the null kernels and buffers make _WFmOutput return early.
    if (_IsInert())
        return;
    try {
        // Rates below 62500 Hz are raised to it, so they select the mono kernel.
        const float v = std::max(inputRate, kMonoRate);
        _stereo = std::make_unique<CKalvexIppWFmDem3>(audioBw, fraction, v, v);
        _mono = std::make_unique<CKalvexIppWFmDem62500>(audioBw, fraction);
        if (!_stereo->IsUsable() || !_mono->IsUsable())
            _ThrowError("%s[%d] ERROR: kernels not built", _name, _id);
        const int32_t cap = GetOutputCapacity();
        _pMainOut = ippsMalloc_32fc(cap);
        _pAuxOut = ippsMalloc_32fc(cap);
        _pDecFrames = ippsMalloc_32fc(kFrames);
        _pDecRds = ippsMalloc_32fc(kFrames);
        _pPending = ippsMalloc_32fc(kFrames);
        _pPropFrames = ippsMalloc_32fc(kFrames);
        if (!_pMainOut || !_pAuxOut || !_pDecFrames || !_pDecRds || !_pPending || !_pPropFrames)
            _ThrowError("%s[%d] ERROR: work buffer alloc failed", _name, _id);
        ippsZero_32fc(_pDecFrames, kFrames);
        ippsZero_32fc(_pDecRds, kFrames);
        _inRate = v;
        // n = round(v / 62500): 250000 gives 4, 192000 gives floor(3.572) = 3, and 70000 gives
        // floor(1.62) = 1.
        _decimation = (v == kMonoRate) ? 1 : std::max(1, (int32_t)std::floor(v / kMonoRate + 0.5f));
        _outRate = kOutRate;
        // The de-emphasis works on the decimated frames, so it runs at v / n, not at v.
        _stereo->GetDeEmphasis().SetSampleRate(v / (float)_decimation);
    } catch (const std::exception& e) {
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
        // Construction errors are printed, not propagated; with _inBufferLen at 0, any later
        // Output with count > 0 fails the length check.
        _inBufferLen = 0;
    }
}

CKalvexDspWFmDem3::~CKalvexDspWFmDem3()
{
    for (Ipp32fc* p : {_pMainOut, _pAuxOut, _pDecFrames, _pDecRds, _pPending, _pPropFrames})
        ippsFree(p);
}

void CKalvexDspWFmDem3::AddChild(CKalvexDspObj* child, bool propagate)
{
    CKalvexDspBufferInPlaceContainer::AddChild(child, propagate);
    // The RDS child must have this node's id and "BufDspRds" in its name; _rdsChild is its index
    // in _childs. If several children match, the last one added wins.
    if (child && child->GetId() == _id && std::strstr(child->GetName(), "BufDspRds"))
        _rdsChild = _nChilds - 1;
}

bool CKalvexDspWFmDem3::CheckSize(int32_t blockLen)
{
    // A disabled node, or one without a mono kernel, accepts any block length.
    if (!_bEnable || !_mono)
        return true;
    if (!_mono->CheckSize(blockLen)) {
        _SetMessage("%s[%d] %s", _name, _id, _mono->GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspWFmDem3::UpdateSize(int32_t blockLen, bool propagate)
{
    if (_bEnable && _mono) {
        _mono->UpdateSize(blockLen);
        Reset(false);
    }
    if (propagate)
        for (int32_t i = 0; i < _nChilds; ++i)
            if (_childs[i])
                _childs[i]->UpdateSize(blockLen, true);
}

bool CKalvexDspWFmDem3::CheckSampleRate(float sampleRate)
{
    if (!_bEnable || !_stereo)
        return true;
    // 62500 Hz needs no check because the mono kernel takes over at that rate.
    if (sampleRate != kMonoRate && !_stereo->CheckSampleRate(sampleRate)) {
        _SetMessage("%s[%d] %s", _name, _id, _stereo->GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspWFmDem3::UpdateSampleRate(float sampleRate)
{
    if (!_bEnable || !_stereo)
        return;
    int32_t n = 1;
    // At 62500 Hz the stereo kernel is left as it is and n stays 1.
    if (sampleRate != kMonoRate) {
        _stereo->SetSampleRate(sampleRate); // refused rates throw, nothing changed
        n = std::max(1, (int32_t)std::floor(sampleRate / kMonoRate + 0.5f));
    }
    _inRate = sampleRate;
    _decimation = n;
    _stereo->GetDeEmphasis().SetSampleRate(sampleRate / (float)n);
    // The reset drops the read position, decimation phase and pending block, which were built at
    // the old rate.
    Reset(false);
}

void CKalvexDspWFmDem3::ResetVar()
{
    CKalvexDspBufferInPlaceContainer::ResetVar();
    if (_stereo)
        _stereo->Reset();
    if (_mono)
        _mono->Reset();
    // Any block parked in _pPending is discarded here.
    _readPos = 0;
    _decPhase = 0;
    _bReady = false;
    _bPending = false;
    _inBufferFill = 0;
}

void CKalvexDspWFmDem3::SetParams(float bandwidth, float fraction, float sampleRate)
{
    // The mono kernel always gets kMonoRate, whatever sampleRate says.
    if (IsStereoKernelInUse())
        _stereo->SetParams(bandwidth, fraction, sampleRate);
    else
        _mono->SetParams(bandwidth, fraction, kMonoRate);
}

bool CKalvexDspWFmDem3::CheckDeenphasis(float tauUs)
{
    // The message comes from the same kernel that did the check.
    const bool ok = IsStereoKernelInUse() ? _stereo->CheckDeenphasis(tauUs) : _mono->CheckDeenphasis(tauUs);
    if (!ok)
        _SetMessage("%s[%d] %s", _name, _id,
                    IsStereoKernelInUse() ? _stereo->GetMessage() : _mono->GetMessage());
    return ok;
}

void CKalvexDspWFmDem3::SetDeenphasis(float tauUs)
{
    if (IsStereoKernelInUse())
        _stereo->SetDeenphasis(tauUs);
    else
        _mono->SetDeenphasis(tauUs);
}

void CKalvexDspWFmDem3::SetForceMono(uint8_t mono)
{
    if (_stereo)
        _stereo->SetForceMono(mono);
}

void CKalvexDspWFmDem3::SetRds(uint8_t on)
{
    if (_stereo)
        _stereo->SetRds(on);
}

int32_t CKalvexDspWFmDem3::GetStereoIndicator() const
{
    return (IsStereoKernelInUse() && _stereo) ? _stereo->GetStereoIndicator() : 0;
}

bool CKalvexDspWFmDem3::IsRdsFed() const
{
    return IsStereoKernelInUse() && _stereo && _stereo->GetRds() &&
           _stereo->GetInputRate() >= CKalvexIppWFmDem2::kMinRdsRate;
}

int32_t CKalvexDspWFmDem3::SplitProcess(float* output, float* auxOutput, float* input, int32_t count,
                                        int32_t& consumed)
{
    auto* frames = reinterpret_cast<Ipp32fc*>(output);
    // The stereo kernel writes its frames straight into the main output.
    const int32_t produced = _stereo->Process(reinterpret_cast<const Ipp32fc*>(input), frames, count);
    // RDS base-band may be shorter than the frames; the tail is zeroed so both outputs have the
    // same length. With 1536 frames and 1500 RDS samples, 36 zeros follow.
    const int32_t rds = std::min(produced, _stereo->GetRdsCount());
    auto* aux = reinterpret_cast<Ipp32fc*>(auxOutput);
    if (rds > 0)
        std::memcpy(aux, _stereo->GetRdsBaseband(), sizeof(Ipp32fc) * rds);
    if (rds < produced)
        ippsZero_32fc(aux + rds, produced - rds);
    consumed = count;
    return produced;
}

void CKalvexDspWFmDem3::Output(float* samples, int32_t count)
{
    // Each Output form is tied to one propagation mode, so the two delivery schemes are never
    // mixed.
    if (!_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is false\n", _name,
                      _id);
    _WFmOutput(samples, nullptr, count);
}

void CKalvexDspWFmDem3::Output(float* input, float* output, int32_t count)
{
    if (_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is true\n", _name,
                      _id);
    _WFmOutput(input, output, count);
}

void CKalvexDspWFmDem3::_WFmOutput(float* input, float* output, int32_t count)
{
    KalvexDspEnterSampleThread();
    // The first call resets lazily, and the propagate flag is used for that reset only.
    if (!_bAllocated) {
        Reset(_bFirstResetPropagate);
        _bFirstResetPropagate = false;
    }
    if (!_bEnable || _IsInert() || !_stereo || !_mono || !_pMainOut || !_pInBuffer)
        return;
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: Output() inSamples > _inBufferLen", _name, _id);
    _bOutputReady = false;
    _bDelivered = false;
    auto* out = reinterpret_cast<Ipp32fc*>(output);
    // A block left over from the last call goes out first. _bDelivered is then already set, so any
    // block finished later in this call becomes the new pending one.
    if (_bPending && out) {
        std::memcpy(out, _pPending, sizeof(Ipp32fc) * _pendingLen);
        _bPending = false;
        _bDelivered = true;
        _deliveredLen = _pendingLen;
        _bReady = true;
    }
    if (count > 0 && input) {
        if (!IsStereoKernelInUse()) {
            _MonoPath(input, output, count);
        } else {
            _ContainerOutput(input, reinterpret_cast<float*>(_pMainOut), reinterpret_cast<float*>(_pAuxOut), count,
                             true);
            // Only as many samples as both re-blocked buffers hold are decimated, which keeps
            // frames and RDS base-band in step.
            const int32_t len = std::min(_outBufferLen, _auxOutBufferLen);
            if (len > 0)
                _Decimate(_pMainOut, _pAuxOut, len, out);
        }
    }
    // _outBufferLen reports kFrames or the mono block length when a block was written in this
    // call, else 0.
    _bOutputReady = _bDelivered;
    _outBufferLen = _bDelivered ? _deliveredLen : 0;
}

void CKalvexDspWFmDem3::_MonoPath(float* input, float* output, int32_t count)
{
    const int32_t block = _mono->GetBlockLen();
    auto* in = reinterpret_cast<Ipp32fc*>(_pInBuffer);
    const auto* src = reinterpret_cast<const Ipp32fc*>(input);
    int32_t pos = 0;
    while (pos < count) {
        // Example: block 1984, fill 1000, count 1984. The first pass takes 984 samples and
        // processes a block; the second takes the remaining 1000 and leaves them buffered for the
        // next call.
        const int32_t n = std::min(count - pos, block - _inBufferFill);
        std::memcpy(in + _inBufferFill, src + pos, sizeof(Ipp32fc) * n);
        _inBufferFill += n;
        pos += n;
        if (_inBufferFill < block)
            break;
        _mono->Process(in, _pDecFrames, block);
        _inBufferFill = 0;
        _Deliver(reinterpret_cast<Ipp32fc*>(output), _pDecFrames);
    }
}

void CKalvexDspWFmDem3::_Decimate(const Ipp32fc* mainIn, const Ipp32fc* auxIn, int32_t len, Ipp32fc* output)
{
    static const char* where = "CKalvexDspWFmDem3::Output()";
    const int32_t n = _decimation;
    int32_t pos = 0;
    while (pos < len) {
        // Never more than fits the frame block: the inputs that give exactly
        // the missing frames from the current phase.
        const int32_t room = kFrames - _readPos;
        // From phase p, the outputs fall at inputs p, p+n, and so on, so room outputs need p +
        // (room-1)n + 1 inputs. With n = 4, p = 0 and room = 1984, that is 7933.
        const int64_t need = (int64_t)_decPhase + (int64_t)(room - 1) * n + 1;
        const int32_t take = (int32_t)std::min<int64_t>(len - pos, need);
        // Both streams start from the same phase and take the same count, so only the main
        // stream's phase and count are kept.
        int32_t phase = _decPhase, phaseAux = _decPhase, got = 0, gotAux = 0;
        IppStatus st = ippsSampleDown_32fc(mainIn + pos, take, _pDecFrames + _readPos, &got, n, &phase);
        if (st >= 0)
            st = ippsSampleDown_32fc(auxIn + pos, take, _pDecRds + _readPos, &gotAux, n, &phaseAux);
        if (st < 0)
            _ThrowError("%s[%d] %s->ippsSampleDown_32fc()  ERROR: %s", _name, _id, where, ippGetStatusString(st));
        _decPhase = phase;
        _readPos += got;
        pos += take;
        // A full frame block is finished at once, and decimation starts the next block from
        // position 0 within the same call.
        if (_readPos >= kFrames) {
            _FinishBlock(output);
            _readPos = 0;
        }
    }
}

void CKalvexDspWFmDem3::_FinishBlock(Ipp32fc* output)
{
    CKalvexIppWFmDeEmph& de = _stereo->GetDeEmphasis();
    // Three destinations: without an output (propagating form) the frames are filtered in place
    // and go to the children; otherwise the first block goes to the caller and the second to
    // _pPending.
    if (!output) {
        de.Filter(_pDecFrames, kFrames);
        _ToChildren(reinterpret_cast<float*>(_pDecFrames), kFrames);
        _bDelivered = true;
        _bReady = true;
    } else if (!_bDelivered) {
        de.Filter(_pDecFrames, output, kFrames);
        _bDelivered = true;
        _deliveredLen = kFrames;
        _bReady = true;
    } else {
        if (_bPending)
            _ThrowError("%s[%d] ERROR: Output() wrong buffer index", _name, _id);
        de.Filter(_pDecFrames, _pPending, kFrames);
        _bPending = true;
        _pendingLen = kFrames;
    }
    // The RDS block is handed over whichever way the frames went. The bounds check keeps a stale
    // _rdsChild index from being used. The mono path never feeds RDS.
    if (IsRdsFed() && _rdsChild >= 0 && _rdsChild < _nChilds && _childs[_rdsChild])
        _childs[_rdsChild]->Output(reinterpret_cast<float*>(_pDecRds), kFrames);
}

void CKalvexDspWFmDem3::_Deliver(Ipp32fc* output, const Ipp32fc* frames)
{
    const int32_t block = _mono->GetBlockLen();
    if (!output) {
        // The children get a copy in _pPropFrames rather than the mono kernel's work buffer.
        std::memcpy(_pPropFrames, frames, sizeof(Ipp32fc) * block);
        _ToChildren(reinterpret_cast<float*>(_pPropFrames), block);
        _bDelivered = true;
        _bReady = true;
    } else if (!_bDelivered) {
        std::memcpy(output, frames, sizeof(Ipp32fc) * block);
        _bDelivered = true;
        _deliveredLen = block;
        _bReady = true;
    } else {
        if (_bPending)
            _ThrowError("%s[%d] ERROR: Output() wrong buffer index", _name, _id);
        std::memcpy(_pPending, frames, sizeof(Ipp32fc) * block);
        _bPending = true;
        _pendingLen = block;
    }
}

void CKalvexDspWFmDem3::_ToChildren(float* frames, int32_t count)
{
    // The RDS child is skipped here; it gets base-band from _FinishBlock instead.
    for (int32_t i = 0; i < _nChilds; ++i)
        if (i != _rdsChild && _childs[i])
            _childs[i]->Output(frames, count);
}
