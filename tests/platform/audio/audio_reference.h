// Runs wav_analyze.py (numpy/scipy, next to the tests) on a WAV file the
// test wrote and returns its lines.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunCommand.h"

// A nonzero exit from the script records a test failure, but whatever lines it printed are still
// returned to the caller.
inline std::vector<std::string> RunWavAnalyze(const std::vector<std::string>& args)
{
    const test_aids::CommandResult r = test_aids::RunPython(std::string(ORVANE_TEST_SOURCE_DIR) + "/wav_analyze.py", args);
    EXPECT_EQ(r.status, 0) << "wav_analyze.py failed: " << r.err;
    return r.Lines();
}

// One channel's tone analysis.
struct ToneReport {
    int channel = -1;
    // The -1 defaults mark an onset or offset the script never reported.
    double onset = -1, offset = -1, peakHz = 0, snrDb = 0;
    int gapWindows = 0;
    double minRms = 0, maxRms = 0, longestGap = 0, rms = 0;
};

struct ToneAnalysis {
    int rate = 0;
    std::vector<ToneReport> channels;
};

// Only "rate" and "ch" lines are read; other lines are skipped. If one field of a "ch" line fails
// to parse, the fields after it keep their defaults.
inline ToneAnalysis AnalyzeTone(const std::string& path, double freq, double amplitude)
{
    ToneAnalysis a;
    std::ostringstream f, amp;
    f << freq;
    amp << amplitude;
    for (const auto& l : RunWavAnalyze({"tone", path, f.str(), amp.str()})) {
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
