/*
 * Demodulates a raw I/Q file through one receiver channel and writes the audio to a WAV file. It
 * parses the command-line options, stands in for the data source by linking a local rate index and
 * scale array, builds the channel with a single sub-channel, turns off the live audio output and
 * catches the demodulator's audio with a tap into the WAV writer. File packets of the live packet
 * size go into the channel under its lock. Once per second of input it records the S-meter and
 * calls a status hook, which in WFM prints the stereo and RDS changes.
 */
#include "dsp/kalvexdsp/channel/KalvexIqDemod.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "base/AppDemodSettings.h"
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "dsp/kalvexdsp/nodes/KalvexDspAudioTap.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/channel/KalvexFirSetTable.h"
#include "platform/audio/AudioWavWriter.h"

namespace {

// Accepts the number only if strtod consumes the whole string. It rejects overflow or underflow
// (ERANGE) and inf or NaN, and clears errno first because strtod sets it only on failure.
bool ParseDouble(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// strtol skips leading blanks but trailing text is refused. The range check keeps the value within
// int32 where long is 64-bit.
bool ParseInt(const std::string& text, int32_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = (int32_t)v;
    return true;
}

// "P1,P2" with both in 0..100.
bool ParsePair(const std::string& text, float& a, float& b)
{
    // Splits at the first comma only, so "50,50,50" fails because "50,50" is not a number.
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    double x, y;
    if (!ParseDouble(text.substr(0, comma), x) || !ParseDouble(text.substr(comma + 1), y))
        return false;
    if (x < 0.0 || x > 100.0 || y < 0.0 || y > 100.0)
        return false;
    a = (float)x;
    b = (float)y;
    return true;
}

bool ParseAgc(const std::string& text, int32_t& mode, float& value)
{
    const size_t comma = text.find(',');
    // With no comma, substr takes the whole text and the value stays 0. Example: "fast,30" gives
    // mode 3 and value 30, and "2" gives mode 2 and value 0.
    const std::string m = text.substr(0, comma);
    static const char* const names[] = {"man", "slow", "med", "fast"};
    int32_t parsed = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (!strcasecmp(m.c_str(), names[i]))
            parsed = i;
    // Names match case-insensitively; otherwise a plain number 0..3 is taken as the mode.
    if (parsed < 0 && (!ParseInt(m, parsed) || parsed < 0 || parsed > 3))
        return false;
    double v = 0.0;
    if (comma != std::string::npos) {
        if (!ParseDouble(text.substr(comma + 1), v) || v < 0.0 || v > 100.0)
            return false;
    }
    mode = parsed;
    value = (float)v;
    return true;
}

// Undoes a temporary data-source link when the run ends.
class SourceLinkScope {
public:
    // Saves the link in force, then installs the run's status and scales. The destructor puts the
    // saved link back on every return path. In RunIqDemod this object is declared after status and
    // scales and before the channel, so the channel goes first and the link stays valid while it
    // exists.
    SourceLinkScope(const GuiStatus* status, const std::atomic<float>* scales)
    {
        KalvexGetChannelSource(&_status, &_scales);
        KalvexSetChannelSource(status, scales);
    }
    ~SourceLinkScope() { KalvexSetChannelSource(_status, _scales); }
    SourceLinkScope(const SourceLinkScope&) = delete;
    SourceLinkScope& operator=(const SourceLinkScope&) = delete;

private:
    const GuiStatus* _status = nullptr;
    const std::atomic<float>* _scales = nullptr;
};

// Records the status and message, logs them with the tool's prefix and returns the status, so
// callers can write return Fail(...).
int32_t Fail(IqDemodResult& result, int32_t status, const std::string& message, FILE* log)
{
    result.status = status;
    result.message = message;
    if (log)
        std::fprintf(log, "orvane_iqdemod: %s\n", message.c_str());
    return status;
}

// What the WFM status printer last printed.
struct WFmPrinted {
    // -1 differs from both 0 and 1, so the first call always prints the stereo state.
    int32_t stereo = -1; // none yet
    uint16_t pi = 0;
    std::string ps;
    std::string rt;
};

} // namespace

std::function<void(CKalvexDspChannelSingle&, double, FILE*)> IqDemodWFmStatusPrinter()
{
    // The state sits behind a shared_ptr, so every copy of the returned function shares what was
    // printed last.
    auto last = std::make_shared<WFmPrinted>();
    return [last](CKalvexDspChannelSingle& channel, double t, FILE* out) {
        // Only status 1 counts as stereo; any other value prints as mono.
        const int32_t stereo = channel.GetSubChannelWfmStatus(0) == 1 ? 1 : 0;
        uint16_t pi = 0;
        char ps[9] = {};
        char rt[65] = {};
        int32_t psCap = (int32_t)sizeof(ps), rtCap = (int32_t)sizeof(rt);
        // The buffers are zeroed first, so unfilled name characters stay NUL and the radiotext
        // always ends within rtCap.
        channel.GetSubChannelWfmRdsStationInfo(0, &pi, ps, &psCap, rt, &rtCap);
        if (!out)
            return;
        if (stereo != last->stereo)
            std::fprintf(out, "t=%6.1f s  WFM %s\n", t, stereo ? "stereo" : "mono");
        last->stereo = stereo;
        if (pi != last->pi) {
            if (pi != 0)
                std::fprintf(out, "t=%6.1f s  RDS PI %04X\n", t, (unsigned)pi);
            else
                std::fprintf(out, "t=%6.1f s  RDS lost\n", t);
            // A changed PI resets the remembered name and text, so the same name on a new station
            // is printed again. A PI of 0 prints "RDS lost" and then the function returns below.
            last->pi = pi;
            // A new station: its name and text are printed afresh.
            last->ps.clear();
            last->rt.clear();
        }
        if (pi == 0)
            return;
        // The name: only once every segment arrived (no character missing).
        const std::string name(ps, 8);
        // Exactly 8 characters are taken; any NUL among them means a segment is still missing.
        // Example: "ABCD\0\0\0\0" is held back until all eight arrive.
        if (name.find('\0') == std::string::npos && name != last->ps) {
            std::fprintf(out, "t=%6.1f s  RDS PS \"%s\"\n", t, name.c_str());
            last->ps = name;
        }
        // The text up to its end mark, without the padding blanks.
        std::string text(rt, strnlen(rt, 64));
        // If the text is all blanks, find_last_not_of gives npos, npos + 1 wraps to 0 and the
        // whole text is erased, so nothing is printed.
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty() && text != last->rt) {
            std::fprintf(out, "t=%6.1f s  RDS RT \"%s\"\n", t, text.c_str());
            last->rt = text;
        }
    };
}

bool ParseDemodMode(const std::string& text, int32_t& code)
{
    // Tries each code's name case-insensitively, then a plain number within the same code range.
    for (int32_t c = EDEMOD_AM; c <= EDEMOD_IQ; ++c) {
        if (!strcasecmp(text.c_str(), EDemodCodeName(c))) {
            code = c;
            return true;
        }
    }
    int32_t n = 0;
    if (ParseInt(text, n) && n >= EDEMOD_AM && n <= EDEMOD_IQ) {
        code = n;
        return true;
    }
    return false;
}

bool ParseChannel(const std::string& text, int32_t& channel)
{
    // The names map to 0..3 in this order, the same numbers GetChannelDemodCodes takes.
    static const char* const names[] = {"HF1", "HF2", "VHF1", "VHF2"};
    for (int32_t i = 0; i < 4; ++i) {
        if (!strcasecmp(text.c_str(), names[i])) {
            channel = i;
            return true;
        }
    }
    int32_t n = 0;
    if (ParseInt(text, n) && n >= 0 && n <= 3) {
        channel = n;
        return true;
    }
    return false;
}

std::string IqDemodUsage(const char* program)
{
    std::string p = program ? program : "orvane_iqdemod";
    return "Usage: " + p +
           " [options] <input.iq> <output.wav>\n"
           "Demodulates a raw I/Q file (interleaved I, Q, little-endian) through one receiver\n"
           "channel and writes the audio as a 16-bit stereo WAV file.\n"
           "  -r, --rate HZ        channel rate: 250000, 500000, 1000000 or 2000000 (2000000)\n"
           "  -f, --format FMT     int32, int16 or float32 (int32)\n"
           "  -m, --mode MODE      AM, SAM, CW, RTTY, LSB, USB, FM, WFM, DSB or IQ (AM)\n"
           "  -o, --offset HZ      sub-channel offset from the centre, Hz (0)\n"
           "  -b, --bw ROW         IF-bandwidth row 0..6 (0)\n"
           "  -c, --channel CH     HF1, HF2, VHF1 or VHF2 (HF1)\n"
           "      --nr[=P1,P2]     noise reduction on, parameters 0..100 (50,50)\n"
           "      --notch[=P1,P2]  automatic notch on, parameters 0..100 (50,50)\n"
           "      --agc MODE[,V]   man, slow, med or fast (or 0..3) with threshold V 0..100\n"
           "                       (manual: gain V) (med,0)\n"
           "      --deemph US      WFM de-emphasis: 0 (off), 50 or 75 microseconds (50)\n"
           "      --scale S        channel scale: samples are divided by 2^30 x S (1)\n"
           "      --seconds S      stop after S seconds of input\n"
           "  -q, --quiet          no progress lines\n"
           "  -h, --help           this text\n"
           "In WFM the stereo state and the RDS station (PI, PS, radiotext) are printed as\n"
           "they change.\n";
}

// Returns 1 for help, -1 with error set, or 0 with both files set. options is written only on 0 or
// 1; for help it holds what was parsed before -h.
int ParseIqDemodArgs(int argc, const char* const* argv, IqDemodOptions& options, std::string& error)
{
    IqDemodOptions o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        std::string inlineValue;
        bool hasInline = false;
        // Only long options take "=value"; short options always take the next argument.
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInline = true;
            }
        }
        auto value = [&](std::string& out) -> bool {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= argc || !argv[i + 1]) {
                error = "option " + arg + " needs a value";
                return false;
            }
            // Consumes the next argument, so the loop skips it.
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            options = o;
            return 1;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "-r" || arg == "--rate") {
            if (!value(v))
                return -1;
            int32_t rate = 0;
            if (!ParseInt(v, rate) || ChannelRateIndex(rate) < 0) {
                error = "bad rate \"" + v + "\": use 250000, 500000, 1000000 or 2000000";
                return -1;
            }
            o.sampleRate = rate;
        } else if (arg == "-f" || arg == "--format") {
            if (!value(v))
                return -1;
            if (!ParseIqSampleFormat(v, o.format)) {
                error = "bad format \"" + v + "\": use int32, int16 or float32";
                return -1;
            }
        } else if (arg == "-m" || arg == "--mode") {
            if (!value(v))
                return -1;
            if (!ParseDemodMode(v, o.demodCode)) {
                error = "bad mode \"" + v + "\": use AM, SAM, CW, RTTY, LSB, USB, FM, WFM, DSB or IQ";
                return -1;
            }
        } else if (arg == "-o" || arg == "--offset") {
            if (!value(v))
                return -1;
            if (!ParseDouble(v, o.offsetHz)) {
                error = "bad offset \"" + v + "\"";
                return -1;
            }
        } else if (arg == "-b" || arg == "--bw") {
            if (!value(v))
                return -1;
            if (!ParseInt(v, o.ifBwRow) || o.ifBwRow < 0 || o.ifBwRow >= FIRSET_ROWS) {
                error = "bad bandwidth row \"" + v + "\": use 0..6";
                return -1;
            }
        } else if (arg == "-c" || arg == "--channel") {
            if (!value(v))
                return -1;
            if (!ParseChannel(v, o.channel)) {
                error = "bad channel \"" + v + "\": use HF1, HF2, VHF1 or VHF2";
                return -1;
            }
        } else if (arg == "--nr") {
            o.noiseReduction = true;
            // --nr and --notch take parameters only inline: "--nr 30,30" leaves 30,30 as a file
            // argument and keeps the default parameters.
            if (hasInline && !ParsePair(inlineValue, o.nrP1, o.nrP2)) {
                error = "bad noise-reduction parameters \"" + inlineValue + "\": use P1,P2 within 0..100";
                return -1;
            }
        } else if (arg == "--notch") {
            o.autoNotch = true;
            if (hasInline && !ParsePair(inlineValue, o.anP1, o.anP2)) {
                error = "bad notch parameters \"" + inlineValue + "\": use P1,P2 within 0..100";
                return -1;
            }
        } else if (arg == "--agc") {
            if (!value(v))
                return -1;
            if (!ParseAgc(v, o.agcMode, o.agcValue)) {
                error = "bad AGC setting \"" + v + "\": use man, slow, med or fast, optionally \",V\" with V 0..100";
                return -1;
            }
        } else if (arg == "--deemph") {
            if (!value(v))
                return -1;
            int32_t us = -1;
            if (!ParseInt(v, us) || (us != 0 && us != 50 && us != 75)) {
                error = "bad de-emphasis \"" + v + "\": use 0, 50 or 75";
                return -1;
            }
            o.deemphUs = us;
        } else if (arg == "--scale") {
            if (!value(v))
                return -1;
            double s = 0.0;
            if (!ParseDouble(v, s) || !(s > 0.0)) {
                error = "bad scale \"" + v + "\": must be a positive number";
                return -1;
            }
            o.scale = (float)s;
        } else if (arg == "--seconds") {
            if (!value(v))
                return -1;
            if (!ParseDouble(v, o.maxSeconds) || !(o.maxSeconds > 0.0)) {
                error = "bad duration \"" + v + "\": must be a positive number";
                return -1;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return -1;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        error = positional.size() < 2 ? "input and output files are needed" : "too many file arguments";
        return -1;
    }
    o.inputPath = positional[0];
    o.outputPath = positional[1];
    options = std::move(o);
    return 0;
}

int32_t RunIqDemod(const IqDemodOptions& o, IqDemodResult& result, FILE* log)
{
    // Checks the options again because callers may fill IqDemodOptions without going through the
    // parser.
    result = IqDemodResult{};
    const int32_t rateIdx = ChannelRateIndex(o.sampleRate);
    if (rateIdx < 0)
        return Fail(result, IQDEMOD_BAD_ARGS, "bad channel rate " + std::to_string(o.sampleRate), log);
    if (o.demodCode < EDEMOD_AM || o.demodCode > EDEMOD_IQ)
        return Fail(result, IQDEMOD_BAD_ARGS, "bad demodulation code " + std::to_string(o.demodCode), log);
    if (o.channel < 0 || o.channel > 3)
        return Fail(result, IQDEMOD_BAD_ARGS, "bad channel " + std::to_string(o.channel), log);
    if (!(o.scale > 0.0f) || !std::isfinite(o.scale))
        return Fail(result, IQDEMOD_BAD_ARGS, "bad channel scale", log);

    CKalvexIqFile input;
    if (!input.Open(o.inputPath, o.format))
        return Fail(result, IQDEMOD_INPUT_ERROR, input.GetError(), log);

    // The data source this run stands in for: the rate index and the scales.
    GuiStatus status{};
    // Only the rate index is set. All four scales get o.scale, so the converter finds it whichever
    // down-converter's scale it reads.
    status.srchanidx = rateIdx;
    std::atomic<float> scales[4];
    for (auto& s : scales)
        s.store(o.scale);
    SourceLinkScope link(&status, scales);

    AppDemodRecord record{};
    record.nBlockLen = 2048;
    record.nZoom = 1;
    record.nSampleRate = o.sampleRate;
    record.nSubChannel = 0;
    record.dSubChanOffset = o.offsetHz;
    record.bSubChanActive = true;
    record.nDemodCode = o.demodCode;
    record.nIfBwRow = o.ifBwRow;

    // Building the channel may replace record.nIfBwRow with a usable row; the note below reports
    // that.
    CKalvexDspChannelSingle channel(o.channel, &record, nullptr, nullptr);
    CKalvexDspSubChannel* sub = channel.GetSubChannel(0);
    if (!sub || !sub->GetDemodulator())
        return Fail(result, IQDEMOD_GRAPH_ERROR,
                    std::string("no sub-channel for ") + EDemodCodeName(o.demodCode) + " at " +
                        std::to_string(o.sampleRate) + " Hz",
                    log);
    if (log && !ChannelAcceptsDemodCode(o.channel, o.demodCode))
        std::fprintf(log, "note: channel %s does not offer %s in the program\n", channel.GetName(),
                     EDemodCodeName(o.demodCode));
    if (log && record.nIfBwRow != o.ifBwRow)
        std::fprintf(log, "note: bandwidth row %d is not available, using row %d\n", o.ifBwRow, record.nIfBwRow);

    CKalvexDspAnalogDemObj* demod = sub->GetDemodulator();
    // The live output is switched off so the audio goes only through the tap into the file.
    if (sub->GetAudioOut())
        sub->GetAudioOut()->SetEnable(false);

    CAudioWavWriter wav;
    const uint32_t audioRate = demod->GetSamplingRate();
    result.audioRate = audioRate;
    if (audioRate == 0 || !wav.Open(o.outputPath, audioRate, 2))
        return Fail(result, IQDEMOD_OUTPUT_ERROR, "cannot create \"" + o.outputPath + "\"", log);
    bool writeFailed = false;
    // A failed write is latched and the processing goes on; the flag is checked after each packet.
    CKalvexDspAudioTap tap(demod, channel.GetIndex(), [&](const float* frames, int32_t count) {
        if (!writeFailed && !wav.Write(frames, (uint32_t)count))
            writeFailed = true;
    });

    // Wide-band FM plays with the de-emphasis the receiver applies (its
    // setting defaults to 50 us), so that the file sounds like the program.
    if (o.demodCode == EDEMOD_WFM && !channel.SetSubChannelDeenphasis(0, (float)o.deemphUs))
        return Fail(result, IQDEMOD_GRAPH_ERROR, "de-emphasis " + std::to_string(o.deemphUs) + " us refused", log);
    channel.UpdateSubchFrequencyShift(0, o.offsetHz);
    channel.SetSubChannelAgc(0, o.agcMode, o.agcValue);
    if (o.noiseReduction)
        channel.SetSubChannelNoiseReduction(0, true, o.nrP1, o.nrP2);
    if (o.autoNotch)
        channel.SetSubChannelAutoNotch(0, true, o.anP1, o.anP2);

    if (log && !o.quiet) {
        // rateIdx was checked above, so the set exists, and nIfBwRow is the row the channel
        // settled on.
        const FirSetRow* rows = GetFirSetTable(rateIdx, o.demodCode);
        const FirSetRow& r = rows[record.nIfBwRow];
        std::fprintf(log,
                     "%s: %s at %d Hz, offset %.1f Hz, row %d (sub-channel %.2f Hz, IF %.0f Hz), audio %u Hz",
                     channel.GetName(), EDemodCodeName(o.demodCode), o.sampleRate, o.offsetHz, record.nIfBwRow,
                     r.subRate, r.ifBandwidth, audioRate);
        if (o.demodCode == EDEMOD_WFM)
            std::fprintf(log, ", de-emphasis %d us", o.deemphUs);
        std::fputc('\n', log);
    }

    // The caller's hook, or in WFM the stereo and RDS printer.
    const auto statusHook =
        o.statusHook ? o.statusHook
                     : (o.demodCode == EDEMOD_WFM ? IqDemodWFmStatusPrinter()
                                                  : std::function<void(CKalvexDspChannelSingle&, double, FILE*)>());

    // The live packet size: 2048 complex samples times 2^rateIdx. Example: rate index 3 gives
    // 16384 samples in 32768 words.
    const int64_t packet = (int64_t)2048 << rateIdx;
    // Example: --seconds 2.5 at 250000 Hz stops after 625000 input samples; -1 means read to the
    // end of the file.
    const int64_t limit = o.maxSeconds > 0.0 ? (int64_t)std::llround(o.maxSeconds * o.sampleRate) : -1;
    std::vector<int32_t> words((size_t)(2 * packet));
    int64_t nextReport = o.sampleRate;
    for (;;) {
        int64_t want = packet;
        if (limit >= 0)
            want = std::min<int64_t>(want, limit - result.inputSamples);
        if (want <= 0)
            break;
        const int64_t got = input.Read(words, want);
        if (got < 0)
            return Fail(result, IQDEMOD_INPUT_ERROR, input.GetError(), log);
        if (got == 0)
            break;
        // A short last packet is completed with silence to whole blocks.
        int64_t n = got;
        if (n % 2048 != 0) {
            // packet is a multiple of 2048, so n never exceeds it. Example: got 5000 gives n 6144,
            // and words 10000..12287 are zeroed. Only got samples are counted as input.
            n = (n / 2048 + 1) * 2048;
            std::fill(words.begin() + 2 * got, words.begin() + 2 * n, 0);
        }
        try {
            // The lock is held only for one packet; an exception from the graph ends the run with
            // a graph error.
            KalvexChannelLock lock(&channel);
            channel.ProcessInputData(words.data(), (uint32_t)n, 1);
        } catch (const std::exception& e) {
            return Fail(result, IQDEMOD_GRAPH_ERROR, std::string("processing failed: ") + e.what(), log);
        }
        result.inputSamples += got;
        if (writeFailed)
            return Fail(result, IQDEMOD_OUTPUT_ERROR, "cannot write \"" + o.outputPath + "\"", log);
        // A loop rather than a check, so a report is made for each whole second the counted input
        // has passed.
        while (result.inputSamples >= nextReport) {
            const double t = (double)nextReport / o.sampleRate;
            result.sMeterDb = channel.GetSubChannelSMeter(0);
            result.sMeterSeries.push_back(result.sMeterDb);
            if (log && !o.quiet)
                std::fprintf(log, "t=%6.1f s  S-meter %7.1f dB\n", t, result.sMeterDb);
            if (statusHook) {
                KalvexChannelLock lock(&channel);
                statusHook(channel, t, log);
            }
            nextReport += o.sampleRate;
        }
    }
    result.sMeterDb = channel.GetSubChannelSMeter(0);
    // A last hook call at the actual end time, so changes after the last whole second are printed
    // too.
    if (statusHook) {
        KalvexChannelLock lock(&channel);
        statusHook(channel, (double)result.inputSamples / o.sampleRate, log);
    }
    // Taken before Close, which finishes the file.
    result.audioFrames = (int64_t)wav.GetFramesWritten();
    wav.Close();
    if (writeFailed)
        return Fail(result, IQDEMOD_OUTPUT_ERROR, "cannot write \"" + o.outputPath + "\"", log);
    if (log)
        std::fprintf(log, "S-meter %.1f dB; %lld input samples (%.2f s), %lld audio frames at %u Hz -> %s\n",
                     result.sMeterDb, (long long)result.inputSamples,
                     (double)result.inputSamples / o.sampleRate, (long long)result.audioFrames, audioRate,
                     o.outputPath.c_str());
    result.status = IQDEMOD_OK;
    return IQDEMOD_OK;
}
