// Helpers of the DAB+ audio tests: a frame decoder set up for one DAB+
// sub-channel (as FIG 0/1 and 0/2 would leave it) fed with the logical
// frames of dabplus.py, and the capture of the PCM frames the audio output
// takes, written to WAV files for dabplus_check.py.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DabGenUtil.h"
#include "dab/DabFrameDecoder.h"
#include "platform/audio/AudioNullBackend.h"

namespace dabtest {

constexpr uint32_t kPlusService = 0x5A01;
constexpr int kPlusSubch = 1;

// EEP 3-A (option 0, level 2): 3 x rate / 4 capacity units.
inline std::unique_ptr<CDABFrameDecoder> MakePlusDecoder(int rate, std::shared_ptr<CAudioBackend> backend = nullptr)
{
    if (!backend)
        backend = std::make_shared<CAudioNullBackend>(48000, "");
    auto dec = std::make_unique<CDABFrameDecoder>(backend);
    dec->verbose = false;
    DABSubchInfo& e = dec->subch[kPlusSubch];
    e.valid = 1;
    e.startAddr = 0;
    e.option = 0;
    e.protLevel = 2;
    e.size = 3 * rate / 4;
    e.bitRate = rate;
    e.codeRateIdx = 2;
    dec->ensemble.nServices = 1;
    DABServiceInfo& s = dec->ensemble.services[0];
    s.SId = kPlusService;
    s.hasComponent = 1;
    s.SubChId = kPlusSubch;
    dec->SelectService(kPlusService);
    if (!dec->MSCServiceConfigure(kPlusSubch))
        return nullptr;
    return dec;
}

// One frame as the audio output took it.
struct PcmFrame {
    uint32_t rate;
    int channels, n;
    bool silent; // every value 0
};

struct PcmCapture {
    std::vector<PcmFrame> frames;
    // Interleaved values per format run: a new run starts when rate or
    // channel count changes.
    struct Run {
        uint32_t rate;
        int channels;
        size_t firstFrame;
        std::vector<int16_t> pcm;
    };
    std::vector<Run> runs;

    void Attach(CDABFrameDecoder& dec)
    {
        dec.Audio().pcmTap = [this](const int16_t* p, int n, int ch, uint32_t rate) {
            bool silent = true;
            for (int i = 0; i < n * ch && silent; ++i)
                silent = p[i] == 0;
            frames.push_back({rate, ch, n, silent});
            if (runs.empty() || runs.back().rate != rate || runs.back().channels != ch)
                runs.push_back({rate, ch, frames.size() - 1, {}});
            runs.back().pcm.insert(runs.back().pcm.end(), p, p + n * ch);
        };
    }
};

inline bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, uint32_t rate, int channels)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(rate);
    u32(rate * 2 * static_cast<uint32_t>(channels));
    u16(static_cast<uint16_t>(2 * channels));
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    return std::fclose(f) == 0;
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

// Runs dabplus.py; its "key value" report, or an empty map on failure.
inline KeyValues MakePlusFrames(const std::string& options, const std::string& out)
{
    int status = -1;
    const std::string text = RunCapture(Python("dabplus.py", options + " --frames " + out), &status);
    return KeyValues(status == 0 ? text : std::string());
}

inline KeyValues CheckWav(const std::string& wav, const std::string& options = "")
{
    return KeyValues(RunCapture(Python("dabplus_check.py", wav + " " + options)));
}

} // namespace dabtest
