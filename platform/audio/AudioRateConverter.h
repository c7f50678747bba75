// Takes 16-bit PCM frames from a voice's buffer queue and delivers them as
// float frames at the device rate (libsamplerate, sinc interpolation). Runs
// on the device thread only; nothing is allocated after construction.
//
// When the queue runs dry the converter returns fewer frames than asked and
// keeps its history, so the audio continues without a click once buffers
// arrive again.
#pragma once

#include <cstdint>
#include <vector>

#include "AudioBufferQueue.h"

struct SRC_STATE_tag;

class CAudioRateConverter {
public:
    // channels: 1 or 2 (of the input and of the output frames).
    CAudioRateConverter(uint32_t inRate, uint32_t outRate, uint32_t channels);
    ~CAudioRateConverter();

    CAudioRateConverter(const CAudioRateConverter&) = delete;
    CAudioRateConverter& operator=(const CAudioRateConverter&) = delete;

    bool IsValid() const { return _valid; }
    uint32_t GetChannels() const { return _channels; }

    // Forgets the history and any frames taken from the queue but not yet
    // delivered.
    void Reset();

    // Writes up to frames output frames (interleaved, GetChannels() floats per
    // frame, full scale 1.0) and returns how many it wrote.
    uint32_t Pull(CAudioBufferQueue& queue, float* out, uint32_t frames);

private:
    // Refills the float staging area from the queue with about the input
    // that outFrames output frames need; false when the queue is empty.
    bool _Refill(CAudioBufferQueue& queue, uint32_t outFrames);

    SRC_STATE_tag* _state = nullptr;
    double _ratio = 1.0;
    uint32_t _channels = 2;
    bool _valid = false;

    std::vector<int16_t> _pcm;    // frames as read from the queue
    std::vector<float> _stage;    // the same as floats
    uint32_t _stagePos = 0;       // first frame of _stage not yet used
    uint32_t _stageCount = 0;     // frames in _stage
};
