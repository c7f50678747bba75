// Transmitter identification in the null symbol (EN 300 401 clause 14.8,
// mode I): state 8 of the demodulator.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dab/DabDemodulator.h"

namespace {
// Main identifiers 0..69: the byte values with exactly four bits set, in
// ascending order (EN 300 401 clause 14.8.2, table 45).
struct TiiPatternTable {
    uint8_t v[70];
    TiiPatternTable()
    {
        int n = 0;
        for (int b = 0; b < 256 && n < 70; ++b)
            if (__builtin_popcount(static_cast<unsigned>(b)) == 4)
                v[n++] = static_cast<uint8_t>(b);
    }
};
const TiiPatternTable g_tiiPattern;

constexpr int kQuarterBase[4] = {256, 640, 1025, 1409};
} // namespace

void CDABDemodulator::TiiCarriers(int p, int c, int bins[16])
{
    const uint8_t pat = g_tiiPattern.v[std::clamp(p, 0, 69)];
    int n = 0;
    for (int q = 0; q < 4; ++q)
        for (int b = 0; b < 8; ++b)
            if (pat & (0x80 >> b))
                bins[n++] = kQuarterBase[q] + 2 * c + 48 * b;
}

int CDABDemodulator::TiiMeasure(const Ipp32fc* X, int p, int c)
{
    int bins[16];
    TiiCarriers(p, c, bins);
    TiiTrack& tr = _tiiTrack[c];
    float w = 1.0f;
    if (tr.initialised) {
        w = tr.productWeight;
        if (w > 0.01f)
            w = w / (w + 1.0f);
        tr.productWeight = w;
    } else {
        tr.productWeight = 1.0f;
    }
    float sr = 0.0f, si = 0.0f;
    for (int i = 0; i < 16; ++i) {
        const Ipp32fc a = X[bins[i] + 1], b = X[bins[i]];
        const Ipp32fc z{a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im};
        Ipp32fc& avg = tr.products[i];
        if (tr.initialised)
            avg = Ipp32fc{w * z.re + (1.0f - w) * avg.re, w * z.im + (1.0f - w) * avg.im};
        else
            avg = z;
        sr += avg.re;
        si += avg.im;
    }
    const float phi = std::atan2(si / 16.0f, sr / 16.0f);
    return static_cast<int>(-phi / CDABNco::kTwoPi * 2048.0f);
}

int CDABDemodulator::stm_tii()
{
    // Analyse only the frames whose null symbol carries more energy; the
    // others give the noise reference.
    const int q = _frameCounter & 1;
    if (_nullSmoothed[q ^ 1] >= _nullSmoothed[q]) {
        _tiiNoiseRef = 2.0f * _nullSmoothed[q];
    } else {
        const Ipp32fc* x = Take(_N);
        if (!x)
            return 1;
        // 2048 samples from 608 samples into the null symbol.
        Ipp32fc* X = _tiiFft.data();
        _nco.phase = 0.0f;
        _nco.Apply(x + 816, X);
        _fft2048.Fwd(X, X);
        _fft2048.shift(X);
        // Averaged power spectrum and its display.
        for (int b = 0; b < 2048; ++b) {
            const float pw = X[b].re * X[b].re + X[b].im * X[b].im;
            _tiiAverage[b] = _frameCounter <= 2 ? pw : 0.8f * _tiiAverage[b] + 0.2f * pw;
            _tiiSpectrum[b] = 10.0f * std::log10(_tiiAverage[b] + 1e-20f) - 66.22f;
        }
        if (_tiiNoiseRef != 0.0f) {
            // Sum of the four quarters of the used carriers, then the mean of
            // each carrier pair relative to the noise reference.
            float S[384];
            for (int j = 0; j < 384; ++j)
                S[j] = (_tiiAverage[256 + j] + _tiiAverage[640 + j] + _tiiAverage[1025 + j] + _tiiAverage[1409 + j]) *
                       0.25f;
            for (int m = 0; m < 192; ++m)
                _pairValues[m] = (S[2 * m] + S[2 * m + 1]) * 0.5f / _tiiNoiseRef;
            // Comb test per sub-identifier: at least four of its eight pairs
            // above the threshold give the main identifier's pattern.
            _tiiDetected = 0;
            for (int c = 0; c < DAB_MAX_TII; ++c) {
                float v[8];
                float vmax = 0.0f;
                for (int b = 0; b < 8; ++b) {
                    v[b] = _pairValues[c + 24 * b];
                    vmax = std::max(vmax, v[b]);
                }
                std::memcpy(_combValues, v, sizeof v);
                if (!(vmax > 3.0f))
                    continue;
                uint8_t seen = 0;
                for (int b = 0; b < 8; ++b)
                    if (v[b] > 3.0f)
                        seen |= static_cast<uint8_t>(0x80 >> b);
                int F = __builtin_popcount(seen);
                if (F < 4)
                    continue;
                uint8_t pat = seen;
                const uint8_t reduced = F > 4 ? 1 : 0;
                while (F > 4) {
                    int weakest = -1;
                    for (int b = 0; b < 8; ++b)
                        if ((pat & (0x80 >> b)) && (weakest < 0 || v[b] < v[weakest]))
                            weakest = b;
                    pat &= static_cast<uint8_t>(~(0x80 >> weakest));
                    --F;
                }
                int p = -1;
                for (int i = 0; i < 70; ++i)
                    if (g_tiiPattern.v[i] == pat)
                        p = i;
                if (p < 0) {
                    std::printf("CDABDemodulator::stm_tii. ERROR in table tiiPattern\n");
                    continue;
                }
                float level = 0.0f;
                for (int b = 0; b < 8; ++b)
                    if (pat & (0x80 >> b))
                        level += v[b];
                level = level * 0.25f - 1.0f;
                _tiiTrack[c].measured = static_cast<float>(TiiMeasure(X, p, c));
                _tiiList[_tiiDetected++] = c;
                DABTiiEntry& e = _tiiEntries[c];
                e.mainId = static_cast<uint8_t>(p);
                e.subId = static_cast<uint8_t>(c);
                e.reduced = reduced;
                e.pattern = seen;
                e.level = 10.0f * std::log10(std::max(level, 1e-20f));
            }
            // Delays relative to the earliest transmitter, smoothed.
            if (_tiiDetected == 1) {
                TiiTrack& tr = _tiiTrack[_tiiList[0]];
                tr.measured = tr.smoothed = 0.0f;
                _tiiEntries[_tiiList[0]].delay = 0;
            } else if (_tiiDetected >= 2) {
                float smallest = 2048.0f;
                for (int i = 0; i < _tiiDetected; ++i) {
                    TiiTrack& tr = _tiiTrack[_tiiList[i]];
                    if (tr.initialised) {
                        if (tr.delayWeight > 0.05f)
                            tr.delayWeight *= 0.6f;
                        tr.smoothed = tr.delayWeight * tr.measured + (1.0f - tr.delayWeight) * tr.smoothed;
                    } else {
                        tr.smoothed = tr.measured;
                        tr.delayWeight = 1.0f;
                        tr.initialised = 1;
                    }
                    smallest = std::min(smallest, tr.smoothed);
                }
                for (int i = 0; i < _tiiDetected; ++i) {
                    const int c = _tiiList[i];
                    _tiiEntries[c].delay = static_cast<int32_t>(_tiiTrack[c].smoothed - smallest + 0.5f);
                }
            }
            // The list for the window.
            _tiiInfo.count = _tiiDetected;
            for (int i = 0; i < _tiiDetected; ++i)
                _tiiInfo.entries[i] = _tiiEntries[_tiiList[i]];
        }
        // The null symbol is read again by the tracking state.
        _rd -= _N;
    }
    _step = 0;
    _limit = 6;
    _N = 1024;
    _nullFound = false;
    _state = DemodState::Track;
    return 0;
}
