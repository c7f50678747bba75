// Helpers of the channel-graph tests: a stand-in data source link, test
// signals as the receiver's 32-bit words, and a channel with an audio tap.
#pragma once

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "base/AppDemodSettings.h"
#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAudioTap.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"

// The graph's sound-card outputs play into the silent back end.
inline const bool kNullAudio = [] {
    setenv("ORVANE_AUDIO", "null", 1);
    return true;
}();

// The data source as far as the channel graph reads it.
struct TestSource {
    GuiStatus status{};
    std::atomic<float> scales[4];

    explicit TestSource(int32_t rateIdx = 0, float scale = 1.0f)
    {
        status.srchanidx = rateIdx;
        for (auto& s : scales)
            s.store(scale);
        KalvexSetChannelSource(&status, scales);
    }
    ~TestSource() { KalvexSetChannelSource(nullptr, nullptr); }
    TestSource(const TestSource&) = delete;
    TestSource& operator=(const TestSource&) = delete;
};

inline AppDemodRecord MakeRecord(int32_t rate, int32_t code, int32_t row, double offset = 0.0, bool active = true,
                                 int32_t zoom = 1)
{
    AppDemodRecord r{};
    r.nBlockLen = 2048;
    r.nZoom = zoom;
    r.nSampleRate = rate;
    r.nSubChannel = 0;
    r.dSubChanOffset = offset;
    r.bSubChanActive = active;
    r.nDemodCode = code;
    r.nIfBwRow = row;
    return r;
}

// Complex baseband at the channel rate as a function of time (s).
using SignalFn = std::function<std::complex<double>(double t)>;

// n samples from sample `start` on, as I/Q words: round(v x 2^30 x scale).
inline std::vector<int32_t> SignalWords(const SignalFn& s, double fs, int64_t start, int64_t n, double scale = 1.0)
{
    std::vector<int32_t> w(2 * (size_t)n);
    const double k = 1073741824.0 * scale;
    for (int64_t i = 0; i < n; ++i) {
        const std::complex<double> v = s((double)(start + i) / fs) * k;
        w[2 * (size_t)i] = (int32_t)std::lround(v.real());
        w[2 * (size_t)i + 1] = (int32_t)std::lround(v.imag());
    }
    return w;
}

inline SignalFn Tone(double amplitude, double freq, double phase = 0.0)
{
    return [=](double t) { return std::polar(amplitude, 2.0 * M_PI * freq * t + phase); };
}

inline SignalFn AmSignal(double amplitude, double carrier, double depth, double audio)
{
    return [=](double t) {
        return std::polar(amplitude * (1.0 + depth * std::cos(2.0 * M_PI * audio * t)), 2.0 * M_PI * carrier * t);
    };
}

inline SignalFn FmSignal(double amplitude, double carrier, double deviation, double audio)
{
    return [=](double t) {
        return std::polar(amplitude, 2.0 * M_PI * carrier * t + deviation / audio * std::sin(2.0 * M_PI * audio * t));
    };
}

// A channel with a tap on its demodulator that keeps the audio.
struct TappedChannel {
    AppDemodRecord record;
    std::unique_ptr<CKalvexDspChannelSingle> channel;
    std::unique_ptr<CKalvexDspAudioTap> tap;
    std::vector<float> left, right;

    TappedChannel(int32_t index, const AppDemodRecord& rec, const wchar_t* device = nullptr) : record(rec)
    {
        channel = std::make_unique<CKalvexDspChannelSingle>(index, &record, nullptr, device);
        CKalvexDspSubChannel* sub = channel->GetSubChannel(0);
        if (sub && sub->GetDemodulator())
            tap = std::make_unique<CKalvexDspAudioTap>(sub->GetDemodulator(), index,
                                                       [this](const float* f, int32_t n) {
                                                           for (int32_t i = 0; i < n; ++i) {
                                                               left.push_back(f[2 * i]);
                                                               right.push_back(f[2 * i + 1]);
                                                           }
                                                       });
    }
    ~TappedChannel()
    {
        tap.reset();
        channel.reset();
    }

    // Feeds n samples per call as the data source does (under the lock).
    void Feed(std::vector<int32_t>& words, uint32_t n)
    {
        channel->Lock();
        channel->ProcessInputData(words.data(), n, 1);
        channel->Unlock();
    }

    // Feeds `seconds` of the signal in packets of `packet` samples.
    void Run(const SignalFn& s, double fs, double seconds, uint32_t packet, double scale = 1.0)
    {
        const int64_t total = (int64_t)std::llround(seconds * fs / packet) * packet;
        for (int64_t start = 0; start < total; start += packet) {
            auto w = SignalWords(s, fs, fed + start, packet, scale);
            Feed(w, packet);
        }
        fed += total;
    }

    int64_t fed = 0;
};
