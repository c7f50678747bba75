// Shared body of the FIR nodes CKalvexDspCplxFir (complex samples, kernel
// CKalvexIppCplxFir) and CKalvexDspRealFir (real samples, kernel
// CKalvexIppRealFir): an in-place node around the kernel.
//
// Each processing step takes the n new samples behind memBufLen samples of
// history (memBufLen >= FIR length - 1):
//   mode 0: overlap-save: the FFT-size block (history and new samples) is
//           convolved and its first memBufLen outputs are discarded. A
//           block shorter than FFT size - memBufLen is zero-padded, a longer
//           one is filtered in FFT-sized segments, so every count the node
//           accepts gives the direct convolution.
//   mode 2: the direct-form state filters the n new samples (the state
//           keeps its own history).
// While the clear-history flag is set, ClearMemBuffer fills the history with
// 1e-15; afterwards it keeps it, so later resets do not click.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFir.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealFir.h"

template <class Kernel>
class CKalvexDspFirNode : public CKalvexDspInPlace {
public:
    using Sample = typename Kernel::Sample;

    ~CKalvexDspFirNode() override;

    // When enabled: the kernel's CheckSize; a failure leaves
    // "%s[%d] CheckSize() -> %s\n" in the message.
    bool CheckSize(int32_t n) override;
    // When enabled: the kernel's UpdateSize (throws its text) and Reset(false);
    // then the children when propagate is set.
    void UpdateSize(int32_t n, bool propagate) override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override;
    void ClearMemBuffer() override;
    void InitializeKernel() override;
    void ResetVar() override;

    void SetClearHistory(bool clear) { _bClearHistory = clear; }
    bool GetClearHistory() const { return _bClearHistory; }
    Kernel& GetKernel() { return _kernel; }

protected:
    // The kernel is Kernel(kernelArgs...); the work buffer holds workLen
    // samples. A history shorter than firLen - 1 is refused
    // ("%s[%d] exception: %s").
    template <class... KernelArgs>
    CKalvexDspFirNode(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                      int32_t memBufLen, int32_t maxBufLen, bool propagate, int32_t workLen, int32_t firLen,
                      KernelArgs... kernelArgs)
        : CKalvexDspInPlace(parent, id, name, enable, inBufLen, memBufLen, maxBufLen,
                            sizeof(Sample) == sizeof(Ipp32fc) ? EDSP_SAMPLE_CPLX : EDSP_SAMPLE_REAL, propagate),
          _kernel(kernelArgs...)
    {
        _SetUp(workLen, firLen);
    }

    // Filters count samples behind the history of input into out.
    void _Filter(const Sample* input, Sample* out, int32_t count);

    Kernel _kernel;
    Sample* _pWork = nullptr; // FFT-size output work buffer
    bool _bClearHistory = true;

private:
    void _SetUp(int32_t workLen, int32_t firLen);
};

extern template class CKalvexDspFirNode<CKalvexIppCplxFir>;
extern template class CKalvexDspFirNode<CKalvexIppRealFir>;
