/*
 * Converts a voice's 16-bit PCM frames to float frames at the device rate. Pull drives the work:
 * when the staging area is used up it calls _Refill, which reads about as many input frames as the
 * remaining output needs into _pcm and scales them into _stage. Pull then either copies staged
 * frames straight out (equal rates, no libsamplerate state) or feeds them to src_process. The
 * staging area holds at most kStageFrames frames, so a large request takes several refills.
 */
#include "AudioRateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <samplerate.h>

namespace {

constexpr uint32_t kStageFrames = 512;

}  // namespace

CAudioRateConverter::CAudioRateConverter(uint32_t inRate, uint32_t outRate, uint32_t channels)
{
    // Set before the checks, so GetChannels reports 1 or 2 even for a converter that stays
    // invalid.
    _channels = (channels == 1) ? 1 : 2;
    if (channels < 1 || channels > 2 || inRate == 0 || outRate == 0)
        return;
    _pcm.assign((size_t)kStageFrames * _channels, 0);
    _stage.assign((size_t)kStageFrames * _channels, 0.0f);
    _ratio = (double)outRate / (double)inRate;
    // With equal rates no state is made and _state stays null, which Pull takes as pass-through.
    if (inRate != outRate) {
        // libsamplerate takes ratios from 1/256 to 256.
        if (_ratio < 1.0 / 256.0 || _ratio > 256.0)
            return;
        int err = 0;
        _state = src_new(SRC_SINC_FASTEST, (int)_channels, &err);
        if (_state == nullptr)
            return;
    }
    _valid = true;
}

CAudioRateConverter::~CAudioRateConverter()
{
    if (_state)
        src_delete(_state);
}

void CAudioRateConverter::Reset()
{
    if (_state)
        src_reset(_state);
    _stagePos = _stageCount = 0;
}

bool CAudioRateConverter::_Refill(CAudioBufferQueue& queue, uint32_t outFrames)
{
    // Only about what the output needs leaves the queue, so that its count
    // of queued buffers stays close to what has really been played.
    uint32_t want = _state ? (uint32_t)std::ceil((double)outFrames / _ratio) + 1 : outFrames;
    // Example: 44100 Hz into 48000 Hz gives a ratio of about 1.088, so 1024 output frames want
    // ceil(940.8) + 1 = 942 input frames, which the clamp cuts to 512.
    want = std::clamp<uint32_t>(want, 1, kStageFrames);
    const uint32_t frameBytes = _channels * 2;
    // Read returns a byte count, and dividing by the frame size counts only whole frames. The
    // samples are then scaled by 1/32768, so -32768 becomes exactly -1.0.
    const uint32_t got = queue.Read(reinterpret_cast<uint8_t*>(_pcm.data()), want * frameBytes) / frameBytes;
    const uint32_t n = got * _channels;
    for (uint32_t i = 0; i < n; ++i)
        _stage[i] = (float)_pcm[i] * (1.0f / 32768.0f);
    _stagePos = 0;
    _stageCount = got;
    return got > 0;
}

uint32_t CAudioRateConverter::Pull(CAudioBufferQueue& queue, float* out, uint32_t frames)
{
    if (!_valid || out == nullptr)
        return 0;
    uint32_t done = 0;
    while (done < frames) {
        if (_stagePos >= _stageCount && !_Refill(queue, frames - done))
            break;
        const float* in = _stage.data() + (size_t)_stagePos * _channels;
        const uint32_t avail = _stageCount - _stagePos;
        if (_state == nullptr) {
            const uint32_t n = std::min(avail, frames - done);
            std::memcpy(out + (size_t)done * _channels, in, sizeof(float) * n * _channels);
            _stagePos += n;
            done += n;
            continue;
        }
        SRC_DATA data;
        std::memset(&data, 0, sizeof(data));
        data.data_in = in;
        data.input_frames = (long)avail;
        data.data_out = out + (size_t)done * _channels;
        data.output_frames = (long)(frames - done);
        data.end_of_input = 0;
        data.src_ratio = _ratio;
        // A libsamplerate error ends the call with what was delivered so far.
        if (src_process(_state, &data) != 0)
            break;
        _stagePos += (uint32_t)data.input_frames_used;
        done += (uint32_t)data.output_frames_gen;
        // No input used and no output made means no progress, and stopping here keeps the loop
        // from spinning. end_of_input stays 0 throughout, so the filter keeps its history across
        // calls and across a dry queue.
        if (data.input_frames_used == 0 && data.output_frames_gen == 0)
            break;
    }
    return done;
}
