// One open output device: its rate, its channel count and the source voices
// that play on it. Every mastering voice on the same device shares one
// stream (CAudioBackend keeps them), so any number of outputs can play on a
// device that can be opened only once.
//
// The back end's device thread calls Render, which mixes every attached
// voice. Voices attach and detach from other threads without a lock: the
// voice table holds atomic pointers, and Detach waits until the device
// thread is no longer inside a Render that may have seen the voice (a
// sequence number that is odd while Render runs). Render never waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CAudioSourceVoice;

class CAudioDeviceStream {
public:
    virtual ~CAudioDeviceStream();

    CAudioDeviceStream(const CAudioDeviceStream&) = delete;
    CAudioDeviceStream& operator=(const CAudioDeviceStream&) = delete;

    const std::wstring& GetId() const { return _id; }
    uint32_t GetRate() const { return _rate; }
    uint32_t GetChannels() const { return _channels; }

    // False when the table is full.
    bool Attach(CAudioSourceVoice* voice);
    // Removes the voice. True when the device thread has been seen leaving
    // it (the caller may free it); false only when that did not happen
    // within two seconds.
    bool Detach(CAudioSourceVoice* voice);
    int32_t GetVoiceCount() const;

    // Device thread: writes frames frames (GetChannels() floats each, clipped
    // to -1..1) of the mix of every started voice.
    void Render(float* out, uint32_t frames);

    static constexpr int32_t kMaxVoices = 128;

protected:
    CAudioDeviceStream(std::wstring id, uint32_t rate, uint32_t channels);

private:
    std::wstring _id;
    uint32_t _rate = 48000;
    uint32_t _channels = 2;
    std::atomic<CAudioSourceVoice*> _voices[kMaxVoices] = {};
    std::atomic<uint64_t> _renderSeq{0};
    std::vector<float> _mix;  // device thread only
};
