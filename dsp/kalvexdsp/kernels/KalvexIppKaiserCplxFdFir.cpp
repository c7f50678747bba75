/*
 * Runs the Kaiser low- or band-pass on complex blocks by multiplying each block's spectrum with
 * the spectrum of the taps. Reset picks the FFT kernel whose size matches the base's current FFT
 * size, builds the real taps, shifts them and transforms them once. After Free, SetFir or
 * UpdateSize the filter stays marked, and Filter throws until the next Reset.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppKaiserCplxFdFir.h"

#include <cmath>
#include <cstring>
#include <numbers>

CKalvexIppKaiserCplxFdFir::CKalvexIppKaiserCplxFdFir(float offset, float bw, float rate)
    : CKalvexIppKaiserFir(offset, bw, rate)
{
    // The sizes are 4096 >> i for i = 0..5, from 4096 down to 128, the range UpdateSize allows.
    for (int32_t i = 0; i < kNumFft; ++i)
        _ffts[i] = std::make_unique<CKalvexIppCFft>(kMaxFft >> i);
    // All three buffers have the largest FFT size, so any selected size fits without reallocation.
    _pTaps = ippsMalloc_32fc(kMaxFft);
    _pSpectrum = ippsMalloc_32fc(kMaxFft);
    _pWork = ippsMalloc_32fc(kMaxFft);
    if (!_pTaps || !_pSpectrum || !_pWork) {
        ippsFree(_pTaps);
        ippsFree(_pSpectrum);
        ippsFree(_pWork);
        _pTaps = _pSpectrum = _pWork = nullptr;
        SetMessage("CKalvexIppKaiserCplxFdFir()  ERROR: filter buffer alloc failed");
        ThrowMessage();
    }
    // _pWork is not cleared because Filter writes it fully before reading it.
    std::memset(_pTaps, 0, sizeof(Ipp32fc) * kMaxFft);
    std::memset(_pSpectrum, 0, sizeof(Ipp32fc) * kMaxFft);
}

CKalvexIppKaiserCplxFdFir::~CKalvexIppKaiserCplxFdFir()
{
    Free();
    ippsFree(_pTaps);
    ippsFree(_pSpectrum);
    ippsFree(_pWork);
}

void CKalvexIppKaiserCplxFdFir::Initialize()
{
    for (auto& f : _ffts)
        if (!f->IsInitialized())
            f->Initialize();
}

void CKalvexIppKaiserCplxFdFir::Free()
{
    for (auto& f : _ffts)
        if (f)
            f->Free();
    // Filter refuses to run until Reset has selected a kernel again and rebuilt the spectrum.
    _selected = nullptr;
    _bRegenerate = true;
}

void CKalvexIppKaiserCplxFdFir::Reset()
{
    if (!_bRegenerate)
        return;
    Initialize();
    _selected = nullptr;
    for (auto& f : _ffts)
        if (f->GetFftSize() == _fftSize)
            _selected = f.get();
    if (!_selected) {
        SetMessage("CKalvexIppKaiserCplxFdFir::Reset() ERROR: no fft of size %d\n", _fftSize);
        ThrowMessage();
    }
    _BuildTaps();
    // Zero padding: the taps (FIR length = FFT size - input length) fill the start of the block
    // and the rest stays 0.
    std::memset(_pTaps, 0, sizeof(Ipp32fc) * kMaxFft);
    // Offsets <= 0 keep the real taps unshifted.
    if (_normOffset > 0.0f) {
        for (int32_t i = 0; i < _firLen; ++i) {
            const double ph = 2.0 * std::numbers::pi * _normOffset * i;
            _pTaps[i] = Ipp32fc{static_cast<float>(_taps[i] * std::cos(ph)),
                                static_cast<float>(_taps[i] * std::sin(ph))};
        }
    } else {
        for (int32_t i = 0; i < _firLen; ++i)
            _pTaps[i] = Ipp32fc{_taps[i], 0.0f};
    }
    // _bRegenerate is cleared only after this transform, so a throw on the way keeps the filter
    // marked.
    _selected->Fwd(_pTaps, _pSpectrum);
    _bRegenerate = false;
}

void CKalvexIppKaiserCplxFdFir::Filter(const Ipp32fc* in, Ipp32fc* out)
{
    if (!_selected || _bRegenerate) {
        SetMessage("CKalvexIppKaiserCplxFdFir::Filter() ERROR: filter not built\n");
        ThrowMessage();
    }
    _selected->Fwd(in, _pWork);
    // This is the pointwise product of the block spectrum and the taps spectrum, and the inverse
    // divides by N, giving the circular convolution. in may equal out because in is read fully
    // into _pWork first.
    CheckIpp(ippsMul_32fc(_pWork, _pSpectrum, _pWork, _fftSize), "CKalvexIppKaiserCplxFdFir::Filter()",
             "ippsMul_32fc");
    _selected->Inv(_pWork, out);
}
