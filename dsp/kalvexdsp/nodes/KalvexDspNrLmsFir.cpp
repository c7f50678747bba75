/*
 * Implements real LMS noise reduction with delay 1, 32 taps and the prediction as output.
 * _MapParams turns A and B into leak and step; for example, A = 50 gives leak = 1 - 10^-2.5 ≈
 * 0.99684, and B = 50 gives step = 0.01.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspNrLmsFir.h"

#include <cmath>

CKalvexDspNrLmsFir::CKalvexDspNrLmsFir(CKalvexDspObj* parent, int32_t id, bool enable, int32_t blockLen,
                                       const char* name, bool propagate)
    : CKalvexDspLmsRealFir(parent, id, name, enable, blockLen, kDefaultDelay, kDefaultTaps, 1.0f - 1e-4f, 1e-3f,
                           false, propagate)
{
}

void CKalvexDspNrLmsFir::_MapParams(int32_t a, int32_t b, float& leak, float& step) const
{
    leak = 1.0f - std::pow(10.0f, -(30.0f * (float)a + 1000.0f) / 1000.0f);
    step = std::pow(10.0f, -(20.0f * (float)b + 1000.0f) / 1000.0f);
}
