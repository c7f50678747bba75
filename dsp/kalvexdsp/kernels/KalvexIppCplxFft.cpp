/*
 * Builds an IPP complex FFT spec and work buffer for a power-of-two size in the constructor and
 * runs forward transforms. Any failure throws CDspIppException with a formatted message.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppCplxFft.h"

#include <cstdio>

CKalvexIppCplxFft::CKalvexIppCplxFft(int fftSize)
{
    int order = -1;
    // Example: 1024 passes the bit test and the loop stops at order 10; 1000 fails it and leaves
    // order -1.
    if (fftSize > 0 && (fftSize & (fftSize - 1)) == 0)
        for (order = 0; (1 << order) < fftSize; ++order) {
        }
    if (order < 0 || order > IPP_FFT_MAX_ORDER) {
        std::snprintf(_message, sizeof(_message), "CKalvexIppCplxFft() ERROR: fft size must be power of two");
        throw CDspIppException(_message);
    }
    // The forward transform divides by N; the inverse does not.
    const IppStatus st = ippsFFTInitAlloc_C_32fc(&_pSpec, order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone);
    if (st < 0) {
        DspIppFormatError(_message, "CKalvexIppCplxFft()", "ippsFFTInitAlloc_C_32fc", st);
        throw CDspIppException(_message);
    }
    int bytes = 0;
    ippsFFTGetBufSize_C_32fc(_pSpec, &bytes);
    _pBuffer = ippsMalloc_8u(bytes);
    if (!_pBuffer) {
        // A destructor does not run after its constructor throws, so the spec is released here.
        ippsFFTFree_C_32fc(_pSpec);
        _pSpec = nullptr;
        std::snprintf(_message, sizeof(_message), "CKalvexIppCplxFft()  ERROR: fft buffer alloc failed");
        throw CDspIppException(_message);
    }
    _fftSize = fftSize;
}

CKalvexIppCplxFft::~CKalvexIppCplxFft()
{
    if (_pSpec)
        ippsFFTFree_C_32fc(_pSpec);
    ippsFree(_pBuffer);
}

void CKalvexIppCplxFft::Fwd(const Ipp32fc* src, Ipp32fc* dst)
{
    const IppStatus st = ippsFFTFwd_CToC_32fc(src, dst, _pSpec, _pBuffer);
    // Negative IPP statuses are errors; positive ones are warnings and pass.
    if (st < 0) {
        DspIppFormatError(_message, "CKalvexIppCplxFft::Fwd()", "ippsFFTFwd_CToC_32fc", st);
        throw CDspIppException(_message);
    }
}
