/*
 * Implements the complex band-pass kernel. The constructor allocates four capacity-sized buffers,
 * fixes the FFT size at the capacity in mode 0, and then runs Initialize to build the FFT plan and
 * the taps. UpdateSize and Free only mark the FFT and the filter for a rebuild; Reset carries out
 * the marked rebuilds, and UpdateSize calls it itself. GenerateBPFilter turns the designed taps
 * into either a filter spectrum (mode 0) or a direct-form IPP state.
 */
#include "dsp/kalvexdsp/KalvexIppCplxFir.h"

#include <cstdio>
#include <cstring>
#include <vector>

CKalvexIppCplxFir::CKalvexIppCplxFir(int32_t capacity, int32_t firLen, float normOffset, float normBw,
                                     int32_t mode)
    : CKalvexIppFir(firLen, normOffset, normBw, mode), _fft(capacity)
{
    try {
        _AllocBuffers(capacity);
        if (_mode == KALVEXFIR_MODE_FFT && _firLen > 0) {
            // The FFT size equals the capacity, so the block length to check is capacity - firLen.
            // For example, 2048 - 64 gives 1984.
            if (!CheckSize(capacity - _firLen))
                ThrowMessage();
            _fft.UpdateSize(capacity);
        }
        Initialize();
    } catch (const std::exception& e) {
        // Errors are only printed, so a failed construction leaves the kernel partly built.
        std::printf("CKalvexIppCplxFir EXCEPTION: %s\n", e.what());
    }
}

CKalvexIppCplxFir::~CKalvexIppCplxFir()
{
    Free();
    _FreeBuffers();
}

void CKalvexIppCplxFir::_AllocBuffers(int32_t capacity)
{
    _FreeBuffers();
    if (capacity > 0) {
        _pTaps = ippsMalloc_32fc(capacity);
        _pFilterSpectrum = ippsMalloc_32fc(capacity);
        _pTransformed = ippsMalloc_32fc(capacity);
        _pProduct = ippsMalloc_32fc(capacity);
    }
    // This also fires for a capacity of zero or less, because the pointers are still null after
    // _FreeBuffers.
    if (!_pTaps || !_pFilterSpectrum || !_pTransformed || !_pProduct) {
        _FreeBuffers();
        SetMessage("CKalvexIppCplxFir::AllocBuffers()  ERROR: filter buffer alloc failed");
        ThrowMessage();
    }
    _capacity = capacity;
    // Only the taps and the filter spectrum are zeroed; the other two buffers are overwritten on
    // every FastConvolve.
    std::memset(_pTaps, 0, sizeof(Ipp32fc) * capacity);
    std::memset(_pFilterSpectrum, 0, sizeof(Ipp32fc) * capacity);
}

void CKalvexIppCplxFir::_FreeBuffers()
{
    ippsFree(_pTaps);
    ippsFree(_pFilterSpectrum);
    ippsFree(_pTransformed);
    ippsFree(_pProduct);
    _pTaps = _pFilterSpectrum = _pTransformed = _pProduct = nullptr;
    _capacity = 0;
}

bool CKalvexIppCplxFir::CheckSize(int32_t n)
{
    if (_mode != KALVEXFIR_MODE_FFT)
        return true;
    if (_firLen <= 0) {
        SetMessage("CKalvexIppCplxFir::CheckSize() ERROR no filter length\n");
        return false;
    }
    // Computed in 64 bits so that a large n cannot overflow the sum.
    const int64_t fftSize = int64_t{_firLen} + n;
    // For example, firLen 64 with n 1984 gives 2048 = 32 x 64, which passes; n 1000 gives 1064,
    // which is refused.
    if (fftSize % _firLen != 0) {
        SetMessage("CKalvexIppCplxFir::CheckSize() ERROR fftsize must be multiple of %d\n", _firLen);
        return false;
    }
    // n 0 gives fftSize 64, a factor of 1, which is refused.
    if (fftSize / _firLen < 2) {
        SetMessage("CKalvexIppCplxFir::CheckSize() ERROR overlap factor  must be >= %d\n",
                   static_cast<int>(fftSize / _firLen));
        return false;
    }
    if (fftSize > (1 << IPP_FFT_MAX_ORDER) || !_fft.CheckSize(static_cast<int>(fftSize))) {
        SetMessage("CKalvexIppCplxFir::CheckSize() -> %s", _fft.GetMessage());
        return false;
    }
    // The buffers are never reallocated after construction, so the FFT size is capped at the
    // capacity.
    if (fftSize > _capacity) {
        char inner[DSPIPP_MESSAGE_LEN];
        std::snprintf(inner, sizeof inner, "CKalvexIppCplxFir::CheckFftSize() ERROR: fftsize must be <= %d\n",
                      _capacity);
        SetMessage("CKalvexIppCplxFir::CheckSize() -> %s", inner);
        return false;
    }
    return true;
}

void CKalvexIppCplxFir::UpdateSize(int32_t n)
{
    if (_mode != KALVEXFIR_MODE_FFT)
        return;
    if (!CheckSize(n))
        ThrowInvalidArgument();
    const int32_t fftSize = _firLen + n;
    // An unchanged FFT size skips the rebuild and the reset.
    if (fftSize != _fft.GetFftSize()) {
        std::printf("CKalvexIppCplxFir::UpdateSize(%d), fftsize(%d)\n", n, fftSize);
        _fft.UpdateSize(fftSize);
        // Both flags are set before Reset, so it rebuilds the plan and then the filter for the new
        // size.
        _bReInitFft = true;
        _bRegenerate = true;
        Reset();
    }
}

void CKalvexIppCplxFir::Initialize()
{
    // The plan must exist before GenerateBPFilter, because in mode 0 the taps are transformed with
    // it.
    _fft.Initialize();
    _bReInitFft = false;
    GenerateBPFilter();
    _bRegenerate = false;
}

void CKalvexIppCplxFir::Free()
{
    _fft.Free();
    if (_pDirectState)
        ippsFIRFree_32fc(_pDirectState);
    _pDirectState = nullptr;
    // After Free, the next Reset rebuilds both the plan and the filter.
    _bReInitFft = true;
    _bRegenerate = true;
}

void CKalvexIppCplxFir::Reset()
{
    // The FFT is rebuilt before the filter, because the filter spectrum depends on the FFT size.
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

void CKalvexIppCplxFir::GenerateBPFilter()
{
    if (_firLen <= 0 || _capacity < _firLen) {
        SetMessage("CKalvexIppCplxFir::GenerateBPFilter() ERROR: no filter buffers\n");
        ThrowMessage();
    }
    std::vector<double> re(_firLen), im(_firLen);
    _DesignTaps(re.data(), im.data());
    // The whole capacity is cleared, so every tap past firLen is zero padding up to the FFT size.
    std::memset(_pTaps, 0, sizeof(Ipp32fc) * _capacity);
    for (int32_t j = 0; j < _firLen; ++j)
        _pTaps[j] = Ipp32fc{static_cast<float>(re[j]), static_cast<float>(im[j])};
    if (_mode == KALVEXFIR_MODE_FFT) {
        // Taps zero-padded to the FFT size, transformed once.
        _fft.Fwd(_pTaps, _pFilterSpectrum);
    } else {
        // The direct-form state is rebuilt from the new taps each time.
        if (_pDirectState)
            ippsFIRFree_32fc(_pDirectState);
        _pDirectState = nullptr;
        CheckIpp(ippsFIRInitAlloc_32fc(&_pDirectState, _pTaps, _firLen, nullptr),
                 "CKalvexIppCplxFir::GenerateBPFilter()", "ippsFIRInitAlloc_32fc");
    }
}

void CKalvexIppCplxFir::FastConvolve(const Ipp32fc* in, Ipp32fc* out)
{
    const int32_t n = _fft.GetFftSize();
    // Forward transform, element-wise product with the filter spectrum, and inverse transform,
    // which divides by N. The input is read only by the forward transform, so in and out may be
    // the same buffer.
    _fft.Fwd(in, _pTransformed);
    CheckIpp(ippsMul_32fc(_pTransformed, _pFilterSpectrum, _pProduct, n), "CKalvexIppCplxFir::FastConvolve()",
             "ippsMul_32fc");
    _fft.Inv(_pProduct, out);
}

void CKalvexIppCplxFir::DirectFilter(const Ipp32fc* in, Ipp32fc* out, int32_t n)
{
    // A direct-form state exists only after GenerateBPFilter has run in a mode other than 0.
    if (!_pDirectState) {
        SetMessage("CKalvexIppCplxFir::DirectFilter() ERROR: no direct-form state\n");
        ThrowMessage();
    }
    CheckIpp(ippsFIR_32fc(in, out, n, _pDirectState), "CKalvexIppCplxFir::DirectFilter()", "ippsFIR_32fc");
}
