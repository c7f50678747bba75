// DC removal: first-order high-pass y[n] = x[n] - x[n-1] + 0.999 y[n-1]
// (taps B = (1, -1), A = (1, -0.999)), one real and one complex state.
// The delay lines start (and restart on Reset) at 1e-12.
#pragma once

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppDcRemIIR : public CDspIppObj {
public:
    static constexpr float kPole = 0.999f;
    static constexpr float kDlyStart = 1e-12f;

    CKalvexIppDcRemIIR() = default;
    ~CKalvexIppDcRemIIR() override;

    // Builds the real, then the complex state; a failure throws
    // "CKalvexIppDcRemIIR::Initialize()->ippsIIRInitAlloc_32f() failed = %s\n".
    void Initialize() override;
    void Free() override;
    // Delay lines back to their start value.
    void Reset() override;

    // in == out allowed. Nothing happens before Initialize.
    void Filter(const Ipp32f* input, Ipp32f* output, int count);
    void Filter(const Ipp32fc* input, Ipp32fc* output, int count);

    bool IsInitialized() const { return _pStateReal && _pStateCplx; }

private:
    IppsIIRState_32f* _pStateReal = nullptr;
    IppsIIRState_32fc* _pStateCplx = nullptr;
};
