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

// Eight floats: four complex samples or four duplicated taps. On x86-64 the
// kernel is built twice, for AVX2 with FMA and for the baseline (where each
// operation is two SSE ones); the loader picks one for the processor. The
// vectors never cross a call that is not inlined, so the warning about
// their ABI without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using dabvec::Load8;
using dabvec::V8;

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

// Horizontal sums of four outputs' accumulators (pairs (re, im)), stored
// kUp outputs apart.
[[gnu::always_inline]] inline void StoreFour(V8 s0, V8 s1, V8 s2, V8 s3, float* y)
{
    const V8 c01 = __builtin_shufflevector(s0, s1, 0, 1, 8, 9, 4, 5, 12, 13) +
                   __builtin_shufflevector(s0, s1, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 c23 = __builtin_shufflevector(s2, s3, 0, 1, 8, 9, 4, 5, 12, 13) +
                   __builtin_shufflevector(s2, s3, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 d = __builtin_shufflevector(c01, c23, 0, 1, 2, 3, 8, 9, 10, 11) +
                 __builtin_shufflevector(c01, c23, 4, 5, 6, 7, 12, 13, 14, 15);
    constexpr size_t kStride = 2 * CJvIppResampler::kUp;
    for (int k = 0; k < 4; ++k) {
        y[k * kStride] = d[2 * k];
        y[k * kStride + 1] = d[2 * k + 1];
    }
}

// The same outputs with the branch held in registers: per output phase u
// (its NV x 4 taps loaded once), all 32 iterations, four at a time. A window
// that starts in the history (buffer index below hist) is read from edge
// (history then the first new samples), any other from the input itself,
// index hist being in[0].
template <int NV, bool kComplexTaps>
[[gnu::always_inline]] inline void PolyphaseBranchBody(const float* edge, const float* in, const float* taps,
                                                       const int* start, int hist, float* y)
{
    constexpr int T = 4 * NV;
    constexpr int kDown = CJvIppResampler::kDown;
    constexpr int kUp = CJvIppResampler::kUp;
    for (int u = 0; u < kUp; ++u) {
        const float* h = taps + static_cast<size_t>(u) * 4 * T;
        V8 hr[NV], hi[NV];
        for (int k = 0; k < NV; ++k) {
            hr[k] = Load8(h + 8 * k);
            if constexpr (kComplexTaps)
                hi[k] = Load8(h + 2 * T + 8 * k);
        }
        auto window = [&](int it) __attribute__((always_inline)) {
            const int j0 = it * kDown + start[u];
            return j0 < hist ? edge + 2 * j0 : in + 2 * (j0 - hist);
        };
        auto dot = [&](const float* x) __attribute__((always_inline)) {
            V8 a0 = {}, a1 = {};
#pragma GCC unroll 8
            for (int k = 0; k < NV; k += 2) {
                const V8 xa = Load8(x + 8 * k), xb = Load8(x + 8 * k + 8);
                a0 += xa * hr[k];
                a1 += xb * hr[k + 1];
                if constexpr (kComplexTaps) {
                    a0 += __builtin_shufflevector(xa, xa, 1, 0, 3, 2, 5, 4, 7, 6) * hi[k];
                    a1 += __builtin_shufflevector(xb, xb, 1, 0, 3, 2, 5, 4, 7, 6) * hi[k + 1];
                }
            }
            return a0 + a1;
        };
        for (int it = 0; it < CJvIppResampler::kIters; it += 4)
            StoreFour(dot(window(it)), dot(window(it + 1)), dot(window(it + 2)), dot(window(it + 3)),
                      y + 2 * (static_cast<size_t>(it) * kUp + u));
    }
}

// Clones are made per plain function (not per template instance).
#define DAB_POLYPHASE_BRANCH(NV)                                                                              \
    DAB_VECTOR_CLONES void PolyphaseBranch##NV(const float* edge, const float* in, const float* taps,         \
                                               const int* start, int hist, bool complexTaps, float* y)        \
    {                                                                                                         \
        if (complexTaps)                                                                                      \
            PolyphaseBranchBody<NV, true>(edge, in, taps, start, hist, y);                                    \
        else                                                                                                  \
            PolyphaseBranchBody<NV, false>(edge, in, taps, start, hist, y);                                   \
    }
DAB_POLYPHASE_BRANCH(2)
DAB_POLYPHASE_BRANCH(4)
DAB_POLYPHASE_BRANCH(6)
DAB_POLYPHASE_BRANCH(8)
#undef DAB_POLYPHASE_BRANCH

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

void CJvIppResampler::Process(const Ipp32fc* in) { Process(in, _out); }

void CJvIppResampler::Process(const Ipp32fc* in, Ipp32fc* out)
{
    if (!_buf || !in || !out)
        return;
    const int hist = _branchLen - 1;
    // Branches of up to 32 taps run from registers and read the input where
    // it lies; only the windows reaching into the history use the buffer.
    void (*branch)(const float*, const float*, const float*, const int*, int, bool, float*) = nullptr;
    switch (_branchLen) {
    case 8: branch = PolyphaseBranch2; break;
    case 16: branch = PolyphaseBranch4; break;
    case 24: branch = PolyphaseBranch6; break;
    case 32: branch = PolyphaseBranch8; break;
    default: break;
    }
    if (branch != nullptr) {
        std::memcpy(_buf + hist, in, sizeof(Ipp32fc) * static_cast<size_t>(_branchLen));
        branch(reinterpret_cast<const float*>(_buf), reinterpret_cast<const float*>(in), _taps, _start, hist,
               _complexTaps, reinterpret_cast<float*>(out));
        std::memcpy(_buf, in + (kIn - hist), sizeof(Ipp32fc) * static_cast<size_t>(hist));
        return;
    }
    std::memcpy(_buf + hist, in, sizeof(Ipp32fc) * kIn);
    Polyphase(reinterpret_cast<const float*>(_buf), _taps, _start, _branchLen, _complexTaps,
              reinterpret_cast<float*>(out));
    std::memmove(_buf, _buf + kIn, sizeof(Ipp32fc) * static_cast<size_t>(hist));
}
