// Real band-pass FIR kernel: fast convolution (mode 0, real FFT with packed
// spectra) or direct form (mode 2) of real samples with the real taps of
// CKalvexIppFir. Built with 64 taps, FFT size 2048 (blocks of 1984) and
// buffers for FFTs up to 2048; the size rules are those of
// CKalvexIppCplxFir.
#pragma once

#include "dsp/kalvexdsp/KalvexIppFir.h"
#include "dsp/kalvexdsp/KalvexIppRFft.h"

class CKalvexIppRealFir : public CKalvexIppFir {
public:
    static constexpr int32_t kFirLen = 64;
    static constexpr int32_t kCapacity = 2048;
    static constexpr int32_t kBlockLen = 1984;

    // Errors are printed "CKalvexIppRealFir EXCEPTION: %s".
    CKalvexIppRealFir(float normOffset, float normBw, int32_t mode);
    ~CKalvexIppRealFir() override;

    bool CheckSize(int32_t n) override;
    void UpdateSize(int32_t n) override;
    void Initialize() override;
    void Free() override;
    void Reset() override;

    void GenerateBPFilter() override;
    // One block of GetFftSize() samples (mode 0); in == out allowed.
    virtual void FastConvolve(const Ipp32f* in, Ipp32f* out);
    // n samples through the direct-form state (mode 2), history kept.
    virtual void DirectFilter(const Ipp32f* in, Ipp32f* out, int32_t n);

    int32_t GetFftSize() const { return _fft.GetFftSize(); }
    int32_t GetCapacity() const { return _capacity; }
    const Ipp32f* GetTaps() const { return _pTaps; }

private:
    void _AllocBuffers(int32_t capacity);
    void _FreeBuffers();

    CKalvexIppRFft _fft;
    int32_t _capacity = 0;
    int32_t _blockLen = kBlockLen;
    Ipp32f* _pTaps = nullptr;
    Ipp32f* _pFilterSpectrum = nullptr;
    Ipp32f* _pTransformed = nullptr;
    Ipp32f* _pProduct = nullptr;
    IppsFIRState_32f* _pDirectState = nullptr;
};
