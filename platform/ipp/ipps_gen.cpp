/*
 * Generates complex and real tones and linear ramps, and changes the sample rate by inserting
 * zeros or by keeping every factor-th sample. ToneT validates through CheckTone, then fills the
 * output block by block. Each block starts from an exact double phase and reuses one shared table
 * of unit rotations. NextPhase hands back the phase of the sample that would follow. SampleUpT and
 * SampleDownT share CheckSampling, and the phase pointer carries the stream position from call to
 * call. The exported functions only pick the element type and ignore the algorithm hint.
 */
#include "platform/ipp/ipps_gen.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/ipp/ipps_check.h"

namespace {


// Tones are built in blocks of kToneBlock samples: the first sample of each
// block comes from an exact (double) phase, the others from it times a
// small table of exp(j w k). Errors therefore never accumulate beyond one
// block, and the inner loop is a plain complex multiply that vectorises.
constexpr int kToneBlock = 64;

// The checks run in this order, so the first range that fails decides the status. Each test is
// written negated, so a NaN magnitude, frequency or phase fails too. The phase is compared in
// double against an exact 2 pi.
IppStatus CheckTone(int len, Ipp32f magn, Ipp32f rFreq, float maxFreq, const Ipp32f* pPhase)
{
    if (len <= 0)
        return ippStsSizeErr;
    if (!(magn > 0.0f))
        return ippStsToneMagnErr;
    if (!(rFreq >= 0.0f && rFreq < maxFreq))
        return ippStsToneFreqErr;
    if (!(*pPhase >= 0.0f && static_cast<double>(*pPhase) < 2.0 * std::numbers::pi))
        return ippStsTonePhaseErr;
    return ippStsNoErr;
}

// phase + w * len reduced to [0, 2 pi) and stored as a float that is
// itself below 2 pi.
float NextPhase(double phase, double w, int len)
{
    // w * len is formed in double, so the returned phase stays accurate over long calls. fmod
    // keeps the sign of its first argument, which is why there is a correction for negative
    // results.
    double p = std::fmod(phase + w * static_cast<double>(len), 2.0 * std::numbers::pi);
    if (p < 0.0)
        p += 2.0 * std::numbers::pi;
    float f = static_cast<float>(p);
    // A double just below 2 pi can round to the float nearest 2 pi, and that float lies above 2
    // pi. Stepping toward zero restores the range that CheckTone demands on the next call.
    while (static_cast<double>(f) >= 2.0 * std::numbers::pi)
        f = std::nextafter(f, 0.0f);
    return f < 0.0f ? 0.0f : f;
}

// The arguments of SampleUp and SampleDown.
IppStatus CheckSampling(const void* pSrc, int srcLen, const void* pDst, const int* pDstLen, int factor,
                        const int* pPhase)
{
    // Pointers are checked first, then length, then factor, then phase. The phase test reads
    // *pPhase, so it must come after the null test.
    if (!pSrc || !pDst || !pDstLen || !pPhase)
        return ippStsNullPtrErr;
    if (srcLen <= 0)
        return ippStsSizeErr;
    if (factor <= 0)
        return ippStsSampleFactorErr;
    if (*pPhase < 0 || *pPhase >= factor)
        return ippStsSamplePhaseErr;
    return ippStsNoErr;
}

template <class T>
IppStatus SampleUpT(const T* pSrc, int srcLen, T* pDst, int* pDstLen, int factor, int* pPhase)
{
    const IppStatus st = CheckSampling(pSrc, srcLen, pDst, pDstLen, factor, pPhase);
    if (st != ippStsNoErr)
        return st;
    const int phase = *pPhase;
    // The product is formed in 64 bits, so srcLen * factor cannot overflow before the comparison.
    // For example, srcLen 2^20 with factor 4096 gives 2^32 and is rejected.
    const long long dstLen = static_cast<long long>(srcLen) * factor;
    if (dstLen > 0x7fffffffLL)
        return ippStsSizeErr;
    // Written from the end so that pSrc == pDst works too.
    for (int i = srcLen - 1; i >= 0; --i) {
        // v is read before the memset because, in place, block i starts at i*factor >= i and may
        // cover pSrc[i] itself. The blocks still to be written only read indices below i.
        const T v = pSrc[i];
        T* out = pDst + static_cast<long long>(i) * factor;
        std::memset(static_cast<void*>(out), 0, sizeof(T) * static_cast<std::size_t>(factor));
        out[phase] = v;
    }
    *pDstLen = static_cast<int>(dstLen);
    return ippStsNoErr;
}

template <class T>
IppStatus SampleDownT(const T* pSrc, int srcLen, T* pDst, int* pDstLen, int factor, int* pPhase)
{
    const IppStatus st = CheckSampling(pSrc, srcLen, pDst, pDstLen, factor, pPhase);
    if (st != ippStsNoErr)
        return st;
    const int phase = *pPhase;
    // n counts the kept samples. Afterwards, phase + n*factor is the first kept index at or past
    // srcLen, so subtracting srcLen gives the next block's start, which lies in [0, factor).
    // Example: srcLen 10, factor 3, phase 1 keeps indices 1, 4 and 7, so n is 3 and the new phase
    // is 1 + 9 - 10 = 0. With phase 5, srcLen 3 and factor 8, nothing is kept and the phase
    // becomes 2.
    int n = 0;
    // The index is long long, so i += factor cannot overflow int.
    for (long long i = phase; i < srcLen; i += factor)
        pDst[n++] = pSrc[i];
    *pDstLen = n;
    *pPhase = static_cast<int>(static_cast<long long>(phase) + static_cast<long long>(n) * factor - srcLen);
    return ippStsNoErr;
}

// The tone magn * exp(j (w n + phase)), or its real part for real samples
// (whose frequency must stay below 0.5).
template <class T>
IppStatus ToneT(T* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase)
{
    // Ipp32fc is two floats, so its size alone tells the complex instantiation from the real one.
    constexpr bool kComplex = sizeof(T) == sizeof(Ipp32fc);
    // pPhase must be tested here, before CheckTone dereferences it.
    if (!pDst || !pPhase)
        return ippStsNullPtrErr;
    const IppStatus st = CheckTone(len, magn, rFreq, kComplex ? 1.0f : 0.5f, pPhase);
    if (st != ippStsNoErr)
        return st;

    const double w = 2.0 * std::numbers::pi * static_cast<double>(rFreq);
    const double phase = *pPhase;
    // The table holds at most kToneBlock rotations, and fewer when len is shorter.
    const int block = len < kToneBlock ? len : kToneBlock;
    Ipp32fc table[kToneBlock];
    for (int k = 0; k < block; ++k)
        table[k] = Ipp32fc{static_cast<float>(std::cos(w * k)), static_cast<float>(std::sin(w * k))};

    for (int start = 0; start < len; start += block) {
        // Each block restarts from an exact double phase. For example, len 150 gives blocks at 0,
        // 64 and 128, and the last one has n = 22.
        const double p = std::fmod(phase + w * static_cast<double>(start), 2.0 * std::numbers::pi);
        const float br = static_cast<float>(magn * std::cos(p));
        const float bi = static_cast<float>(magn * std::sin(p));
        const int n = (len - start) < block ? (len - start) : block;
        T* out = pDst + start;
        for (int k = 0; k < n; ++k) {
            // Multiplying (br + j bi) by table[k] rotates the block's first sample by w k. The
            // real part alone serves the real tone, magn cos(p + w k).
            const float re = br * table[k].re - bi * table[k].im;
            if constexpr (kComplex)
                out[k] = Ipp32fc{re, br * table[k].im + bi * table[k].re};
            else
                out[k] = re;
        }
    }
    *pPhase = NextPhase(phase, w, len);
    return ippStsNoErr;
}

} // namespace

IppStatus ippsTone_Direct_32fc(Ipp32fc* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase, IppHintAlgorithm)
{
    return ToneT(pDst, len, magn, rFreq, pPhase);
}

IppStatus ippsTone_Direct_32f(Ipp32f* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase, IppHintAlgorithm)
{
    return ToneT(pDst, len, magn, rFreq, pPhase);
}

IppStatus ippsVectorSlope_32f(Ipp32f* pDst, int len, Ipp64f offset, Ipp64f slope)
{
    IPPS_CHECK(len, pDst);
    for (int i = 0; i < len; ++i)
        pDst[i] = static_cast<float>(offset + slope * i);
    return ippStsNoErr;
}

IppStatus ippsSampleUp_32f(const Ipp32f* pSrc, int srcLen, Ipp32f* pDst, int* pDstLen, int factor, int* pPhase)
{
    return SampleUpT(pSrc, srcLen, pDst, pDstLen, factor, pPhase);
}

IppStatus ippsSampleUp_32fc(const Ipp32fc* pSrc, int srcLen, Ipp32fc* pDst, int* pDstLen, int factor, int* pPhase)
{
    return SampleUpT(pSrc, srcLen, pDst, pDstLen, factor, pPhase);
}

IppStatus ippsSampleDown_32f(const Ipp32f* pSrc, int srcLen, Ipp32f* pDst, int* pDstLen, int factor, int* pPhase)
{
    return SampleDownT(pSrc, srcLen, pDst, pDstLen, factor, pPhase);
}

IppStatus ippsSampleDown_32fc(const Ipp32fc* pSrc, int srcLen, Ipp32fc* pDst, int* pDstLen, int factor,
                              int* pPhase)
{
    return SampleDownT(pSrc, srcLen, pDst, pDstLen, factor, pPhase);
}
