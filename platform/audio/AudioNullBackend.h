// The null audio back end: one output device, "null:0", that plays nothing
// but takes the audio at the real rate - a clock thread of its own renders
// one 10 ms period after the other against the steady clock - so that the
// voices' queues fill and drain as on a sound card. With a file name it
// writes everything it renders (16-bit stereo at its rate) to that WAV
// file; each opening of the device starts the file anew.
//
// When the clock thread falls behind (a busy machine) it catches up by
// rendering the missed periods at once, up to half a second; beyond that it
// starts counting again from the present.
//
// What the null device has rendered is its own time, readable from any
// thread: the test aids wait on it and report it (a recorded WAV file is
// exactly the current opening's frames).
//
// A test may stop the device's clock and step it by hand instead
// (SetSteppedClock, AdvanceSteppedClock): the device then renders exactly
// the time it was granted, as fast as it can, so that what it plays does
// not depend on how busy the machine is.
#pragma once

#include <cstdint>
#include <string>

#include "AudioBackend.h"

class CAudioNullBackend : public CAudioBackend {
public:
    // rate: the device rate (8000 to 192000 Hz, else 48000); wavPath: empty
    // for no recording.
    CAudioNullBackend(uint32_t rate, std::string wavPath);

    const char* GetName() const override { return _wavPath.empty() ? "null" : "wav"; }
    AudioResult EnumerateDevices(std::vector<AudioDeviceInfo>& devices) override;
    AudioResult GetDefaultDeviceName(std::wstring& name) override;

    uint32_t GetRate() const { return _rate; }
    const std::string& GetWavPath() const { return _wavPath; }

    static const wchar_t* const kDeviceId;

    // Seconds of audio the null device has rendered in this process, over
    // all its openings (0 before the first).
    static double PlayedSeconds();
    // Seconds rendered since the device was last opened (the length of the
    // WAV file being recorded); 0 while it is not open.
    static double OpeningSeconds();

    // Stepped clock, for tests, over the whole process: on, the device
    // renders only the time granted by AdvanceSteppedClock from now on; off,
    // it follows the steady clock again from the present.
    static void SetSteppedClock(bool on);
    // Grants the device that many seconds more to render (whole 10 ms
    // periods; the grant adds up). Wait on PlayedSeconds to see them played.
    static void AdvanceSteppedClock(double seconds);

protected:
    AudioResult _ResolveDevice(const wchar_t* id, std::wstring& resolved) override;
    std::shared_ptr<CAudioDeviceStream> _CreateStream(const std::wstring& resolved, AudioResult* result) override;

private:
    std::wstring _DeviceName() const;

    uint32_t _rate = 48000;
    std::string _wavPath;
};
