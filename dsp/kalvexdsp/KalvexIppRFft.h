// Real FFT kernel of power-of-two size (2048 at construction) for the real
// fast-convolution filter. Spectra use the packed layout (R0, R1, I1, ...,
// R(N/2)); the inverse transform divides by N (IPP_FFT_DIV_INV_BY_N).
// Same life cycle as CKalvexIppCFft.
#pragma once

#include "DspIpp.h"

class CKalvexIppRFft : public CDspIppObj {
public:
    static constexpr int kDefaultSize = 2048;

    CKalvexIppRFft();
    ~CKalvexIppRFft() override;

    // Order or -1 with the reason in the message (size > 0, power of two).
    int CheckFftSize(int fftSize);
    bool CheckSize(int fftSize) override;
    // Invalid sizes throw std::invalid_argument and change nothing.
    void UpdateSize(int fftSize) override;
    void Initialize() override;
    void Free() override;

    // N real samples -> packed spectrum of N floats, and back.
    void Fwd(const Ipp32f* src, Ipp32f* dst);
    void Inv(const Ipp32f* src, Ipp32f* dst);

    int GetFftSize() const { return _fftSize; }
    int GetOrder() const { return _order; }
    bool IsInitialized() const { return _bInitialized; }
    const IppsFFTSpec_R_32f* GetSpec() const { return _pSpec; }
    Ipp8u* GetWorkBuffer() const { return _pBuffer; }

private:
    int _fftSize = 0;
    int _order = -1;
    int _flag = IPP_FFT_DIV_INV_BY_N;
    IppsFFTSpec_R_32f* _pSpec = nullptr;
    Ipp8u* _pBuffer = nullptr;
    bool _bInitialized = false;
};
