#include "dab/DabNco.h"

#include <cmath>

#include "dab/DabVec.h"

namespace {

// A run of steps that the float accumulation makes with one constant step:
// while p + k d stays inside the binade of |p| (one ulp u away from its
// edges) and inside (-2 pi, 2 pi), each float sum p + increment is p plus
// the increment rounded to a multiple of u (the increment is never halfway
// between two, which would round by the parity of p), so the k-th phase is
// p + k d exactly. Gives the number of steps m (0: step singly) and d.
int ConstantRun(float p, float inc, int left, double& d)
{
    if (!std::isfinite(p) || !std::isfinite(inc))
        return 0;
    const double a = std::fabs(static_cast<double>(p));
    if (a < 0x1p-100 || a >= static_cast<double>(CDABNco::kTwoPi))
        return 0;
    const int e = std::ilogb(a);
    const double u = std::ldexp(1.0, e - 23);
    const double q = static_cast<double>(inc) / u;
    const double fl = std::floor(q);
    if (q - fl == 0.5)
        return 0;
    d = (q - fl < 0.5 ? fl : fl + 1.0) * u;
    const double top = std::fmin(std::ldexp(1.0, e + 1) - u, static_cast<double>(CDABNco::kTwoPi) - u);
    const double bottom = std::ldexp(1.0, e) + u;
    const double lo = p > 0.0f ? bottom : -top;
    const double hi = p > 0.0f ? top : -bottom;
    const double p1 = static_cast<double>(p) + d;
    if (p1 < lo || p1 > hi)
        return 0;
    if (d == 0.0)
        return left;
    double k = d > 0.0 ? std::floor((hi - p) / d) : std::floor((lo - p) / d);
    if (k > left)
        k = left;
    while (k > 0 && (p + k * d > hi || p + k * d < lo))
        k -= 1.0;
    return static_cast<int>(k);
}

// dst[k] = p0 + k d for k < m, rounded to float.
DAB_VECTOR_CLONES
void FillRun(float* dst, int m, double p0, double d)
{
    for (int k = 0; k < m; ++k)
        dst[k] = static_cast<float>(p0 + k * d);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using dabvec::Load8;
using dabvec::Store8;
using dabvec::V8;

// y = x e^(j phase), eight samples per pass: the phasors of eight phases,
// then the complex products (x.re c - x.im s, x.re s + x.im c).
// With halfShift, odd samples are negated as well.
DAB_VECTOR_CLONES
void Rotate(const float* phases, const float* x, float* y, bool halfShift)
{
    const V8 alt = halfShift ? V8{1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f} : V8{} + 1.0f;
    const V8 sign = V8{-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f} * alt;
    for (int i = 0; i < CDABNco::kLen; i += 8) {
        V8 s, c;
        dabvec::SinCosN(Load8(phases + i), s, c);
        for (int h = 0; h < 2; ++h) {
            const V8 cd = (h == 0 ? __builtin_shufflevector(c, c, 0, 0, 1, 1, 2, 2, 3, 3)
                                  : __builtin_shufflevector(c, c, 4, 4, 5, 5, 6, 6, 7, 7)) *
                          alt;
            const V8 sd = (h == 0 ? __builtin_shufflevector(s, s, 0, 0, 1, 1, 2, 2, 3, 3)
                                  : __builtin_shufflevector(s, s, 4, 4, 5, 5, 6, 6, 7, 7)) *
                          sign;
            const V8 v = Load8(x + 2 * i + 8 * h);
            const V8 sw = __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
            Store8(y + 2 * i + 8 * h, v * cd + sw * sd);
        }
    }
}
#pragma GCC diagnostic pop

} // namespace

void CDABNco::AccumulatePhases()
{
    const float inc = increment;
    float p = phase;
    int n = 0;
    while (n < kLen) {
        double d = 0.0;
        const int m = ConstantRun(p, inc, kLen - n, d);
        if (m > 0) {
            const double p0 = p;
            FillRun(_phaseBuf + n, m, p0, d);
            n += m;
            p = static_cast<float>(p0 + m * d);
            continue;
        }
        _phaseBuf[n++] = p;
        // fmod(phase + increment, 2 pi) for |increment| < 2 pi
        p += inc;
        if (p >= kTwoPi)
            p -= kTwoPi;
        else if (p <= -kTwoPi)
            p += kTwoPi;
    }
    phase = p;
}

void CDABNco::Apply(const Ipp32fc* src, Ipp32fc* dst)
{
    if (!(std::fabs(increment) < kTwoPi))
        increment = std::fmod(increment, kTwoPi);
    AccumulatePhases();
    if (dst == nullptr)
        dst = const_cast<Ipp32fc*>(src);
    Rotate(_phaseBuf, reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), false);
}

void CDABNco::ApplyHalfShift(const Ipp32fc* src, Ipp32fc* dst)
{
    if (!(std::fabs(increment) < kTwoPi))
        increment = std::fmod(increment, kTwoPi);
    AccumulatePhases();
    if (dst == nullptr)
        dst = const_cast<Ipp32fc*>(src);
    Rotate(_phaseBuf, reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), true);
}
