#include "KalvexIppRFft.h"

#include <cstdio>

CKalvexIppRFft::CKalvexIppRFft()
{
    const int fftSize = kDefaultSize;
    _flag = IPP_FFT_DIV_INV_BY_N;
    try {
        const int order = CheckFftSize(fftSize);
        if (order < 0)
            ThrowMessage();
        _fftSize = fftSize;
        _order = order;
    } catch (const std::exception& e) {
        std::printf("CKalvexIppRFft EXCEPTION: %s\n", e.what());
    }
}

CKalvexIppRFft::~CKalvexIppRFft()
{
    Free();
}

int CKalvexIppRFft::CheckFftSize(int fftSize)
{
    if (fftSize <= 0) {
        SetMessage("CKalvexIppRFft() CheckFftSize() ERROR: fft size must be > 0");
        return -1;
    }
    int count = 0;
    for (int s = fftSize; s > 0; s >>= 1)
        ++count;
    const int order = count - 1;
    if ((1 << order) != fftSize) {
        SetMessage("CKalvexIppRFft() CheckFftSize() ERROR: fft size must be power of two");
        return -1;
    }
    if (order > IPP_FFT_MAX_ORDER) {
        SetMessage("CKalvexIppRFft() CheckFftSize() ERROR: fft size must be <= %d", 1 << IPP_FFT_MAX_ORDER);
        return -1;
    }
    return order;
}

bool CKalvexIppRFft::CheckSize(int fftSize)
{
    return CheckFftSize(fftSize) >= 0;
}

void CKalvexIppRFft::UpdateSize(int fftSize)
{
    const int order = CheckFftSize(fftSize);
    if (order < 0)
        ThrowInvalidArgument();
    _order = order;
    _fftSize = fftSize;
}

void CKalvexIppRFft::Initialize()
{
    Free();
    if (_order < 0) {
        SetMessage("CKalvexIppRFft::Initialize() ERROR: no valid fft size");
        ThrowMessage();
    }
    CheckIpp(ippsFFTInitAlloc_R_32f(&_pSpec, _order, _flag, ippAlgHintNone), "CKalvexIppRFft()",
             "ippsFFTInitAlloc_R_32f");
    int bytes = 0;
    CheckIpp(ippsFFTGetBufSize_R_32f(_pSpec, &bytes), "CKalvexIppRFft()", "ippsFFTGetBufSize_R_32f");
    _pBuffer = ippsMalloc_8u(bytes);
    if (!_pBuffer) {
        SetMessage("CKalvexIppRFft()  ERROR: fft buffer alloc failed");
        ThrowMessage();
    }
    _bInitialized = true;
}

void CKalvexIppRFft::Free()
{
    if (_pSpec)
        ippsFFTFree_R_32f(_pSpec);
    _pSpec = nullptr;
    ippsFree(_pBuffer);
    _pBuffer = nullptr;
    _bInitialized = false;
}

void CKalvexIppRFft::Fwd(const Ipp32f* src, Ipp32f* dst)
{
    if (!_bInitialized) {
        SetMessage("CKalvexIppRFft::Fwd() ERROR: fft not initialized");
        ThrowMessage();
    }
    CheckIpp(ippsFFTFwd_RToPack_32f(src, dst, _pSpec, _pBuffer), "CKalvexIppRFft::Fwd()", "ippsFFTFwd_RToPack_32f");
}

void CKalvexIppRFft::Inv(const Ipp32f* src, Ipp32f* dst)
{
    if (!_bInitialized) {
        SetMessage("CKalvexIppRFft::Inv() ERROR: fft not initialized");
        ThrowMessage();
    }
    CheckIpp(ippsFFTInv_PackToR_32f(src, dst, _pSpec, _pBuffer), "CKalvexIppRFft::Inv()", "ippsFFTInv_PackToR_32f");
}
