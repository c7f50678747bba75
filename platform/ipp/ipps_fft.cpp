// FFTs on FFTW3 (single precision).
//
// FFTW's planner is not thread-safe, so every plan is made and destroyed
// under one process-wide mutex, always with FFTW_ESTIMATE (no measuring on
// the sample path: a descriptor is ready in well under a millisecond).
// Executing a plan on new arrays (fftwf_execute_dft & co.) is thread-safe
// and is what the transforms do; a plan is only valid for arrays of the
// same in-place-ness and SIMD alignment as the ones it was made for, so a
// descriptor holds one plan per combination it may meet and picks one
// per call.
#include "platform/ipp/ipps_fft.h"

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/ipp/ipps_check.h"

namespace {

std::mutex& PlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool ValidFlag(int flag)
{
    return flag == IPP_FFT_DIV_FWD_BY_N || flag == IPP_FFT_DIV_INV_BY_N || flag == IPP_FFT_DIV_BY_SQRTN ||
           flag == IPP_FFT_NODIV_BY_ANY;
}

void ScalesFor(int flag, int n, float* pFwd, float* pInv)
{
    const double inv = 1.0 / n;
    const double isq = 1.0 / std::sqrt(static_cast<double>(n));
    *pFwd = 1.0f;
    *pInv = 1.0f;
    switch (flag) {
    case IPP_FFT_DIV_FWD_BY_N: *pFwd = static_cast<float>(inv); break;
    case IPP_FFT_DIV_INV_BY_N: *pInv = static_cast<float>(inv); break;
    case IPP_FFT_DIV_BY_SQRTN:
        *pFwd = static_cast<float>(isq);
        *pInv = static_cast<float>(isq);
        break;
    default: break;
    }
}

bool IsAligned(const void* p)
{
    return fftwf_alignment_of(const_cast<float*>(static_cast<const float*>(p))) == 0;
}

void ScaleFloats(float* p, std::size_t count, float scale)
{
    if (scale == 1.0f)
        return;
    for (std::size_t i = 0; i < count; ++i)
        p[i] *= scale;
}

// 64-byte aligned pointer inside a caller's work buffer.
void* AlignUp(void* p)
{
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<void*>((v + 63) & ~static_cast<std::uintptr_t>(63));
}

} // namespace

// Named rather than unnamed: the descriptors below are the interface's own
// types (declared by its header with external linkage) and derive from it.
namespace ipps_fft {

// What both kinds of descriptor hold besides their plans.
struct SpecHead {
    std::uint32_t magic;
    int order;
    int flag;
    int n;
    float scaleFwd;
    float scaleInv;
};

} // namespace ipps_fft

struct IppsFFTSpec_C_32fc : ipps_fft::SpecHead {
    static constexpr std::uint32_t kMagic = 0x46465443; // "CTFF"
    // [in-place][aligned]
    fftwf_plan fwd[2][2];
    fftwf_plan inv[2][2];
};

struct IppsFFTSpec_R_32f : ipps_fft::SpecHead {
    static constexpr std::uint32_t kMagic = 0x46465452; // "RTFF"
    // Forward: real source (by alignment) -> aligned half spectrum scratch.
    fftwf_plan fwd[2];
    // Inverse: aligned half spectrum scratch -> real destination (by alignment).
    fftwf_plan inv[2];
};

namespace {

void DestroyPlansLocked(fftwf_plan* plans, int count)
{
    for (int i = 0; i < count; ++i)
        if (plans[i])
            fftwf_destroy_plan(plans[i]);
}

void DestroyPlansLocked(IppsFFTSpec_C_32fc* spec)
{
    DestroyPlansLocked(&spec->fwd[0][0], 4);
    DestroyPlansLocked(&spec->inv[0][0], 4);
}

void DestroyPlansLocked(IppsFFTSpec_R_32f* spec)
{
    DestroyPlansLocked(spec->fwd, 2);
    DestroyPlansLocked(spec->inv, 2);
}

// The plans of a descriptor whose size is set; false when one cannot be
// made (those made are left for DestroyPlansLocked).
bool MakePlansLocked(IppsFFTSpec_C_32fc* spec)
{
    fftwf_complex* a = fftwf_alloc_complex(static_cast<std::size_t>(spec->n));
    fftwf_complex* b = fftwf_alloc_complex(static_cast<std::size_t>(spec->n));
    bool ok = a && b;
    for (int inPlace = 0; inPlace < 2 && ok; ++inPlace) {
        for (int aligned = 0; aligned < 2 && ok; ++aligned) {
            const unsigned flags =
                FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED) | (inPlace ? 0u : FFTW_PRESERVE_INPUT);
            fftwf_complex* out = inPlace ? a : b;
            spec->fwd[inPlace][aligned] = fftwf_plan_dft_1d(spec->n, a, out, FFTW_FORWARD, flags);
            spec->inv[inPlace][aligned] = fftwf_plan_dft_1d(spec->n, a, out, FFTW_BACKWARD, flags);
            ok = spec->fwd[inPlace][aligned] && spec->inv[inPlace][aligned];
        }
    }
    fftwf_free(a);
    fftwf_free(b);
    return ok;
}

bool MakePlansLocked(IppsFFTSpec_R_32f* spec)
{
    float* r = fftwf_alloc_real(static_cast<std::size_t>(spec->n));
    fftwf_complex* c = fftwf_alloc_complex(static_cast<std::size_t>(spec->n / 2 + 1));
    bool ok = r && c;
    for (int aligned = 0; aligned < 2 && ok; ++aligned) {
        const unsigned align = aligned ? 0u : FFTW_UNALIGNED;
        spec->fwd[aligned] = fftwf_plan_dft_r2c_1d(spec->n, r, c, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT | align);
        spec->inv[aligned] = fftwf_plan_dft_c2r_1d(spec->n, c, r, FFTW_ESTIMATE | FFTW_DESTROY_INPUT | align);
        ok = spec->fwd[aligned] && spec->inv[aligned];
    }
    fftwf_free(r);
    fftwf_free(c);
    return ok;
}

// Work buffer bytes: the complex transforms need no scratch, but a small
// positive size keeps callers that allocate "size" bytes and test the
// pointer working; the real ones keep their half spectrum there.
int WorkBytes(const IppsFFTSpec_C_32fc*)
{
    return 64;
}

int WorkBytes(const IppsFFTSpec_R_32f* spec)
{
    return static_cast<int>((spec->n / 2 + 1) * sizeof(fftwf_complex)) + 64;
}

template <class Spec>
const Spec* AsSpec(const Spec* p)
{
    return (p && p->magic == Spec::kMagic) ? p : nullptr;
}

template <class Spec>
IppStatus InitSpec(Spec** ppFFTSpec, int order, int flag)
{
    if (!ppFFTSpec)
        return ippStsNullPtrErr;
    *ppFFTSpec = nullptr;
    if (order < 0 || order > IPP_FFT_MAX_ORDER)
        return ippStsFftOrderErr;
    if (!ValidFlag(flag))
        return ippStsFftFlagErr;

    auto* spec = new (std::nothrow) Spec{};
    if (!spec)
        return ippStsMemAllocErr;
    spec->magic = Spec::kMagic;
    spec->order = order;
    spec->flag = flag;
    spec->n = 1 << order;
    ScalesFor(flag, spec->n, &spec->scaleFwd, &spec->scaleInv);

    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        ok = MakePlansLocked(spec);
        if (!ok)
            DestroyPlansLocked(spec);
    }
    if (!ok) {
        delete spec;
        return ippStsMemAllocErr;
    }
    *ppFFTSpec = spec;
    return ippStsNoErr;
}

template <class Spec>
IppStatus FreeSpec(Spec* pFFTSpec)
{
    if (!pFFTSpec)
        return ippStsNullPtrErr;
    if (!AsSpec(pFFTSpec))
        return ippStsContextMatchErr;
    {
        std::lock_guard<std::mutex> lock(PlannerMutex());
        DestroyPlansLocked(pFFTSpec);
    }
    pFFTSpec->magic = 0;
    delete pFFTSpec;
    return ippStsNoErr;
}

template <class Spec>
IppStatus GetBufSize(const Spec* pFFTSpec, int* pBufferSize)
{
    if (!pFFTSpec || !pBufferSize)
        return ippStsNullPtrErr;
    if (!AsSpec(pFFTSpec))
        return ippStsContextMatchErr;
    *pBufferSize = WorkBytes(pFFTSpec);
    return ippStsNoErr;
}

template <class Spec>
IppStatus GetOrder(const Spec* pFFTSpec, int* pOrder, int* pFlag)
{
    if (!pFFTSpec || !pOrder || !pFlag)
        return ippStsNullPtrErr;
    if (!AsSpec(pFFTSpec))
        return ippStsContextMatchErr;
    *pOrder = pFFTSpec->order;
    *pFlag = pFFTSpec->flag;
    return ippStsNoErr;
}

IppStatus ComplexTransform(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pSpec, bool forward)
{
    if (!pSrc || !pDst || !pSpec)
        return ippStsNullPtrErr;
    if (!AsSpec(pSpec))
        return ippStsContextMatchErr;
    const int inPlace = (static_cast<const void*>(pSrc) == static_cast<const void*>(pDst)) ? 1 : 0;
    const int aligned = (IsAligned(pSrc) && IsAligned(pDst)) ? 1 : 0;
    fftwf_plan plan = forward ? pSpec->fwd[inPlace][aligned] : pSpec->inv[inPlace][aligned];
    // FFTW's new-array execution does not write its input when out of place.
    fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(const_cast<Ipp32fc*>(pSrc)),
                      reinterpret_cast<fftwf_complex*>(pDst));
    ScaleFloats(reinterpret_cast<float*>(pDst), 2 * static_cast<std::size_t>(pSpec->n),
                forward ? pSpec->scaleFwd : pSpec->scaleInv);
    return ippStsNoErr;
}

enum class Layout { Pack, Perm, Ccs };

// Scratch of n/2+1 complex values: inside the caller's work buffer, or
// allocated for this call when there is none.
class HalfSpectrum {
public:
    HalfSpectrum(const IppsFFTSpec_R_32f* spec, Ipp8u* pBuffer)
    {
        if (pBuffer) {
            _p = static_cast<fftwf_complex*>(AlignUp(pBuffer));
        } else {
            _owned = fftwf_alloc_complex(static_cast<std::size_t>(spec->n / 2 + 1));
            _p = _owned;
        }
    }
    ~HalfSpectrum()
    {
        if (_owned)
            fftwf_free(_owned);
    }
    HalfSpectrum(const HalfSpectrum&) = delete;
    HalfSpectrum& operator=(const HalfSpectrum&) = delete;
    fftwf_complex* get() const { return _p; }

private:
    fftwf_complex* _p = nullptr;
    fftwf_complex* _owned = nullptr;
};

// Copies between a layout of n floats (n + 2 for CCS) and the half spectrum
// c of n/2+1 bins: kToLayout writes the layout from c scaled by s (Flat is
// float), otherwise c is read from the layout (Flat is const float) and the
// imaginary parts that are zero by symmetry are set to zero.
template <bool kToLayout, class Flat>
void MapLayout(Flat* flat, fftwf_complex* c, int n, Layout layout, float s)
{
    const auto move = [=](Flat& f, float& z) {
        if constexpr (kToLayout)
            f = z * s;
        else
            z = f;
    };
    const int h = n / 2;
    if constexpr (!kToLayout) {
        c[0][1] = 0.0f;
        c[h][1] = 0.0f;
    }
    switch (layout) {
    case Layout::Pack:
        move(flat[0], c[0][0]);
        for (int k = 1; k < h; ++k) {
            move(flat[2 * k - 1], c[k][0]);
            move(flat[2 * k], c[k][1]);
        }
        if (n >= 2)
            move(flat[n - 1], c[h][0]);
        break;
    case Layout::Perm:
        move(flat[0], c[0][0]);
        if (n >= 2)
            move(flat[1], c[h][0]);
        for (int k = 1; k < h; ++k) {
            move(flat[2 * k], c[k][0]);
            move(flat[2 * k + 1], c[k][1]);
        }
        break;
    case Layout::Ccs:
        for (int k = 0; k <= h; ++k) {
            move(flat[2 * k], c[k][0]);
            if (k != 0 && 2 * k != n)
                move(flat[2 * k + 1], c[k][1]);
            else if constexpr (kToLayout)
                flat[2 * k + 1] = 0.0f;
        }
        break;
    }
}

IppStatus RealTransform(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pSpec, Ipp8u* pBuffer,
                        Layout layout, bool forward)
{
    if (!pSrc || !pDst || !pSpec)
        return ippStsNullPtrErr;
    if (!AsSpec(pSpec))
        return ippStsContextMatchErr;
    HalfSpectrum half(pSpec, pBuffer);
    fftwf_complex* c = half.get();
    if (!c)
        return ippStsMemAllocErr;
    const int n = pSpec->n;
    if (forward) {
        fftwf_execute_dft_r2c(pSpec->fwd[IsAligned(pSrc) ? 1 : 0], const_cast<float*>(pSrc), c);
        MapLayout<true>(pDst, c, n, layout, pSpec->scaleFwd);
    } else {
        MapLayout<false>(pSrc, c, n, layout, 1.0f);
        // The source has been consumed into the scratch, so pSrc == pDst is fine.
        fftwf_execute_dft_c2r(pSpec->inv[IsAligned(pDst) ? 1 : 0], c, pDst);
        ScaleFloats(pDst, static_cast<std::size_t>(n), pSpec->scaleInv);
    }
    return ippStsNoErr;
}

} // namespace

// ---- descriptors ----------------------------------------------------------

IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int order, int flag, IppHintAlgorithm)
{
    return InitSpec(ppFFTSpec, order, flag);
}

IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm)
{
    return InitSpec(ppFFTSpec, order, flag);
}

IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* pFFTSpec) { return FreeSpec(pFFTSpec); }
IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* pFFTSpec) { return FreeSpec(pFFTSpec); }

IppStatus ippsFFTGetBufSize_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pBufferSize)
{
    return GetBufSize(pFFTSpec, pBufferSize);
}

IppStatus ippsFFTGetBufSize_R_32f(const IppsFFTSpec_R_32f* pFFTSpec, int* pBufferSize)
{
    return GetBufSize(pFFTSpec, pBufferSize);
}

IppStatus ippsFFTGetOrder_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pOrder, int* pFlag)
{
    return GetOrder(pFFTSpec, pOrder, pFlag);
}

IppStatus ippsFFTGetOrder_R_32f(const IppsFFTSpec_R_32f* pFFTSpec, int* pOrder, int* pFlag)
{
    return GetOrder(pFFTSpec, pOrder, pFlag);
}

// ---- transforms --------------------------------------------------------------

IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*)
{
    return ComplexTransform(pSrc, pDst, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*)
{
    return ComplexTransform(pSrc, pDst, pFFTSpec, false);
}

IppStatus ippsFFTFwd_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*)
{
    return ComplexTransform(pSrcDst, pSrcDst, pFFTSpec, true);
}

IppStatus ippsFFTInv_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u*)
{
    return ComplexTransform(pSrcDst, pSrcDst, pFFTSpec, false);
}

IppStatus ippsFFTFwd_RToPack_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return RealTransform(pSrc, pDst, pFFTSpec, pBuffer, Layout::Pack, true);
}

IppStatus ippsFFTInv_PackToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return RealTransform(pSrc, pDst, pFFTSpec, pBuffer, Layout::Pack, false);
}

IppStatus ippsFFTFwd_RToPerm_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return RealTransform(pSrc, pDst, pFFTSpec, pBuffer, Layout::Perm, true);
}

IppStatus ippsFFTInv_PermToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return RealTransform(pSrc, pDst, pFFTSpec, pBuffer, Layout::Perm, false);
}

IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return RealTransform(pSrc, pDst, pFFTSpec, pBuffer, Layout::Ccs, true);
}

IppStatus ippsFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return RealTransform(pSrc, pDst, pFFTSpec, pBuffer, Layout::Ccs, false);
}

IppStatus ippsFFTFwd_RToPack_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return RealTransform(pSrcDst, pSrcDst, pFFTSpec, pBuffer, Layout::Pack, true);
}

IppStatus ippsFFTInv_PackToR_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer)
{
    return RealTransform(pSrcDst, pSrcDst, pFFTSpec, pBuffer, Layout::Pack, false);
}

// ---- packed spectra ------------------------------------------------------------

IppStatus ippsMulPack_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    pDst[0] = pSrc1[0] * pSrc2[0];
    int i = 1;
IPPS_IVDEP
    for (; i + 1 < len; i += 2) {
        const float ar = pSrc1[i], ai = pSrc1[i + 1], br = pSrc2[i], bi = pSrc2[i + 1];
        pDst[i] = ar * br - ai * bi;
        pDst[i + 1] = ar * bi + ai * br;
    }
    if ((len & 1) == 0 && len >= 2)
        pDst[len - 1] = pSrc1[len - 1] * pSrc2[len - 1];
    return ippStsNoErr;
}

IppStatus ippsMulPack_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len)
{
    return ippsMulPack_32f(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsMulPerm_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    IPPS_CHECK(len, pSrc1, pSrc2, pDst);
    pDst[0] = pSrc1[0] * pSrc2[0];
    if (len >= 2)
        pDst[1] = pSrc1[1] * pSrc2[1];
IPPS_IVDEP
    for (int i = 2; i + 1 < len; i += 2) {
        const float ar = pSrc1[i], ai = pSrc1[i + 1], br = pSrc2[i], bi = pSrc2[i + 1];
        pDst[i] = ar * br - ai * bi;
        pDst[i + 1] = ar * bi + ai * br;
    }
    return ippStsNoErr;
}

IppStatus ippsMulPerm_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len)
{
    return ippsMulPerm_32f(pSrc, pSrcDst, pSrcDst, len);
}

IppStatus ippsConjPack_32fc(const Ipp32f* pSrc, Ipp32fc* pDst, int lenDst)
{
    IPPS_CHECK(lenDst, pSrc, pDst);
    const int n = lenDst;
    const int h = n / 2;
    pDst[0] = Ipp32fc{pSrc[0], 0.0f};
    for (int k = 1; 2 * k < n; ++k) {
        const Ipp32fc v{pSrc[2 * k - 1], pSrc[2 * k]};
        pDst[k] = v;
        pDst[n - k] = Ipp32fc{v.re, -v.im};
    }
    if ((n & 1) == 0 && n >= 2)
        pDst[h] = Ipp32fc{pSrc[n - 1], 0.0f};
    return ippStsNoErr;
}
