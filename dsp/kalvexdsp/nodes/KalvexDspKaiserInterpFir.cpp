/*
 * Node body of the Kaiser interpolator. The constructor and UpdateRates check the rates with
 * CheckFir, derive the factor L and rebuild the kernel's filter. _ApplySize then sizes the kernel
 * for n x L samples, takes the history length from the FIR length and allocates the work buffers;
 * only then is the node marked configured. Each Output goes through _Interp, which buffers the
 * block behind its history. Process then up-samples, filters and scales it into the output work
 * buffer, and the result goes to the caller or the children.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspKaiserInterpFir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"

namespace {
constexpr int32_t kInBufLen = 2048;
constexpr int32_t kMemBufLen = 2048;
constexpr int32_t kMaxBufLen = 4096;
} // namespace

CKalvexDspKaiserInterpFir::CKalvexDspKaiserInterpFir(CKalvexDspObj* parent, int32_t id, const char* name, int32_t n,
                                                     float offset, float bw, float rateIn, float rateOut)
    : CKalvexDspInPlace(parent, id, name, false, kInBufLen, kMemBufLen, kMaxBufLen, EDSP_SAMPLE_CPLX, false),
      _kernel(offset, bw, rateOut)
{
    if (_IsInert())
        return;
    // The node is constructed disabled. Enabling it for the setup makes CheckSize and Reset do
    // their work, and the caller's setting is restored afterwards, even when a step throws.
    const bool enable = _bEnable;
    _bEnable = true;
    try {
        if (!CheckFir(offset, bw, rateIn, rateOut))
            throw CKalvexDspError(_message);
        // Example: 12000 Hz in and 48000 Hz out give L = 4.
        _L = static_cast<int32_t>(std::lround(static_cast<double>(rateOut) / rateIn));
        _rateIn = rateIn;
        _rateOut = rateOut;
        _bandwidth = bw;
        _kernel.SetFir(offset, bw, rateOut);
        Reset(false);
        _ApplySize(n);
    } catch (const std::exception& e) {
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
    }
    _bEnable = enable;
}

CKalvexDspKaiserInterpFir::~CKalvexDspKaiserInterpFir()
{
    ippsFree(_pUp);
    ippsFree(_pFiltered);
    ippsFree(_pOutWork);
}

bool CKalvexDspKaiserInterpFir::CheckFir(float offset, float bw, float rateIn, float rateOut)
{
    if (!(rateIn > 0.0f)) {
        _SetMessage("%s[%d]::CheckFir() ERROR sampleRate must be > 0\n", _name, _id);
        return false;
    }
    const double l = std::round(static_cast<double>(rateOut) / rateIn);
    // The rounded ratio must lie between 1 and 1024 and reproduce rateOut within one part per
    // million. For example, 11000 Hz in at 48000 Hz out rounds to 4, but 4 x 11000 misses by 4000
    // and is refused.
    if (!(l >= 1.0) || l > 1024.0 || std::fabs(l * rateIn - rateOut) > 1e-6 * std::fabs(rateOut)) {
        _SetMessage("%s[%d] CheckFir() ERROR samplerate must be submultiple of %.1f\n", _name, _id,
                    static_cast<double>(rateOut));
        return false;
    }
    if (!_kernel.CheckFir(offset, bw, rateOut)) {
        _SetMessage("%s[%d] CheckFir() -> %s\n", _name, _id, _kernel.GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspKaiserInterpFir::_AllocWork()
{
    // The up-sampled and filtered buffers are allocated once at the kernel's largest FFT size, so
    // only the output buffer depends on the block length.
    if (!_pUp)
        _pUp = ippsMalloc_32fc(CKalvexIppKaiserCplxFdFir::kMaxFft);
    if (!_pFiltered)
        _pFiltered = ippsMalloc_32fc(CKalvexIppKaiserCplxFdFir::kMaxFft);
    // Example: input length 2048 and L = 4 need 8192 output samples. The buffer only grows, and a
    // failed allocation sets its capacity to 0, which makes _Interp refuse to run.
    const int32_t need = _inBufferLen * _L;
    if (_outWorkCap < need) {
        ippsFree(_pOutWork);
        _pOutWork = ippsMalloc_32fc(need);
        _outWorkCap = _pOutWork ? need : 0;
    }
    if (!_pUp || !_pFiltered || !_pOutWork)
        _ThrowError("%s[%d] ERROR: work buffer alloc failed", _name, _id);
}

void CKalvexDspKaiserInterpFir::_ApplySize(int32_t n)
{
    // The flag is cleared first, so any throw below leaves the node unconfigured.
    _bConfigured = false;
    // The product is taken in 64 bits so a large n cannot wrap below the limit.
    const int64_t m = int64_t{n} * _L;
    if (n < 1 || m > CKalvexIppKaiserFir::kMaxInLen || !_kernel.CheckSize(static_cast<int32_t>(m)))
        _ThrowError("%s[%d] CheckSize() -> %s\n", _name, _id,
                    n < 1 || m > CKalvexIppKaiserFir::kMaxInLen
                        ? "CKalvexIppKaiserFir::CheckSize() ERROR: inlen must be > 0 and <= 2048\n"
                        : _kernel.GetMessage());
    _kernel.UpdateSize(static_cast<int32_t>(m));
    const int32_t fir = _kernel.GetFirLen();
    // Example: a 256-tap filter with L = 4 gives 64 samples of history, so the 64 x 4 dropped
    // outputs equal the filter length. An L that does not divide the length is refused.
    if (fir % _L != 0)
        _ThrowError("%s[%d] ERROR: interpolation factor %d must divide the filter length %d\n", _name, _id, _L, fir);
    // SetBuffersLen keeps the input length, restarts the fill when the history length changes, and
    // throws when input length plus history exceeds the maximum.
    SetBuffersLen(_inBufferLen, fir / _L, 0, 0);
    _AllocWork();
    _blockLen = n;
    _bConfigured = true;
    Reset(false);
}

bool CKalvexDspKaiserInterpFir::UpdateRates(float offset, float bw, float rateIn, float rateOut)
{
    if (!CheckFir(offset, bw, rateIn, rateOut))
        return false;
    _L = static_cast<int32_t>(std::lround(static_cast<double>(rateOut) / rateIn));
    _rateIn = rateIn;
    _rateOut = rateOut;
    _bandwidth = bw;
    _kernel.SetFir(offset, bw, rateOut);
    // The kernel's filter has changed, so the node stays unconfigured until a block length is
    // applied again.
    _bConfigured = false;
    try {
        // Without an accepted block length only Reset runs, and Output keeps throwing until
        // UpdateSize succeeds. Exceptions are only printed, and true is still returned because the
        // new rates are stored.
        if (_blockLen > 0 && _kernel.CheckSize(_blockLen * _L))
            _ApplySize(_blockLen);
        else
            Reset(false);
    } catch (const std::exception& e) {
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
    }
    return true;
}

bool CKalvexDspKaiserInterpFir::CheckSize(int32_t n)
{
    if (!_bEnable)
        return true;
    const int64_t m = int64_t{n} * _L;
    if (n < 1 || m > CKalvexIppKaiserFir::kMaxInLen) {
        _SetMessage("%s[%d] CheckSize() -> CKalvexIppKaiserFir::CheckSize() ERROR: inlen must be > 0 and <= %d\n",
                    _name, _id, CKalvexIppKaiserFir::kMaxInLen);
        return false;
    }
    if (!_kernel.CheckSize(static_cast<int32_t>(m))) {
        _SetMessage("%s[%d] CheckSize() -> %s\n", _name, _id, _kernel.GetMessage());
        return false;
    }
    return true;
}

void CKalvexDspKaiserInterpFir::UpdateSize(int32_t n, bool propagate)
{
    // A refused size or a throwing _ApplySize is only printed; the children get the new size
    // either way.
    if (CheckSize(n)) {
        try {
            _ApplySize(n);
        } catch (const std::exception& e) {
            std::printf("%s\n", e.what());
        }
    } else {
        std::printf("%s", _message);
    }
    if (propagate)
        for (int32_t i = 0; i < _nChilds; ++i)
            if (_childs[i])
                _childs[i]->UpdateSize(n, true);
}

int32_t CKalvexDspKaiserInterpFir::GetOutBufferLen()
{
    // With propagation each child receives chunks of n samples; without it the caller receives all
    // n x L at once.
    return _bPropagateOutput ? _blockLen : _blockLen * _L;
}

void CKalvexDspKaiserInterpFir::ClearMemBuffer()
{
    // Only the fill is reset; the stored history samples stay as they are.
    _inBufferFill = _memBufferLen;
}

void CKalvexDspKaiserInterpFir::FreeVar()
{
    _kernel.Free();
}

void CKalvexDspKaiserInterpFir::InitializeKernel()
{
    _kernel.Initialize();
    // Building the kernel also makes sure the work buffers exist, and throws when an allocation
    // fails.
    _AllocWork();
}

void CKalvexDspKaiserInterpFir::ResetVar()
{
    _kernel.Reset();
}

int32_t CKalvexDspKaiserInterpFir::Process(float* /*output*/, float* input, int32_t count, int32_t& consumed)
{
    const Ipp32fc* in = reinterpret_cast<const Ipp32fc*>(input);
    const int32_t mem = _memBufferLen;
    const int32_t fft = _kernel.GetFftSize();
    const int32_t nb = _blockLen;
    const Ipp32fc gain{static_cast<float>(_L), 0.0f};
    // Each segment of up to blockLen new samples is up-sampled together with the memBufLen samples
    // in front of it, so consecutive segments overlap by the history.
    for (int32_t s = 0; s < count; s += nb) {
        const int32_t n = std::min(nb, count - s);
        int32_t upLen = 0;
        int32_t phase = 0;
        if (ippsSampleUp_32fc(in + s, mem + n, _pUp, &upLen, _L, &phase) != ippStsNoErr)
            _ThrowError("%s[%d] ERROR: Process()->ippsSampleUp_32fc() failed", _name, _id);
        // Example: L = 4, history 64 and block 256 turn 320 input samples into 1280, zero-padded
        // to the FFT size. Outputs from index 256 on, 1024 of them, are scaled by 4 into _pOutWork
        // at s x 4.
        if (upLen < fft)
            std::memset(_pUp + upLen, 0, sizeof(Ipp32fc) * (fft - upLen));
        _kernel.Filter(_pUp, _pFiltered);
        if (ippsMulC_32fc(_pFiltered + mem * _L, gain, _pOutWork + static_cast<size_t>(s) * _L, n * _L) !=
            ippStsNoErr)
            _ThrowError("%s[%d] ERROR: Process()->ippsMulC_32fc() failed", _name, _id);
    }
    // The whole count is consumed and count x L samples are produced. The output argument is
    // unused; the results are in _pOutWork.
    consumed = count;
    return count * _L;
}

void CKalvexDspKaiserInterpFir::Output(float* samples, int32_t count)
{
    _Interp(samples, nullptr, count);
}

void CKalvexDspKaiserInterpFir::Output(float* input, float* output, int32_t count)
{
    if (_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is true\n", _name,
                      _id);
    _bOutputReady = false;
    _Interp(input, output, count);
}

void CKalvexDspKaiserInterpFir::_Interp(float* samples, float* output, int32_t count)
{
    KalvexDspEnterSampleThread();
    // Set to zero first, so every early return reports nothing produced.
    _produced = 0;
    if (!_bAllocated) {
        Reset(_bFirstResetPropagate);
        _bFirstResetPropagate = false;
    }
    if (!_bEnable) {
        if (!output && _bPropagateOutput)
            _OutputToChilds(samples, count);
        return;
    }
    if (count <= 0 || !samples || _IsInert() || !_pInBuffer)
        return;
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: Output() inSamples > _inBufferLen", _name, _id);
    if (_inBufferFill + count > _maxBufferLen)
        _ThrowError("%s[%d] ERROR: Output() wrong buffer index", _name, _id);
    // An unconfigured node, or a work buffer smaller than count x L, throws here before any sample
    // is buffered.
    if (!_bConfigured || !_pOutWork || _outWorkCap < count * _L)
        _ThrowError("%s[%d] ERROR: Output() interpolator not configured", _name, _id);
    // Each complex sample takes two floats.
    std::memcpy(_pInBuffer + static_cast<size_t>(_inBufferFill) * 2, samples, sizeof(float) * 2 * count);
    _inBufferFill += count;
    if (_inBufferFill < count + _memBufferLen)
        return;
    int32_t consumed = 0;
    const int32_t produced = Process(_pOutBuffer, _pInBuffer, count, consumed);
    // The last memBufLen samples are the history of the next block.
    const int32_t mem = _memBufferLen;
    // Example: history 64 and count 256 leave the fill at 320, and samples 256 to 319 move to the
    // front as the next history.
    if (mem > 0)
        std::memmove(_pInBuffer, _pInBuffer + static_cast<size_t>(_inBufferFill - mem) * 2,
                     sizeof(float) * 2 * mem);
    _inBufferFill = mem;
    _produced = produced;
    float* out = reinterpret_cast<float*>(_pOutWork);
    // With no output buffer and no propagation, nothing is copied; the result stays in _pOutWork,
    // and GetProducedCount reports its length.
    if (output) {
        std::memcpy(output, out, sizeof(float) * 2 * produced);
        _bOutputReady = true;
    } else if (_bPropagateOutput) {
        // The count x L samples go out in L chunks of count each, in time order. For example,
        // count 256 and L = 4 make four calls of 256 samples.
        for (int32_t k = 0; k < _L; ++k)
            _OutputToChilds(out + static_cast<size_t>(k) * count * 2, count);
    }
}

// Only the node name is fixed here, to EDspInterpCplxFir; everything else comes from the base.
CKalvexDspKaiserCplxInterpFir::CKalvexDspKaiserCplxInterpFir(CKalvexDspObj* parent, int32_t id, int32_t n,
                                                             float offset, float bw, float rateIn, float rateOut)
    : CKalvexDspKaiserInterpFir(parent, id, EDspInterpCplxFir, n, offset, bw, rateIn, rateOut)
{
}
