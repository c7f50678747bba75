// Shared body of the band-pass FIR kernels CKalvexIppCplxFir (complex
// samples, complex taps) and CKalvexIppRealFir (real samples, real taps,
// packed spectra): buffers, the size rules of fast convolution, rebuilding,
// and filtering by fast convolution (mode 0) or in direct form (mode 2).
// Kind describes one of them: sample, FFT and direct-form state types, the
// primitives with the names the error texts give them, and the class name
// the messages start with.
//
// Fast convolution works on blocks of exactly the FFT size: forward FFT,
// product with the filter spectrum, inverse FFT (which divides by N). The
// FFT size is FIR length + block length: it must be a power of two, a
// multiple of the FIR length, at least twice the FIR length and at most the
// capacity, for which all buffers are allocated once.
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppCFft.h"
#include "dsp/kalvexdsp/kernels/KalvexIppFir.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRFft.h"

template <class Kind>
class CKalvexIppFastFir : public CKalvexIppFir {
public:
    using Sample = typename Kind::Sample;

    ~CKalvexIppFastFir() override;

    // Mode 0: the FFT size firLen + n must follow the rules above; other
    // modes: true.
    bool CheckSize(int32_t n) override;
    // Mode 0: applies a block length (prints
    // "<Name>::UpdateSize(%d), fftsize(%d)\n" when the FFT size changes) and
    // rebuilds; a size CheckSize refuses throws std::invalid_argument and
    // changes nothing.
    void UpdateSize(int32_t n) override;
    void Initialize() override;
    void Free() override;
    // Rebuilds the FFT and the filter when marked.
    void Reset() override;

    void GenerateBPFilter() override;
    // One block of GetFftSize() samples (mode 0); in == out allowed.
    virtual void FastConvolve(const Sample* in, Sample* out);
    // n samples through the direct-form state (mode 2), history kept.
    virtual void DirectFilter(const Sample* in, Sample* out, int32_t n);

    int32_t GetFftSize() const { return _fft.GetFftSize(); }
    int32_t GetCapacity() const { return _capacity; }
    const Sample* GetTaps() const { return _pTaps; }

protected:
    // fftArgs: the arguments of the FFT kernel's constructor.
    template <class... FftArgs>
    CKalvexIppFastFir(int32_t firLen, float normOffset, float normBw, int32_t mode, FftArgs... fftArgs)
        : CKalvexIppFir(firLen, normOffset, normBw, mode), _fft(fftArgs...)
    {
    }

    // Buffers of capacity samples (taps and spectrum zeroed); a failure
    // frees them all and throws CDspIppException.
    void _AllocBuffers(int32_t capacity);
    void _FreeBuffers();
    void _FreeDirectState();
    // CheckIpp with "<Name>::<method>" as the place, formatted only on failure.
    void _Check(IppStatus status, const char* method, const char* function);

    typename Kind::Fft _fft;
    int32_t _capacity = 0;
    Sample* _pTaps = nullptr;
    Sample* _pFilterSpectrum = nullptr;
    Sample* _pTransformed = nullptr;
    Sample* _pProduct = nullptr;
    typename Kind::State* _pDirectState = nullptr;
};

struct KalvexIppCplxFirKind {
    using Sample = Ipp32fc;
    using Fft = CKalvexIppCFft;
    using State = IppsFIRState_32fc;
    static constexpr const char* kName = "CKalvexIppCplxFir";
    static constexpr bool kComplexTaps = true;
    static constexpr auto Malloc = ippsMalloc_32fc;
    static constexpr auto FirInitAlloc = ippsFIRInitAlloc_32fc;
    static constexpr const char* kFirInitAllocName = "ippsFIRInitAlloc_32fc";
    static constexpr auto FirFree = ippsFIRFree_32fc;
    static constexpr auto Fir = ippsFIR_32fc;
    static constexpr const char* kFirName = "ippsFIR_32fc";
    // Product of two spectra.
    static constexpr auto SpectrumMul = ippsMul_32fc;
    static constexpr const char* kSpectrumMulName = "ippsMul_32fc";
};

struct KalvexIppRealFirKind {
    using Sample = Ipp32f;
    using Fft = CKalvexIppRFft;
    using State = IppsFIRState_32f;
    static constexpr const char* kName = "CKalvexIppRealFir";
    static constexpr bool kComplexTaps = false;
    static constexpr auto Malloc = ippsMalloc_32f;
    static constexpr auto FirInitAlloc = ippsFIRInitAlloc_32f;
    static constexpr const char* kFirInitAllocName = "ippsFIRInitAlloc_32f";
    static constexpr auto FirFree = ippsFIRFree_32f;
    static constexpr auto Fir = ippsFIR_32f;
    static constexpr const char* kFirName = "ippsFIR_32f";
    static constexpr auto SpectrumMul = ippsMulPack_32f;
    static constexpr const char* kSpectrumMulName = "ippsMulPack_32f";
};

extern template class CKalvexIppFastFir<KalvexIppCplxFirKind>;
extern template class CKalvexIppFastFir<KalvexIppRealFirKind>;
