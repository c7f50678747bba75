// Audio tap "EDspAudioTap": a leaf node that hands every audio block its
// parent produces (stereo float frames, left then right) to a callback, in
// place of or beside the audio outputs. The command-line demodulator writes
// the audio of a channel graph to a file through it, and tests and
// benchmarks collect the audio with it. It runs on the sample thread, under
// the channel lock like every node; the callback must not block.
#pragma once

#include <cstdint>
#include <functional>

#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

inline constexpr char EDspAudioTap[] = "EDspAudioTap";

class CKalvexDspAudioTap : public CKalvexDspObj {
public:
    // frames: count stereo frames (2 x count floats).
    using Sink = std::function<void(const float* frames, int32_t count)>;

    // Block length = the parent's output block (256 frames for the
    // demodulator).
    CKalvexDspAudioTap(CKalvexDspObj* parent, int32_t id, Sink sink, bool enable = true);

    // Hands the block to the sink (when enabled); nothing is buffered.
    void Output(float* samples, int32_t count) override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void InitializeVar(bool /*keep*/) override {}

private:
    Sink _sink;
    uint64_t _frames = 0;
    uint64_t _blocks = 0;
};
