// What the channel graphs read of the receiver data source: the sample-rate
// index of the live receiver status (block length of a fresh channel) and
// the channel scale of each down-converter (raw word to calibrated level).
//
// The signal-processing library sits below the data source, so the owner of
// the data source links the two once at start-up (before any channel is
// built) by handing over the live status record and the data source's
// array of four channel scales. Until then, and for a null link, a channel
// sees rate index 0 and scale 1.0.
//
// The scales are written by the GUI thread and read by the sample thread
// once per delivered block, without a lock (they are atomics).
#pragma once

#include <atomic>
#include <cstdint>

#include "base/GuiStatus.h"

// status: the live status record (read for srchanidx); scales: four channel
// scales indexed by down-converter (KX4CH_*). Either may be null.
void KalvexSetChannelSource(const GuiStatus* status, const std::atomic<float>* scales);

// The current link (either may be null), so that a temporary link can be
// undone.
void KalvexGetChannelSource(const GuiStatus** status, const std::atomic<float>** scales);

// srchanidx of the linked status, limited to 0..3 (0 without a link or for
// an index out of range).
int32_t KalvexChannelSourceRateIndex();

// The linked scale of a down-converter 0..3; 1.0 without a link, 0.0 for an
// index out of range. The value is returned as stored: callers decide what a
// scale that is not a positive number means.
float KalvexChannelSourceScale(int32_t ddc);
