// Shared body of the FFT kernels CKalvexIppCFft (complex) and CKalvexIppRFft
// (real, packed spectra): size checks, the transform plan and work buffer,
// forward and inverse transforms. Plan is a description of one transform
// kind: sample and descriptor types, the primitives with the names the
// error texts give them, and the wording of the kernel's own messages.
//
// Life cycle: construct with a size (checked; an invalid size is printed as
// "<Name> EXCEPTION: %s" and leaves the kernel without a size), then
// Initialize to build the transform plan and work buffer; Free releases
// them. CheckSize/UpdateSize change the size; the owner calls Free and
// Initialize afterwards.
#pragma once

#include "dsp/kalvexdsp/kernels/DspIpp.h"

template <class Plan>
class CKalvexIppFftKernel : public CDspIppObj {
public:
    using Sample = typename Plan::Sample;
    using Spec = typename Plan::Spec;

    ~CKalvexIppFftKernel() override;

    // Order (log2 of the size) or -1 with the reason in the message: the size
    // must be > 0 and a power of two (1 is accepted, order 0).
    int CheckFftSize(int fftSize);
    bool CheckSize(int fftSize) override;
    // Stores size and order; an invalid size throws std::invalid_argument
    // with CheckFftSize's text and changes nothing.
    void UpdateSize(int fftSize) override;
    // Builds the transform plan and the work buffer (after freeing old ones);
    // throws CDspIppException on failure.
    void Initialize() override;
    void Free() override;

    // Transforms of GetFftSize() samples; src == dst allowed. Throw when the
    // kernel is not initialised or the primitive fails.
    void Fwd(const Sample* src, Sample* dst);
    void Inv(const Sample* src, Sample* dst);

    int GetFftSize() const { return _fftSize; }
    int GetOrder() const { return _order; }
    bool IsInitialized() const { return _bInitialized; }

protected:
    explicit CKalvexIppFftKernel(int fftSize);

private:
    // CheckIpp with "<Name><method>" as the place, formatted only on failure.
    void _Check(IppStatus status, const char* method, const char* function);
    // The "not initialized" error of Fwd and Inv.
    void _RequireInitialized(const char* method);

    int _fftSize = 0;
    int _order = -1;
    int _flag = IPP_FFT_DIV_INV_BY_N;
    Spec* _pSpec = nullptr;
    Ipp8u* _pBuffer = nullptr;
    bool _bInitialized = false;
};

// Complex-to-complex transforms.
struct KalvexIppCFftPlan {
    using Sample = Ipp32fc;
    using Spec = IppsFFTSpec_C_32fc;
    static constexpr const char* kName = "CKalvexIppCFft";
    // Prefix and smallest-size wording of CheckFftSize's messages.
    static constexpr const char* kCheckWhere = "CKalvexIppCFft::CheckFftSize()";
    static constexpr int kSizeBound = 1;
    static constexpr auto InitAlloc = ippsFFTInitAlloc_C_32fc;
    static constexpr const char* kInitAllocName = "ippsFFTInitAlloc_C_32fc";
    static constexpr auto GetBufSize = ippsFFTGetBufSize_C_32fc;
    static constexpr const char* kGetBufSizeName = "ippsFFTGetBufSize_C_32fc";
    static constexpr auto FreeSpec = ippsFFTFree_C_32fc;
    static constexpr auto Forward = ippsFFTFwd_CToC_32fc;
    static constexpr const char* kForwardName = "ippsFFTFwd_CToC_32fc";
    static constexpr auto Inverse = ippsFFTInv_CToC_32fc;
    static constexpr const char* kInverseName = "ippsFFTInv_CToC_32fc";
};

// Real transforms with spectra in the packed layout.
struct KalvexIppRFftPlan {
    using Sample = Ipp32f;
    using Spec = IppsFFTSpec_R_32f;
    static constexpr const char* kName = "CKalvexIppRFft";
    static constexpr const char* kCheckWhere = "CKalvexIppRFft() CheckFftSize()";
    static constexpr int kSizeBound = 0;
    static constexpr auto InitAlloc = ippsFFTInitAlloc_R_32f;
    static constexpr const char* kInitAllocName = "ippsFFTInitAlloc_R_32f";
    static constexpr auto GetBufSize = ippsFFTGetBufSize_R_32f;
    static constexpr const char* kGetBufSizeName = "ippsFFTGetBufSize_R_32f";
    static constexpr auto FreeSpec = ippsFFTFree_R_32f;
    static constexpr auto Forward = ippsFFTFwd_RToPack_32f;
    static constexpr const char* kForwardName = "ippsFFTFwd_RToPack_32f";
    static constexpr auto Inverse = ippsFFTInv_PackToR_32f;
    static constexpr const char* kInverseName = "ippsFFTInv_PackToR_32f";
};

extern template class CKalvexIppFftKernel<KalvexIppCFftPlan>;
extern template class CKalvexIppFftKernel<KalvexIppRFftPlan>;
