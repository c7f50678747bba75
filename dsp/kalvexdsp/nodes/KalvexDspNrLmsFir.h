// Noise reduction node "EDspNrLmsFir" (real): leaky LMS filter of 32 taps with
// decorrelation delay 1 that outputs the prediction. Built with leak 1 - 10^-4
// and step 1e-3; the user parameters A, B (0..100) map to
//   leak = 1 - 10^(-(30 A + 1000) / 1000)   (A = 0: 0.9, A = 100: 0.9999)
//   step = 10^(-(20 B + 1000) / 1000)       (B = 0: 0.1, B = 100: 0.001)
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspLmsRealFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"

class CKalvexDspNrLmsFir : public CKalvexDspLmsRealFir {
public:
    static constexpr int32_t kDefaultTaps = 32;
    static constexpr int32_t kDefaultDelay = 1;

    CKalvexDspNrLmsFir(CKalvexDspObj* parent, int32_t id, bool enable = false, int32_t blockLen = 1984,
                       const char* name = EDspNrLmsFir, bool propagate = false);

protected:
    void _MapParams(int32_t a, int32_t b, float& leak, float& step) const override;
};
