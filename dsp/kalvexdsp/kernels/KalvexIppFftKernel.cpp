/*
 * Wraps a library FFT plan of power-of-two size, used for both the complex and the real plan
 * through Plan's types and calls. The constructor and UpdateSize only check and store the size and
 * order. Initialize allocates the plan and its work buffer. Fwd and Inv throw until Initialize has
 * succeeded, and Free releases both again.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppFftKernel.h"

#include <cstdio>

template <class Plan>
CKalvexIppFftKernel<Plan>::CKalvexIppFftKernel(int fftSize)
{
    // A bad size is printed, not thrown, and _fftSize and _order keep their initial values.
    // Initialize then refuses any order below 0.
    try {
        const int order = CheckFftSize(fftSize);
        if (order < 0)
            ThrowMessage();
        _fftSize = fftSize;
        _order = order;
    } catch (const std::exception& e) {
        std::printf("%s EXCEPTION: %s\n", Plan::kName, e.what());
    }
}

template <class Plan>
CKalvexIppFftKernel<Plan>::~CKalvexIppFftKernel()
{
    Free();
}

template <class Plan>
int CKalvexIppFftKernel<Plan>::CheckFftSize(int fftSize)
{
    if (fftSize <= 0) {
        SetMessage("%s ERROR: fft size must be > %d", Plan::kCheckWhere, Plan::kSizeBound);
        return -1;
    }
    // Counts the significant bits: 1024 gives 11 and order 10. 1000 gives 10 and order 9, and
    // since 512 ≠ 1000 it fails below.
    int count = 0;
    for (int s = fftSize; s > 0; s >>= 1)
        ++count;
    const int order = count - 1;
    if ((1 << order) != fftSize) {
        SetMessage("%s ERROR: fft size must be power of two", Plan::kCheckWhere);
        return -1;
    }
    if (order > IPP_FFT_MAX_ORDER) {
        SetMessage("%s ERROR: fft size must be <= %d", Plan::kCheckWhere, 1 << IPP_FFT_MAX_ORDER);
        return -1;
    }
    return order;
}

template <class Plan>
bool CKalvexIppFftKernel<Plan>::CheckSize(int fftSize)
{
    return CheckFftSize(fftSize) >= 0;
}

template <class Plan>
void CKalvexIppFftKernel<Plan>::UpdateSize(int fftSize)
{
    // Only stores the new size. The plan is rebuilt by a later Initialize.
    const int order = CheckFftSize(fftSize);
    if (order < 0)
        ThrowInvalidArgument();
    _order = order;
    _fftSize = fftSize;
}

template <class Plan>
void CKalvexIppFftKernel<Plan>::Initialize()
{
    // Releasing first lets repeat calls replace the previous plan and buffer.
    Free();
    if (_order < 0) {
        SetMessage("%s::Initialize() ERROR: no valid fft size", Plan::kName);
        ThrowMessage();
    }
    // "()" gives the place text "<Name>()".
    _Check(Plan::InitAlloc(&_pSpec, _order, _flag, ippAlgHintNone), "()", Plan::kInitAllocName);
    int bytes = 0;
    _Check(Plan::GetBufSize(_pSpec, &bytes), "()", Plan::kGetBufSizeName);
    // The library reports the work-buffer size for this plan.
    _pBuffer = ippsMalloc_8u(bytes);
    if (!_pBuffer) {
        SetMessage("%s()  ERROR: fft buffer alloc failed", Plan::kName);
        ThrowMessage();
    }
    // Set last, so any failure above leaves Fwd and Inv refusing to run.
    _bInitialized = true;
}

template <class Plan>
void CKalvexIppFftKernel<Plan>::Free()
{
    if (_pSpec)
        Plan::FreeSpec(_pSpec);
    _pSpec = nullptr;
    ippsFree(_pBuffer);
    _pBuffer = nullptr;
    _bInitialized = false;
}

template <class Plan>
void CKalvexIppFftKernel<Plan>::Fwd(const Sample* src, Sample* dst)
{
    // Needs a successful Initialize, since it uses the plan and its work buffer.
    _RequireInitialized("Fwd");
    _Check(Plan::Forward(src, dst, _pSpec, _pBuffer), "::Fwd()", Plan::kForwardName);
}

template <class Plan>
void CKalvexIppFftKernel<Plan>::Inv(const Sample* src, Sample* dst)
{
    _RequireInitialized("Inv");
    _Check(Plan::Inverse(src, dst, _pSpec, _pBuffer), "::Inv()", Plan::kInverseName);
}

template <class Plan>
void CKalvexIppFftKernel<Plan>::_Check(IppStatus status, const char* method, const char* function)
{
    if (status >= 0)
        return;
    char where[64];
    std::snprintf(where, sizeof where, "%s%s", Plan::kName, method);
    CheckIpp(status, where, function);
}

template <class Plan>
void CKalvexIppFftKernel<Plan>::_RequireInitialized(const char* method)
{
    if (_bInitialized)
        return;
    SetMessage("%s::%s() ERROR: fft not initialized", Plan::kName, method);
    ThrowMessage();
}

// These provide the two plan kinds the FIR kernels use.
template class CKalvexIppFftKernel<KalvexIppCFftPlan>;
template class CKalvexIppFftKernel<KalvexIppRFftPlan>;
