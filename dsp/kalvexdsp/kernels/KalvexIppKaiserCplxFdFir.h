// Kaiser FIR run in the frequency domain on complex samples: six complex
// FFT kernels (4096, 2048, 1024, 512, 256, 128), the one of the current FFT
// size selected, and the complex taps' spectrum. A band-pass (normalised
// offset F > 0) shifts the real Kaiser taps: t[i] exp(j 2 pi F i).
//
// Filter works on one block of exactly the FFT size (circular convolution);
// the overlap-save bookkeeping is the node's.
#pragma once

#include <memory>

#include "dsp/kalvexdsp/kernels/KalvexIppCFft.h"
#include "dsp/kalvexdsp/kernels/KalvexIppKaiserFir.h"

class CKalvexIppKaiserCplxFdFir : public CKalvexIppKaiserFir {
public:
    static constexpr int32_t kNumFft = 6;
    static constexpr int32_t kMaxFft = 4096;

    CKalvexIppKaiserCplxFdFir(float offset, float bw, float rate);
    ~CKalvexIppKaiserCplxFdFir() override;

    // Builds the FFT descriptors that are still missing.
    void Initialize() override;
    void Free() override;
    // When marked: FFTs, taps and their spectrum are rebuilt.
    void Reset() override;

    // One block of GetFftSize() complex samples; in == out allowed. Throws
    // when the filter has not been built.
    void Filter(const Ipp32fc* in, Ipp32fc* out);

private:
    std::unique_ptr<CKalvexIppCFft> _ffts[kNumFft];
    CKalvexIppCFft* _selected = nullptr;
    Ipp32fc* _pTaps = nullptr;
    Ipp32fc* _pSpectrum = nullptr;
    Ipp32fc* _pWork = nullptr;
};
