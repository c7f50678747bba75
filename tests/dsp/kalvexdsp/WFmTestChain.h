// Helpers of the wide-band FM and RDS tests: the FM multiplex generator
// (fm_mpx_gen.py) and the container with its RDS branch as the demodulator
// builds them (CKalvexWFmStereoRds: "EDspWFmDem" -> "EDspWFmBufDspRds" ->
// "EDspWFmRds").
#pragma once

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlace.h"
#include "dsp/kalvexdsp/demod/KalvexDspRdsDecoder.h"
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"
#include "dsp/kalvexdsp/demod/KalvexWFmStereoRds.h"

#include "KalvexScripts.h"

// Runs the generator with the given options; returns interleaved I, Q.
inline std::vector<float> GenerateFm(const std::string& options)
{
    static std::atomic<int> serial{0};
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("wfmgen_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".iq"))
                                 .string();
    const std::string cmd = KalvexScriptCommand("fm_mpx_gen.py") + " " + path + " " + options;
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(status, 0) << cmd;
    std::vector<float> iq;
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (f) {
        const auto bytes = (size_t)f.tellg();
        iq.resize(bytes / sizeof(float));
        f.seekg(0);
        f.read(reinterpret_cast<char*>(iq.data()), (std::streamsize)(iq.size() * sizeof(float)));
    }
    std::remove(path.c_str());
    EXPECT_FALSE(iq.empty()) << cmd;
    return iq;
}

// The stereo container with its RDS branch, fed in blocks of 1984 samples.
struct WFmRdsChain {
    static constexpr int32_t kBlock = 1984;

    explicit WFmRdsChain(float rate, float ifBw = 150000.0f, float fraction = 0.8f)
        : owner(std::make_unique<CKalvexWFmStereoRds>(0, true, ifBw, fraction, rate)), wfm(owner->GetContainer()),
          rdsBuf(owner->GetRdsBuffer()), rds(owner->GetRdsDecoder())
    {
        if (wfm->CheckSampleRate(rate))
            wfm->UpdateSampleRate(rate);
        wfm->SetParams(ifBw, fraction, rate);
        frames.resize(2 * CKalvexDspWFmDem3::kFrames);
    }

    // Feeds n complex samples; calls onFrames(frames, count, inputDone) for
    // every finished block of stereo frames and onBlock(inputDone) after
    // each input block. inputDone: complex input samples fed so far.
    void Feed(const float* iq, size_t n, const std::function<void(const float*, int32_t, size_t)>& onFrames,
              const std::function<void(size_t)>& onBlock = {})
    {
        std::vector<float> blk(2 * kBlock);
        for (size_t pos = 0; pos + kBlock <= n; pos += kBlock) {
            std::memcpy(blk.data(), iq + 2 * pos, sizeof(float) * 2 * kBlock);
            wfm->Output(blk.data(), frames.data(), kBlock);
            fed = pos + kBlock;
            if (wfm->GetReadyFlag()) {
                wfm->ClearReadyFlag();
                if (onFrames)
                    onFrames(frames.data(), CKalvexDspWFmDem3::kFrames, fed);
            }
            if (onBlock)
                onBlock(fed);
        }
    }

    std::string Ps() const { return std::string(rds->GetKernel().GetStation().ps, 8); }
    std::string Rt() const
    {
        const char* rt = rds->GetKernel().GetStation().rt;
        return std::string(rt, strnlen(rt, 64));
    }
    uint16_t Pi() const { return rds->GetKernel().GetStation().pi; }

    std::unique_ptr<CKalvexWFmStereoRds> owner;
    CKalvexDspWFmDem3* wfm;
    CKalvexDspBufferInPlace* rdsBuf;
    CKalvexDspRdsDecoder* rds;
    std::vector<float> frames;
    size_t fed = 0;
};

// Amplitude of the component at freq in x (sample rate fs): Blackman-
// windowed correlation, so neighbouring components hardly leak in.
inline double ToneAmplitude(const std::vector<double>& x, double freq, double fs)
{
    const size_t n = x.size();
    if (n < 2)
        return 0.0;
    std::complex<double> acc = 0.0;
    double wsum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double u = 2.0 * M_PI * (double)i / (double)(n - 1);
        const double w = 0.42 - 0.5 * std::cos(u) + 0.08 * std::cos(2.0 * u);
        acc += w * x[i] * std::exp(std::complex<double>(0.0, -2.0 * M_PI * freq * (double)i / fs));
        wsum += w;
    }
    return 2.0 * std::abs(acc) / wsum;
}
