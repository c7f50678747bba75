/*
 * Checks de-emphasis time constants given in microseconds and converts them to seconds for the
 * complex and real first-order bases. The constructors fall back to 50 us on an invalid value,
 * while SetTau throws.
 */
#include "dsp/kalvexdsp/demod/KalvexIppWFmDeEmph.h"

#include <cmath>

bool KalvexDeEmphTauValid(float tauUs)
{
    if (!std::isfinite(tauUs))
        return false;
    // Rounding is half up: 49.6 and 74.5 pass as 50 and 75, 0.4 passes as none, and any negative
    // value also counts as none.
    const double r = std::floor((double)tauUs + 0.5);
    return r < 1.0 || r == 50.0 || r == 75.0;
}

// A value that rounds below 1 us is "none" (time constant 0: pass-through).
static float TauSeconds(float tauUs)
{
    // An accepted value is used unrounded, so 49.6 becomes 49.6e-6 s rather than 50e-6 s.
    return std::floor((double)tauUs + 0.5) < 1.0 ? 0.0f : tauUs * 1e-6f;
}

CKalvexIppWFmDeEmph::CKalvexIppWFmDeEmph(float sampleRate, float tauUs)
    : CKalvexIppCplxIir1(sampleRate, KalvexDeEmphTauValid(tauUs) ? TauSeconds(tauUs) : 50e-6f)
{
}

bool CKalvexIppWFmDeEmph::CheckTau(float tauUs)
{
    if (KalvexDeEmphTauValid(tauUs))
        return true;
    SetMessage("CKalvexIppWFmDeEmph::CheckTau() deemphasis constant must be 0 (none), 50us, 75us\n");
    return false;
}

void CKalvexIppWFmDeEmph::SetTau(float tauUs)
{
    if (!CheckTau(tauUs))
        ThrowInvalidArgument();
    // The check comes first, so a refused value throws before the base filter changes.
    CKalvexIppCplxIir1::SetTau(TauSeconds(tauUs));
}

CKalvexIppWFmDeEmphReal::CKalvexIppWFmDeEmphReal(float sampleRate, float tauUs)
    : CKalvexIppRealIir1(sampleRate, KalvexDeEmphTauValid(tauUs) ? TauSeconds(tauUs) : 50e-6f)
{
}

bool CKalvexIppWFmDeEmphReal::CheckTau(float tauUs)
{
    if (KalvexDeEmphTauValid(tauUs))
        return true;
    SetMessage("CKalvexIppWFmDeEmphReal::CheckTau() deemphasis constant must be 0 (none), 50us, 75us\n");
    return false;
}

void CKalvexIppWFmDeEmphReal::SetTau(float tauUs)
{
    if (!CheckTau(tauUs))
        ThrowInvalidArgument();
    CKalvexIppRealIir1::SetTau(TauSeconds(tauUs));
}
