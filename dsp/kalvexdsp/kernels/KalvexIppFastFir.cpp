/*
 * Implements the body shared by the real and complex band-pass FIR kernels, written once over
 * Kind's types and library calls. Buffers are allocated once for a capacity. CheckSize and
 * UpdateSize fix the FFT size as FIR length plus block length. GenerateBPFilter designs the taps
 * and either transforms them into a filter spectrum for fast convolution or builds a direct-form
 * state. Two flags, _bReInitFft and _bRegenerate, defer rebuilding the FFT and the filter to
 * Reset. The explicit instantiations at the end provide both kinds.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppFastFir.h"

#include <cstdio>
#include <cstring>
#include <vector>

template <class Kind>
CKalvexIppFastFir<Kind>::~CKalvexIppFastFir()
{
    // The states go first, then the buffers they were built from.
    Free();
    _FreeBuffers();
}

template <class Kind>
void CKalvexIppFastFir<Kind>::_AllocBuffers(int32_t capacity)
{
    _FreeBuffers();
    // A capacity of zero or less leaves all pointers null, so the check below throws.
    if (capacity > 0) {
        _pTaps = Kind::Malloc(capacity);
        _pFilterSpectrum = Kind::Malloc(capacity);
        _pTransformed = Kind::Malloc(capacity);
        _pProduct = Kind::Malloc(capacity);
    }
    if (!_pTaps || !_pFilterSpectrum || !_pTransformed || !_pProduct) {
        _FreeBuffers();
        SetMessage("%s::AllocBuffers()  ERROR: filter buffer alloc failed", Kind::kName);
        ThrowMessage();
    }
    // The capacity is set only after all four allocations succeed.
    _capacity = capacity;
    // Taps and spectrum are zeroed because GenerateBPFilter relies on zero padding. The transform
    // and product buffers are overwritten on every block.
    std::memset(_pTaps, 0, sizeof(Sample) * capacity);
    std::memset(_pFilterSpectrum, 0, sizeof(Sample) * capacity);
}

template <class Kind>
void CKalvexIppFastFir<Kind>::_FreeBuffers()
{
    ippsFree(_pTaps);
    ippsFree(_pFilterSpectrum);
    ippsFree(_pTransformed);
    ippsFree(_pProduct);
    _pTaps = _pFilterSpectrum = _pTransformed = _pProduct = nullptr;
    _capacity = 0;
}

template <class Kind>
void CKalvexIppFastFir<Kind>::_FreeDirectState()
{
    if (_pDirectState)
        Kind::FirFree(_pDirectState);
    _pDirectState = nullptr;
}

template <class Kind>
void CKalvexIppFastFir<Kind>::_Check(IppStatus status, const char* method, const char* function)
{
    // Returns early so the place text is formatted only on failure.
    if (status >= 0)
        return;
    char where[96];
    std::snprintf(where, sizeof where, "%s::%s", Kind::kName, method);
    CheckIpp(status, where, function);
}

template <class Kind>
bool CKalvexIppFastFir<Kind>::CheckSize(int32_t n)
{
    // Direct form accepts any block length.
    if (_mode != KALVEXFIR_MODE_FFT)
        return true;
    if (_firLen <= 0) {
        SetMessage("%s::CheckSize() ERROR no filter length\n", Kind::kName);
        return false;
    }
    // The sum is done in 64 bits so a large n cannot overflow. FIR length 256 with n = 768 gives
    // 1024, a ratio of 4 and a power of two, so it passes. n = 0 gives a ratio of 1 and fails.
    const int64_t fftSize = int64_t{_firLen} + n;
    if (fftSize % _firLen != 0) {
        SetMessage("%s::CheckSize() ERROR fftsize must be multiple of %d\n", Kind::kName, _firLen);
        return false;
    }
    if (fftSize / _firLen < 2) {
        SetMessage("%s::CheckSize() ERROR overlap factor  must be >= %d\n", Kind::kName,
                   static_cast<int>(fftSize / _firLen));
        return false;
    }
    // The upper bound is checked before the cast to int.
    if (fftSize > (1 << IPP_FFT_MAX_ORDER) || !_fft.CheckSize(static_cast<int>(fftSize))) {
        SetMessage("%s::CheckSize() -> %s", Kind::kName, _fft.GetMessage());
        return false;
    }
    if (fftSize > _capacity) {
        SetMessage("%s::CheckSize() -> %s::CheckFftSize() ERROR: fftsize must be <= %d\n", Kind::kName,
                   Kind::kName, _capacity);
        return false;
    }
    return true;
}

template <class Kind>
void CKalvexIppFastFir<Kind>::UpdateSize(int32_t n)
{
    if (_mode != KALVEXFIR_MODE_FFT)
        return;
    if (!CheckSize(n))
        ThrowInvalidArgument();
    const int32_t fftSize = _firLen + n;
    // An unchanged FFT size changes nothing, and the filter history stays.
    if (fftSize != _fft.GetFftSize()) {
        std::printf("%s::UpdateSize(%d), fftsize(%d)\n", Kind::kName, n, fftSize);
        _fft.UpdateSize(fftSize);
        // The flags are set before Reset, so the new plan and filter spectrum are built right
        // away.
        _bReInitFft = true;
        _bRegenerate = true;
        Reset();
    }
}

template <class Kind>
void CKalvexIppFastFir<Kind>::Initialize()
{
    // The FFT is built first because GenerateBPFilter transforms the taps with it.
    _fft.Initialize();
    _bReInitFft = false;
    GenerateBPFilter();
    _bRegenerate = false;
}

template <class Kind>
void CKalvexIppFastFir<Kind>::Free()
{
    _fft.Free();
    _FreeDirectState();
    // Marks both flags, so a later Reset rebuilds everything Free released.
    _bReInitFft = true;
    _bRegenerate = true;
}

template <class Kind>
void CKalvexIppFastFir<Kind>::Reset()
{
    if (_bReInitFft) {
        _bReInitFft = false;
        _fft.Free();
        _fft.Initialize();
    }
    if (_bRegenerate) {
        _bRegenerate = false;
        GenerateBPFilter();
    }
}

template <class Kind>
void CKalvexIppFastFir<Kind>::GenerateBPFilter()
{
    // Needs buffers at least as long as the filter.
    if (_firLen <= 0 || _capacity < _firLen) {
        SetMessage("%s::GenerateBPFilter() ERROR: no filter buffers\n", Kind::kName);
        ThrowMessage();
    }
    // For real kinds im stays empty and _DesignTaps gets null.
    std::vector<double> re(_firLen), im(Kind::kComplexTaps ? _firLen : 0);
    _DesignTaps(re.data(), Kind::kComplexTaps ? im.data() : nullptr);
    // Clearing the whole capacity zero-pads the taps up to the FFT size.
    std::memset(_pTaps, 0, sizeof(Sample) * _capacity);
    for (int32_t j = 0; j < _firLen; ++j) {
        if constexpr (Kind::kComplexTaps)
            _pTaps[j] = Sample{static_cast<float>(re[j]), static_cast<float>(im[j])};
        else
            _pTaps[j] = static_cast<float>(re[j]);
    }
    if (_mode == KALVEXFIR_MODE_FFT) {
        // Taps zero-padded to the FFT size, transformed once.
        _fft.Fwd(_pTaps, _pFilterSpectrum);
    } else {
        // The old direct state is dropped because it holds the previous taps; the new one starts
        // with a zero history.
        _FreeDirectState();
        _Check(Kind::FirInitAlloc(&_pDirectState, _pTaps, _firLen, nullptr), "GenerateBPFilter()",
               Kind::kFirInitAllocName);
    }
}

template <class Kind>
void CKalvexIppFastFir<Kind>::FastConvolve(const Sample* in, Sample* out)
{
    // The input block must hold exactly the FFT size of samples.
    const int32_t n = _fft.GetFftSize();
    _fft.Fwd(in, _pTransformed);
    _Check(Kind::SpectrumMul(_pTransformed, _pFilterSpectrum, _pProduct, n), "FastConvolve()",
           Kind::kSpectrumMulName);
    // Together with the forward 1/N scaling and the inverse FFT, this gives a circular convolution
    // of the block with the taps.
    _fft.Inv(_pProduct, out);
}

template <class Kind>
void CKalvexIppFastFir<Kind>::DirectFilter(const Sample* in, Sample* out, int32_t n)
{
    // Direct form works only once GenerateBPFilter has run outside FFT mode.
    if (!_pDirectState) {
        SetMessage("%s::DirectFilter() ERROR: no direct-form state\n", Kind::kName);
        ThrowMessage();
    }
    _Check(Kind::Fir(in, out, n, _pDirectState), "DirectFilter()", Kind::kFirName);
}

// These match the extern template declarations in the header, so the template bodies are compiled
// only here.
template class CKalvexIppFastFir<KalvexIppCplxFirKind>;
template class CKalvexIppFastFir<KalvexIppRealFirKind>;
