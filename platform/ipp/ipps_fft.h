// Fast Fourier transforms of power-of-two sizes (2^order, order 0..20),
// complex-to-complex and real, single precision.
//
// Definitions (N = 2^order):
//   forward  X[k] = s_f * sum_n x[n] exp(-j 2 pi k n / N)
//   inverse  x[n] = s_i * sum_k X[k] exp(+j 2 pi k n / N)
// with the scale factors chosen by the flag given at initialisation:
//   IPP_FFT_DIV_FWD_BY_N   s_f = 1/N,       s_i = 1
//   IPP_FFT_DIV_INV_BY_N   s_f = 1,         s_i = 1/N
//   IPP_FFT_DIV_BY_SQRTN   s_f = 1/sqrt(N), s_i = 1/sqrt(N)
//   IPP_FFT_NODIV_BY_ANY   s_f = 1,         s_i = 1
// Any other flag value is ippStsFftFlagErr.
//
// Real transforms store the N/2+1 distinct bins of a real signal's spectrum
// in one of three layouts (Rk, Ik = real and imaginary part of X[k]):
//   Pack (N floats): R0, R1, I1, R2, I2, ..., R(N/2-1), I(N/2-1), R(N/2)
//   Perm (N floats): R0, R(N/2), R1, I1, ..., R(N/2-1), I(N/2-1)
//   CCS  (N+2 floats): R0, 0, R1, I1, ..., R(N/2-1), I(N/2-1), R(N/2), 0
// (for N = 1 Pack and Perm are just R0, and CCS is R0, 0). The inverse
// transforms read the same layouts and ignore the parts that are zero by
// symmetry.
//
// Work buffers: every transform takes a work buffer of at least
// ippsFFTGetBufSize_* bytes (any alignment); null makes the call allocate
// one itself (slower). A descriptor is read-only during transforms, so
// several threads may use one descriptor with their own work buffers.
// Source and destination may be the same array (in-place transform) or
// disjoint; partial overlap is not allowed.
#pragma once

#include "platform/ipp/ippcore.h"

enum {
    IPP_FFT_DIV_FWD_BY_N = 1,
    IPP_FFT_DIV_INV_BY_N = 2,
    IPP_FFT_DIV_BY_SQRTN = 4,
    IPP_FFT_NODIV_BY_ANY = 8,
};

// Largest accepted order.
constexpr int IPP_FFT_MAX_ORDER = 20;

struct IppsFFTSpec_C_32fc; // opaque
struct IppsFFTSpec_R_32f;  // opaque

// Creation and release. ippStsNullPtrErr for a null ppFFTSpec,
// ippStsFftOrderErr for an order outside 0..IPP_FFT_MAX_ORDER,
// ippStsFftFlagErr for a bad flag, ippStsMemAllocErr when memory or the
// transform plan cannot be obtained; *ppFFTSpec is null after any error.
IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int order, int flag, IppHintAlgorithm hint);
IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint);
// Null is ippStsNullPtrErr.
IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* pFFTSpec);
IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* pFFTSpec);

// Size in bytes of the work buffer (always > 0).
IppStatus ippsFFTGetBufSize_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pBufferSize);
IppStatus ippsFFTGetBufSize_R_32f(const IppsFFTSpec_R_32f* pFFTSpec, int* pBufferSize);
// Order and flag of a descriptor.
IppStatus ippsFFTGetOrder_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pOrder, int* pFlag);
IppStatus ippsFFTGetOrder_R_32f(const IppsFFTSpec_R_32f* pFFTSpec, int* pOrder, int* pFlag);

// Complex transforms of N samples.
IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTFwd_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer);

// Real transforms: N real samples <-> packed spectrum (layouts above).
IppStatus ippsFFTFwd_RToPack_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_PackToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTFwd_RToPerm_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_PermToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTFwd_RToPack_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_PackToR_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);

// Element-wise products of two spectra in the same packed layout (len = N,
// the length of the packed vectors): the spectrum of the circular
// convolution of the two real signals (times N for unscaled transforms).
IppStatus ippsMulPack_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsMulPack_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
IppStatus ippsMulPerm_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsMulPerm_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// Unpacks a Pack spectrum of lenDst = N bins into all N complex bins
// (the upper half by conjugate symmetry).
IppStatus ippsConjPack_32fc(const Ipp32f* pSrc, Ipp32fc* pDst, int lenDst);
