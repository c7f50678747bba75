// Four- and eight-float vectors for the decoder's inner loops (GCC vector
// extensions: SSE on x86-64, AVX where a loop is built for it, NEON on ARM,
// plain code elsewhere), loaded and stored without alignment requirements.
#pragma once

#include <cstring>

// DAB_VECTOR_CLONES before a hot loop's definition builds it twice, for
// x86-64-v3 (AVX2 with FMA) and the baseline, the processor choosing at load
// time. The choice is made by a resolver the dynamic loader runs before any
// sanitizer runtime is up; ThreadSanitizer instruments that resolver and
// crashes there, so its builds take the baseline alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define DAB_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define DAB_VECTOR_CLONES
#endif

namespace dabvec {

typedef float V4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));

inline V4 Load(const float* p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

inline V4 Splat(float x) { return V4{x, x, x, x}; }

inline float Sum(V4 v) { return (v[0] + v[2]) + (v[1] + v[3]); }

// Eight floats: one AVX register where the loop is built for AVX2 (see
// DAB_VECTOR_CLONES), two SSE ones in the baseline. The helpers are always
// inlined, so the vectors never cross a call: the warning that their ABI
// differs without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float V8 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V8 Load8(const float* p)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void Store8(float* p, V8 v) { std::memcpy(p, &v, sizeof v); }
#pragma GCC diagnostic pop

// Interleave: (a0, b0, a1, b1) and (a2, b2, a3, b3).
inline V4 ZipLo(V4 a, V4 b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline V4 ZipHi(V4 a, V4 b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }

// e^x for |x| <= 80 (no overflow, no denormals), relative error about
// 2e-7: x = n ln 2 + r with |r| <= ln 2 / 2, a degree-6 polynomial for e^r,
// 2^n through the exponent bits.
inline V4 Exp(V4 x)
{
    const V4 kLog2e = Splat(1.44269504088896341f);
    const V4 kRound = Splat(12582912.0f); // 1.5 x 2^23: adding it rounds to an integer
    const V4 n = (x * kLog2e + kRound) - kRound;
    V4 r = x - n * Splat(0.693359375f);
    r = r - n * Splat(-2.12194440e-4f);
    V4 p = Splat(1.9875691500e-4f);
    p = p * r + Splat(1.3981999507e-3f);
    p = p * r + Splat(8.3334519073e-3f);
    p = p * r + Splat(4.1665795894e-2f);
    p = p * r + Splat(1.6666665459e-1f);
    p = p * r + Splat(5.0000001201e-1f);
    p = p * (r * r) + r + Splat(1.0f);
    const I4 bits = (__builtin_convertvector(n, I4) + 127) << 23;
    V4 scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

} // namespace dabvec

namespace dabvec {

// sin x and cos x for |x| up to a few thousand, absolute error about 1e-7:
// x = j pi/2 + r with |r| <= pi/4 (pi/2 in three parts), the minimax
// polynomials of sin and cos on that range, then the quadrant j mod 4
// exchanges them and sets the signs. V is a float vector of any width.
template <class V>
inline void SinCosN(V x, V& s, V& c)
{
    typedef decltype(x < x) I; // the integer vector of the same width
    const V j = (x * 0.636619772367581343f + 12582912.0f) - 12582912.0f;
    V r = x - j * 1.5703125f;
    r = r - j * 4.837512969970703125e-4f;
    r = r - j * 7.54978995489188216e-8f;
    const V z = r * r;
    V ps = V{} - 1.9515295891e-4f;
    ps = ps * z + 8.3321608736e-3f;
    ps = ps * z + -1.6666654611e-1f;
    const V sr = ps * z * r + r;
    V pc = V{} + 2.443315711809948e-5f;
    pc = pc * z + -1.388731625493765e-3f;
    pc = pc * z + 4.166664568298827e-2f;
    const V cr = pc * z * z - 0.5f * z + 1.0f;
    const I q = __builtin_convertvector(j, I) & 3;
    const I swap = (q & 1) != 0;
    const V s0 = swap ? cr : sr;
    const V c0 = swap ? sr : cr;
    s = (q & 2) != 0 ? -s0 : s0;
    c = ((q + 1) & 2) != 0 ? -c0 : c0;
}

inline void SinCos(V4 x, V4& s, V4& c) { SinCosN(x, s, c); }

} // namespace dabvec
