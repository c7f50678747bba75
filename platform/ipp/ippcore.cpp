#include "platform/ipp/ippcore.h"

#include <cstdlib>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define ORVANE_HAVE_MXCSR 1
#endif

namespace {
template <class T>
T* alignedAlloc(int len)
{
    if (len <= 0)
        return nullptr;
    std::size_t bytes = static_cast<std::size_t>(len) * sizeof(T);
    bytes = (bytes + 63) & ~static_cast<std::size_t>(63);
    return static_cast<T*>(std::aligned_alloc(64, bytes));
}

#ifdef ORVANE_HAVE_MXCSR
constexpr unsigned int kMxcsrFlushToZero = 0x8000;   // FTZ, bit 15
constexpr unsigned int kMxcsrDenormAreZero = 0x0040; // DAZ, bit 6
constexpr unsigned int kMxcsrUnderflowMask = 0x0800; // UM, bit 11
#endif
} // namespace

Ipp8u* ippsMalloc_8u(int len) { return alignedAlloc<Ipp8u>(len); }
Ipp16s* ippsMalloc_16s(int len) { return alignedAlloc<Ipp16s>(len); }
Ipp32s* ippsMalloc_32s(int len) { return alignedAlloc<Ipp32s>(len); }
Ipp32f* ippsMalloc_32f(int len) { return alignedAlloc<Ipp32f>(len); }
Ipp64f* ippsMalloc_64f(int len) { return alignedAlloc<Ipp64f>(len); }
Ipp32fc* ippsMalloc_32fc(int len) { return alignedAlloc<Ipp32fc>(len); }
Ipp64fc* ippsMalloc_64fc(int len) { return alignedAlloc<Ipp64fc>(len); }
void ippsFree(void* ptr) { std::free(ptr); }

IppStatus ippInit()
{
    return ippStsNoErr;
}

const IppLibraryVersion* ippsGetLibVersion()
{
    static const IppLibraryVersion version = {
        1, 0, 0, 0, {'g', 'e', 'n', '\0'}, "orvane_ipp", "1.0.0", __DATE__,
    };
    return &version;
}

IppStatus ippSetFlushToZero(int value, unsigned int* pUMask)
{
#ifdef ORVANE_HAVE_MXCSR
    unsigned int csr = _mm_getcsr();
    if (pUMask)
        *pUMask = (csr & kMxcsrUnderflowMask) ? 1u : 0u;
    if (value)
        csr |= kMxcsrFlushToZero;
    else
        csr &= ~kMxcsrFlushToZero;
    _mm_setcsr(csr);
    return ippStsNoErr;
#else
    (void)value;
    if (pUMask)
        *pUMask = 1u;
    return ippStsNoOperation;
#endif
}

IppStatus ippSetDenormAreZeros(int value)
{
#ifdef ORVANE_HAVE_MXCSR
    unsigned int csr = _mm_getcsr();
    if (value)
        csr |= kMxcsrDenormAreZero;
    else
        csr &= ~kMxcsrDenormAreZero;
    _mm_setcsr(csr);
    return ippStsNoErr;
#else
    (void)value;
    return ippStsNoOperation;
#endif
}

const char* ippGetStatusString(IppStatus status)
{
    switch (status) {
    case ippStsNoErr: return "ippStsNoErr: No errors";
    case ippStsNoOperation: return "ippStsNoOperation: No operation has been executed";
    case ippStsDivByZero: return "ippStsDivByZero: Zero value(s) for the divisor in the Div function";
    case ippStsDomain: return "ippStsDomain: Argument is out of the function domain";
    case ippStsSingularity: return "ippStsSingularity: Argument is the singularity point of the function";
    case ippStsNonIntelCpu: return "ippStsNonIntelCpu: The target CPU is not Genuine Intel";
    case ippStsNotSupportedCpu: return "ippStsNotSupportedCpu: The CPU is not supported";
    case ippStsErr: return "ippStsErr: Unknown/unspecified error";
    case ippStsNoMemErr: return "ippStsNoMemErr: Not enough memory for the operation";
    case ippStsBadArgErr: return "ippStsBadArgErr: Incorrect arg/param of the function";
    case ippStsSizeErr: return "ippStsSizeErr: Incorrect value for data size";
    case ippStsRangeErr: return "ippStsRangeErr: Incorrect values for bounds";
    case ippStsNullPtrErr: return "ippStsNullPtrErr: Null pointer error";
    case ippStsMemAllocErr: return "ippStsMemAllocErr: Memory allocated for the operation is not enough";
    case ippStsDivByZeroErr: return "ippStsDivByZeroErr: An attempt to divide by zero";
    case ippStsOutOfRangeErr: return "ippStsOutOfRangeErr: Argument is out of range, or point is outside the image";
    case ippStsStepErr: return "ippStsStepErr: Step value is not valid";
    case ippStsFftOrderErr: return "ippStsFftOrderErr: Invalid value for the FFT order";
    case ippStsFftFlagErr: return "ippStsFftFlagErr: Incorrect value for the FFT flag";
    case ippStsContextMatchErr: return "ippStsContextMatchErr: Context parameter does not match the operation";
    case ippStsIIROrderErr: return "ippStsIIROrderErr: Order of an IIR filter is not valid";
    case ippStsFIRLenErr: return "ippStsFIRLenErr: Length of a FIR filter is not valid";
    case ippStsFIRMRFactorErr: return "ippStsFIRMRFactorErr: Invalid values for up or down sampling factors";
    case ippStsFIRMRPhaseErr: return "ippStsFIRMRPhaseErr: Invalid values for up or down phases";
    case ippStsSampleFactorErr: return "ippStsSampleFactorErr: Sampling factor is less than or equal to zero";
    case ippStsSamplePhaseErr: return "ippStsSamplePhaseErr: Phase value is out of range: 0 <= phase < factor";
    case ippStsTonePhaseErr: return "ippStsTonePhaseErr: Tone phase is out of range: 0 <= phase < 2*PI";
    case ippStsToneFreqErr: return "ippStsToneFreqErr: Tone frequency is out of range";
    case ippStsToneMagnErr: return "ippStsToneMagnErr: Tone magnitude is less than or equal to zero";
    case ippStsHugeWinErr: return "ippStsHugeWinErr: Kaiser window is too big";
    case ippStsLengthErr: return "ippStsLengthErr: Incorrect value for string length";
    }
    return "Unknown status";
}
