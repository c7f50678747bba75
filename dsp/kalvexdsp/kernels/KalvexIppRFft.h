// Real FFT kernel of power-of-two size (2048 at construction) for the real
// fast-convolution filter. Spectra use the packed layout (R0, R1, I1, ...,
// R(N/2)); the inverse transform divides by N (IPP_FFT_DIV_INV_BY_N).
// Same life cycle as CKalvexIppCFft; errors are printed
// "CKalvexIppRFft EXCEPTION: %s".
//
// The operations (CheckFftSize, CheckSize, UpdateSize, Initialize, Free,
// Fwd and Inv: N real samples -> packed spectrum of N floats, and back; the
// getters) are those of CKalvexIppFftKernel.
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppFftKernel.h"

class CKalvexIppRFft : public CKalvexIppFftKernel<KalvexIppRFftPlan> {
public:
    static constexpr int kDefaultSize = 2048;

    CKalvexIppRFft();
};
