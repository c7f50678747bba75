/*
 * Keeps the link in two process-wide atomic pointers; release stores pair with acquire loads, so a
 * reader that sees a pointer also sees the record it points to. The two pointers are stored one
 * after the other, so a reader may briefly see a new one next to an old one.
 */
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"

namespace {
std::atomic<const GuiStatus*> g_status{nullptr};
std::atomic<const std::atomic<float>*> g_scales{nullptr};
} // namespace

void KalvexSetChannelSource(const GuiStatus* status, const std::atomic<float>* scales)
{
    g_status.store(status, std::memory_order_release);
    g_scales.store(scales, std::memory_order_release);
}

void KalvexGetChannelSource(const GuiStatus** status, const std::atomic<float>** scales)
{
    if (status)
        *status = g_status.load(std::memory_order_acquire);
    if (scales)
        *scales = g_scales.load(std::memory_order_acquire);
}

int32_t KalvexChannelSourceRateIndex()
{
    const GuiStatus* status = g_status.load(std::memory_order_acquire);
    if (!status)
        return 0;
    const int32_t idx = status->srchanidx;
    return (idx >= 0 && idx <= 3) ? idx : 0;
}

float KalvexChannelSourceScale(int32_t ddc)
{
    // The range test comes first, so an out-of-range index gives 0.0 even without a link.
    if (ddc < 0 || ddc > 3)
        return 0.0f;
    const std::atomic<float>* scales = g_scales.load(std::memory_order_acquire);
    if (!scales)
        return 1.0f;
    return scales[ddc].load(std::memory_order_relaxed);
}
