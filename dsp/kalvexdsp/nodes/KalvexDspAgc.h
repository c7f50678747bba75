// AGC node "EDspAgcPre" (complex in and out): owns a real and a complex AGC
// kernel built for the demodulator rate and runs the one in use (the complex
// one) on every block. The owner sets rate, target, threshold, speed and
// manual gain on the kernel and then resets the node.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxAgc.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealAgc.h"

class CKalvexDspAgc : public CKalvexDspInPlace {
public:
    // rate > 0 (the kernels throw std::invalid_argument otherwise).
    CKalvexDspAgc(CKalvexDspObj* parent, int32_t id, float sampleRate, bool enable = true, int32_t blockLen = 1984,
                  const char* name = EDspAgcPre, bool propagate = false);

    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void FreeVar() override { _pAgc->Free(); }
    void InitializeKernel() override { _pAgc->Initialize(); }
    // Kernel Reset; a too long look-ahead throws from here and the node's
    // Reset prints it (the kernel keeps its previous length).
    void ResetVar() override { _pAgc->Reset(); }

    // The kernel in use (the complex one).
    CKalvexIppAgc* GetKernel() { return _pAgc; }
    CKalvexIppCplxAgc& GetCplxKernel() { return _cplxAgc; }

private:
    CKalvexIppRealAgc _realAgc;
    CKalvexIppCplxAgc _cplxAgc;
    CKalvexIppAgc* _pAgc;
};
