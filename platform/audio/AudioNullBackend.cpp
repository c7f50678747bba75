/*
 * Provides an output device without hardware. Each opening starts a thread that renders the mix in
 * 10 ms periods at steady-clock pace and may record it to a WAV file. The rendered time is added
 * to process-wide counters. In stepped mode the thread renders only while its next period fits
 * within the time granted through AdvanceSteppedClock. The static methods read and steer these
 * globals, so they act on whatever stream is open.
 */
#include "AudioNullBackend.h"

#include "platform/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "AudioDeviceId.h"
#include "AudioWavWriter.h"

const wchar_t* const CAudioNullBackend::kDeviceId = L"null:0";

namespace {

// The device's own time: frames rendered in this process (each at the rate
// of its opening, summed as seconds in microseconds) and in the current
// opening.
std::atomic<int64_t> g_playedUs{0};
std::atomic<int64_t> g_openingFrames{0};
std::atomic<uint32_t> g_openingRate{0};

// The stepped clock: when on, the played time (g_playedUs) may grow up to
// g_grantedUs and no further.
std::atomic<bool> g_stepped{false};
std::atomic<int64_t> g_grantedUs{0};
constexpr auto kSteppedNap = std::chrono::milliseconds(1);

class CAudioNullStream : public CAudioDeviceStream {
public:
    CAudioNullStream(const std::wstring& id, uint32_t rate, const std::string& wavPath)
        : CAudioDeviceStream(id, rate, 2)
    {
        if (!wavPath.empty() && !_wav.Open(wavPath, rate, 2))
            std::printf("Audio: cannot create the WAV file \"%s\"; the null device plays without recording\n",
                        wavPath.c_str());
        // rate / 100 frames is 10 ms, for example 480 frames at 48000 Hz; the buffer holds two
        // channels of that.
        _period = rate / 100 > 0 ? rate / 100 : 1;
        _buffer.assign((size_t)_period * 2, 0.0f);
        g_openingFrames.store(0, std::memory_order_relaxed);
        g_openingRate.store(rate, std::memory_order_relaxed);
        // The thread starts last, after the period and buffer are set, because _Run uses them at
        // once.
        _thread = std::thread([this] { _Run(); });
    }

    ~CAudioNullStream() override
    {
        // The thread is joined before the WAV file is closed, so no Write runs after Close.
        _stop.store(true, std::memory_order_release);
        if (_thread.joinable())
            _thread.join();
        _wav.Close();
        g_openingRate.store(0, std::memory_order_relaxed);
        g_openingFrames.store(0, std::memory_order_relaxed);
    }

private:
    void _Run()
    {
        PlatformSetThreadName("audio-null");
        using clock = std::chrono::steady_clock;
        const double rate = (double)GetRate();
        auto start = clock::now();
        uint64_t rendered = 0;
        // _baseUs carries the played time of earlier openings, so g_playedUs keeps growing across
        // reopenings.
        _baseUs = g_playedUs.load(std::memory_order_relaxed);
        while (!_stop.load(std::memory_order_acquire)) {
            if (g_stepped.load(std::memory_order_acquire)) {
                // Back on the steady clock, the device counts from the present.
                start = clock::now();
                rendered = 0;
                // The next period is rendered only if the played time after it stays within the
                // grant. At 48000 Hz with base 0 and _total 960, the next period ends at 30000 µs,
                // so a grant of 25000 µs makes the thread nap.
                const int64_t afterUs = _baseUs + (int64_t)((double)(_total + _period) * 1e6 / rate);
                if (afterUs > g_grantedUs.load(std::memory_order_acquire))
                    std::this_thread::sleep_for(kSteppedNap);
                else
                    _RenderPeriod(rate);
                continue;
            }
            // A period is rendered once the steady clock passes that period's end time, which
            // keeps rendering at real-time pace.
            const auto due = start + std::chrono::nanoseconds((int64_t)((double)(rendered + _period) * 1e9 / rate));
            auto now = clock::now();
            if (due > now) {
                // Short naps so that a stop request is seen quickly.
                std::this_thread::sleep_until(std::min(due, now + std::chrono::milliseconds(5)));
                continue;
            }
            // When rendering has fallen more than 500 ms behind, the schedule restarts from now,
            // so the backlog is not rendered in a burst.
            if (now - due > std::chrono::milliseconds(500)) {
                start = now;
                rendered = 0;
            }
            _RenderPeriod(rate);
            rendered += _period;
        }
    }

    // One period rendered (and recorded), counted in the device's time.
    void _RenderPeriod(double rate)
    {
        Render(_buffer.data(), _period);
        if (_wav.IsOpen())
            _wav.Write(_buffer.data(), _period);
        _total += _period;
        g_openingFrames.fetch_add(_period, std::memory_order_relaxed);
        // Played time is derived from the frame total rather than summed per period, so per-period
        // rounding does not add up.
        g_playedUs.store(_baseUs + (int64_t)((double)_total * 1e6 / rate), std::memory_order_release);
    }

    uint32_t _period = 480;
    uint64_t _total = 0;   // frames rendered by this opening
    int64_t _baseUs = 0;   // the process's played time when it began
    std::vector<float> _buffer;
    CAudioWavWriter _wav;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace

double CAudioNullBackend::PlayedSeconds()
{
    return (double)g_playedUs.load(std::memory_order_relaxed) * 1e-6;
}

void CAudioNullBackend::SetSteppedClock(bool on)
{
    // The grant starts at the current played time, so turning stepped mode on holds the clock
    // until AdvanceSteppedClock adds time.
    g_grantedUs.store(g_playedUs.load(std::memory_order_acquire), std::memory_order_release);
    g_stepped.store(on, std::memory_order_release);
}

void CAudioNullBackend::AdvanceSteppedClock(double seconds)
{
    if (seconds > 0.0)
        g_grantedUs.fetch_add((int64_t)(seconds * 1e6 + 0.5), std::memory_order_acq_rel);
}

double CAudioNullBackend::OpeningSeconds()
{
    const uint32_t rate = g_openingRate.load(std::memory_order_relaxed);
    // Returns zero when no stream is open, because the stream's destructor clears the rate.
    return rate > 0 ? (double)g_openingFrames.load(std::memory_order_relaxed) / rate : 0.0;
}

// Rates outside 8000 to 192000 fall back to 48000.
CAudioNullBackend::CAudioNullBackend(uint32_t rate, std::string wavPath)
    : _rate(rate >= 8000 && rate <= 192000 ? rate : 48000), _wavPath(std::move(wavPath))
{
}

std::wstring CAudioNullBackend::_DeviceName() const
{
    return _wavPath.empty() ? L"Null output" : L"WAV file output (" + AudioUtf8ToWide(_wavPath) + L")";
}

AudioResult CAudioNullBackend::EnumerateDevices(std::vector<AudioDeviceInfo>& devices)
{
    devices.clear();
    AudioDeviceInfo d;
    d.id = kDeviceId;
    d.name = _DeviceName();
    d.isDefault = true;
    devices.push_back(d);
    return AUDIO_OK;
}

AudioResult CAudioNullBackend::GetDefaultDeviceName(std::wstring& name)
{
    name = _DeviceName();
    return AUDIO_OK;
}

AudioResult CAudioNullBackend::_ResolveDevice(const wchar_t* id, std::wstring& resolved)
{
    // Accepts only the default id or kDeviceId; any other id gives AUDIO_E_DEVICE.
    if (AudioIsDefaultDeviceId(id) || std::wstring(id) == kDeviceId) {
        resolved = kDeviceId;
        return AUDIO_OK;
    }
    return AUDIO_E_DEVICE;
}

std::shared_ptr<CAudioDeviceStream> CAudioNullBackend::_CreateStream(const std::wstring& resolved, AudioResult* result)
{
    if (result)
        *result = AUDIO_OK;
    return std::make_shared<CAudioNullStream>(resolved, _rate, _wavPath);
}
