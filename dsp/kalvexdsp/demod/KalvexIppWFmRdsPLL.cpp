/*
 * Runs the RDS carrier loop one symbol at a time. ProcessOne derotates a symbol by theta, forms
 * the decision-directed error, steps the shared loop filter and advances theta. Process applies
 * ProcessOne to a block and stores each derotated symbol in the output buffer.
 */
#include "dsp/kalvexdsp/demod/KalvexIppWFmRdsPLL.h"

#include <cmath>

CKalvexIppWFmRdsPLL::CKalvexIppWFmRdsPLL(float sampleRate, float zeta, float fn, float f0, int32_t bufLen)
    : CKalvexIppWFmPLL(sampleRate, zeta, fn, f0, bufLen)
{
    _pOsc = ippsMalloc_32fc(bufLen);
    if (!_pOsc) {
        SetMessage("CKalvexIppWFmRdsPLL::CKalvexIppWFmRdsPLL() ipp bad alloc\n");
        ThrowMessage();
    }
    ippsZero_32fc(_pOsc, bufLen);
}

CKalvexIppWFmRdsPLL::~CKalvexIppWFmRdsPLL()
{
    ippsFree(_pOsc);
}

Ipp32fc CKalvexIppWFmRdsPLL::ProcessOne(Ipp32fc x)
{
    const float c = std::cos(_theta), s = std::sin(_theta);
    const Ipp32fc y{x.re * c + x.im * s, x.im * c - x.re * s}; // x e^{-j theta}
    float err = 0.0f;
    const float m = std::sqrt(y.re * y.re + y.im * y.im);
    if (m > 0.0f && std::isfinite(m)) {
        // When Re{y} is 0 the sign is 0, so the error is 0 and a symbol on the decision boundary
        // does not steer the loop.
        const float sgn = (y.re > 0.0f) ? 1.0f : (y.re < 0.0f ? -1.0f : 0.0f);
        err = (y.im / m) * sgn;
    }
    _lastError = err;
    _Advance(_LoopStep(err));
    return y;
}

void CKalvexIppWFmRdsPLL::Process(const Ipp32fc* input, int32_t count)
{
    _CheckCount(count, "CKalvexIppWFmRdsPLL::Process()");
    if (!input)
        return;
    for (int32_t n = 0; n < count; ++n) {
        _pOsc[n] = ProcessOne(input[n]);
        OnSample(n);
    }
}
