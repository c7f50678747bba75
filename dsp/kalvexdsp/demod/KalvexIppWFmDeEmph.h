// De-emphasis of wide-band FM broadcast audio: the first-order low-pass
//     y[n] = (1 - c) x[n] + c y[n-1],  c = exp(-1 / (tau * rate))
// with the broadcast time constants 50 us (Europe) or 75 us (Americas).
// CKalvexIppWFmDeEmph filters stereo frames (left in the real part, right
// in the imaginary part), CKalvexIppWFmDeEmphReal mono samples.
//
// Time constants are given in microseconds here: a value that rounds to
// below 1 means "none", otherwise it must round to 50 or 75. Like their
// first-order bases the filters start disabled; the owner enables them for a
// time constant of at least 1 us.
#pragma once

#include "dsp/kalvexdsp/kernels/KalvexIppCplxIir1.h"
#include "dsp/kalvexdsp/kernels/KalvexIppRealIir1.h"

// The shared rule of both classes: floor(us + 0.5) < 1, 50 or 75.
bool KalvexDeEmphTauValid(float tauUs);

class CKalvexIppWFmDeEmph : public CKalvexIppCplxIir1 {
public:
    CKalvexIppWFmDeEmph(float sampleRate, float tauUs);

    // False with "CKalvexIppWFmDeEmph::CheckTau() deemphasis constant must
    // be 0 (none), 50us, 75us\n" in the message for any other value.
    bool CheckTau(float tauUs) override;
    // Microseconds; a changed value recomputes and resets. Values CheckTau
    // refuses throw std::invalid_argument and change nothing.
    void SetTau(float tauUs) override;
    float GetTauUs() const { return _tau * 1e6f; }
};

class CKalvexIppWFmDeEmphReal : public CKalvexIppRealIir1 {
public:
    CKalvexIppWFmDeEmphReal(float sampleRate, float tauUs);

    // As CKalvexIppWFmDeEmph::CheckTau, with "CKalvexIppWFmDeEmphReal::"
    // in the text.
    bool CheckTau(float tauUs) override;
    void SetTau(float tauUs) override;
    float GetTauUs() const { return _tau * 1e6f; }
};
