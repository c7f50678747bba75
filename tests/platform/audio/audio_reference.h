// Runs wav_analyze.py (numpy/scipy, next to the tests) on a WAV file the
// test wrote and returns its lines.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::vector<std::string> RunWavAnalyze(const std::string& args)
{
    const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_TEST_SOURCE_DIR + "/wav_analyze.py " + args;
    std::vector<std::string> lines;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << cmd;
        return lines;
    }
    std::string all;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        all.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0) << cmd << " failed";
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// One channel's tone analysis.
struct ToneReport {
    int channel = -1;
    double onset = -1, offset = -1, peakHz = 0, snrDb = 0;
    int gapWindows = 0;
    double minRms = 0, maxRms = 0, longestGap = 0, rms = 0;
};

struct ToneAnalysis {
    int rate = 0;
    std::vector<ToneReport> channels;
};

inline ToneAnalysis AnalyzeTone(const std::string& path, double freq, double amplitude)
{
    ToneAnalysis a;
    std::ostringstream args;
    args << "tone '" << path << "' " << freq << " " << amplitude;
    for (const auto& l : RunWavAnalyze(args.str())) {
        std::istringstream in(l);
        std::string kind;
        in >> kind;
        if (kind == "rate") {
            in >> a.rate;
        } else if (kind == "ch") {
            ToneReport r;
            in >> r.channel >> r.onset >> r.offset >> r.peakHz >> r.snrDb >> r.gapWindows >> r.minRms >> r.maxRms >>
                r.longestGap >> r.rms;
            a.channels.push_back(r);
        }
    }
    return a;
}
