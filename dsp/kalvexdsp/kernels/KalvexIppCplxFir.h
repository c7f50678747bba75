// Complex band-pass FIR kernel: fast convolution (mode 0) or direct form
// (mode 2) of complex samples with the complex taps of CKalvexIppFir.
//
// Fast convolution works on blocks of exactly the FFT size: forward FFT,
// product with the filter spectrum, inverse FFT (which divides by N). The
// FFT size is FIR length + block length: it must be a power of two, a
// multiple of the FIR length, at least twice the FIR length and at most the
// capacity given at construction, for which all buffers are allocated once.
//
// The operations (CheckSize, UpdateSize, Initialize, Free, Reset,
// GenerateBPFilter, FastConvolve and DirectFilter on Ipp32fc, GetFftSize,
// GetCapacity, GetTaps) are those of CKalvexIppFastFir; messages start with
// "CKalvexIppCplxFir".
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppFastFir.h"

class CKalvexIppCplxFir : public CKalvexIppFastFir<KalvexIppCplxFirKind> {
public:
    // Errors are printed "CKalvexIppCplxFir EXCEPTION: %s".
    CKalvexIppCplxFir(int32_t capacity, int32_t firLen, float normOffset, float normBw, int32_t mode);
};
