// Complex FFT kernel of power-of-two size for the fast-convolution filters.
// The inverse transform divides by N (flag IPP_FFT_DIV_INV_BY_N), the
// forward one does not.
//
// Life cycle: construct with a size (checked; an invalid size is printed as
// "CKalvexIppCFft EXCEPTION: %s" and leaves the kernel without a size), then
// Initialize to build the transform plan and work buffer; Free
// releases them. CheckSize/UpdateSize change the size; the owner calls Free
// and Initialize afterwards.
#pragma once

#include "DspIpp.h"

class CKalvexIppCFft : public CDspIppObj {
public:
    explicit CKalvexIppCFft(int fftSize);
    ~CKalvexIppCFft() override;

    // Order (log2 of the size) or -1 with the reason in the message: the size
    // must be > 0 and a power of two (1 is accepted, order 0).
    int CheckFftSize(int fftSize);
    bool CheckSize(int fftSize) override;
    // Stores size and order; an invalid size throws std::invalid_argument
    // with CheckFftSize's text and changes nothing.
    void UpdateSize(int fftSize) override;
    // Builds the transform plan and the work buffer (after freeing old ones);
    // throws CDspIppException on failure.
    void Initialize() override;
    void Free() override;

    // Transforms of GetFftSize() samples; src == dst allowed. Throw when the
    // kernel is not initialised or the primitive fails.
    void Fwd(const Ipp32fc* src, Ipp32fc* dst);
    void Inv(const Ipp32fc* src, Ipp32fc* dst);

    int GetFftSize() const { return _fftSize; }
    int GetOrder() const { return _order; }
    bool IsInitialized() const { return _bInitialized; }
    const IppsFFTSpec_C_32fc* GetSpec() const { return _pSpec; }
    Ipp8u* GetWorkBuffer() const { return _pBuffer; }

private:
    int _fftSize = 0;
    int _order = -1;
    int _flag = IPP_FFT_DIV_INV_BY_N;
    IppsFFTSpec_C_32fc* _pSpec = nullptr;
    Ipp8u* _pBuffer = nullptr;
    bool _bInitialized = false;
};
