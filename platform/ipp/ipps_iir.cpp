// IIR filters in transposed direct form II (see ipps_iir.h). An arbitrary-
// order filter is one section of order N; a biquad cascade is numBq
// sections of order 2. Coefficients and delay lines are kept in double.
#include "platform/ipp/ipps_iir.h"

#include <complex>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// These tags are stored in every state, so each entry point can refuse a state of the other
// element type with ippStsContextMatchErr.
constexpr std::uint32_t kIirMagicReal = 0x52524949; // "IIRR"
constexpr std::uint32_t kIirMagicCplx = 0x43524949; // "IIRC"

} // namespace

// Named rather than unnamed: the state types below are the interface's own
// (declared by its header with external linkage) and hold a member of it.
namespace ipps_iir {

// Holds the coefficients and delay line of one or more sections of equal order, run in series. b,
// a and z are flat arrays: section s starts at s*(order+1) in b and a, and at s*order in z.
template <class T>
struct Sections {
    int order = 0;    // per section
    int sections = 0; // 1 for arbitrary order, numBq for a cascade
    std::vector<T> b; // (order+1) per section, normalised by A0
    std::vector<T> a; // (order+1) per section, a[0] = 1
    std::vector<T> z; // order per section

    // Gives the length of the flat delay line: order values for one section, or 2*numBq for a
    // biquad cascade.
    int DlyLen() const { return order * sections; }

    // Runs one sample through every section in turn, and each section's output becomes the next
    // section's input. as[0] is never read because normalisation made it 1.
    T Step(T x)
    {
        const int N = order;
        for (int s = 0; s < sections; ++s) {
            const T* bs = &b[static_cast<std::size_t>(s) * (N + 1)];
            const T* as = &a[static_cast<std::size_t>(s) * (N + 1)];
            T* zs = &z[static_cast<std::size_t>(s) * N];
            const T y = bs[0] * x + zs[0];
            // Ascending i matters here: zs[i] is rebuilt from zs[i+1] before that slot is
            // overwritten. For order 1 this loop is empty, and only the last-tap line runs.
            for (int i = 0; i < N - 1; ++i)
                zs[i] = bs[i + 1] * x - as[i + 1] * y + zs[i + 1];
            zs[N - 1] = bs[N] * x - as[N] * y;
            x = y;
        }
        return x;
    }
};

} // namespace ipps_iir

namespace {

// Samples are widened to double or complex<double> for filtering and narrowed back to float on
// output. IsZero lets one A0 test serve both types.
inline double ToD(Ipp32f v) { return v; }
inline std::complex<double> ToD(Ipp32fc v) { return {v.re, v.im}; }
inline Ipp32f FromD(double v) { return static_cast<Ipp32f>(v); }
inline Ipp32fc FromD(const std::complex<double>& v)
{
    return Ipp32fc{static_cast<float>(v.real()), static_cast<float>(v.imag())};
}
inline bool IsZero(double v) { return v == 0.0; }
inline bool IsZero(const std::complex<double>& v) { return v == std::complex<double>(0.0, 0.0); }

} // namespace

// The tag field comes before the filter data, and every entry point compares it before touching
// that data.
struct IppsIIRState_32f {
    std::uint32_t magic;
    ipps_iir::Sections<double> f;
};

struct IppsIIRState_32fc {
    std::uint32_t magic;
    ipps_iir::Sections<std::complex<double>> f;
};

namespace {

// pTaps: per section B0..BN, A0..AN (sectionTaps = 2*(N+1) values).
template <class State, class Sample>
IppStatus InitIir(State** ppState, const Sample* pTaps, int order, int sections, const Sample* pDlyLine,
                  std::uint32_t magic)
{
    // *ppState is cleared right after its own null test, so every later error return leaves it
    // null.
    if (!ppState)
        return ippStsNullPtrErr;
    *ppState = nullptr;
    if (!pTaps)
        return ippStsNullPtrErr;
    if (order <= 0 || sections <= 0)
        return ippStsIIROrderErr;
    // Each section spans 2*(order+1) taps, with A0 right after the B values. For example, order 2
    // with 3 sections gives stride 6 and A0 at 3, 9 and 15. Every A0 is checked before anything is
    // allocated.
    const int stride = 2 * (order + 1);
    for (int s = 0; s < sections; ++s)
        if (IsZero(ToD(pTaps[s * stride + order + 1])))
            return ippStsDivByZeroErr;

    // The nothrow new covers only the state itself. The vector resizes below can still throw
    // bad_alloc, which the catch turns into ippStsMemAllocErr after deleting the state.
    State* st = new (std::nothrow) State();
    if (!st)
        return ippStsMemAllocErr;
    try {
        st->magic = magic;
        auto& f = st->f;
        f.order = order;
        f.sections = sections;
        f.b.resize(static_cast<std::size_t>(sections) * (order + 1));
        f.a.resize(static_cast<std::size_t>(sections) * (order + 1));
        // z starts at zero, which is the delay line used when pDlyLine is null.
        f.z.assign(static_cast<std::size_t>(sections) * order, {});
        for (int s = 0; s < sections; ++s) {
            const Sample* t = pTaps + s * stride;
            // Dividing every tap by its own section's A0 leaves a[0] equal to 1 in every section.
            const auto a0 = ToD(t[order + 1]);
            for (int i = 0; i <= order; ++i) {
                f.b[static_cast<std::size_t>(s) * (order + 1) + i] = ToD(t[i]) / a0;
                f.a[static_cast<std::size_t>(s) * (order + 1) + i] = ToD(t[order + 1 + i]) / a0;
            }
        }
        if (pDlyLine)
            for (int i = 0; i < f.DlyLen(); ++i)
                f.z[i] = ToD(pDlyLine[i]);
    } catch (const std::bad_alloc&) {
        delete st;
        return ippStsMemAllocErr;
    }
    *ppState = st;
    return ippStsNoErr;
}

template <class State>
State* Checked(const State* p, std::uint32_t magic)
{
    // The const_cast lets GetDly pass a const state and RunIir a mutable one through the same
    // check. A null pointer or a mismatched tag yields null.
    return (p && p->magic == magic) ? const_cast<State*>(p) : nullptr;
}

template <class State>
IppStatus FreeIir(State* p, std::uint32_t magic)
{
    if (!p)
        return ippStsNullPtrErr;
    if (p->magic != magic)
        return ippStsContextMatchErr;
    // The tag is zeroed before the delete, so the block no longer holds a matching tag.
    p->magic = 0;
    delete p;
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus RunIir(const Sample* pSrc, Sample* pDst, int len, State* pState, std::uint32_t magic)
{
    // Checks run null, then tag, then length, so a state of the wrong kind is reported even when
    // len is also invalid.
    if (!pSrc || !pDst || !pState)
        return ippStsNullPtrErr;
    State* s = Checked(pState, magic);
    if (!s)
        return ippStsContextMatchErr;
    if (len <= 0)
        return ippStsSizeErr;
    // Each input is read before the same index is written, so pSrc == pDst works. The delay line
    // stays in the state, so the next call continues the same stream.
    for (int i = 0; i < len; ++i)
        pDst[i] = FromD(s->f.Step(ToD(pSrc[i])));
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus GetDly(const State* pState, Sample* pDlyLine, std::uint32_t magic)
{
    if (!pState || !pDlyLine)
        return ippStsNullPtrErr;
    const State* s = Checked(pState, magic);
    if (!s)
        return ippStsContextMatchErr;
    // Exactly DlyLen values are written, so pDlyLine must hold order elements, or 2*numBq for a
    // cascade.
    for (int i = 0; i < s->f.DlyLen(); ++i)
        pDlyLine[i] = FromD(s->f.z[i]);
    return ippStsNoErr;
}

template <class State, class Sample>
IppStatus SetDly(State* pState, const Sample* pDlyLine, std::uint32_t magic)
{
    if (!pState)
        return ippStsNullPtrErr;
    State* s = Checked(pState, magic);
    if (!s)
        return ippStsContextMatchErr;
    // A null pDlyLine zeroes the delay line instead of failing.
    for (int i = 0; i < s->f.DlyLen(); ++i)
        s->f.z[i] = pDlyLine ? ToD(pDlyLine[i]) : typename decltype(s->f.z)::value_type{};
    return ippStsNoErr;
}

} // namespace

IppStatus ippsIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int order, const Ipp32f* pDlyLine)
{
    // An arbitrary-order filter is a single section of that order.
    return InitIir(ppState, pTaps, order, 1, pDlyLine, kIirMagicReal);
}

IppStatus ippsIIRInitAlloc_32fc(IppsIIRState_32fc** ppState, const Ipp32fc* pTaps, int order, const Ipp32fc* pDlyLine)
{
    return InitIir(ppState, pTaps, order, 1, pDlyLine, kIirMagicCplx);
}

IppStatus ippsIIRInitAlloc_BiQuad_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int numBq,
                                      const Ipp32f* pDlyLine)
{
    // numBq is tested before InitIir, so a non-positive count reports ippStsIIROrderErr even when
    // pTaps is null. A null ppState still takes precedence.
    if (numBq <= 0)
        return ppState ? (*ppState = nullptr, ippStsIIROrderErr) : ippStsNullPtrErr;
    return InitIir(ppState, pTaps, 2, numBq, pDlyLine, kIirMagicReal);
}

IppStatus ippsIIRInitAlloc_BiQuad_32fc(IppsIIRState_32fc** ppState, const Ipp32fc* pTaps, int numBq,
                                       const Ipp32fc* pDlyLine)
{
    if (numBq <= 0)
        return ppState ? (*ppState = nullptr, ippStsIIROrderErr) : ippStsNullPtrErr;
    return InitIir(ppState, pTaps, 2, numBq, pDlyLine, kIirMagicCplx);
}

IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState) { return FreeIir(pState, kIirMagicReal); }
IppStatus ippsIIRFree_32fc(IppsIIRState_32fc* pState) { return FreeIir(pState, kIirMagicCplx); }

IppStatus ippsIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, IppsIIRState_32f* pState)
{
    return RunIir(pSrc, pDst, len, pState, kIirMagicReal);
}

IppStatus ippsIIR_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len, IppsIIRState_32fc* pState)
{
    return RunIir(pSrc, pDst, len, pState, kIirMagicCplx);
}

IppStatus ippsIIR_32f_I(Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState)
{
    return RunIir(pSrcDst, pSrcDst, len, pState, kIirMagicReal);
}

IppStatus ippsIIR_32fc_I(Ipp32fc* pSrcDst, int len, IppsIIRState_32fc* pState)
{
    return RunIir(pSrcDst, pSrcDst, len, pState, kIirMagicCplx);
}

IppStatus ippsIIROne_32f(Ipp32f src, Ipp32f* pDstVal, IppsIIRState_32f* pState)
{
    // A single sample is filtered as a one-element vector, using the address of the by-value src.
    return RunIir(&src, pDstVal, 1, pState, kIirMagicReal);
}

IppStatus ippsIIROne_32fc(Ipp32fc src, Ipp32fc* pDstVal, IppsIIRState_32fc* pState)
{
    return RunIir(&src, pDstVal, 1, pState, kIirMagicCplx);
}

IppStatus ippsIIRGetDlyLine_32f(const IppsIIRState_32f* pState, Ipp32f* pDlyLine)
{
    return GetDly(pState, pDlyLine, kIirMagicReal);
}

IppStatus ippsIIRGetDlyLine_32fc(const IppsIIRState_32fc* pState, Ipp32fc* pDlyLine)
{
    return GetDly(pState, pDlyLine, kIirMagicCplx);
}

IppStatus ippsIIRSetDlyLine_32f(IppsIIRState_32f* pState, const Ipp32f* pDlyLine)
{
    return SetDly(pState, pDlyLine, kIirMagicReal);
}

IppStatus ippsIIRSetDlyLine_32fc(IppsIIRState_32fc* pState, const Ipp32fc* pDlyLine)
{
    return SetDly(pState, pDlyLine, kIirMagicCplx);
}
