#include "KalvexIppCFft.h"

#include <cstdio>

CKalvexIppCFft::CKalvexIppCFft(int fftSize)
{
    _flag = IPP_FFT_DIV_INV_BY_N;
    try {
        const int order = CheckFftSize(fftSize);
        if (order < 0)
            ThrowMessage();
        _fftSize = fftSize;
        _order = order;
    } catch (const std::exception& e) {
        std::printf("CKalvexIppCFft EXCEPTION: %s\n", e.what());
    }
}

CKalvexIppCFft::~CKalvexIppCFft()
{
    Free();
}

int CKalvexIppCFft::CheckFftSize(int fftSize)
{
    if (fftSize <= 0) {
        SetMessage("CKalvexIppCFft::CheckFftSize() ERROR: fft size must be > 1");
        return -1;
    }
    int count = 0;
    for (int s = fftSize; s > 0; s >>= 1)
        ++count;
    const int order = count - 1;
    if ((1 << order) != fftSize) {
        SetMessage("CKalvexIppCFft::CheckFftSize() ERROR: fft size must be power of two");
        return -1;
    }
    if (order > IPP_FFT_MAX_ORDER) {
        SetMessage("CKalvexIppCFft::CheckFftSize() ERROR: fft size must be <= %d", 1 << IPP_FFT_MAX_ORDER);
        return -1;
    }
    return order;
}

bool CKalvexIppCFft::CheckSize(int fftSize)
{
    return CheckFftSize(fftSize) >= 0;
}

void CKalvexIppCFft::UpdateSize(int fftSize)
{
    const int order = CheckFftSize(fftSize);
    if (order < 0)
        ThrowInvalidArgument();
    _order = order;
    _fftSize = fftSize;
}

void CKalvexIppCFft::Initialize()
{
    Free();
    if (_order < 0) {
        SetMessage("CKalvexIppCFft::Initialize() ERROR: no valid fft size");
        ThrowMessage();
    }
    CheckIpp(ippsFFTInitAlloc_C_32fc(&_pSpec, _order, _flag, ippAlgHintNone), "CKalvexIppCFft()",
             "ippsFFTInitAlloc_C_32fc");
    int bytes = 0;
    CheckIpp(ippsFFTGetBufSize_C_32fc(_pSpec, &bytes), "CKalvexIppCFft()", "ippsFFTGetBufSize_C_32fc");
    _pBuffer = ippsMalloc_8u(bytes);
    if (!_pBuffer) {
        SetMessage("CKalvexIppCFft()  ERROR: fft buffer alloc failed");
        ThrowMessage();
    }
    _bInitialized = true;
}

void CKalvexIppCFft::Free()
{
    if (_pSpec)
        ippsFFTFree_C_32fc(_pSpec);
    _pSpec = nullptr;
    ippsFree(_pBuffer);
    _pBuffer = nullptr;
    _bInitialized = false;
}

void CKalvexIppCFft::Fwd(const Ipp32fc* src, Ipp32fc* dst)
{
    if (!_bInitialized) {
        SetMessage("CKalvexIppCFft::Fwd() ERROR: fft not initialized");
        ThrowMessage();
    }
    CheckIpp(ippsFFTFwd_CToC_32fc(src, dst, _pSpec, _pBuffer), "CKalvexIppCFft::Fwd()", "ippsFFTFwd_CToC_32fc");
}

void CKalvexIppCFft::Inv(const Ipp32fc* src, Ipp32fc* dst)
{
    if (!_bInitialized) {
        SetMessage("CKalvexIppCFft::Inv() ERROR: fft not initialized");
        ThrowMessage();
    }
    CheckIpp(ippsFFTInv_CToC_32fc(src, dst, _pSpec, _pBuffer), "CKalvexIppCFft::Inv()", "ippsFFTInv_CToC_32fc");
}
