#include "dab/JvIppResampler.h"

#include <cstdio>
#include <cstring>

#include "dab/DabVec.h"

CJvIppResampler::~CJvIppResampler() { Free(); }

void CJvIppResampler::Free()
{
    ippsFree(_taps);
    _taps = nullptr;
    ippsFree(_buf);
    _buf = nullptr;
    ippsFree(_out);
    _out = nullptr;
    _branchLen = 0;
}

bool CJvIppResampler::Init(const Ipp32fc* taps, int tapsLen)
{
    Free();
    // The size query checks the taps and factors as the multirate filter would.
    int size = 0;
    const IppStatus st = ippsFIRMRGetStateSize_32fc(tapsLen, kUp, kDown, &size);
    if (st != ippStsNoErr || taps == nullptr) {
        std::printf("CJvIppResampler::Init. Error %d in ippsFIRMRGetStateSize_32fc\n",
                    st != ippStsNoErr ? st : ippStsNullPtrErr);
        return false;
    }
    const int longest = (tapsLen + kUp - 1) / kUp;
    const int T = (longest + 7) & ~7;
    const int floatsPerPhase = 4 * T; // (re, re) pairs then (-im, im) pairs
    _taps = ippsMalloc_32f(kUp * floatsPerPhase);
    _buf = ippsMalloc_32fc(T - 1 + kIn);
    if (!_taps || !_buf) {
        std::printf("CJvIppResampler::Init. Error allocating pResamplerState\n");
        Free();
        return false;
    }
    _branchLen = T;
    _complexTaps = false;
    for (int u = 0; u < kUp; ++u) {
        const int m = u * kDown;
        const int r = m % kUp;
        // Window x[i0 - T + 1 .. i0] (i0 = m / 128), which starts i0 samples
        // into the buffer of T - 1 history samples followed by the input.
        _start[u] = m / kUp;
        float* re = _taps + static_cast<size_t>(u) * floatsPerPhase;
        float* im = re + 2 * T;
        for (int t = 0; t < T; ++t) {
            const int k = r + kUp * (T - 1 - t);
            const Ipp32fc h = k < tapsLen ? taps[k] : Ipp32fc{0.0f, 0.0f};
            re[2 * t] = re[2 * t + 1] = h.re;
            im[2 * t] = -h.im;
            im[2 * t + 1] = h.im;
            if (h.im != 0.0f)
                _complexTaps = true;
        }
    }
    ippsZero_32fc(_buf, T - 1 + kIn);
    _out = ippsMalloc_32fc(kOut);
    if (!_out) {
        std::printf("CJvIppResampler::Init. Error allocating output buffer\n");
        Free();
        return false;
    }
    ippsZero_32fc(_out, kOut);
    return true;
}

namespace {

// Eight floats: four complex samples or four duplicated taps. On x86-64
// the kernel is built twice, for AVX2 with FMA and for the baseline (where
// each operation is two SSE ones); the loader picks one for the processor.
// The vectors never cross a call that is not inlined, so the warning about
// their ABI without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float V8 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V8 Load8(const float* p)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// All outputs of one call: per output phase u (taps at h + u * 4T floats,
// window from x + 2 * start[u] floats), iterations of 125 input samples.
template <bool kComplexTaps>
[[gnu::always_inline]] inline void PolyphaseBody(const float* x0, const float* taps, const int* start, int T,
                                                 float* y)
{
    const size_t floatsPerPhase = 4 * static_cast<size_t>(T);
    for (int it = 0; it < CJvIppResampler::kIters; ++it) {
        const float* xi = x0 + 2 * static_cast<size_t>(it) * CJvIppResampler::kDown;
        const float* h = taps;
        for (int u = 0; u < CJvIppResampler::kUp; ++u, h += floatsPerPhase, y += 2) {
            const float* x = xi + 2 * start[u];
            // Four complex products per vector, two vectors per pass:
            // a = x * (re, re), b = (x.im, x.re) * (-im, im).
            V8 a0 = {}, a1 = {}, b0 = {}, b1 = {};
            for (int t = 0; t < 2 * T; t += 16) {
                const V8 xa = Load8(x + t), xb = Load8(x + t + 8);
                a0 += xa * Load8(h + t);
                a1 += xb * Load8(h + t + 8);
                if constexpr (kComplexTaps) {
                    b0 += __builtin_shufflevector(xa, xa, 1, 0, 3, 2, 5, 4, 7, 6) * Load8(h + 2 * T + t);
                    b1 += __builtin_shufflevector(xb, xb, 1, 0, 3, 2, 5, 4, 7, 6) * Load8(h + 2 * T + t + 8);
                }
            }
            const V8 s = (a0 + a1) + (b0 + b1);
            y[0] = (s[0] + s[2]) + (s[4] + s[6]);
            y[1] = (s[1] + s[3]) + (s[5] + s[7]);
        }
    }
}

DAB_VECTOR_CLONES
void Polyphase(const float* x0, const float* taps, const int* start, int T, bool complexTaps, float* y)
{
    if (complexTaps)
        PolyphaseBody<true>(x0, taps, start, T, y);
    else
        PolyphaseBody<false>(x0, taps, start, T, y);
}
#pragma GCC diagnostic pop

} // namespace

void CJvIppResampler::Process(const Ipp32fc* in)
{
    if (!_buf || !in)
        return;
    const int hist = _branchLen - 1;
    std::memcpy(_buf + hist, in, sizeof(Ipp32fc) * kIn);
    Polyphase(reinterpret_cast<const float*>(_buf), _taps, _start, _branchLen, _complexTaps,
              reinterpret_cast<float*>(_out));
    std::memmove(_buf, _buf + kIn, sizeof(Ipp32fc) * static_cast<size_t>(hist));
}
