/*
 * Builds the tapering window and designs the windowed-sinc taps for the FIR kernel base; the
 * derived kernels call _DesignTaps when they build their filter. The constructor only prepares the
 * window. SetFir validates and stores normalised settings and marks the filter for a rebuild;
 * GenerateBPFilter belongs to the subclasses.
 */
#include "dsp/kalvexdsp/kernels/KalvexIppFir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "dsp/kalvexdsp/kernels/KalvexKaiserWindow.h"

double KalvexSincTap(double bw, double d)
{
    // u == 0 is the peak, where sinc(0) = 1, so the tap is bw itself and the division by zero is
    // avoided. Example: bw = 0.25, d = 2 gives u = 0.5 and 0.25 * sin(pi/2) / (pi/2) ≈ 0.159.
    const double u = bw * d;
    if (u == 0.0)
        return bw;
    return bw * std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
}

CKalvexIppFir::CKalvexIppFir(int32_t firLen, float normOffset, float normBw, int32_t mode)
    : _mode(mode), _normOffset(normOffset), _normBw(normBw)
{
    _windowType = 4;
    _bReInitFft = true;
    _bRegenerate = true;
    // The settings are stored as given, already normalised, and CheckFir is not run on them; only
    // the window length can fail here, and that error is printed instead of thrown.
    try {
        GenenerateWindow(firLen);
    } catch (const std::exception& e) {
        std::printf("CKalvexIppFir EXCEPTION: %s\n", e.what());
    }
}

CKalvexIppFir::~CKalvexIppFir() = default;

void CKalvexIppFir::GenenerateWindow(int32_t firLen)
{
    // The length is checked before anything changes, so a refused length keeps the previous window
    // and length.
    if (firLen < KALVEXFIR_MINLEN || firLen > KALVEXFIR_MAXLEN) {
        SetMessage("CKalvexIppFir::GenenerateWindow ERROR: firlen out of range\n");
        ThrowInvalidArgument();
    }
    _window.assign(firLen, 0.0f);
    if (const float* table = KalvexKaiserTable(firLen))
        std::copy(table, table + firLen, _window.begin());
    else
        KalvexBlackmanNuttallWindow(_window.data(), firLen);
    _firLen = firLen;
}

bool CKalvexIppFir::CheckFir(float offset, float bw, float rate)
{
    // The negated comparisons refuse NaN as well. With bw > 0, the next check also refuses any
    // rate <= 0.
    if (!(bw > 0.0f)) {
        SetMessage("CKalvexIppFir::CheckFir() ERROR freqBw must be > 0\n");
        return false;
    }
    if (!(bw <= rate)) {
        SetMessage("CKalvexIppFir::CheckFir() ERROR freqBw must be < %.1f\n", static_cast<double>(rate));
        return false;
    }
    if (!(std::fabs(offset) <= rate / 2.0f)) {
        SetMessage("CKalvexIppFir::CheckFir() ERROR abs(freqOffset) must be <= %.1f/2\n", static_cast<double>(rate));
        return false;
    }
    return true;
}

void CKalvexIppFir::SetFir(float offset, float bw, float rate, int32_t mode)
{
    if (!CheckFir(offset, bw, rate))
        ThrowInvalidArgument();
    if (mode != KALVEXFIR_MODE_FFT && mode != KALVEXFIR_MODE_DIRECT) {
        SetMessage("CKalvexIppFir::SetFir() ERROR: mode must be %d or %d\n", KALVEXFIR_MODE_FFT,
                   KALVEXFIR_MODE_DIRECT);
        ThrowInvalidArgument();
    }
    // Example: offset 1000 Hz, bw 2400 Hz and rate 48000 Hz store 0.0208 and 0.05 cycles per
    // sample.
    _normOffset = offset / rate;
    _normBw = bw / rate;
    _mode = mode;
    _bRegenerate = true;
}

void CKalvexIppFir::_DesignTaps(double* re, double* im) const
{
    const int32_t n = _firLen;
    // The peak sits at j = c; for example, n = 64 gives c = 32 and d running from -32 to 31. The
    // phase of the frequency shift counts from j = 0, not from the centre.
    const int32_t c = n / 2;
    const double b = _normBw;
    const double f = _normOffset;
    for (int32_t j = 0; j < n; ++j) {
        const double a = KalvexSincTap(b, j - c) * _window[j];
        const double ph = 2.0 * std::numbers::pi * f * j;
        re[j] = a * std::cos(ph);
        if (im)
            im[j] = a * std::sin(ph);
    }
}
