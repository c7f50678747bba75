// Real band-pass FIR kernel: fast convolution (mode 0, real FFT with packed
// spectra) or direct form (mode 2) of real samples with the real taps of
// CKalvexIppFir. Built with 64 taps, FFT size 2048 (blocks of 1984) and
// buffers for FFTs up to 2048; the size rules are those of
// CKalvexIppCplxFir.
//
// The operations (CheckSize, Initialize, Free, Reset, GenerateBPFilter,
// FastConvolve and DirectFilter on Ipp32f, GetFftSize, GetCapacity,
// GetTaps) are those of CKalvexIppFastFir; messages start with
// "CKalvexIppRealFir".
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppFastFir.h"

class CKalvexIppRealFir : public CKalvexIppFastFir<KalvexIppRealFirKind> {
public:
    static constexpr int32_t kFirLen = 64;
    static constexpr int32_t kCapacity = 2048;
    static constexpr int32_t kBlockLen = 1984;

    // Errors are printed "CKalvexIppRealFir EXCEPTION: %s".
    CKalvexIppRealFir(float normOffset, float normBw, int32_t mode);

    // As CKalvexIppFastFir::UpdateSize; also keeps the block length.
    void UpdateSize(int32_t n) override;

private:
    int32_t _blockLen = kBlockLen;
};
