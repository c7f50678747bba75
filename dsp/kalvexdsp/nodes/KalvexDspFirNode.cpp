/*
 * Template body of the FIR nodes, built here for the complex and the real IPP kernels.
 * Construction allocates a work buffer of the size the caller asks for and refuses a history that
 * is too short. After that the in-place base drives the node. Size changes and resets reach the
 * kernel through the CheckSize, UpdateSize, InitializeKernel and ResetVar hooks. Each block handed
 * to Process goes through _Filter, which reads the history the base keeps in front of the new
 * samples and writes the filtered block to the output.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspFirNode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
// The unused second argument picks the real or the complex allocator from the pointer type of
// _pWork.
Ipp32f* AllocSamples(int32_t n, const Ipp32f*)
{
    return ippsMalloc_32f(n);
}

Ipp32fc* AllocSamples(int32_t n, const Ipp32fc*)
{
    return ippsMalloc_32fc(n);
}
} // namespace

template <class Kernel>
void CKalvexDspFirNode<Kernel>::_SetUp(int32_t workLen, int32_t firLen)
{
    // A failure below zeroes every buffer length, so later Output calls with a count above zero
    // exceed the input length and throw.
    _pWork = AllocSamples(workLen, _pWork);
    try {
        if (_IsInert())
            return;
        if (!_pWork)
            _ThrowError("%s[%d] ERROR: work buffer alloc failed", _name, _id);
        if (_memBufferLen < firLen - 1)
            _ThrowInvalid("%s[%d] ERROR: memBufLen must be >= %d (FIR length - 1)", _name, _id, firLen - 1);
    } catch (const std::exception& e) {
        _inBufferLen = _memBufferLen = _maxBufferLen = _outBufferLen = 0;
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
    }
}

template <class Kernel>
CKalvexDspFirNode<Kernel>::~CKalvexDspFirNode()
{
    ippsFree(_pWork);
}

template <class Kernel>
bool CKalvexDspFirNode<Kernel>::CheckSize(int32_t n)
{
    if (!_bEnable)
        return true;
    if (!_kernel.CheckSize(n)) {
        _SetMessage("%s[%d] CheckSize() -> %s\n", _name, _id, _kernel.GetMessage());
        return false;
    }
    return true;
}

template <class Kernel>
void CKalvexDspFirNode<Kernel>::UpdateSize(int32_t n, bool propagate)
{
    if (_bEnable)
        _kernel.UpdateSize(n);
    CKalvexDspInPlace::UpdateSize(n, propagate);
}

template <class Kernel>
void CKalvexDspFirNode<Kernel>::FreeVar()
{
    _kernel.Free();
}

template <class Kernel>
void CKalvexDspFirNode<Kernel>::InitializeKernel()
{
    _kernel.Initialize();
}

template <class Kernel>
void CKalvexDspFirNode<Kernel>::ResetVar()
{
    _kernel.Reset();
}

template <class Kernel>
void CKalvexDspFirNode<Kernel>::ClearMemBuffer()
{
    // kFloats is 2 for an Ipp32fc sample and 1 for an Ipp32f sample, so the loop covers memBufLen
    // whole samples.
    constexpr int32_t kFloats = sizeof(Sample) / sizeof(float);
    // The fill always returns to the history length, but only clearing done before the first
    // _Filter call overwrites the history.
    _inBufferFill = _memBufferLen;
    if (_bClearHistory && _pInBuffer)
        for (int32_t i = 0; i < _memBufferLen * kFloats; ++i)
            _pInBuffer[i] = 1e-15f;
}

template <class Kernel>
void CKalvexDspFirNode<Kernel>::_Filter(const Sample* in, Sample* out, int32_t count)
{
    const int32_t mem = _memBufferLen;
    if (_kernel.GetMode() == KALVEXFIR_MODE_FFT) {
        const int32_t fft = _kernel.GetFftSize();
        const int32_t seg = fft - mem;
        if (seg <= 0 || fft > _kernel.GetCapacity())
            _ThrowError("%s[%d] ERROR: Process() fft size %d does not fit the history %d", _name, _id, fft, mem);
        // Example: history 63 and FFT size 256 give segments of 193. A count of 400 runs two full
        // segments straight from the input, then copies 14 samples with their 63 samples of
        // history into the work buffer and pads it with 179 zeros.
        for (int32_t s = 0; s < count; s += seg) {
            const int32_t n = std::min(seg, count - s);
            if (n == seg) {
                _kernel.FastConvolve(in + s, _pWork);
            } else {
                std::memcpy(_pWork, in + s, sizeof(Sample) * (mem + n));
                std::memset(_pWork + mem + n, 0, sizeof(Sample) * (fft - mem - n));
                _kernel.FastConvolve(_pWork, _pWork);
            }
            // Skipping the first mem outputs of each FFT block leaves exactly the n outputs that
            // belong to the new samples.
            std::memcpy(out + s, _pWork + mem, sizeof(Sample) * n);
        }
    } else {
        _kernel.DirectFilter(in + mem, out, count);
    }
    // After the first filtered block the history holds real signal, so later ClearMemBuffer calls
    // keep it.
    _bClearHistory = false;
}

template <class Kernel>
int32_t CKalvexDspFirNode<Kernel>::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    _Filter(reinterpret_cast<const Sample*>(input), reinterpret_cast<Sample*>(output), count);
    consumed = count;
    return count;
}

template class CKalvexDspFirNode<CKalvexIppCplxFir>;
template class CKalvexDspFirNode<CKalvexIppRealFir>;
