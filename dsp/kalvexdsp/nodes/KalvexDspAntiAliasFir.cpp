/*
 * Low-pass filters a real stream with the inherited kernel, keeps every D-th filtered sample and
 * gathers the kept samples until a full block is ready. CheckFir validates the rate pair, and
 * SetFir stores it and derives D. InitializeKernel sizes the filtered and gathering buffers.
 * Process runs once per block, carrying the gathered count and the down-sampling phase between
 * calls; ResetVar clears both.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspAntiAliasFir.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

CKalvexDspAntiAliasFir::CKalvexDspAntiAliasFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                               int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen,
                                               bool propagate, float offset, float bw, float rate, int32_t mode)
    : CKalvexDspRealFir(parent, id, name, enable, inBufLen, memBufLen, maxBufLen, propagate, offset, bw, rate, mode),
      _outSampleRate(rate)
{
}

CKalvexDspAntiAliasFir::~CKalvexDspAntiAliasFir()
{
    FreeVar();
}

bool CKalvexDspAntiAliasFir::CheckFir(float offset, float bw, float rateIn, float rateOut)
{
    if (!_kernel.CheckFir(offset, bw, rateIn)) {
        _SetMessage("%s[%d] CheckFir() ERROR: %s\n", _name, _id, _kernel.GetMessage());
        return false;
    }
    if (!(rateOut <= rateIn)) {
        _SetMessage("%s[%d] CheckFir() ERROR: samplerateOut must be <= %.1f\n", _name, _id,
                    static_cast<double>(rateIn));
        return false;
    }
    const double ratio = rateOut > 0.0f ? static_cast<double>(rateIn) / rateOut : 0.0;
    // Example: 48000 to 12000 gives a ratio of 4.0 and passes. 48000 to 14000 gives 3.43, which is
    // 0.43 from an integer, and is refused. A zero output rate leaves the ratio at 0 and is
    // refused by the first test.
    if (!(rateOut > 0.0f) || std::fabs(ratio - std::round(ratio)) > 1e-6 * ratio || ratio > 1e6) {
        _SetMessage("%s[%d] CheckFir() ERROR: samplerateOut must be integer divisor of %.1f\n", _name, _id,
                    static_cast<double>(rateIn));
        return false;
    }
    if (!(bw <= rateOut)) {
        _SetMessage("%s[%d] CheckFir() ERROR freqBw must be < %.1f\n", _name, _id, static_cast<double>(rateOut));
        return false;
    }
    return true;
}

bool CKalvexDspAntiAliasFir::CheckFir(float offset, float bw, float rate)
{
    // A stored output rate is used only when it is set and not above the new input rate; otherwise
    // the output rate equals the input rate.
    const float out = (_outSampleRate > 0.0f && _outSampleRate <= rate) ? _outSampleRate : rate;
    return CheckFir(offset, bw, rate, out);
}

void CKalvexDspAntiAliasFir::SetFir(float offset, float bw, float rateIn, int32_t mode, float rateOut)
{
    if (!CheckFir(offset, bw, rateIn, rateOut))
        throw std::invalid_argument(_message);
    _kernel.SetFir(offset, bw, rateIn, mode);
    _offset = offset;
    _bandwidth = bw;
    _sampleRate = rateIn;
    _outSampleRate = rateOut;
    // With 48000 in and 12000 out, D = 4; equal rates give 1.
    _decFactor = rateOut < rateIn ? static_cast<int32_t>(std::lround(static_cast<double>(rateIn) / rateOut)) : 1;
    Reset(false);
}

void CKalvexDspAntiAliasFir::SetFir(float offset, float bw, float rate, int32_t mode)
{
    const float out = (_outSampleRate > 0.0f && _outSampleRate <= rate) ? _outSampleRate : rate;
    SetFir(offset, bw, rate, mode, out);
}

void CKalvexDspAntiAliasFir::InitializeKernel()
{
    CKalvexDspRealFir::InitializeKernel();
    // Room for one block and the samples gathered before it.
    const int32_t cap = _maxBufferLen > 0 ? _maxBufferLen : CKalvexIppRealFir::kCapacity;
    // Buffers are reallocated only when missing or too small. _accCap is zeroed first, so a failed
    // allocation leaves no stale capacity behind.
    if (!_pFiltered || _accCap < 2 * cap) {
        ippsFree(_pFiltered);
        ippsFree(_pAccumulator);
        _pFiltered = ippsMalloc_32f(cap);
        _pAccumulator = ippsMalloc_32f(2 * cap);
        _accCap = 0;
        if (!_pFiltered || !_pAccumulator)
            _ThrowError("%s[%d] ERROR: InitializeKernel() buffer alloc failed", _name, _id);
        _accCap = 2 * cap;
    }
}

void CKalvexDspAntiAliasFir::FreeVar()
{
    CKalvexDspRealFir::FreeVar();
    ippsFree(_pFiltered);
    ippsFree(_pAccumulator);
    // With the pointers null and the capacity 0, Process refuses to run and InitializeKernel
    // reallocates.
    _pFiltered = _pAccumulator = nullptr;
    _accCap = 0;
}

void CKalvexDspAntiAliasFir::ResetVar()
{
    CKalvexDspRealFir::ResetVar();
    // Restarting the phase makes down-sampling keep the first filtered sample of the next block.
    _outPos = 0;
    _phase = 0;
}

int32_t CKalvexDspAntiAliasFir::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    consumed = count;
    if (!_pFiltered || !_pAccumulator)
        _ThrowError("%s[%d] ERROR: Process() node not initialised", _name, _id);
    _Filter(input, _pFiltered, count);
    // Gathered samples stay below one block, so the accumulator holds them
    // and the kept part of this block.
    if (_outPos + count > _accCap)
        _ThrowError("%s[%d] ERROR: Process() accumulator overrun", _name, _id);
    int32_t written = 0;
    // ippsSampleDown updates _phase, so the stride of D continues across block edges. Example:
    // count 1984 with D 4 adds 496 samples per call, so the fourth call completes a block.
    if (ippsSampleDown_32f(_pFiltered, count, _pAccumulator + _outPos, &written, _decFactor, &_phase) != ippStsNoErr)
        _ThrowError("%s[%d] ERROR: Process()->ippsSampleDown_32f() failed", _name, _id);
    _outPos += written;
    // Until count samples are gathered, nothing is written to output.
    if (_outPos < count)
        return _outPos;
    std::memcpy(output, _pAccumulator, sizeof(float) * count);
    _outPos -= count;
    // Samples beyond the emitted block move to the front for the next call.
    if (_outPos > 0)
        std::memmove(_pAccumulator, _pAccumulator + count, sizeof(float) * _outPos);
    return count;
}
