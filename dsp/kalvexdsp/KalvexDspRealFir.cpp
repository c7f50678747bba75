/*
 * Real-sample counterpart of the complex FIR node: the same size checks, history seeding and
 * fast-convolution or direct-form filtering, applied to one float per sample. The node also stores
 * offset, bandwidth and sample rate in Hz, while the constructor hands the kernel these values
 * divided by the rate. SetFir redesigns the kernel, stores the new Hz values and resets the node.
 */
#include "dsp/kalvexdsp/KalvexDspRealFir.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
// Converts Hz to a fraction of the sample rate; a rate of zero or less gives 0 instead of a
// division. For example, 1000 Hz at 48000 gives about 0.0208.
float Normalise(float v, float rate)
{
    return rate > 0.0f ? v / rate : 0.0f;
}
} // namespace

CKalvexDspRealFir::CKalvexDspRealFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                     int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, bool propagate,
                                     float offset, float bw, float rate, int32_t mode)
    : CKalvexDspInPlace(parent, id, name, enable, inBufLen, memBufLen, maxBufLen, EDSP_SAMPLE_REAL, propagate),
      _sampleRate(rate), _bandwidth(bw), _offset(offset),
      _kernel(Normalise(offset, rate), Normalise(bw, rate), mode)
{
    // The work buffer is sized to the kernel's fixed capacity, because fast convolution writes a
    // whole FFT block into it.
    _pWork = ippsMalloc_32f(CKalvexIppRealFir::kCapacity);
    try {
        if (_IsInert())
            return;
        if (!_pWork)
            _ThrowError("%s[%d] ERROR: work buffer alloc failed", _name, _id);
        // The history must hold kFirLen - 1 samples, because both filter paths read that many
        // samples before the new ones.
        if (_memBufferLen < CKalvexIppRealFir::kFirLen - 1)
            _ThrowInvalid("%s[%d] ERROR: memBufLen must be >= %d (FIR length - 1)", _name, _id,
                          CKalvexIppRealFir::kFirLen - 1);
    } catch (const std::exception& e) {
        _inBufferLen = _memBufferLen = _maxBufferLen = _outBufferLen = 0;
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
    }
}

CKalvexDspRealFir::~CKalvexDspRealFir()
{
    ippsFree(_pWork);
}

bool CKalvexDspRealFir::CheckSize(int32_t n)
{
    if (!_bEnable)
        return true;
    if (!_kernel.CheckSize(n)) {
        _SetMessage("%s[%d] CheckSize() -> %s\n", _name, _id, _kernel.GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspRealFir::UpdateSize(int32_t n, bool propagate)
{
    if (_bEnable) {
        _kernel.UpdateSize(n);
        Reset(false);
    }
    if (propagate)
        for (int32_t i = 0; i < _nChilds; ++i)
            if (_childs[i])
                _childs[i]->UpdateSize(n, true);
}

bool CKalvexDspRealFir::CheckFir(float offset, float bw, float rate)
{
    // Only validates the settings; a refusal leaves a message and changes nothing.
    if (!_kernel.CheckFir(offset, bw, rate)) {
        _SetMessage("%s[%d] CheckFir() -> %s\n", _name, _id, _kernel.GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspRealFir::SetFir(float offset, float bw, float rate, int32_t mode)
{
    // The kernel is updated first, so a refused setting that throws leaves the stored Hz values as
    // they were.
    _kernel.SetFir(offset, bw, rate, mode);
    _offset = offset;
    _bandwidth = bw;
    _sampleRate = rate;
    Reset(false);
}

void CKalvexDspRealFir::FreeVar()
{
    _kernel.Free();
}

void CKalvexDspRealFir::InitializeKernel()
{
    _kernel.Initialize();
}

void CKalvexDspRealFir::ResetVar()
{
    _kernel.Reset();
}

void CKalvexDspRealFir::ClearMemBuffer()
{
    _inBufferFill = _memBufferLen;
    // Real samples take one float each, so exactly _memBufferLen floats are seeded, not twice
    // that.
    if (_bClearHistory && _pInBuffer)
        for (int32_t i = 0; i < _memBufferLen; ++i)
            _pInBuffer[i] = 1e-15f;
}

void CKalvexDspRealFir::_Filter(const float* in, float* out, int32_t count)
{
    const int32_t mem = _memBufferLen;
    if (_kernel.GetMode() == KALVEXFIR_MODE_FFT) {
        const int32_t fft = _kernel.GetFftSize();
        // For example, fft 2048 with mem 63 gives segments of 1985 new samples; a count of 4000
        // becomes segments of 1985, 1985 and 30 samples.
        const int32_t seg = fft - mem;
        if (seg <= 0 || fft > _kernel.GetCapacity())
            _ThrowError("%s[%d] ERROR: Process() fft size %d does not fit the history %d", _name, _id, fft, mem);
        for (int32_t s = 0; s < count; s += seg) {
            const int32_t n = std::min(seg, count - s);
            if (n == seg) {
                _kernel.FastConvolve(in + s, _pWork);
            } else {
                // The short tail segment is copied with its history and zero-padded up to fft
                // samples before the transform.
                std::memcpy(_pWork, in + s, sizeof(float) * (mem + n));
                std::memset(_pWork + mem + n, 0, sizeof(float) * (fft - mem - n));
                _kernel.FastConvolve(_pWork, _pWork);
            }
            std::memcpy(out + s, _pWork + mem, sizeof(float) * n);
        }
    } else {
        // The direct form gets only the new samples.
        _kernel.DirectFilter(in + mem, out, count);
    }
    _bClearHistory = false;
}

int32_t CKalvexDspRealFir::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    // All of count is filtered and reported as consumed.
    _Filter(input, output, count);
    consumed = count;
    return count;
}
