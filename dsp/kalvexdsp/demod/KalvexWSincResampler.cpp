/*
 * Resamples complex blocks by windowed-sinc interpolation from a table built once and shared. The
 * constructor checks the rates, allocates the history-plus-block buffer and runs Reset with an
 * update pending. Each Process copies the block behind the kept history and produces outputs while
 * the integer position stays below count + 3. It then carries the position and the last 7 samples
 * into the next call.
 */
#include "dsp/kalvexdsp/demod/KalvexWSincResampler.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

const float* CKalvexWSincResampler::Table()
{
    // As a function-local static, the table is built once per process on the first call and shared
    // by every resampler.
    static const std::vector<float> table = [] {
        std::vector<float> t(kTableLen);
        const double pi = std::numbers::pi;
        for (int32_t i = 0; i < kTableLen; ++i) {
            const double x = (double)(i - kTableCentre) / (double)kTableStep;
            const double sinc = (x == 0.0) ? 1.0 : std::sin(pi * x) / (pi * x);
            // The window is 1 at t = 0 and falls to 0.42 - 0.5 + 0.08 = 0 at t = ±5, the ends of
            // the table.
            const double w = 0.42 + 0.5 * std::cos(pi * x / 5.0) + 0.08 * std::cos(2.0 * pi * x / 5.0);
            t[i] = (float)(sinc * w);
        }
        return t;
    }();
    return table.data();
}

CKalvexWSincResampler::CKalvexWSincResampler(double inRate, double outRate)
{
    if (!CheckSampleRate(inRate, outRate))
        ThrowMessage();
    _inRate = inRate;
    _outRate = outRate;
    // Example: 62500 / 47500 gives a step of about 1.3158 input samples per output sample.
    _step = inRate / outRate;
    _pBuf = ippsMalloc_32fc(kHistory + kBlockLen);
    if (!_pBuf) {
        SetMessage("CKalvexWSincResampler::CKalvexWSincResampler() bad alloc\n");
        ThrowMessage();
    }
    // Calling Table here builds it now, so the first Process does not pay for it.
    Table();
    _updatePending = 1;
    Reset();
}

CKalvexWSincResampler::~CKalvexWSincResampler()
{
    ippsFree(_pBuf);
}

bool CKalvexWSincResampler::CheckSampleRate(double inRate, double outRate)
{
    if (inRate != 62500.0 && inRate != 31250.0) {
        SetMessage("CKalvexWSincResampler::CheckSampleRate() ERROR samplerate must be %d or %d\n", 62500, 31250);
        return false;
    }
    if (!(outRate > 0.0) || !std::isfinite(outRate)) {
        SetMessage("CKalvexWSincResampler::CheckSampleRate() ERROR output samplerate must be > 0\n");
        return false;
    }
    return true;
}

bool CKalvexWSincResampler::CheckSize(int32_t n)
{
    if (n < 1 || n > kBlockLen) {
        SetMessage("CKalvexWSincResampler::CheckSize() ERROR inlen  must be <= %d\n", kBlockLen);
        return false;
    }
    return true;
}

void CKalvexWSincResampler::Reset()
{
    if (!_updatePending)
        return;
    _intPos = -1;
    // With 8 taps this gives a half width of 3 and a position of 4.0, so the first output is
    // centred on buffer index 4.
    _halfWidth = _taps / 2 - ((_taps % 2 == 0) ? 1 : 0);
    _position = _taps / 2;
    _step = _inRate / _outRate;
    _prevCount = 0;
    if (_pBuf)
        std::memset(_pBuf, 0, sizeof(Ipp32fc) * (kHistory + kBlockLen));
    _updatePending = 0;
}

int32_t CKalvexWSincResampler::MaxOutput(int32_t n) const
{
    // Example: for n = 2000 and a step of 1.3158, ceil(2007 / 1.3158) + 1 = 1526 + 1 = 1527.
    return (int32_t)std::ceil((double)(n + kHistory) / _step) + 1;
}

int32_t CKalvexWSincResamplerCplx::Process(const Ipp32fc* input, int32_t count, Ipp32fc* output, int32_t capacity)
{
    if (!CheckSize(count) || !input || !output)
        ThrowInvalidArgument();
    const float* table = Table();
    // After the first block the position is rebased by the previous count, because the kept
    // history moves to the start of the buffer.
    if (_intPos >= 0)
        _position -= _prevCount;
    // The history fills indexes 0 to 6, so input sample k sits at index k + 7.
    std::memcpy(_pBuf + kHistory, input, sizeof(Ipp32fc) * count);
    int32_t produced = 0;
    double pos = _position;
    int32_t d = (int32_t)std::floor(pos);
    // With d below count + 3, the highest tap d + 4 stays below count + 7, the end of the valid
    // data.
    while (d < count + 3 && produced < capacity) {
        // This picks the nearest table entry for the fraction pos - d: a fraction of 0 gives
        // 50000, the kernel centre. Taps lie 10000 entries apart, so all eight reads fall between
        // about 10000 and 90000.
        const int32_t idx = (int32_t)(kTableCentre - kTableStep * (pos - d) + 0.5);
        float re = 0.0f, im = 0.0f;
        for (int32_t m = -3; m <= 4; ++m) {
            const float h = table[idx + kTableStep * m];
            re += h * _pBuf[d + m].re;
            im += h * _pBuf[d + m].im;
        }
        output[produced++] = Ipp32fc{re, im};
        pos += _step;
        d = (int32_t)std::floor(pos);
    }
    // Outputs beyond the capacity are skipped, so the next block still
    // starts with 3 samples of history before its first position.
    while (d < count + 3) {
        pos += _step;
        d = (int32_t)std::floor(pos);
    }
    _position = pos;
    _intPos = d;
    _prevCount = count;
    // The last 7 input samples lead the next block.
    std::memmove(_pBuf, _pBuf + count, sizeof(Ipp32fc) * kHistory);
    return produced;
}
