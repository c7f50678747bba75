// What the channel benchmarks share: a data-source view at one rate index
// with unit channel scales, and a demodulator record for a sub-channel.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/AppDemodSettings.h"
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "base/GuiStatus.h"

namespace benchsetup {

struct Source {
    GuiStatus status{};
    std::atomic<float> scales[4];
    explicit Source(int32_t rateIdx)
    {
        status.srchanidx = rateIdx;
        for (auto& s : scales)
            s.store(1.0f);
        KalvexSetChannelSource(&status, scales);
    }
    ~Source() { KalvexSetChannelSource(nullptr, nullptr); }
};

inline AppDemodRecord Record(int32_t rate, int32_t code, int32_t row, double offset)
{
    AppDemodRecord r{};
    r.nBlockLen = 2048;
    r.nZoom = 1;
    r.nSampleRate = rate;
    r.dSubChanOffset = offset;
    r.bSubChanActive = true;
    r.nDemodCode = code;
    r.nIfBwRow = row;
    return r;
}

} // namespace benchsetup
