// An audio back end for tests: the test gives the device list, can make
// devices fail to open, and plays the devices by hand - Pull renders frames
// on the test's own thread, so queue levels are exact.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

class CTestAudioStream : public CAudioDeviceStream {
public:
    CTestAudioStream(const std::wstring& id, uint32_t rate, uint32_t channels)
        : CAudioDeviceStream(id, rate, channels)
    {
    }

    // Renders frames frames and returns them interleaved.
    std::vector<float> Pull(uint32_t frames)
    {
        std::vector<float> out((size_t)frames * GetChannels());
        Render(out.data(), frames);
        return out;
    }
};

class CTestAudioBackend : public CAudioBackend {
public:
    struct Device {
        std::wstring id;
        std::wstring name;
        bool isDefault = false;
        bool failOpen = false;
        uint32_t rate = 48000;
        uint32_t channels = 2;
    };

    std::vector<Device> devices;
    AudioResult enumResult = AUDIO_OK;
    AudioResult defaultResult = AUDIO_OK;
    std::wstring defaultName;
    int32_t opens = 0;

    const char* GetName() const override { return "test"; }

    AudioResult EnumerateDevices(std::vector<AudioDeviceInfo>& out) override
    {
        out.clear();
        if (AudioFailed(enumResult))
            return enumResult;
        for (const auto& d : devices) {
            AudioDeviceInfo info;
            info.id = d.id;
            info.name = d.name;
            info.isDefault = d.isDefault;
            out.push_back(info);
        }
        return AUDIO_OK;
    }

    AudioResult GetDefaultDeviceName(std::wstring& name) override
    {
        name = defaultName;
        return defaultResult;
    }

    // The open stream of a device (null id: the default one), or null.
    std::shared_ptr<CTestAudioStream> Stream(const wchar_t* id = nullptr)
    {
        std::wstring resolved;
        if (AudioFailed(_ResolveDevice(id, resolved)))
            return nullptr;
        auto it = _streams.find(resolved);
        return it == _streams.end() ? nullptr : it->second.lock();
    }

protected:
    AudioResult _ResolveDevice(const wchar_t* id, std::wstring& resolved) override
    {
        for (const auto& d : devices) {
            if ((id == nullptr || id[0] == L'\0') ? d.isDefault : d.id == id) {
                resolved = d.id;
                return AUDIO_OK;
            }
        }
        return (id == nullptr || id[0] == L'\0') ? AUDIO_E_NO_DEFAULT : AUDIO_E_DEVICE;
    }

    std::shared_ptr<CAudioDeviceStream> _CreateStream(const std::wstring& resolved, AudioResult* result) override
    {
        for (const auto& d : devices) {
            if (d.id != resolved)
                continue;
            if (d.failOpen) {
                *result = AUDIO_E_DEVICE;
                return nullptr;
            }
            ++opens;
            auto s = std::make_shared<CTestAudioStream>(d.id, d.rate, d.channels);
            _streams[d.id] = s;
            *result = AUDIO_OK;
            return s;
        }
        *result = AUDIO_E_DEVICE;
        return nullptr;
    }

private:
    std::map<std::wstring, std::weak_ptr<CTestAudioStream>> _streams;
};

// Installs a test back end as the process's back end for the life of the
// object.
class ScopedTestBackend {
public:
    ScopedTestBackend() : backend(std::make_shared<CTestAudioBackend>()) { SetAudioBackend(backend); }
    ~ScopedTestBackend() { SetAudioBackend(nullptr); }
    ScopedTestBackend(const ScopedTestBackend&) = delete;
    ScopedTestBackend& operator=(const ScopedTestBackend&) = delete;

    // Adds a device to the list (set any further fields at once: the
    // reference is invalid after the next AddDevice).
    CTestAudioBackend::Device& AddDevice(const std::wstring& id, const std::wstring& name, bool isDefault,
                                         uint32_t rate = 48000)
    {
        CTestAudioBackend::Device d;
        d.id = id;
        d.name = name;
        d.isDefault = isDefault;
        d.rate = rate;
        backend->devices.push_back(d);
        return backend->devices.back();
    }

    std::shared_ptr<CTestAudioBackend> backend;
};
