#include "dab/DabSyncEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <mutex>
#include <stdexcept>

#include "dab/DabDemodulator.h"
#include "dab/DabFiles.h"
#include "platform/RegularFile.h"

namespace {
std::mutex g_syncMutex;
bool g_syncLoaded = false;
Ipp32fc g_deltaSync[DAB_DELTASYNC_LEN];
Ipp32fc g_sync[DAB_SYNC_LEN];
// Smoothing window of the displayed CIR: a Gaussian around zero frequency
// of the unshifted 2048-point spectrum.
float g_window[2048];

void LoadTables()
{
    std::lock_guard<std::mutex> lock(g_syncMutex);
    for (int n = 0; n < 2048; ++n) {
        const int c = (n + 1024) % 2048; // rotate: centre on bin 0
        const double x = (c - 1024) / 2048.0;
        g_window[n] = static_cast<float>(5.0 * std::exp(-30.0 * x * x));
    }
    if (g_syncLoaded)
        return;
    FILE* f = FopenRegularFile(DAB_SYNC_FILE, "rb");
    if (!f)
        throw std::runtime_error("CDABSyncEstimator::CDABSyncEstimator.Error. File .syncds.dab not found\n");
    size_t n = std::fread(g_deltaSync, sizeof(Ipp32fc), DAB_DELTASYNC_LEN, f);
    if (n != DAB_DELTASYNC_LEN) {
        std::fclose(f);
        throw std::runtime_error(
            "CDABSyncEstimator::CDABSyncEstimator.Error. Cannot read pDeltaSync in file .syncds.dab\n");
    }
    n = std::fread(g_sync, sizeof(Ipp32fc), DAB_SYNC_LEN, f);
    std::fclose(f);
    if (n != DAB_SYNC_LEN)
        throw std::runtime_error("CDABSyncEstimator::CDABSyncEstimator.Error. Cannot read pSync in file .syncds.dab\n");
    g_syncLoaded = true;
}
} // namespace

CDABSyncEstimator::CDABSyncEstimator(CDABDemodulator* owner)
    : _owner(owner), _fftInput(kPadded, Ipp32fc{0, 0}), _fftOutput(kPadded, Ipp32fc{0, 0}), _pCIR(kLen, 0.0f),
      _cirAverage(kLen, 0.0f), _cirDisplay(kLen, -40.0f), _fft8192(13), _prod(kPadded, Ipp32fc{0, 0}),
      _raw(kLen, 0.0f), _cplx(kLen, Ipp32fc{0, 0})
{
    LoadTables();
    if (!SetWindow(-4, 4))
        throw std::runtime_error("CDABSyncEstimator::CDABSyncEstimator.Error allocating corrResult array\n");
}

bool CDABSyncEstimator::SetWindow(int minCarriers, int maxCarriers)
{
    if (minCarriers < -10 || maxCarriers > 10)
        return false;
    _min = minCarriers;
    _max = maxCarriers;
    _min4 = 4 * minCarriers;
    _max4 = 4 * maxCarriers;
    if (maxCarriers <= minCarriers)
        return false;
    const int points = _max4 - _min4 + 1;
    if (points == _points)
        return true;
    _points = points;
    _corr.assign(static_cast<size_t>(points), Ipp32fc{0, 0});
    _corrMag.assign(static_cast<size_t>(points), 0.0f);
    return true;
}

void CDABSyncEstimator::ResetAcquisition()
{
    SetWindow(-4, 4);
    std::fill(_pCIR.begin(), _pCIR.end(), 0.0f);
    std::fill(_cirAverage.begin(), _cirAverage.end(), 0.0f);
    std::fill(_cirDisplay.begin(), _cirDisplay.end(), -40.0f);
    _firstEstimate = true;
}

bool CDABSyncEstimator::Estimate(const Ipp32fc* samples)
{
    if (_max <= _min || _points <= 2)
        return false;
    // Four times zero-padded spectrum: adjacent carriers are 4 bins apart,
    // zero frequency at bin 4096.
    std::copy(samples, samples + kLen, _fftInput.begin());
    Ipp32fc* X = _fft8192.pFTT;
    _fft8192.Fwd(_fftInput.data(), X);
    _fft8192.shift(X);
    std::copy(X, X + kLen, _fftOutput.begin());

    // Products of adjacent carriers.
    const int b0 = _min4 + 1028, nb = _max4 - _min4 + 6141;
    for (int b = b0; b < b0 + nb && b < kPadded; ++b) {
        const Ipp32fc a = X[b], c = X[b - 4];
        _prod[b].re = a.re * c.re + a.im * c.im;
        _prod[b].im = a.im * c.re - a.re * c.im;
    }
    // Correlation with the reference for each quarter-carrier offset.
    // All trial offsets at once: for each reference carrier j the offsets'
    // products are adjacent, so the sums run side by side (each still in
    // the order of j) instead of one long chain of additions per offset.
    float sr[kMaxPoints] = {}, si[kMaxPoints] = {};
    const Ipp32fc* base = &_prod[static_cast<size_t>(1028 + _min4)];
    for (int j = 0; j < DAB_DELTASYNC_LEN; ++j) {
        const Ipp32fc r = g_deltaSync[j];
        const Ipp32fc* p = base + 4 * j;
        for (int idx = 0; idx < _points; ++idx) {
            const Ipp32fc a = p[idx];
            sr[idx] += a.re * r.re - a.im * r.im;
            si[idx] += a.re * r.im + a.im * r.re;
        }
    }
    for (int idx = 0; idx < _points; ++idx) {
        _corr[idx] = Ipp32fc{sr[idx], si[idx]};
        _corrMag[idx] = std::sqrt(sr[idx] * sr[idx] + si[idx] * si[idx]);
    }
    // Correlation peak; a peak on the window edge fails.
    int peak = 0;
    for (int idx = 1; idx < _points; ++idx)
        if (_corrMag[idx] > _corrMag[peak])
            peak = idx;
    if (peak == 0 || peak == _points - 1 || !std::isfinite(_corrMag[peak]))
        return false;
    // Parabolic interpolation of the peak: the fractional offset.
    const float m0 = _corrMag[peak], mm = _corrMag[peak - 1], mp = _corrMag[peak + 1];
    const float den = 2.0f * m0 - (mp + mm);
    const float delta = den != 0.0f ? 0.5f * (mp - mm) / den : 0.0f;
    const float f = (static_cast<float>(_min4 + peak) + delta) / 4.0f;
    if (!std::isfinite(f))
        return false;

    // Frequency correction with the demodulator's NCO.
    CDABNco& nco = _owner->Nco();
    nco.phase = 0.0f;
    nco.increment = static_cast<float>(-2.0 * std::numbers::pi * f / 2048.0);
    _owner->ApplyNco(samples, _fftInput.data());

    // Impulse response: spectrum times the reference, inverse transform.
    CDABFft& fft = _owner->Fft2048();
    Ipp32fc* Y = fft.pFTT;
    fft.Fwd(_fftInput.data(), Y);
    fft.shift(Y);
    ippsMul_32fc_I(g_sync, Y, kLen);
    fft.Inv(Y, Y);
    fft.shift(Y);
    float mx = 0.0f;
    for (int n = 0; n < kLen; ++n) {
        _raw[n] = std::sqrt(Y[n].re * Y[n].re + Y[n].im * Y[n].im);
        mx = std::max(mx, _raw[n]);
    }
    if (!(mx > 0.0f) || !std::isfinite(mx))
        return false;
    const float inv = 1.0f / mx;
    for (float& v : _raw)
        v *= inv;
    // First significant path.
    int m = 0;
    while (m < kLen && !(_raw[m] > 0.1f))
        ++m;
    if (m >= kLen)
        return false;
    const int t0 = m - 1024;
    // Strongest of the next ten values (inside the array) aligns the CIR.
    int k = 0;
    for (int j = 1; j < 10 && m + j < kLen; ++j)
        if (_raw[m + j] > _raw[m + k])
            k = j;
    const int t = t0 + k;
    for (int n = 0; n < kLen; ++n) {
        const int s = n + t;
        _pCIR[n] = (s >= 0 && s < kLen) ? _raw[s] : 0.0f;
    }
    // Smoothing in the frequency domain (display only).
    for (int n = 0; n < kLen; ++n)
        _cplx[n] = Ipp32fc{_pCIR[n], 0.0f};
    fft.Inv(_cplx.data(), _cplx.data());
    for (int n = 0; n < kLen; ++n) {
        _cplx[n].re *= g_window[n];
        _cplx[n].im *= g_window[n];
    }
    fft.Fwd(_cplx.data(), _cplx.data());
    for (int n = 0; n < kLen; ++n)
        _pCIR[n] = std::sqrt(_cplx[n].re * _cplx[n].re + _cplx[n].im * _cplx[n].im);
    // Running average of the impulse response and its display in dB.
    if (_firstEstimate) {
        _cirAverage = _pCIR;
        _firstEstimate = false;
    } else {
        for (int n = 0; n < kLen; ++n) {
            _cirAverage[n] = 0.05f * _pCIR[n] + 0.95f * _cirAverage[n];
            _cirDisplay[n] = 10.0f * std::log10(_cirAverage[n] + 1e-20f);
        }
    }
    _freqOffset = f;
    _timeOffset = static_cast<float>(t0);
    // Next window around the estimate.
    const int D = static_cast<int>(f + 0.5f);
    if (D - 2 >= -10 && D + 2 <= 10)
        SetWindow(D - 2, D + 2);
    return true;
}
