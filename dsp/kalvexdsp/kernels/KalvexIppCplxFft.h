// Complex FFT embedded in every spectrum node: the transform plan is made at
// construction with the forward transform divided by N
// (IPP_FFT_DIV_FWD_BY_N) and lives until destruction. Errors at
// construction are thrown (CDspIppException) to the spectrum's constructor:
//   "CKalvexIppCplxFft() ERROR: fft size must be power of two"
//   "CKalvexIppCplxFft()->ippsFFTInitAlloc_C_32fc()  ERROR: %s"
//   "CKalvexIppCplxFft()  ERROR: fft buffer alloc failed"
#pragma once

#include "dsp/kalvexdsp/kernels/DspIpp.h"

class CKalvexIppCplxFft : public CDspIpp {
public:
    explicit CKalvexIppCplxFft(int fftSize);
    ~CKalvexIppCplxFft() override;

    // Forward transform of GetFftSize() samples, scaled by 1/N.
    void Fwd(const Ipp32fc* src, Ipp32fc* dst);

    int GetFftSize() const { return _fftSize; }
    const char* GetMessage() const { return _message; }

private:
    int _fftSize = 0;
    IppsFFTSpec_C_32fc* _pSpec = nullptr;
    Ipp8u* _pBuffer = nullptr;
    char _message[DSPIPP_MESSAGE_LEN] = {};
};
