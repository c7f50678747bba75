// Shared pieces of the composite demodulator tests: the sub-channel rate and
// filter-row tables, test signals, a demodulator wired like the channel's
// (sub-channel decimators as parent, a recording child, optionally a real
// audio output on the null sound device) and the numpy analysis calls.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/kalvexdsp/KalvexReference.h"
#include "dsp/kalvexdsp/RecordingNode.h"
#include "base/DemodCode.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAgc.h"
#include "dsp/kalvexdsp/demod/KalvexDspAnalogDemObj.h"
#include "dsp/kalvexdsp/audio/KalvexDspAudioOut.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDecimators.h"

namespace demodtest {

using cf = std::complex<float>;

// Audio outputs play on the null device (no sound card needed).
inline const bool kNullAudio = [] {
    setenv("ORVANE_AUDIO", "null", 1);
    return true;
}();

constexpr double kPi = 3.14159265358979323846;

// One sub-channel rate: demodulator block and pass-band fraction of its
// filter rows.
struct SubRate {
    float rate;
    int32_t block;
    float fraction;
    int32_t row; // IF-bandwidth row of the common codes
};

// Rate index 0 (250 kHz channel): the rates below 62500 Hz and 62500 itself.
inline const std::vector<SubRate>& NarrowRates()
{
    static const std::vector<SubRate> r = {
        {62500.0f, 1984, 0.8f, 0},     {31250.0f, 960, 0.8f, 1},       {15625.0f, 448, 0.768f, 2},
        {7812.5f, 448, 0.768f, 3},     {3906.25f, 192, 0.768f, 4},     {1953.125f, 64, 0.8192f, 5},
        {976.5625f, 64, 0.8192f, 6},
    };
    return r;
}

inline SubRate RateOf(float rate)
{
    for (const auto& r : NarrowRates())
        if (r.rate == rate)
            return r;
    // Wide-band FM rows.
    return {rate, 1984, 0.8f, -1};
}

// IF bandwidth and offset of a code's filter row at a rate (Hz).
inline void IfRow(int32_t code, float rate, float& bw, float& off)
{
    off = 0.0f;
    const int32_t row = RateOf(rate).row;
    static const float am[] = {25000, 9000, 9000, 5000, 2500, 1500, 500};
    static const float rtty[] = {9000, 9000, 4000, 2000, 1000, 700, 350};
    static const float fm[] = {40000, 15000, 12000, 6000, 3000, 1400, 700};
    static const float dsb[] = {4800, 4800, 4800, 4800, 2400, 1400, 700};
    static const float ssb[] = {2400, 2400, 2400, 2400, 1400, 700, 350};
    switch (code) {
    case EDEMOD_RTTY:
        bw = rtty[row];
        break;
    case EDEMOD_FM:
        bw = fm[row];
        break;
    case EDEMOD_DSB:
    case EDEMOD_IQ:
        bw = dsb[row];
        break;
    case EDEMOD_USB:
    case EDEMOD_LSB:
        bw = ssb[row];
        off = (code == EDEMOD_USB ? 0.5f : -0.5f) * bw;
        break;
    case EDEMOD_CW:
        bw = rate == 7812.5f ? 2000.0f : rate == 3906.25f ? 1000.0f : rate == 1953.125f ? 500.0f : 200.0f;
        break;
    case EDEMOD_WFM:
        bw = rate >= 500000.0f ? 300000.0f : rate >= 250000.0f ? 150000.0f : rate >= 125000.0f ? 80000.0f : 40000.0f;
        break;
    default:
        bw = am[row];
        break;
    }
}

// --- signals (double-precision phase) ---

inline std::vector<cf> Tone(double rate, size_t n, double freq, double amp, double phase0 = 0.0)
{
    std::vector<cf> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double ph = 2 * kPi * freq * (double)i / rate + phase0;
        x[i] = cf((float)(amp * std::cos(ph)), (float)(amp * std::sin(ph)));
    }
    return x;
}

inline std::vector<cf> Am(double rate, size_t n, double carrier, double depth, double fm, double amp)
{
    std::vector<cf> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = (double)i / rate;
        const double a = amp * (1.0 + depth * std::cos(2 * kPi * fm * t));
        x[i] = cf((float)(a * std::cos(2 * kPi * carrier * t)), (float)(a * std::sin(2 * kPi * carrier * t)));
    }
    return x;
}

inline std::vector<cf> Fm(double rate, size_t n, double carrier, double dev, double fm, double amp)
{
    std::vector<cf> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = (double)i / rate;
        const double ph = 2 * kPi * carrier * t + dev / fm * std::sin(2 * kPi * fm * t);
        x[i] = cf((float)(amp * std::cos(ph)), (float)(amp * std::sin(ph)));
    }
    return x;
}

inline std::vector<cf> Noise(size_t n, double sigma, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, sigma);
    std::vector<cf> x(n);
    for (auto& v : x)
        v = cf((float)d(gen), (float)d(gen));
    return x;
}

inline std::vector<cf> Sum(std::vector<cf> a, const std::vector<cf>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

// --- an audio output that keeps what it converts ---

class CapturingAudioOut : public CKalvexDspAudioOut {
public:
    using CKalvexDspAudioOut::CKalvexDspAudioOut;

    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override
    {
        const int32_t r = CKalvexDspAudioOut::Process(output, input, count, consumed);
        const int16_t* p = GetConvBuffer();
        pcm.insert(pcm.end(), p, p + 2 * CKalvexDspAnalogDemObj::kAudioBlockLen);
        floats.insert(floats.end(), input, input + 2 * CKalvexDspAnalogDemObj::kAudioBlockLen);
        return r;
    }

    std::vector<int16_t> pcm;
    std::vector<float> floats;
};

// --- the demodulator as the channel wires it ---

struct DemodHarness {
    DemodHarness(int32_t code, float rate, bool withAudioOut = false, float bw = -1.0f, float off = 0.0f,
                 int32_t block = 0)
    {
        const SubRate r = RateOf(rate);
        if (bw < 0.0f)
            IfRow(code, rate, bw, off);
        dec = std::make_unique<CKalvexDspDecimators>(nullptr, 0, 2000000.0, rate, r.fraction, 2048, 2048, 256, 1,
                                                     64);
        dem = std::make_unique<CKalvexDspAnalogDemObj>("HF1", dec.get(), 0, rate, code, block > 0 ? block : r.block,
                                                       0, bw, off);
        rec = std::make_unique<RecordingNode>(dem.get(), 0, "rec", 256, 256);
        if (withAudioOut)
            out = std::make_unique<CapturingAudioOut>(dem.get(), 0, "CKalvexDspAudioOut", nullptr, true);
        // The AGC as a channel sets it up (value 100: gain bounded at
        // 0.5 / 10^-2.7), so signals above -54 dB are levelled to 0.5.
        dem->GetAgc()->GetKernel()->SetThreshold(CKalvexIppAgc::ThresholdFromValue(100.0f));
        dem->GetAgc()->Reset(false);
    }

    // Hands the signal over in chunks of 64 samples, as the decimators do.
    void Feed(const std::vector<cf>& x, int32_t chunk = 64)
    {
        std::vector<cf> buf(chunk);
        for (size_t i = 0; i + chunk <= x.size(); i += chunk) {
            std::copy(x.begin() + i, x.begin() + i + chunk, buf.begin());
            dem->Output(reinterpret_cast<float*>(buf.data()), chunk);
        }
    }

    std::vector<double> Left() const
    {
        std::vector<double> v;
        for (const auto& s : rec->data)
            v.push_back(s.real());
        return v;
    }
    std::vector<double> Right() const
    {
        std::vector<double> v;
        for (const auto& s : rec->data)
            v.push_back(s.imag());
        return v;
    }

    std::unique_ptr<CKalvexDspDecimators> dec;
    std::unique_ptr<CKalvexDspAnalogDemObj> dem;
    std::unique_ptr<RecordingNode> rec;
    std::unique_ptr<CapturingAudioOut> out;
};

// --- numpy analysis (analog_demod_reference.py, one run per test) ---

inline double RefValue(const RefArrays& r, const std::string& key, size_t i = 0)
{
    auto it = r.find(key);
    return (it != r.end() && i < it->second.size()) ? it->second[i] : std::nan("");
}

// The captured left and right audio under the case key k.
inline void AddAudio(RefArrays& req, const std::string& k, const DemodHarness& h)
{
    req[k + "_left"] = h.Left();
    req[k + "_right"] = h.Right();
}

inline RefArrays RunDemodReference(const RefArrays& req)
{
    return RunReference("analog_demod_reference.py", req);
}

} // namespace demodtest
