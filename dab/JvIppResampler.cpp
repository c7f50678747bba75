#include "dab/JvIppResampler.h"

#include <cstdio>
#include <cstring>

#include "dab/DabVec.h"

using dabvec::Load;
using dabvec::SwapPairs;
using dabvec::V4;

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
    const int T = (longest + 3) & ~3;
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

template <bool kComplexTaps>
void CJvIppResampler::Run()
{
    const int T = _branchLen;
    const size_t floatsPerPhase = 4 * static_cast<size_t>(T);
    const float* x0 = reinterpret_cast<const float*>(_buf);
    float* y = reinterpret_cast<float*>(_out);
    for (int it = 0; it < kIters; ++it) {
        const float* xi = x0 + 2 * static_cast<size_t>(it) * kDown;
        const float* h = _taps;
        for (int u = 0; u < kUp; ++u, h += floatsPerPhase, y += 2) {
            const float* x = xi + 2 * _start[u];
            // Two complex products per vector, two vectors per pass:
            // a = x * (re, re), b = (x.im, x.re) * (-im, im).
            V4 a0 = {}, a1 = {}, b0 = {}, b1 = {};
            for (int t = 0; t < 2 * T; t += 8) {
                const V4 xa = Load(x + t), xb = Load(x + t + 4);
                a0 += xa * Load(h + t);
                a1 += xb * Load(h + t + 4);
                if constexpr (kComplexTaps) {
                    b0 += SwapPairs(xa) * Load(h + 2 * T + t);
                    b1 += SwapPairs(xb) * Load(h + 2 * T + t + 4);
                }
            }
            const V4 s = (a0 + a1) + (b0 + b1);
            y[0] = s[0] + s[2];
            y[1] = s[1] + s[3];
        }
    }
}

void CJvIppResampler::Process(const Ipp32fc* in)
{
    if (!_buf || !in)
        return;
    const int hist = _branchLen - 1;
    std::memcpy(_buf + hist, in, sizeof(Ipp32fc) * kIn);
    if (_complexTaps)
        Run<true>();
    else
        Run<false>();
    std::memmove(_buf, _buf + kIn, sizeof(Ipp32fc) * static_cast<size_t>(hist));
}
