/*
 * Holds the Kaiser FIR settings shared by the frequency-domain kernels: the normalised band, the
 * input/FFT/FIR length triple and the real taps. CheckFir and CheckSize validate settings. SetFir
 * and UpdateSize store them and mark the filter for rebuilding. _BuildTaps turns the current
 * bandwidth and Kaiser table into taps, and the derived kernel decides when to call it.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppKaiserFir.h"

#include <cmath>
#include <cstdio>

#include "dsp/kalvexdsp/kernels/KalvexIppFir.h"
#include "dsp/kalvexdsp/kernels/KalvexKaiserWindow.h"

CKalvexIppKaiserFir::CKalvexIppKaiserFir(float offset, float bw, float rate)
{
    _inLen = kMaxInLen;
    _fftSize = 4096;
    _firLen = kMaxFirLen;
    _kaiser = KalvexKaiserTable(_firLen);
    try {
        // A refusal leaves both normalised values at 0, and _BuildTaps then yields all-zero taps,
        // since KalvexSincTap(0, d) returns 0.
        if (!CheckFir(offset, bw, rate))
            ThrowInvalidArgument();
        _normOffset = offset / rate;
        _normBw = bw / rate;
    } catch (const std::exception& e) {
        std::printf("CKalvexIppKaiserFir EXCEPTION: %s\n", e.what());
    }
    _BuildTaps();
}

CKalvexIppKaiserFir::~CKalvexIppKaiserFir() = default;

bool CKalvexIppKaiserFir::CheckFir(float offset, float bw, float rate)
{
    // The negated comparisons refuse NaN as well as non-positive values.
    if (!(bw > 0.0f) || !(rate > 0.0f)) {
        SetMessage("CKalvexIppKaiserFir::CheckFir() ERROR freqBw must be > 0, sampleRate must be > 0\n");
        return false;
    }
    if (!(bw <= rate)) {
        SetMessage("CKalvexIppKaiserFir::CheckFir() ERROR freqBw must be < %.1f\n", static_cast<double>(rate));
        return false;
    }
    if (!(std::fabs(offset) <= rate / 2.0f)) {
        SetMessage("CKalvexIppKaiserFir::CheckFir() ERROR abs(freqOff) must be <= %.1f/2\n",
                   static_cast<double>(rate));
        return false;
    }
    return true;
}

void CKalvexIppKaiserFir::SetFir(float offset, float bw, float rate)
{
    if (!CheckFir(offset, bw, rate))
        ThrowInvalidArgument();
    _normOffset = offset / rate;
    _normBw = bw / rate;
    _bRegenerate = true;
}

int32_t CKalvexIppKaiserFir::FftSizeFor(int32_t m)
{
    if (m < 1 || m > kMaxInLen)
        return 0;
    int32_t fft = 1;
    // The loop doubles while fft <= m: m = 1984 gives 2048, m = 1024 gives 2048 and m = 2048 gives
    // 4096. An m of 0 returns 0 before the loop.
    while (fft <= m)
        fft <<= 1;
    return fft; // next power of two above m (2m for a power of two)
}

bool CKalvexIppKaiserFir::CheckSize(int32_t m)
{
    // Any non-zero mode takes the direct-form rule below.
    if (_mode == 0) {
        if (m < 1 || m > kMaxInLen) {
            SetMessage("CKalvexIppKaiserFir::CheckSize() ERROR: inlen must be > 0 and <= %d\n", kMaxInLen);
            return false;
        }
        // Example: m = 1000 gives FFT 1024 and 24 taps, which the table check below refuses.
        const int32_t fft = FftSizeFor(m);
        // fft - m is at least 1 by construction of FftSizeFor; the bounds keep the FFT among the
        // six kernel sizes.
        if (fft < 128 || fft > 4096 || fft - m < 1 || fft - m > kMaxFirLen) {
            SetMessage("CKalvexIppKaiserFir::CheckSize() ERROR: fftlen not match\n");
            return false;
        }
        // Only the six Kaiser lengths have a window: refuse here what
        // UpdateSize could not apply.
        if (!KalvexIsKaiserTableLen(fft - m)) {
            SetMessage("CKalvexIppKaiserFir::CheckSize() ERROR: firlen not match\n");
            return false;
        }
        return true;
    }
    if (m < 1 || m > kMaxFirLen) {
        SetMessage("CKalvexIppKaiserFir::CheckSize() ERROR: firlen must be > 0 and <= %d\n", kMaxFirLen);
        return false;
    }
    if (!(m == 2048 || m == 1024 || m == 512 || m == 256 || m == 128 || m < 65)) {
        SetMessage("CKalvexIppKaiserFir::CheckSize() ERROR: firlen not match\n");
        return false;
    }
    return true;
}

void CKalvexIppKaiserFir::UpdateSize(int32_t m)
{
    // Direct mode ignores the size without a message or an exception.
    if (_mode != 0)
        return;
    const int32_t fft = FftSizeFor(m);
    if (fft == 0 || fft < 128 || fft > 4096) {
        // This call is made only for its message: m outside 1..2048, or an FFT outside 128..4096
        // (m = 32 gives 64), sets the matching text before the throw.
        CheckSize(m);
        ThrowInvalidArgument();
    }
    if (!KalvexIsKaiserTableLen(fft - m)) {
        SetMessage("CKalvexIppKaiserFir::UpdateSize() ERROR: firlen not match\n");
        ThrowInvalidArgument();
    }
    // The fields change only after both checks pass.
    _inLen = m;
    _fftSize = fft;
    _firLen = fft - m;
    _kaiser = KalvexKaiserTable(_firLen);
    _bRegenerate = true;
}

void CKalvexIppKaiserFir::_BuildTaps()
{
    const int32_t n = _firLen;
    // c = n / 2 puts the peak, of value B, at i = c; for 64 taps that is i = 32.
    const int32_t c = n / 2;
    for (int32_t i = 0; i < n; ++i)
        _taps[i] = static_cast<float>(KalvexSincTap(_normBw, i - c) * _kaiser[i]);
}
