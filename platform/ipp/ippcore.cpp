#include "platform/ipp/ippcore.h"

#include <cstdlib>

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
} // namespace

Ipp8u* ippsMalloc_8u(int len) { return alignedAlloc<Ipp8u>(len); }
Ipp16s* ippsMalloc_16s(int len) { return alignedAlloc<Ipp16s>(len); }
Ipp32s* ippsMalloc_32s(int len) { return alignedAlloc<Ipp32s>(len); }
Ipp32f* ippsMalloc_32f(int len) { return alignedAlloc<Ipp32f>(len); }
Ipp64f* ippsMalloc_64f(int len) { return alignedAlloc<Ipp64f>(len); }
Ipp32fc* ippsMalloc_32fc(int len) { return alignedAlloc<Ipp32fc>(len); }
void ippsFree(void* ptr) { std::free(ptr); }

const char* ippGetStatusString(IppStatus status)
{
    switch (status) {
    case ippStsNoErr: return "ippStsNoErr: No errors";
    case ippStsNoOperation: return "ippStsNoOperation: No operation has been executed";
    case ippStsDivByZero: return "ippStsDivByZero: Zero value(s) for the divisor in the Div function";
    case ippStsErr: return "ippStsErr: Unknown/unspecified error";
    case ippStsNoMemErr: return "ippStsNoMemErr: Not enough memory for the operation";
    case ippStsBadArgErr: return "ippStsBadArgErr: Incorrect arg/param of the function";
    case ippStsSizeErr: return "ippStsSizeErr: Incorrect value for data size";
    case ippStsNullPtrErr: return "ippStsNullPtrErr: Null pointer error";
    case ippStsMemAllocErr: return "ippStsMemAllocErr: Memory allocated for the operation is not enough";
    case ippStsRangeErr: return "ippStsRangeErr: Incorrect values for bounds";
    case ippStsStepErr: return "ippStsStepErr: Step value is not valid";
    case ippStsFftOrderErr: return "ippStsFftOrderErr: Invalid value for the FFT order";
    case ippStsFftFlagErr: return "ippStsFftFlagErr: Incorrect value for the FFT flag";
    case ippStsFIRLenErr: return "ippStsFIRLenErr: Length of a FIR filter is not valid";
    case ippStsFIRMRFactorErr: return "ippStsFIRMRFactorErr: Invalid values for up or down sampling factors";
    case ippStsFIRMRPhaseErr: return "ippStsFIRMRPhaseErr: Invalid values for up or down phases";
    case ippStsIIROrderErr: return "ippStsIIROrderErr: Order of an IIR filter is not valid";
    case ippStsHugeWinErr: return "ippStsHugeWinErr: Kaiser window is too big";
    case ippStsLengthErr: return "ippStsLengthErr: Incorrect value for string length";
    }
    return "Unknown status";
}
