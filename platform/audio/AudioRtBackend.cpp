/*
 * Lists and opens output devices through RtAudio. EnumerateDevices walks PulseAudio, ALSA and JACK
 * in that order, each with a throwaway RtAudio, and builds "<api>:<name>" ids. _ResolveDevice
 * turns the default id into one of those ids. _CreateStream finds the device by name again,
 * chooses its rate and channel count, and hands a new RtAudio to a CAudioRtStream, which opens and
 * starts it. From then on RtAudio's thread calls the stream's Render through _Callback. Every
 * RtAudio call goes through RtTry, so an exception becomes a printed message and a false result.
 */
#include "AudioRtBackend.h"

#include <cstdio>
#include <memory>

#include <rtaudio/RtAudio.h>

#include "AudioDeviceId.h"

namespace {

// The APIs we list, in order of preference.
std::vector<RtAudio::Api> ListedApis()
{
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    std::vector<RtAudio::Api> apis;
    // The order comes from this list, not from RtAudio's compiled order; an API that was not
    // compiled in is skipped.
    for (RtAudio::Api want : {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK})
        for (RtAudio::Api a : compiled)
            if (a == want)
                apis.push_back(a);
    return apis;
}

// RtAudio reports errors by exceptions and, unless told otherwise, by
// printing; one call site for both.
template <typename F>
bool RtTry(F&& f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        std::printf("Audio: %s\n", e.what());
    } catch (...) {
        std::printf("Audio: unknown RtAudio error\n");
    }
    return false;
}

void RtErrorCallback(RtAudioError::Type type, const std::string& text)
{
    // Only real errors are printed; warnings of either kind are dropped.
    if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING)
        std::printf("Audio: device error: %s\n", text.c_str());
}

class CAudioRtStream : public CAudioDeviceStream {
public:
    CAudioRtStream(const std::wstring& id, uint32_t rate, uint32_t channels, std::unique_ptr<RtAudio> rt)
        : CAudioDeviceStream(id, rate, channels), _rt(std::move(rt))
    {
    }

    ~CAudioRtStream() override
    {
        // Stop and close are separate tries, so a failing stop still lets the stream be closed;
        // the stream is stopped before it is closed.
        RtTry([&] {
            if (_rt->isStreamRunning())
                _rt->stopStream();
        });
        RtTry([&] {
            if (_rt->isStreamOpen())
                _rt->closeStream();
        });
    }

    bool Open(unsigned int deviceIndex)
    {
        RtAudio::StreamParameters out;
        out.deviceId = deviceIndex;
        out.nChannels = GetChannels();
        out.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.flags = 0;
        options.numberOfBuffers = 4;
        options.streamName = "orvane";
        // A period of one fiftieth of a second, which is 960 frames at 48000 Hz. openStream takes
        // frames by pointer and may change it.
        unsigned int frames = GetRate() / 50;
        return RtTry([&] {
            // Passing this as user data ties the callback to this object, which owns _rt and
            // closes the stream in its destructor.
            _rt->openStream(&out, nullptr, RTAUDIO_FLOAT32, GetRate(), &frames, &CAudioRtStream::_Callback, this,
                            &options, &RtErrorCallback);
            _rt->startStream();
        });
    }

private:
    static int _Callback(void* output, void* /*input*/, unsigned int frames, double /*time*/,
                         RtAudioStreamStatus /*status*/, void* user)
    {
        // Returning 0 tells RtAudio to keep the stream running.
        static_cast<CAudioRtStream*>(user)->Render(static_cast<float*>(output), frames);
        return 0;
    }

    std::unique_ptr<RtAudio> _rt;
};

}  // namespace

uint32_t CAudioRtBackend::ChooseRate(uint32_t preferredRate, const std::vector<unsigned int>& rates)
{
    // Any preferred rate from 8000 to 384000 Hz wins outright, whether it is listed or not; a
    // preferred rate of 0 falls through.
    if (preferredRate >= 8000 && preferredRate <= 384000)
        return preferredRate;
    uint32_t best = 0;
    for (unsigned int r : rates) {
        // 48000 beats 44100 whichever is listed first: {44100, 48000} picks 48000, and {48000,
        // 44100} keeps 48000 because best already holds it.
        if (r == 48000 || r == 44100) {
            if (best != 48000)
                best = r;
        }
    }
    if (best != 0)
        return best;
    // Otherwise the highest listed rate up to 384000 is taken, and 48000 when none is listed.
    // Example: {22050, 96000, 768000} gives 96000.
    for (unsigned int r : rates)
        if (r > best && r <= 384000)
            best = r;
    return best != 0 ? best : 48000;
}

AudioResult CAudioRtBackend::EnumerateDevices(std::vector<AudioDeviceInfo>& devices)
{
    devices.clear();
    // Only the first API that lists any output device may mark a default; after that API,
    // defaultApi is false.
    bool defaultApi = true;
    for (RtAudio::Api api : ListedApis()) {
        const std::string apiName = RtAudio::getApiName(api);
        const std::string display = RtAudio::getApiDisplayName(api);
        size_t before = devices.size();
        // A failing API is skipped and the listing goes on, so this returns AUDIO_OK even when
        // nothing could be listed.
        RtTry([&] {
            RtAudio rt(api);
            rt.showWarnings(false);
            const unsigned int count = rt.getDeviceCount();
            for (unsigned int i = 0; i < count; ++i) {
                RtAudio::DeviceInfo info;
                // Each device is probed in its own try, so one unreadable device does not end its
                // API's listing.
                if (!RtTry([&] { info = rt.getDeviceInfo(i); }))
                    continue;
                // Input-only and unprobed devices are left out.
                if (!info.probed || info.outputChannels == 0)
                    continue;
                AudioDeviceInfo d;
                d.id = AudioMakeDeviceId(apiName, info.name);
                d.name = AudioUtf8ToWide(info.name + " (" + display + ")");
                d.isDefault = defaultApi && info.isDefaultOutput;
                devices.push_back(d);
            }
        });
        if (devices.size() > before)
            defaultApi = false;
    }
    return AUDIO_OK;
}

AudioResult CAudioRtBackend::GetDefaultDeviceName(std::wstring& name)
{
    name.clear();
    std::vector<AudioDeviceInfo> devices;
    const AudioResult r = EnumerateDevices(devices);
    if (AudioFailed(r))
        return r;
    for (const auto& d : devices) {
        if (d.isDefault) {
            name = d.name;
            return AUDIO_OK;
        }
    }
    return AUDIO_E_NO_DEFAULT;
}

AudioResult CAudioRtBackend::_ResolveDevice(const wchar_t* id, std::wstring& resolved)
{
    // A given id is checked only for its form here; whether the device exists shows when
    // _CreateStream looks it up.
    if (!AudioIsDefaultDeviceId(id)) {
        std::string api, name;
        if (!AudioParseDeviceId(id, api, name))
            return AUDIO_E_DEVICE;
        resolved = id;
        return AUDIO_OK;
    }
    std::vector<AudioDeviceInfo> devices;
    // The result is not checked: a failed listing leaves devices empty, which ends in
    // AUDIO_E_NO_DEFAULT.
    EnumerateDevices(devices);
    for (const auto& d : devices) {
        if (d.isDefault) {
            resolved = d.id;
            return AUDIO_OK;
        }
    }
    // No device is marked: the first one of the preferred API.
    if (!devices.empty()) {
        resolved = devices.front().id;
        return AUDIO_OK;
    }
    return AUDIO_E_NO_DEFAULT;
}

std::shared_ptr<CAudioDeviceStream> CAudioRtBackend::_CreateStream(const std::wstring& resolved, AudioResult* result)
{
    // Preset, so every early return below reports AUDIO_E_DEVICE.
    if (result)
        *result = AUDIO_E_DEVICE;
    std::string apiName, name;
    if (!AudioParseDeviceId(resolved.c_str(), apiName, name))
        return nullptr;
    // The API must be compiled into RtAudio; an unknown name gives UNSPECIFIED.
    const RtAudio::Api api = RtAudio::getCompiledApiByName(apiName);
    if (api == RtAudio::UNSPECIFIED)
        return nullptr;
    std::unique_ptr<RtAudio> rt;
    if (!RtTry([&] { rt = std::make_unique<RtAudio>(api); }))
        return nullptr;
    rt->showWarnings(false);
    unsigned int count = 0;
    RtTry([&] { count = rt->getDeviceCount(); });
    // Device numbers are not stable, so the name from the id is matched afresh, and the first
    // output device with that name is taken.
    for (unsigned int i = 0; i < count; ++i) {
        RtAudio::DeviceInfo info;
        if (!RtTry([&] { info = rt->getDeviceInfo(i); }))
            continue;
        if (!info.probed || info.outputChannels == 0 || info.name != name)
            continue;
        const uint32_t rate = ChooseRate(info.preferredSampleRate, info.sampleRates);
        const uint32_t channels = info.outputChannels >= 2 ? 2 : 1;
        // rt moves into the stream; if Open fails, dropping the stream runs its destructor, which
        // stops and closes whatever was opened.
        auto stream = std::make_shared<CAudioRtStream>(resolved, rate, channels, std::move(rt));
        if (!stream->Open(i))
            return nullptr;
        if (result)
            *result = AUDIO_OK;
        return stream;
    }
    return nullptr;
}
