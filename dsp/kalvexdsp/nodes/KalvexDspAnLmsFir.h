// Automatic notch node "EDspNrAnFir" (real): leaky LMS filter of 256 taps with
// decorrelation delay 256 that outputs the error. Built with leak 1 - 10^-4
// and step 1e-2; the user parameters A, B (0..100) map to
//   leak = 1 - 10^(-(30 A + 1000) / 1000)   (A = 0: 0.9, A = 100: 0.9999)
//   step = 10^(-(3000 - 10 B) / 1000)       (B = 0: 0.001, B = 100: 0.01)
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspLmsRealFir.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"

class CKalvexDspAnLmsFir : public CKalvexDspLmsRealFir {
public:
    static constexpr int32_t kDefaultTaps = 256;
    static constexpr int32_t kDefaultDelay = 256;

    CKalvexDspAnLmsFir(CKalvexDspObj* parent, int32_t id, bool enable = false, int32_t blockLen = 1984,
                       const char* name = EDspNrAnFir, bool propagate = false);

protected:
    void _MapParams(int32_t a, int32_t b, float& leak, float& step) const override;
};
