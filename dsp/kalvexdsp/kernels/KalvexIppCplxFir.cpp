/*
 * Builds the complex band-pass FIR kernel on the shared fast-FIR base. It allocates all buffers
 * for the given capacity and, in FFT mode, fixes the FFT size at the capacity before building the
 * FFT plan and the filter.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFir.h"

#include <cstdio>

CKalvexIppCplxFir::CKalvexIppCplxFir(int32_t capacity, int32_t firLen, float normOffset, float normBw,
                                     int32_t mode)
    : CKalvexIppFastFir(firLen, normOffset, normBw, mode, capacity)
{
    try {
        _AllocBuffers(capacity);
        if (_mode == KALVEXFIR_MODE_FFT && _firLen > 0) {
            // The block length is capacity minus FIR length, so the FFT size is the capacity
            // itself: capacity 4096 with 1024 taps gives blocks of 3072 and a ratio of 4.
            if (!CheckSize(capacity - _firLen))
                ThrowMessage();
            _fft.UpdateSize(capacity);
        }
        Initialize();
    } catch (const std::exception& e) {
        std::printf("CKalvexIppCplxFir EXCEPTION: %s\n", e.what());
    }
}
