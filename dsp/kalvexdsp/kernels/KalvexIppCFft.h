// Complex FFT kernel of power-of-two size for the fast-convolution filters.
// The inverse transform divides by N (flag IPP_FFT_DIV_INV_BY_N), the
// forward one does not.
//
// Life cycle: construct with a size (checked; an invalid size is printed as
// "CKalvexIppCFft EXCEPTION: %s" and leaves the kernel without a size), then
// Initialize to build the transform plan and work buffer; Free
// releases them. CheckSize/UpdateSize change the size; the owner calls Free
// and Initialize afterwards.
//
// The operations (CheckFftSize, CheckSize, UpdateSize, Initialize, Free,
// Fwd and Inv on Ipp32fc, the getters) are those of CKalvexIppFftKernel.
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppFftKernel.h"

class CKalvexIppCFft : public CKalvexIppFftKernel<KalvexIppCFftPlan> {
public:
    explicit CKalvexIppCFft(int fftSize);
};
