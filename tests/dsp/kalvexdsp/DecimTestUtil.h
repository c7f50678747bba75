// Shared by the decimator and zoom tests: the stage taps exported for the
// Python reference, and the response of a decimating cascade to a tone.
#pragma once

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "FirReference.h"
#include "dsp/kalvexdsp/kernels/KalvexDecimStageFilters.h"

// Writes filter<k>.f32 for every stage filter into dir (the taps the code
// runs with; the Python side stages them by its own rule).
inline void ExportStageTaps(const ScratchDir& dir)
{
    for (int32_t k = 0; k < KALVEX_DECIM_NFILTERS; ++k)
        WriteRaw(dir.File("filter" + std::to_string(k) + ".f32"), KalvexDecimFilterTaps(k),
                 static_cast<size_t>(KalvexDecimFilterLen(k)));
}

// A block-wise decimator under test: input block (blockLen samples) ->
// output samples appended to out.
using DecimateBlock = std::function<void(const std::vector<cf>& block, std::vector<cf>& out)>;

// Mean output magnitude of a unit complex tone at normalised input frequency
// f, after the cascade has settled (the first skip outputs are dropped, the
// next measure are averaged).
inline double ToneGain(const DecimateBlock& run, int32_t blockLen, int32_t factor, double f, int32_t skip = 100,
                       int32_t measure = 64)
{
    const int64_t needOut = skip + measure;
    const int64_t needIn = needOut * factor;
    const int64_t blocks = (needIn + blockLen - 1) / blockLen;
    std::vector<cf> out;
    std::vector<cf> block(blockLen);
    int64_t n = 0;
    for (int64_t b = 0; b < blocks; ++b) {
        for (int32_t i = 0; i < blockLen; ++i, ++n) {
            const double ph = 2.0 * std::numbers::pi * std::fmod(f * static_cast<double>(n), 1.0);
            block[i] = cf(static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph)));
        }
        run(block, out);
    }
    double sum = 0.0;
    for (int64_t i = skip; i < needOut; ++i)
        sum += std::abs(out.at(static_cast<size_t>(i)));
    return sum / measure;
}

// Normalised input test frequencies: multiples r of the output rate
// (r = 0.2 ... 3.7), kept below half the input rate.
inline std::vector<double> ToneFrequencies(int32_t factor)
{
    const double ratios[] = {0.0, 0.2, -0.4, 0.39, 0.6, -0.7, 1.3, -2.45, 3.7};
    std::vector<double> f;
    for (double r : ratios) {
        const double v = r / factor;
        if (std::fabs(v) < 0.5)
            f.push_back(v);
    }
    return f;
}

inline std::string JoinFrequencies(const std::vector<double>& f)
{
    std::string s;
    char buf[64];
    for (size_t i = 0; i < f.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%.17g", i ? "," : "", f[i]);
        s += buf;
    }
    return s;
}
