/*
 * Builds the band-pass taps through the base class and transforms them once into a stored spectrum
 * at the current FFT size. A block is then filtered by multiplying a caller-supplied spectrum with
 * that stored spectrum and transforming back. FirLenFor derives the filter and FFT sizes from a
 * block length. CheckSize vets a length, UpdateSize marks the window and FFT for rebuild, and
 * Reset re-creates a dirty FFT before the base reset. The buffers are allocated once at the
 * constructor's FFT size, which caps every later FFT size.
 */
#include "dsp/kalvexdsp/demod/KalvexIppWFmCplxFir.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int32_t CKalvexIppWFmCplxFir::FirLenFor(int32_t blockLen)
{
    // The upper bound stops p from doubling past the int32 range.
    if (blockLen < 1 || blockLen > (1 << 30))
        return 0;
    int32_t p = 1;
    while (p < blockLen)
        p <<= 1;
    // For example, a block of 1536 gives p = 2048 and a filter length of 512; a block of 2048
    // gives 0.
    return p - blockLen;
}

// Centre and width reach the base as fractions of the rate; a rate of zero or less passes 0 for
// both.
CKalvexIppWFmCplxFir::CKalvexIppWFmCplxFir(int32_t fftSize, int32_t firLen, float centreHz, float widthHz,
                                           float rate, bool fixedSize)
    : CKalvexIppCplxFir(fftSize, firLen, rate > 0.0f ? centreHz / rate : 0.0f, rate > 0.0f ? widthHz / rate : 0.0f,
                        KALVEXFIR_MODE_FFT),
      _fftW(fftSize), _bFixedSize(fixedSize)
{
    // An exception here is printed and not rethrown, so buffers can stay null; GenerateBPFilter
    // checks for that before using them.
    try {
        _pSpectrum = ippsMalloc_32fc(fftSize);
        _pWork = ippsMalloc_32fc(fftSize);
        if (!_pSpectrum || !_pWork) {
            SetMessage("CKalvexIppWFmCplxFir ERROR: bad alloc\n");
            ThrowMessage();
        }
        _fftCapacity = fftSize;
        // A zeroed spectrum makes ApplySpectrum output zeros until a filter is built.
        std::memset(_pSpectrum, 0, sizeof(Ipp32fc) * fftSize);
        _fftW.Initialize();
        GenerateBPFilter();
    } catch (const std::exception& e) {
        std::printf("CKalvexIppWFmCplxFir ERROR: %s\n", e.what());
    }
}

CKalvexIppWFmCplxFir::~CKalvexIppWFmCplxFir()
{
    ippsFree(_pSpectrum);
    ippsFree(_pWork);
}

bool CKalvexIppWFmCplxFir::CheckSize(int32_t blockLen)
{
    if (_bFixedSize)
        return true;
    const int32_t firLen = FirLenFor(blockLen);
    if (firLen < KALVEXFIR_MINLEN || firLen > KALVEXFIR_MAXLEN) {
        SetMessage("CKalvexIppWFmCplxFir::CheckSize() ERROR firlen out of range\n");
        return false;
    }
    // The sum is formed in 64 bits so that it cannot overflow before the range checks.
    const int64_t fftSize = int64_t{blockLen} + firLen;
    // For example, a block of 1500 gives L = 548 and an FFT of 2048, which is not a multiple of
    // 548, so the block is refused.
    if (fftSize % firLen != 0) {
        SetMessage("CKalvexIppWFmCplxFir::CheckSize() ERROR fftsize must be multiple of %d\n", firLen);
        return false;
    }
    if (fftSize / firLen < 2) {
        SetMessage("CKalvexIppWFmCplxFir::CheckSize() ERROR overlap factor  must be >= %d\n", 2);
        return false;
    }
    if (fftSize > (1 << IPP_FFT_MAX_ORDER) || _fftW.CheckFftSize((int)fftSize) < 0) {
        SetMessage("CKalvexIppWFmCplxFir::CheckSize() -> %s", _fftW.GetMessage());
        return false;
    }
    if (fftSize > _fftCapacity) {
        SetMessage("CKalvexIppWFmCplxFir::CheckSize() -> CKalvexIppCplxFir::CheckFftSize() ERROR: fftsize must be "
                   "<= %d\n",
                   _fftCapacity);
        return false;
    }
    return true;
}

void CKalvexIppWFmCplxFir::UpdateSize(int32_t blockLen)
{
    if (_bFixedSize)
        return;
    if (!CheckSize(blockLen))
        ThrowInvalidArgument();
    const int32_t firLen = FirLenFor(blockLen);
    const int32_t fftSize = blockLen + firLen;
    // _bRegenerate and _bFftDirty only mark work; the rebuild happens in the Reset call below.
    if (firLen != _firLen) {
        GenenerateWindow(firLen);
        _bRegenerate = true;
    }
    if (fftSize != _fftW.GetFftSize()) {
        std::printf("CKalvexIppWFmCplxFir::UpdateSize(%d), fftsize(%d)\n", blockLen, fftSize);
        _fftW.UpdateSize(fftSize);
        _bFftDirty = true;
        _bRegenerate = true;
    }
    Reset();
}

void CKalvexIppWFmCplxFir::SetBand(float centreHz, float widthHz, float rate)
{
    SetFir(centreHz, widthHz, rate, KALVEXFIR_MODE_FFT);
    Reset();
}

void CKalvexIppWFmCplxFir::Reset()
{
    // The FFT is re-created before the base Reset, so any filter rebuild there transforms the taps
    // at the new size.
    if (_bFftDirty) {
        _bFftDirty = false;
        _fftW.Free();
        _fftW.Initialize();
    }
    CKalvexIppCplxFir::Reset();
}

void CKalvexIppWFmCplxFir::GenerateBPFilter()
{
    // The taps (base), then their spectrum at this filter's FFT size.
    CKalvexIppCplxFir::GenerateBPFilter();
    if (!_pSpectrum || !_pWork || !_fftW.IsInitialized())
        return;
    const int32_t n = _fftW.GetFftSize();
    std::memset(_pWork, 0, sizeof(Ipp32fc) * n);
    // The taps are zero-padded to the FFT size; min keeps the copy inside the buffer if the filter
    // length were ever larger.
    std::memcpy(_pWork, GetTaps(), sizeof(Ipp32fc) * (size_t)std::min(_firLen, n));
    _fftW.Fwd(_pWork, _pSpectrum);
}

void CKalvexIppWFmCplxFir::ApplySpectrum(const Ipp32fc* spectrum, Ipp32fc* output)
{
    const int32_t n = _fftW.GetFftSize();
    // A pointwise product is a circular convolution, so the first L output samples carry
    // wrap-around and are discarded by the caller.
    CheckIpp(ippsMul_32fc(spectrum, _pSpectrum, _pWork, n), "CKalvexIppWFmCplxFir::ApplySpectrum()", "ippsMul_32fc");
    _fftW.Inv(_pWork, output);
}
