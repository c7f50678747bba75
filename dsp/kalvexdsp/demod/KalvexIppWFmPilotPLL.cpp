/*
 * Runs the 19 kHz pilot loop one block at a time. The constructor adds three reference buffers to
 * the base's work buffers. Process first fills the magnitude, complex-magnitude and
 * normalised-input buffers for the whole block, then steps the loop once per sample. Each step
 * writes the references from theta as it was before the step, forms the error, runs the loop
 * filter, advances theta and calls OnSample.
 */
#include "dsp/kalvexdsp/demod/KalvexIppWFmPilotPLL.h"

#include <cmath>
#include <numbers>

CKalvexIppWFmPilotPLL::CKalvexIppWFmPilotPLL(float sampleRate, float zeta, float fn, float f0, int32_t bufLen)
    : CKalvexIppWFmPLL(sampleRate, zeta, fn, f0, bufLen)
{
    _pRef19 = ippsMalloc_32fc(bufLen);
    _pRef38 = ippsMalloc_32fc(bufLen);
    _pRef57 = ippsMalloc_32fc(bufLen);
    // A throw from a constructor skips this class's destructor, so any buffer that was already
    // allocated is freed here before throwing.
    if (!_pRef19 || !_pRef38 || !_pRef57) {
        ippsFree(_pRef19);
        ippsFree(_pRef38);
        ippsFree(_pRef57);
        _pRef19 = _pRef38 = _pRef57 = nullptr;
        SetMessage("CKalvexIppWFmPilotPLL::CKalvexIppWFmPilotPLL() ipp bad alloc\n");
        ThrowMessage();
    }
    ippsZero_32fc(_pRef19, bufLen);
    ippsZero_32fc(_pRef38, bufLen);
    ippsZero_32fc(_pRef57, bufLen);
}

CKalvexIppWFmPilotPLL::~CKalvexIppWFmPilotPLL()
{
    ippsFree(_pRef19);
    ippsFree(_pRef38);
    ippsFree(_pRef57);
}

void CKalvexIppWFmPilotPLL::Process(const Ipp32fc* input, int32_t count)
{
    _CheckCount(count, "CKalvexIppWFmPilotPLL::Process()");
    if (count == 0 || !input)
        return;
    static const char* where = "CKalvexIppWFmPilotPLL::Process()";
    // The magnitudes of the whole block come from one primitive call; a negative status throws
    // CDspIppException naming this method and the primitive.
    CheckIpp(ippsMagnitude_32fc(input, _pMags, count), where, "ippsMagnitude_32fc");
    for (int32_t n = 0; n < count; ++n) {
        const float m = _pMags[n];
        _pCMags[n] = Ipp32fc{m, 0.0f};
        // x / |x|, computed only where it exists (no division by zero).
        _pNorm[n] = (m > 0.0f && std::isfinite(m)) ? Ipp32fc{input[n].re / m, input[n].im / m} : Ipp32fc{0.0f, 0.0f};
    }
    constexpr float pi = std::numbers::pi_v<float>;
    for (int32_t n = 0; n < count; ++n) {
        // The angle-sum identities give cos and sin of 2 theta and 3 theta from a single cos and
        // sin per sample.
        const float c = std::cos(_theta), s = std::sin(_theta);
        const float c2 = c * c - s * s, s2 = 2.0f * s * c;
        const float c3 = c * c2 - s * s2, s3 = s * c2 + c * s2;
        _pRef19[n] = Ipp32fc{c, -s};
        _pRef38[n] = Ipp32fc{-s2, -c2};
        _pRef57[n] = Ipp32fc{c3, -s3};
        float err = _lastError;
        const float m = _pMags[n];
        if (m > 0.0f && std::isfinite(m)) {
            const Ipp32fc& x = _pNorm[n];
            err = x.im * c - x.re * s; // Im{x e^{-j theta}}
            if (err > pi)
                err -= 2.0f * pi;
            else if (err < -pi)
                err += 2.0f * pi;
        }
        _lastError = err;
        _Advance(_LoopStep(err));
        // By the time OnSample runs, theta has already advanced, but the references at index n
        // still hold the phase from before this sample.
        OnSample(n);
    }
}
