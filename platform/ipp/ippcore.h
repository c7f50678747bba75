// Our signal-processing primitive layer: the types, status codes and memory
// helpers shared by every primitive family (ipps_*.h). Semantics follow the
// primitives the kernels were designed around: negative status = error,
// positive = warning, 0 = no error.
#pragma once

#include <cstddef>
#include <cstdint>

using Ipp8u = std::uint8_t;
using Ipp16s = std::int16_t;
using Ipp16u = std::uint16_t;
using Ipp32s = std::int32_t;
using Ipp32u = std::uint32_t;
using Ipp64s = std::int64_t;
using Ipp32f = float;
using Ipp64f = double;

struct Ipp32fc {
    Ipp32f re;
    Ipp32f im;
};
struct Ipp64fc {
    Ipp64f re;
    Ipp64f im;
};

enum IppStatus : int {
    // warnings (> 0)
    ippStsDivByZero = 6,
    ippStsNoOperation = 1,
    // no error
    ippStsNoErr = 0,
    // errors (< 0)
    ippStsErr = -2,
    ippStsNoMemErr = -4,
    ippStsBadArgErr = -5,
    ippStsSizeErr = -6,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsFftOrderErr = -15,
    ippStsFftFlagErr = -16,
    ippStsStepErr = -14,
    ippStsRangeErr = -7,
    ippStsFIRLenErr = -26,
    ippStsFIRMRFactorErr = -28,
    ippStsFIRMRPhaseErr = -29,
    ippStsIIROrderErr = -25,
    ippStsHugeWinErr = -39,
    ippStsLengthErr = -119,
};

// Text for a status code ("ippStsNoErr: No errors" style); never null.
const char* ippGetStatusString(IppStatus status);

// 64-byte aligned allocation; null for a non-positive length or on failure.
Ipp8u* ippsMalloc_8u(int len);
Ipp16s* ippsMalloc_16s(int len);
Ipp32s* ippsMalloc_32s(int len);
Ipp32f* ippsMalloc_32f(int len);
Ipp64f* ippsMalloc_64f(int len);
Ipp32fc* ippsMalloc_32fc(int len);
void ippsFree(void* ptr);
