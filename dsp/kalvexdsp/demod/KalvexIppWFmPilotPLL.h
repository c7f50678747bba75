// 19 kHz pilot PLL of FM stereo (ITU-R BS.450: pilot sin(wp t), stereo
// sub-carrier sin(2 wp t), RDS sub-carrier locked to the third harmonic,
// IEC 62106 1.1). The input is the pilot band as an analytic signal (the
// complex band filter's output); the loop locks theta to the pilot's phase
// and writes, for every input sample, three references for the phase theta
// it had before that sample:
//   e^{-j theta}                 pilot,
//   (-sin 2 theta, -cos 2 theta) 38 kHz: multiplying the analytic L-R band
//                                by it gives (L - R) / 2 x (band gain) in
//                                the real part,
//   e^{-j 3 theta}               57 kHz, for mixing RDS to base-band.
// Phase error per sample: Im{x / |x| e^{-j theta}} wrapped into [-pi, pi]; a
// sample of magnitude 0 (or not finite) repeats the previous error.
#pragma once

#include "dsp/kalvexdsp/demod/KalvexIppWFmPLL.h"

class CKalvexIppWFmPilotPLL : public CKalvexIppWFmPLL {
public:
    // The reference buffers hold bufLen samples ("CKalvexIppWFmPilotPLL::
    // CKalvexIppWFmPilotPLL() ipp bad alloc\n" when they cannot be made).
    CKalvexIppWFmPilotPLL(float sampleRate, float zeta, float fn, float f0, int32_t bufLen);
    ~CKalvexIppWFmPilotPLL() override;

    // count <= GetBufLen() (else std::invalid_argument).
    void Process(const Ipp32fc* input, int32_t count) override;

    const Ipp32fc* GetRef19() const { return _pRef19; }
    const Ipp32fc* GetRef38() const { return _pRef38; }
    const Ipp32fc* GetRef57() const { return _pRef57; }

private:
    Ipp32fc* _pRef19 = nullptr;
    Ipp32fc* _pRef38 = nullptr;
    Ipp32fc* _pRef57 = nullptr;
};
