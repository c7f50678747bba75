// Carrier loop of the RDS decoder, run once per RDS symbol (1187.5 per
// second): a decision-directed (Costas-type) loop for the two-phase symbols
// of the bi-phase coded RDS data (IEC 62106 1.4 to 1.6).
// Per sample: y = x e^{-j theta}; error = Im{y / |y|} x sign(Re{y}); the
// loop filter (step T = 1 / 1187.5) gives omega; theta += omega / 1187.5.
// The sign of the symbols is ambiguous by pi, which the differential coding
// of RDS removes.
#pragma once

#include "dsp/kalvexdsp/demod/KalvexIppWFmPLL.h"

class CKalvexIppWFmRdsPLL : public CKalvexIppWFmPLL {
public:
    static constexpr float kSymbolRate = 1187.5f;

    // The decoder's loop: rate 1187.5, zeta 0.8, fn 5 Hz, f0 0, buffers of
    // one sample. "CKalvexIppWFmRdsPLL::CKalvexIppWFmRdsPLL() ipp bad
    // alloc\n" when the oscillator buffer cannot be made.
    CKalvexIppWFmRdsPLL(float sampleRate = kSymbolRate, float zeta = 0.8f, float fn = 5.0f, float f0 = 0.0f,
                        int32_t bufLen = 1);
    ~CKalvexIppWFmRdsPLL() override;

    // The symbol loop keeps its rate: always true / no effect.
    bool CheckSampleRate(float) override { return true; }
    void SetSampleRate(float) override {}
    // count <= GetBufLen(); the outputs go to GetOutput().
    void Process(const Ipp32fc* input, int32_t count) override;
    // One symbol: returns x e^{-j theta} and advances the loop.
    Ipp32fc ProcessOne(Ipp32fc x);

    const Ipp32fc* GetOutput() const { return _pOsc; }

private:
    Ipp32fc* _pOsc = nullptr;
};
