/*
 * Sets up the real band-pass FIR at construction: FFT and buffers sized for 2048 points, blocks of
 * 1984 samples, and the taps generated.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppRealFir.h"

#include <cstdio>

CKalvexIppRealFir::CKalvexIppRealFir(float normOffset, float normBw, int32_t mode)
    : CKalvexIppFastFir(kFirLen, normOffset, normBw, mode)
{
    try {
        _fft.UpdateSize(kCapacity);
        _fft.Initialize();
        _bReInitFft = false;
        _AllocBuffers(kCapacity);
        _blockLen = kBlockLen;
        GenerateBPFilter();
        _bRegenerate = false;
    } catch (const std::exception& e) {
        std::printf("CKalvexIppRealFir EXCEPTION: %s\n", e.what());
    }
}

void CKalvexIppRealFir::UpdateSize(int32_t n)
{
    // Outside FFT mode both the FFT size and the block length stay as they are.
    if (_mode != KALVEXFIR_MODE_FFT)
        return;
    CKalvexIppFastFir::UpdateSize(n);
    _blockLen = n;
}
