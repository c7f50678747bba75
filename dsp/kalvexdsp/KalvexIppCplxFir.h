// Complex band-pass FIR kernel: fast convolution (mode 0) or direct form
// (mode 2) of complex samples with the complex taps of CKalvexIppFir.
//
// Fast convolution works on blocks of exactly the FFT size: forward FFT,
// product with the filter spectrum, inverse FFT (which divides by N). The
// FFT size is FIR length + block length: it must be a power of two, a
// multiple of the FIR length, at least twice the FIR length and at most the
// capacity given at construction, for which all buffers are allocated once.
#pragma once

#include "dsp/kalvexdsp/KalvexIppCFft.h"
#include "dsp/kalvexdsp/KalvexIppFir.h"

class CKalvexIppCplxFir : public CKalvexIppFir {
public:
    // Errors are printed "CKalvexIppCplxFir EXCEPTION: %s".
    CKalvexIppCplxFir(int32_t capacity, int32_t firLen, float normOffset, float normBw, int32_t mode);
    ~CKalvexIppCplxFir() override;

    // Mode 0: the FFT size firLen + n must follow the rules above; other
    // modes: true.
    bool CheckSize(int32_t n) override;
    // Mode 0: applies a block length (prints
    // "CKalvexIppCplxFir::UpdateSize(%d), fftsize(%d)\n" when the FFT size
    // changes) and rebuilds; a size CheckSize refuses throws
    // std::invalid_argument and changes nothing.
    void UpdateSize(int32_t n) override;
    void Initialize() override;
    void Free() override;
    // Rebuilds the FFT and the filter when marked.
    void Reset() override;

    void GenerateBPFilter() override;
    // One block of GetFftSize() samples (mode 0); in == out allowed.
    virtual void FastConvolve(const Ipp32fc* in, Ipp32fc* out);
    // n samples through the direct-form state (mode 2), history kept.
    virtual void DirectFilter(const Ipp32fc* in, Ipp32fc* out, int32_t n);

    int32_t GetFftSize() const { return _fft.GetFftSize(); }
    int32_t GetCapacity() const { return _capacity; }
    const Ipp32fc* GetTaps() const { return _pTaps; }

private:
    void _AllocBuffers(int32_t capacity);
    void _FreeBuffers();

    CKalvexIppCFft _fft;
    int32_t _capacity = 0;
    Ipp32fc* _pTaps = nullptr;
    Ipp32fc* _pFilterSpectrum = nullptr;
    Ipp32fc* _pTransformed = nullptr;
    Ipp32fc* _pProduct = nullptr;
    IppsFIRState_32fc* _pDirectState = nullptr;
};
