// Our signal-processing primitive layer: the types, status codes and memory
// helpers shared by every primitive family (ipps_*.h). Semantics follow the
// primitives the kernels were designed around: negative status = error,
// positive = warning, 0 = no error.
//
// Conventions shared by every function of the layer:
// - Arguments are checked before anything is written: a null pointer gives
//   ippStsNullPtrErr, a length <= 0 ippStsSizeErr, and nothing is touched.
// - A division by zero writes 0 (never Inf or NaN) and returns the warning
//   ippStsDivByZero; the other elements are computed normally.
// - "_I" forms work in place on their last vector argument.
// - Functions are reentrant; descriptor and state objects are owned by
//   one caller at a time (FFT descriptors may be shared for reading).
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
    ippStsNoOperation = 1,
    ippStsDivByZero = 6,
    ippStsDomain = 7,          // argument outside the function's domain (log of a negative value)
    ippStsSingularity = 8,     // argument at a singular point (log of 0)
    ippStsNonIntelCpu = 20,    // initialisation: processor of another vendor (library usable)
    ippStsNotSupportedCpu = 36, // initialisation: processor not supported
    // no error
    ippStsNoErr = 0,
    // errors (< 0)
    ippStsErr = -2,
    ippStsNoMemErr = -4,
    ippStsBadArgErr = -5,
    ippStsSizeErr = -6,
    ippStsRangeErr = -7,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsDivByZeroErr = -10,
    ippStsOutOfRangeErr = -11,
    ippStsStepErr = -14,
    ippStsFftOrderErr = -15,
    ippStsFftFlagErr = -16,
    ippStsContextMatchErr = -17, // the state or descriptor is not of the expected kind
    ippStsIIROrderErr = -25,
    ippStsFIRLenErr = -26,
    ippStsFIRMRFactorErr = -28,
    ippStsFIRMRPhaseErr = -29,
    ippStsSampleFactorErr = -31,
    ippStsSamplePhaseErr = -32,
    ippStsTonePhaseErr = -44,
    ippStsToneFreqErr = -45,
    ippStsToneMagnErr = -46,
    ippStsHugeWinErr = -39,
    ippStsLengthErr = -119,
};

// Algorithm hint accepted by FFT, sum and tone functions; every hint gives
// the same (accurate) result in this layer.
enum IppHintAlgorithm : int {
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2,
};

// Rounding of float-to-integer conversions.
enum IppRoundMode : int {
    ippRndZero = 0,      // toward zero (truncation)
    ippRndNear = 1,      // to nearest, ties to even
    ippRndFinancial = 2, // to nearest, ties away from zero
};

struct IppLibraryVersion {
    int major;
    int minor;
    int majorBuild;
    int build;
    char targetCpu[4];
    const char* Name;
    const char* Version;
    const char* BuildDate;
};

// Text for a status code ("ippStsNoErr: No errors" style); never null.
const char* ippGetStatusString(IppStatus status);

// Library initialisation: selects the code paths for this processor. Always
// ippStsNoErr here (the layer runs on any processor); calling it again is
// harmless.
IppStatus ippInit();
// Name and version of the signal-processing library; never null.
const IppLibraryVersion* ippsGetLibVersion();

// Floating-point control of the CALLING THREAD (x86 MXCSR; elsewhere these
// do nothing and return ippStsNoOperation).
// ippSetFlushToZero: value != 0 makes results that would be denormal 0.
// When pUMask is not null it receives the previous underflow-exception mask
// bit (1 = masked).
IppStatus ippSetFlushToZero(int value, unsigned int* pUMask);
// ippSetDenormAreZeros: value != 0 makes denormal operands read as 0.
IppStatus ippSetDenormAreZeros(int value);

// 64-byte aligned allocation; null for a non-positive length or on failure.
Ipp8u* ippsMalloc_8u(int len);
Ipp16s* ippsMalloc_16s(int len);
Ipp32s* ippsMalloc_32s(int len);
Ipp32f* ippsMalloc_32f(int len);
Ipp64f* ippsMalloc_64f(int len);
Ipp32fc* ippsMalloc_32fc(int len);
Ipp64fc* ippsMalloc_64fc(int len);
// Releases memory from any ippsMalloc_*; null is ignored.
void ippsFree(void* ptr);
