/*
 * Filters real samples through a band-pass FIR, either by FFT fast convolution or by the IPP
 * direct-form filter, as the mode selects. The constructor sizes the FFT and the four buffers at
 * the 2048 capacity and then designs the taps. UpdateSize and Free only flag the FFT for
 * re-initialisation and the taps for redesign; Reset carries those flags out. GenerateBPFilter
 * writes zero-padded taps and turns them into either the filter spectrum or the direct-form state,
 * which FastConvolve and DirectFilter then use.
 */
#include "dsp/kalvexdsp/KalvexIppRealFir.h"

#include <cstdio>
#include <cstring>
#include <vector>

CKalvexIppRealFir::CKalvexIppRealFir(float normOffset, float normBw, int32_t mode)
    : CKalvexIppFir(kFirLen, normOffset, normBw, mode)
{
    // A failure here is printed, not rethrown, so the object exists even without buffers;
    // GenerateBPFilter then throws at its buffer check.
    try {
        _fft.UpdateSize(kCapacity);
        _fft.Initialize();
        _bReInitFft = false;
        // The FFT is initialised before the taps are designed because GenerateBPFilter transforms
        // the taps with it.
        _AllocBuffers(kCapacity);
        _blockLen = kBlockLen;
        GenerateBPFilter();
        _bRegenerate = false;
    } catch (const std::exception& e) {
        std::printf("CKalvexIppRealFir EXCEPTION: %s\n", e.what());
    }
}

CKalvexIppRealFir::~CKalvexIppRealFir()
{
    Free();
    _FreeBuffers();
}

void CKalvexIppRealFir::_AllocBuffers(int32_t capacity)
{
    _FreeBuffers();
    _pTaps = ippsMalloc_32f(capacity);
    _pFilterSpectrum = ippsMalloc_32f(capacity);
    _pTransformed = ippsMalloc_32f(capacity);
    _pProduct = ippsMalloc_32f(capacity);
    // If any one of the four allocations fails, all four are freed and the capacity stays 0 before
    // the throw.
    if (!_pTaps || !_pFilterSpectrum || !_pTransformed || !_pProduct) {
        _FreeBuffers();
        SetMessage("CKalvexIppRealFir::AllocBuffers()  ERROR: filter buffer alloc failed");
        ThrowMessage();
    }
    _capacity = capacity;
    // Only the taps and the spectrum are zeroed; FastConvolve rewrites the two scratch buffers in
    // full on every call.
    std::memset(_pTaps, 0, sizeof(Ipp32f) * capacity);
    std::memset(_pFilterSpectrum, 0, sizeof(Ipp32f) * capacity);
}

void CKalvexIppRealFir::_FreeBuffers()
{
    ippsFree(_pTaps);
    ippsFree(_pFilterSpectrum);
    ippsFree(_pTransformed);
    ippsFree(_pProduct);
    _pTaps = _pFilterSpectrum = _pTransformed = _pProduct = nullptr;
    _capacity = 0;
}

bool CKalvexIppRealFir::CheckSize(int32_t n)
{
    if (_mode != KALVEXFIR_MODE_FFT)
        return true;
    if (_firLen <= 0) {
        SetMessage("CKalvexIppRealFir::CheckSize() ERROR no filter length\n");
        return false;
    }
    // The FFT size is taps plus block, computed in 64 bits so a huge n cannot overflow. With 64
    // taps, n = 1984 gives 2048, a multiple of 64 with overlap factor 32; n = 0 gives 64, factor
    // 1, and is rejected.
    const int64_t fftSize = int64_t{_firLen} + n;
    if (fftSize % _firLen != 0) {
        SetMessage("CKalvexIppRealFir::CheckSize() ERROR fftsize must be multiple of %d\n", _firLen);
        return false;
    }
    if (fftSize / _firLen < 2) {
        SetMessage("CKalvexIppRealFir::CheckSize() ERROR overlap factor  must be >= %d\n",
                   static_cast<int>(fftSize / _firLen));
        return false;
    }
    // The maximum-order bound is tested before the narrowing cast to int.
    if (fftSize > (1 << IPP_FFT_MAX_ORDER) || !_fft.CheckSize(static_cast<int>(fftSize))) {
        SetMessage("CKalvexIppRealFir::CheckSize() -> %s", _fft.GetMessage());
        return false;
    }
    // With the capacity of 2048, a block can be at most 1984 samples.
    if (fftSize > _capacity) {
        char inner[DSPIPP_MESSAGE_LEN];
        std::snprintf(inner, sizeof inner, "CKalvexIppRealFir::CheckFftSize() ERROR: fftsize must be <= %d\n",
                      _capacity);
        SetMessage("CKalvexIppRealFir::CheckSize() -> %s", inner);
        return false;
    }
    return true;
}

void CKalvexIppRealFir::UpdateSize(int32_t n)
{
    if (_mode != KALVEXFIR_MODE_FFT)
        return;
    if (!CheckSize(n))
        ThrowInvalidArgument();
    const int32_t fftSize = _firLen + n;
    // An unchanged FFT size only stores the block length and keeps the filter and the FFT as they
    // are.
    if (fftSize != _fft.GetFftSize()) {
        std::printf("CKalvexIppRealFir::UpdateSize(%d), fftsize(%d)\n", n, fftSize);
        _fft.UpdateSize(fftSize);
        _bReInitFft = true;
        _bRegenerate = true;
        // Reset acts on the two flags just set: it re-initialises the FFT at the new size and
        // redesigns the taps.
        Reset();
    }
    _blockLen = n;
}

void CKalvexIppRealFir::Initialize()
{
    _fft.Initialize();
    _bReInitFft = false;
    GenerateBPFilter();
    _bRegenerate = false;
}

void CKalvexIppRealFir::Free()
{
    _fft.Free();
    if (_pDirectState)
        ippsFIRFree_32f(_pDirectState);
    _pDirectState = nullptr;
    _bReInitFft = true;
    _bRegenerate = true;
}

void CKalvexIppRealFir::Reset()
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

void CKalvexIppRealFir::GenerateBPFilter()
{
    if (_firLen <= 0 || _capacity < _firLen) {
        SetMessage("CKalvexIppRealFir::GenerateBPFilter() ERROR: no filter buffers\n");
        ThrowMessage();
    }
    std::vector<double> re(_firLen);
    _DesignTaps(re.data(), nullptr);
    // The whole capacity is cleared so that the forward transform sees zeros past the taps, up to
    // the FFT size.
    std::memset(_pTaps, 0, sizeof(Ipp32f) * _capacity);
    for (int32_t j = 0; j < _firLen; ++j)
        _pTaps[j] = static_cast<float>(re[j]);
    if (_mode == KALVEXFIR_MODE_FFT) {
        _fft.Fwd(_pTaps, _pFilterSpectrum);
    } else {
        if (_pDirectState)
            ippsFIRFree_32f(_pDirectState);
        _pDirectState = nullptr;
        CheckIpp(ippsFIRInitAlloc_32f(&_pDirectState, _pTaps, _firLen, nullptr),
                 "CKalvexIppRealFir::GenerateBPFilter()", "ippsFIRInitAlloc_32f");
    }
}

void CKalvexIppRealFir::FastConvolve(const Ipp32f* in, Ipp32f* out)
{
    const int32_t n = _fft.GetFftSize();
    _fft.Fwd(in, _pTransformed);
    // Multiplying the packed spectra performs a circular convolution; Inv divides by N, so no
    // extra scaling is needed.
    CheckIpp(ippsMulPack_32f(_pTransformed, _pFilterSpectrum, _pProduct, n), "CKalvexIppRealFir::FastConvolve()",
             "ippsMulPack_32f");
    _fft.Inv(_pProduct, out);
}

void CKalvexIppRealFir::DirectFilter(const Ipp32f* in, Ipp32f* out, int32_t n)
{
    if (!_pDirectState) {
        SetMessage("CKalvexIppRealFir::DirectFilter() ERROR: no direct-form state\n");
        ThrowMessage();
    }
    CheckIpp(ippsFIR_32f(in, out, n, _pDirectState), "CKalvexIppRealFir::DirectFilter()", "ippsFIR_32f");
}
