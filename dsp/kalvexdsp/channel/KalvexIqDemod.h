// The command-line demodulator behind tools/orvane_iqdemod: feeds a raw I/Q
// file through one channel graph (CKalvexDspChannelSingle) exactly as the
// data source feeds live packets (2048 << rate index samples per call,
// under the channel lock), writes the sub-channel's audio to a 16-bit
// stereo WAV file at the demodulator's audio rate and reports the S-meter.
//
// The graph is the program's own: converter, channel noise blanker, zoom
// decimators, channel spectrum, NCO, sub-channel decimators, sub-spectrum
// and demodulator, with the audio taken from the demodulator by a tap node
// (the sound-card output is switched off).
//
// In WFM the stereo decoder's state and the RDS station (PI, programme
// service name, radiotext) are printed whenever they change (looked at once
// per second of input and at the end), unless the caller installs a status
// hook of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/KalvexIqFile.h"

class CKalvexDspChannelSingle;

struct IqDemodOptions {
    std::string inputPath;
    std::string outputPath;
    EIqSampleFormat format = EIqSampleFormat::Int32;
    int32_t sampleRate = 2000000;   // 250000, 500000, 1000000 or 2000000
    int32_t demodCode = EDEMOD_AM;  // 1..10
    double offsetHz = 0.0;          // sub-channel offset from the centre
    int32_t ifBwRow = 0;            // IF-bandwidth row 0..6
    int32_t channel = 0;            // receiver channel 0..3 (HF1 .. VHF2)
    bool noiseReduction = false;
    float nrP1 = 50.0f, nrP2 = 50.0f;
    bool autoNotch = false;
    float anP1 = 50.0f, anP2 = 50.0f;
    int32_t agcMode = 2;            // 0 manual, 1 slow, 2 medium, 3 fast
    float agcValue = 0.0f;          // threshold value (manual: gain value)
    int32_t deemphUs = 50;          // WFM de-emphasis 0 (off), 50 or 75 us
    float scale = 1.0f;             // channel scale (level calibration)
    double maxSeconds = 0.0;        // stop after this much input; 0: all
    bool quiet = false;             // no progress lines
    // Called after each reported second and at the end, under the channel
    // lock, to print further sub-channel state. Empty: in WFM the printer
    // of IqDemodWFmStatusPrinter runs; in the other modes nothing.
    std::function<void(CKalvexDspChannelSingle& channel, double seconds, FILE* out)> statusHook;
};

// A status hook that prints, to its FILE (nothing when it is null), the
// lines that changed since its previous call:
//   "t=%6.1f s  WFM stereo" or "t=%6.1f s  WFM mono"
//   "t=%6.1f s  RDS PI %04X"   (and "t=%6.1f s  RDS lost" when it drops)
//   "t=%6.1f s  RDS PS \"...\""  (once all eight characters arrived)
//   "t=%6.1f s  RDS RT \"...\""  (up to its end mark, trailing blanks cut)
// Each printer keeps its own last state.
std::function<void(CKalvexDspChannelSingle& channel, double seconds, FILE* out)> IqDemodWFmStatusPrinter();

struct IqDemodResult {
    int32_t status = 0;             // IqDemodStatus
    int64_t inputSamples = 0;       // complex samples fed to the graph
    int64_t audioFrames = 0;        // stereo frames written
    uint32_t audioRate = 0;         // Hz
    float sMeterDb = -300.0f;       // last S-meter reading
    std::vector<float> sMeterSeries; // one reading per second of input
    std::string message;            // reason of a failure
};

enum IqDemodStatus : int32_t {
    IQDEMOD_OK = 0,
    IQDEMOD_BAD_ARGS = 1,
    IQDEMOD_INPUT_ERROR = 2,
    IQDEMOD_OUTPUT_ERROR = 3,
    IQDEMOD_GRAPH_ERROR = 4,
};

// Parses the command line (argv[0] is the program). Returns 0 when the
// options are complete, 1 when help was asked for (nothing else parsed),
// -1 on an error (reason in error).
int ParseIqDemodArgs(int argc, const char* const* argv, IqDemodOptions& options, std::string& error);
// The usage text.
std::string IqDemodUsage(const char* program);

// "AM" .. "IQ" (case-insensitive) or the code's number 1..10; false for
// anything else (DAB+ is no analog mode).
bool ParseDemodMode(const std::string& text, int32_t& code);
// "HF1", "HF2", "VHF1", "VHF2" (case-insensitive) or 0..3.
bool ParseChannel(const std::string& text, int32_t& channel);

// Runs the whole file (or maxSeconds of it). Progress and the S-meter go to
// log (null: silent). Returns the result's status.
int32_t RunIqDemod(const IqDemodOptions& options, IqDemodResult& result, FILE* log);
