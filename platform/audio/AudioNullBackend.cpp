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

class CAudioNullStream : public CAudioDeviceStream {
public:
    CAudioNullStream(const std::wstring& id, uint32_t rate, const std::string& wavPath)
        : CAudioDeviceStream(id, rate, 2)
    {
        if (!wavPath.empty() && !_wav.Open(wavPath, rate, 2))
            std::printf("Audio: cannot create the WAV file \"%s\"; the null device plays without recording\n",
                        wavPath.c_str());
        _period = rate / 100 > 0 ? rate / 100 : 1;
        _buffer.assign((size_t)_period * 2, 0.0f);
        _thread = std::thread([this] { _Run(); });
    }

    ~CAudioNullStream() override
    {
        _stop.store(true, std::memory_order_release);
        if (_thread.joinable())
            _thread.join();
        _wav.Close();
    }

private:
    void _Run()
    {
        PlatformSetThreadName("audio-null");
        using clock = std::chrono::steady_clock;
        const double rate = (double)GetRate();
        auto start = clock::now();
        uint64_t rendered = 0;
        while (!_stop.load(std::memory_order_acquire)) {
            const auto due = start + std::chrono::nanoseconds((int64_t)((double)(rendered + _period) * 1e9 / rate));
            auto now = clock::now();
            if (due > now) {
                // Short naps so that a stop request is seen quickly.
                std::this_thread::sleep_until(std::min(due, now + std::chrono::milliseconds(5)));
                continue;
            }
            if (now - due > std::chrono::milliseconds(500)) {
                start = now;
                rendered = 0;
            }
            Render(_buffer.data(), _period);
            if (_wav.IsOpen())
                _wav.Write(_buffer.data(), _period);
            rendered += _period;
        }
    }

    uint32_t _period = 480;
    std::vector<float> _buffer;
    CAudioWavWriter _wav;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace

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
