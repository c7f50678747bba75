/*
 * Builds the real tap tables of the eleven decimate-by-two stage filters once, on first use, and
 * hands out their lengths and pointers by index. The half-band filters are expanded from their
 * odd-distance taps, and the binomial smoothers are copied as listed. KalvexDecimStageCount maps a
 * power-of-two factor to its stage count.
 */
#include "dsp/kalvexdsp/kernels/KalvexDecimStageFilters.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <vector>

namespace {
// Half-band taps at distances 1, 3, 5, ... from the centre.
constexpr float kH0[] = {0.31715f,    -0.10267f,    0.058096f,    -0.037984f,    0.026231f,
                         -0.018468f,  0.013017f,    -0.0090833f,  0.0062256f,    -0.0041643f,
                         0.0027026f,  -0.0016918f,  0.0010147f,   -0.00057853f,  0.00031036f,
                         -0.00015446f, 6.9836e-05f, -2.7708e-05f, 9.0244e-06f,   -2.0507e-06f};
constexpr float kH1[] = {0.30799f, -0.078618f, 0.027146f, -0.0080101f, 0.0016712f, -0.00018196f};
constexpr float kH23[] = {0.30012f, -0.06173f, 0.013063f, -0.0014522f};
constexpr float kH4[] = {0.29306f, -0.048964f, 0.0059047f};
constexpr float kH56[] = {0.28129f, -0.031286f};
// Binomial 1 3 3 1 over 8 and 1 2 1 over 4; each sums to 1, so DC passes unscaled.
constexpr float kC789[] = {0.125f, 0.375f, 0.375f, 0.125f};
constexpr float kC10[] = {0.25f, 0.5f, 0.25f};

// count odd taps give 4 x count - 1 taps centred at 2 x count - 1. Example: count 2 gives [o1, 0,
// o0, 0.5, o0, 0, o1].
std::vector<float> HalfBand(const float* odd, int32_t count)
{
    const int32_t len = 4 * count - 1;
    const int32_t c = len / 2;
    std::vector<float> h(len, 0.0f);
    h[c] = 0.5f;
    for (int32_t i = 0; i < count; ++i) {
        h[c + 2 * i + 1] = odd[i];
        h[c - 2 * i - 1] = odd[i];
    }
    return h;
}

template <std::size_t N>
std::vector<float> HalfBand(const float (&odd)[N])
{
    return HalfBand(odd, static_cast<int32_t>(N));
}

struct StageFilters {
    std::array<std::vector<float>, KALVEX_DECIM_NFILTERS> taps;
    StageFilters()
    {
        taps[0] = HalfBand(kH0);
        taps[1] = HalfBand(kH1);
        taps[2] = HalfBand(kH23);
        taps[3] = HalfBand(kH23);
        taps[4] = HalfBand(kH4);
        taps[5] = HalfBand(kH56);
        taps[6] = HalfBand(kH56);
        for (int k = 7; k <= 9; ++k)
            taps[k].assign(std::begin(kC789), std::end(kC789));
        taps[10].assign(std::begin(kC10), std::end(kC10));
    }
};

const StageFilters& Filters()
{
    // A function-local static is built on the first call, and the language makes that
    // initialisation thread-safe; the returned pointers stay valid for the rest of the program.
    static const StageFilters filters;
    return filters;
}
} // namespace

int32_t KalvexDecimFilterLen(int32_t k)
{
    if (k < 0 || k >= KALVEX_DECIM_NFILTERS)
        return 0;
    return static_cast<int32_t>(Filters().taps[k].size());
}

const float* KalvexDecimFilterTaps(int32_t k)
{
    if (k < 0 || k >= KALVEX_DECIM_NFILTERS)
        return nullptr;
    return Filters().taps[k].data();
}

int32_t KalvexDecimStageCount(int32_t factor, int32_t maxStages)
{
    if (factor < 1 || maxStages < 0)
        return -1;
    for (int32_t b = 0; b <= maxStages; ++b)
        if ((int64_t{1} << b) == factor)
            return b;
    return -1;
}
