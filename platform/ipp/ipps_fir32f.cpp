#include "platform/ipp/ipps_fir32f.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// Implementation notes.
//
// With D polyphase components P_r[i] = x[i*D + r] (0 <= r < D), the output
//     y[j] = sum_k h[k] x[j*D + q - k]
// becomes a sum of terms h[k] * P_r[j - s] with s = ceil((k - q) / D) and
// r = s*D - (k - q). Taps of equal value at mirrored positions are merged
// into one "pair" term c * (P_r1[j - s1] + P_r2[j - s2]); a lone tap c * P
// is written as the pair (c/2) * (P + P), which is exact in floating point,
// so every term has the same shape. The filter then runs block-wise: the
// input of a chunk is split into the components (behind H samples of
// history per component), and each pass adds up to four pair terms over the
// whole chunk. I and Q are interleaved and the taps are real, so a complex
// array of n samples is processed as a float array of 2n values.

namespace {
constexpr unsigned kMagic = 0x46523332u; // "FR32"
constexpr int kChunk = 1024;             // iterations per chunk
} // namespace

// Named rather than unnamed: the state below is the interface's own type
// (declared by its header with external linkage) and holds these.
namespace ipps_fir32f {
struct PairTerm {
    float c;
    int r1, s1, r2, s2;
};
} // namespace ipps_fir32f

struct IppsFIRState32f_32fc {
    unsigned magic = kMagic;
    int tapsLen = 0;
    int down = 1;
    int phase = 0;
    int hist = 0; // history samples kept per component (max s)
    std::vector<float> taps;
    std::vector<ipps_fir32f::PairTerm> terms;
    // D components of (hist + kChunk) complex samples each, as floats.
    std::vector<std::vector<float>> comp;
};

namespace {
// One pass of up to four pair terms over len floats: y (=|+=) sum c*(a+b).
template <bool ACC>
void Pass1(float* __restrict y, int len, float c0, const float* __restrict a0, const float* __restrict b0)
{
    for (int i = 0; i < len; ++i) {
        const float v = c0 * (a0[i] + b0[i]);
        y[i] = ACC ? y[i] + v : v;
    }
}

template <bool ACC>
void Pass2(float* __restrict y, int len, float c0, const float* __restrict a0, const float* __restrict b0, float c1,
           const float* __restrict a1, const float* __restrict b1)
{
    for (int i = 0; i < len; ++i) {
        const float v = c0 * (a0[i] + b0[i]) + c1 * (a1[i] + b1[i]);
        y[i] = ACC ? y[i] + v : v;
    }
}

template <bool ACC>
void Pass3(float* __restrict y, int len, float c0, const float* __restrict a0, const float* __restrict b0, float c1,
           const float* __restrict a1, const float* __restrict b1, float c2, const float* __restrict a2,
           const float* __restrict b2)
{
    for (int i = 0; i < len; ++i) {
        const float v = c0 * (a0[i] + b0[i]) + c1 * (a1[i] + b1[i]) + c2 * (a2[i] + b2[i]);
        y[i] = ACC ? y[i] + v : v;
    }
}

template <bool ACC>
void Pass4(float* __restrict y, int len, float c0, const float* __restrict a0, const float* __restrict b0, float c1,
           const float* __restrict a1, const float* __restrict b1, float c2, const float* __restrict a2,
           const float* __restrict b2, float c3, const float* __restrict a3, const float* __restrict b3)
{
    for (int i = 0; i < len; ++i) {
        const float v =
            c0 * (a0[i] + b0[i]) + c1 * (a1[i] + b1[i]) + c2 * (a2[i] + b2[i]) + c3 * (a3[i] + b3[i]);
        y[i] = ACC ? y[i] + v : v;
    }
}

template <bool ACC>
void RunGroup(const IppsFIRState32f_32fc* st, const ipps_fir32f::PairTerm* t, int n, float* y, int len)
{
    // Pointer of a term's component at the chunk's first output (floats).
    auto p = [st](int r, int s) { return st->comp[r].data() + 2 * (st->hist - s); };
    switch (n) {
    case 1:
        Pass1<ACC>(y, len, t[0].c, p(t[0].r1, t[0].s1), p(t[0].r2, t[0].s2));
        break;
    case 2:
        Pass2<ACC>(y, len, t[0].c, p(t[0].r1, t[0].s1), p(t[0].r2, t[0].s2), t[1].c, p(t[1].r1, t[1].s1),
                   p(t[1].r2, t[1].s2));
        break;
    case 3:
        Pass3<ACC>(y, len, t[0].c, p(t[0].r1, t[0].s1), p(t[0].r2, t[0].s2), t[1].c, p(t[1].r1, t[1].s1),
                   p(t[1].r2, t[1].s2), t[2].c, p(t[2].r1, t[2].s1), p(t[2].r2, t[2].s2));
        break;
    default:
        Pass4<ACC>(y, len, t[0].c, p(t[0].r1, t[0].s1), p(t[0].r2, t[0].s2), t[1].c, p(t[1].r1, t[1].s1),
                   p(t[1].r2, t[1].s2), t[2].c, p(t[2].r1, t[2].s1), p(t[2].r2, t[2].s2), t[3].c,
                   p(t[3].r1, t[3].s1), p(t[3].r2, t[3].s2));
        break;
    }
}

// Component index and delay of tap k.
void TapPlace(const IppsFIRState32f_32fc* st, int k, int& r, int& s)
{
    const int d = k - st->phase; // > -D
    s = d <= 0 ? 0 : (d + st->down - 1) / st->down;
    r = s * st->down - d;
}

void BuildTerms(IppsFIRState32f_32fc* st)
{
    const int n = st->tapsLen;
    st->terms.clear();
    std::vector<bool> used(n, false);
    int hist = 0;
    for (int k = 0; k < n; ++k) {
        if (used[k])
            continue;
        used[k] = true;
        const float c = st->taps[k];
        if (c == 0.0f)
            continue;
        ipps_fir32f::PairTerm t{};
        TapPlace(st, k, t.r1, t.s1);
        const int m = n - 1 - k;
        if (m > k && !used[m] && st->taps[m] == c) {
            used[m] = true;
            t.c = c;
            TapPlace(st, m, t.r2, t.s2);
        } else {
            t.c = 0.5f * c;
            t.r2 = t.r1;
            t.s2 = t.s1;
        }
        hist = std::max({hist, t.s1, t.s2});
        st->terms.push_back(t);
    }
    st->hist = hist;
}

// Writes the delay line (x[-1-i] = dly[i]) into the components' history.
void LoadHistory(IppsFIRState32f_32fc* st, const Ipp32fc* dly)
{
    const int D = st->down;
    for (int r = 0; r < D; ++r) {
        float* c = st->comp[r].data();
        for (int j = 0; j < st->hist; ++j) {
            // history slot j holds P_r[j - hist] = x[(j - hist)*D + r]
            const int idx = (j - st->hist) * D + r; // < 0
            const int i = -1 - idx;
            Ipp32fc v{0.0f, 0.0f};
            if (dly && i < st->tapsLen)
                v = dly[i];
            c[2 * j] = v.re;
            c[2 * j + 1] = v.im;
        }
    }
}

IppStatus Create(IppsFIRState32f_32fc** ppState, const Ipp32f* pTaps, int tapsLen, int upFactor, int upPhase,
                 int downFactor, int downPhase, const Ipp32fc* pDlyLine)
{
    if (ppState == nullptr || pTaps == nullptr)
        return ippStsNullPtrErr;
    *ppState = nullptr;
    if (tapsLen <= 0)
        return ippStsFIRLenErr;
    if (upFactor != 1 || downFactor <= 0)
        return ippStsFIRMRFactorErr;
    if (upPhase != 0 || downPhase < 0 || downPhase >= downFactor)
        return ippStsFIRMRPhaseErr;
    IppsFIRState32f_32fc* st = new (std::nothrow) IppsFIRState32f_32fc;
    if (st == nullptr)
        return ippStsMemAllocErr;
    try {
        st->tapsLen = tapsLen;
        st->down = downFactor;
        st->phase = downPhase;
        st->taps.assign(pTaps, pTaps + tapsLen);
        BuildTerms(st);
        st->comp.resize(downFactor);
        for (auto& c : st->comp)
            c.assign(2 * static_cast<size_t>(st->hist + kChunk), 0.0f);
    } catch (const std::bad_alloc&) {
        delete st;
        return ippStsMemAllocErr;
    }
    LoadHistory(st, pDlyLine);
    *ppState = st;
    return ippStsNoErr;
}

bool Valid(const IppsFIRState32f_32fc* st)
{
    return st->magic == kMagic;
}
} // namespace

IppStatus ippsFIRMRInitAlloc32f_32fc(IppsFIRState32f_32fc** ppState, const Ipp32f* pTaps, int tapsLen, int upFactor,
                                     int upPhase, int downFactor, int downPhase, const Ipp32fc* pDlyLine)
{
    return Create(ppState, pTaps, tapsLen, upFactor, upPhase, downFactor, downPhase, pDlyLine);
}

IppStatus ippsFIRInitAlloc32f_32fc(IppsFIRState32f_32fc** ppState, const Ipp32f* pTaps, int tapsLen,
                                   const Ipp32fc* pDlyLine)
{
    return Create(ppState, pTaps, tapsLen, 1, 0, 1, 0, pDlyLine);
}

IppStatus ippsFIRFree32f_32fc(IppsFIRState32f_32fc* pState)
{
    if (pState == nullptr)
        return ippStsNullPtrErr;
    if (!Valid(pState))
        return ippStsContextMatchErr;
    pState->magic = 0;
    delete pState;
    return ippStsNoErr;
}

IppStatus ippsFIR32f_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int numIters, IppsFIRState32f_32fc* pState)
{
    if (pSrc == nullptr || pDst == nullptr || pState == nullptr)
        return ippStsNullPtrErr;
    if (numIters <= 0)
        return ippStsSizeErr;
    if (!Valid(pState))
        return ippStsContextMatchErr;
    IppsFIRState32f_32fc* st = pState;
    const int D = st->down;
    const int H = st->hist;
    const float* src = reinterpret_cast<const float*>(pSrc);
    float* dst = reinterpret_cast<float*>(pDst);
    const int nTerms = static_cast<int>(st->terms.size());

    for (int done = 0; done < numIters;) {
        const int n = std::min(kChunk, numIters - done);
        // Split the chunk's n*D input samples into the components.
        const float* in = src + 2 * static_cast<size_t>(done) * D;
        if (D == 1) {
            std::memcpy(st->comp[0].data() + 2 * H, in, sizeof(float) * 2 * n);
        } else if (D == 2) {
            float* __restrict e = st->comp[0].data() + 2 * H;
            float* __restrict o = st->comp[1].data() + 2 * H;
            for (int i = 0; i < n; ++i) {
                e[2 * i] = in[4 * i];
                e[2 * i + 1] = in[4 * i + 1];
                o[2 * i] = in[4 * i + 2];
                o[2 * i + 1] = in[4 * i + 3];
            }
        } else {
            for (int r = 0; r < D; ++r) {
                float* c = st->comp[r].data() + 2 * H;
                for (int i = 0; i < n; ++i) {
                    c[2 * i] = in[2 * (i * D + r)];
                    c[2 * i + 1] = in[2 * (i * D + r) + 1];
                }
            }
        }
        // The outputs (in place is safe: the chunk's input has been copied).
        float* y = dst + 2 * static_cast<size_t>(done);
        if (nTerms == 0) {
            std::memset(y, 0, sizeof(float) * 2 * n);
        } else {
            for (int t = 0; t < nTerms; t += 4) {
                const int g = std::min(4, nTerms - t);
                if (t == 0)
                    RunGroup<false>(st, &st->terms[t], g, y, 2 * n);
                else
                    RunGroup<true>(st, &st->terms[t], g, y, 2 * n);
            }
        }
        // Keep the last H samples of every component as history.
        if (H > 0)
            for (int r = 0; r < D; ++r) {
                float* c = st->comp[r].data();
                std::memmove(c, c + 2 * n, sizeof(float) * 2 * H);
            }
        done += n;
    }
    return ippStsNoErr;
}

IppStatus ippsFIRGetDlyLine32f_32fc(const IppsFIRState32f_32fc* pState, Ipp32fc* pDlyLine)
{
    if (pState == nullptr || pDlyLine == nullptr)
        return ippStsNullPtrErr;
    if (!Valid(pState))
        return ippStsContextMatchErr;
    const IppsFIRState32f_32fc* st = pState;
    const int D = st->down;
    // x[-1-i] lies in component r = (-1-i) mod D at history slot hist + floor((-1-i)/D).
    for (int i = 0; i < st->tapsLen; ++i) {
        const int idx = -1 - i;
        const int q = (idx - (D - 1)) / D; // floor division for idx < 0
        const int r = idx - q * D;
        const int slot = st->hist + q;
        if (slot >= 0) {
            const float* c = st->comp[r].data();
            pDlyLine[i] = Ipp32fc{c[2 * slot], c[2 * slot + 1]};
        } else {
            // Older than any tap can reach: not kept.
            pDlyLine[i] = Ipp32fc{0.0f, 0.0f};
        }
    }
    return ippStsNoErr;
}

IppStatus ippsFIRSetDlyLine32f_32fc(IppsFIRState32f_32fc* pState, const Ipp32fc* pDlyLine)
{
    if (pState == nullptr)
        return ippStsNullPtrErr;
    if (!Valid(pState))
        return ippStsContextMatchErr;
    LoadHistory(pState, pDlyLine);
    return ippStsNoErr;
}

IppStatus ippsFIRGetTaps32f_32fc(const IppsFIRState32f_32fc* pState, Ipp32f* pTaps)
{
    if (pState == nullptr || pTaps == nullptr)
        return ippStsNullPtrErr;
    if (!Valid(pState))
        return ippStsContextMatchErr;
    std::copy(pState->taps.begin(), pState->taps.end(), pTaps);
    return ippStsNoErr;
}
