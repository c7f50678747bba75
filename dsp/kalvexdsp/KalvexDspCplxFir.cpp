/*
 * Wraps a CKalvexIppCplxFir kernel as an in-place node for complex samples. The constructor checks
 * that the history is long enough for the FIR length. CheckSize and UpdateSize pass block lengths
 * to the kernel, and UpdateSize also passes them down to the children. Process expects each input
 * to start with _memBufferLen samples of history, which ClearMemBuffer seeds, followed by count
 * new samples; it filters them either segment by segment through fast convolution or in one call
 * through the kernel's direct form.
 */
#include "dsp/kalvexdsp/KalvexDspCplxFir.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

CKalvexDspCplxFir::CKalvexDspCplxFir(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                     int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, bool propagate,
                                     int32_t capacity, int32_t firLen, float normOffset, float normBw, int32_t mode)
    : CKalvexDspInPlace(parent, id, name, enable, inBufLen, memBufLen, maxBufLen, EDSP_SAMPLE_CPLX, propagate),
      _kernel(capacity, firLen, normOffset, normBw, mode)
{
    // The max with 1 still requests a buffer when the capacity is zero or negative.
    _pWork = ippsMalloc_32fc(std::max(capacity, 1));
    try {
        if (_IsInert())
            return;
        if (!_pWork)
            _ThrowError("%s[%d] ERROR: work buffer alloc failed", _name, _id);
        if (_memBufferLen < firLen - 1)
            _ThrowInvalid("%s[%d] ERROR: memBufLen must be >= %d (FIR length - 1)", _name, _id, firLen - 1);
    } catch (const std::exception& e) {
        // A failed check zeroes every buffer length and only prints the error, so the constructor
        // itself does not throw.
        _inBufferLen = _memBufferLen = _maxBufferLen = _outBufferLen = 0;
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
    }
}

CKalvexDspCplxFir::~CKalvexDspCplxFir()
{
    ippsFree(_pWork);
}

bool CKalvexDspCplxFir::CheckSize(int32_t n)
{
    if (!_bEnable)
        return true;
    if (!_kernel.CheckSize(n)) {
        _SetMessage("%s[%d] CheckSize() -> %s\n", _name, _id, _kernel.GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspCplxFir::UpdateSize(int32_t n, bool propagate)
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

void CKalvexDspCplxFir::FreeVar()
{
    _kernel.Free();
}

void CKalvexDspCplxFir::InitializeKernel()
{
    _kernel.Initialize();
}

void CKalvexDspCplxFir::ResetVar()
{
    _kernel.Reset();
}

void CKalvexDspCplxFir::ClearMemBuffer()
{
    // New samples are appended after the history region. Only while the clear flag is set is that
    // region overwritten with a tiny nonzero value, two floats per complex sample.
    _inBufferFill = _memBufferLen;
    if (_bClearHistory && _pInBuffer)
        for (int32_t i = 0; i < _memBufferLen * 2; ++i)
            _pInBuffer[i] = 1e-15f;
}

int32_t CKalvexDspCplxFir::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    const Ipp32fc* in = reinterpret_cast<const Ipp32fc*>(input);
    Ipp32fc* out = reinterpret_cast<Ipp32fc*>(output);
    const int32_t mem = _memBufferLen;
    if (_kernel.GetMode() == KALVEXFIR_MODE_FFT) {
        const int32_t fft = _kernel.GetFftSize();
        // Each FFT block carries mem samples of history and seg new samples. For example, with fft
        // 2048 and mem 63, seg is 1985.
        const int32_t seg = fft - mem;
        if (seg <= 0 || fft > _kernel.GetCapacity())
            _ThrowError("%s[%d] ERROR: Process() fft size %d does not fit the history %d", _name, _id, fft, mem);
        for (int32_t s = 0; s < count; s += seg) {
            const int32_t n = std::min(seg, count - s);
            // A full segment is transformed straight from the input, because its window of fft
            // samples starting at in + s is all real data.
            if (n == seg) {
                _kernel.FastConvolve(in + s, _pWork);
            } else {
                // The last, shorter segment is copied with its history into the work buffer and
                // zero-padded up to the FFT size.
                std::memcpy(_pWork, in + s, sizeof(Ipp32fc) * (mem + n));
                std::memset(_pWork + mem + n, 0, sizeof(Ipp32fc) * (fft - mem - n));
                _kernel.FastConvolve(_pWork, _pWork);
            }
            // The first mem outputs of each inverse transform are dropped; only the n samples
            // after them are kept (overlap-save).
            std::memcpy(out + s, _pWork + mem, sizeof(Ipp32fc) * n);
        }
    } else {
        _kernel.DirectFilter(in + mem, out, count);
    }
    consumed = count;
    // After the first processed block, later ClearMemBuffer calls keep the real history instead of
    // overwriting it.
    _bClearHistory = false;
    return count;
}
