// orvane_dab: runs a recorded or generated I/Q file at 2.000 MS/s through the
// DAB decoder the way the data source does (16384-sample packets through
// UserCallback) and prints what the decoder shows as it changes: sync state,
// ensemble, services, FIBs, SNR, frequency error and TII.
//
//   orvane_dab [options] FILE
//     --format i32|f32   int32 I/Q words (default) or float32 I/Q (x 2^30)
//     --dir FOLDER       working folder holding the decoder's data files
//     --paced            deliver packets in real time (8.192 ms each)
//     --seconds S        stop after S seconds of signal
//     --loop             start the file again at its end
//     --verbose          also print the decoder's own messages
//     --service HEX      select this service id (decodes its sub-channel)
//     --msc-out FILE     write the selected service's logical frames to FILE
//     --pcm-out FILE     write the PCM frames the DAB audio output takes (16-bit
//                        stereo WAV); a change of rate starts FILE.1.wav, ...
//     --switch HEX@S     select another service after S seconds of signal
//     --help             print the options
//
// Output paths are taken from the starting folder, before --dir changes it.
// The audio goes to the process's audio back end (ORVANE_AUDIO, e.g. "null").
// The summary also gives the CPU time per packet (mean, 99th percentile,
// maximum) of the calls into the decoder.
// At the end a summary of "key value" lines follows "summary".
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dab/JvDspDabDecoder.h"
#include "source/DataSourceOrvane.h"
#include "platform/RegularFile.h"

namespace {

// Printed in full only for --help; a parse failure prints the one-line form built in main instead.
const char kUsage[] =
    "usage: orvane_dab [options] FILE\n"
    "Runs an I/Q file at 2.000 MS/s through the DAB decoder and prints what it shows.\n"
    "  --format i32|f32   int32 I/Q words (default) or float32 I/Q (x 2^30)\n"
    "  --dir FOLDER       working folder holding the decoder's data files\n"
    "  --paced            deliver packets in real time (8.192 ms each)\n"
    "  --seconds S        stop after S seconds of signal\n"
    "  --loop             start the file again at its end\n"
    "  --verbose          also print the decoder's own messages\n"
    "  --service HEX      select this service id (decodes its sub-channel)\n"
    "  --msc-out FILE     write the selected service's logical frames to FILE\n"
    "  --pcm-out FILE     write the PCM frames the DAB audio output takes (16-bit\n"
    "                     stereo WAV); a change of rate starts FILE.1.wav, ...\n"
    "  --switch HEX@S     select another service after S seconds of signal\n"
    "  --help             print this text\n"
    "Relative output paths are taken from the folder the command starts in.\n";

// Filled by ParseArgs. A negative value in seconds, service, switchService or switchAt means the
// option was not given.
struct Options {
    std::string file;
    bool f32 = false;
    std::string dir;
    bool paced = false;
    // Negative means no limit, because the read loop tests o.seconds >= 0 before it stops.
    double seconds = -1.0;
    bool loop = false;
    bool verbose = false;
    long service = -1;
    std::string mscOut;
    std::string pcmOut;
    // Reset to -1 by the main loop once the switch has happened, so a switch fires only once.
    long switchService = -1;
    double switchAt = -1.0;
    bool help = false;
};

// The PCM frames the DAB audio output takes, as WAV files: one per run of
// equal rate and channel count.
class PcmWavWriter {
public:
    // The first file gets exactly this path, and later files take their names from it in OpenNext.
    explicit PcmWavWriter(std::string path) : _path(std::move(path)) {}
    ~PcmWavWriter() { Close(); }
    // Creates the first file (so that a path that cannot be written is
    // known before decoding); false when it cannot be created.
    bool Create() { return OpenNext(); }
    // Writes n*channels int16 values. Right after OpenNext the file has no format yet (rate 0), so
    // the first frame fixes its rate and channel count. A later frame with another rate or channel
    // count closes the file, which writes its header, and opens the next one. For example, stereo
    // frames at 48000 then at 32000 leave out.wav finished and start out.1.wav.
    void Frame(const int16_t* pcm, int n, int channels, uint32_t rate)
    {
        // A file just opened by Create or OpenNext takes this frame's format without being
        // reopened.
        if (_f != nullptr && _rate == 0) {
            _rate = rate;
            _channels = channels;
        } else if (_f == nullptr || rate != _rate || channels != _channels) {
            // Once an open has failed, every later frame is dropped and no other open is tried.
            if (_failed)
                return;
            Close();
            if (!OpenNext())
                return;
            _rate = rate;
            _channels = channels;
        }
        // Counts the bytes fwrite accepted, two per sample. For example, 1152 values per channel
        // in stereo add 2304 samples, which is 4608 bytes, to the data size written by Close.
        _bytes += static_cast<uint32_t>(std::fwrite(pcm, 2, static_cast<size_t>(n * channels), _f) * 2);
    }
    // A file that could not be created after the first.
    bool Failed() const { return _failed; }
    // Overwrites the 44-byte placeholder with the real sizes and closes the file. It runs from
    // Frame, from main and from the destructor, and a second call does nothing because _f is
    // nulled.
    void Close()
    {
        if (_f == nullptr)
            return;
        // A file that got no frame is deleted rather than left with an empty header.
        if (_rate == 0) {
            // No frame came: the file was only created to check the path.
            std::fclose(_f);
            _f = nullptr;
            std::remove(_name.c_str());
            return;
        }
        // Stores v little-endian, as the RIFF format requires.
        auto u32 = [](uint8_t* p, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<uint8_t>(v >> (8 * i));
        };
        uint8_t h[44];
        std::memcpy(h, "RIFF", 4);
        // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that remain
        // plus the data.
        u32(h + 4, 36 + _bytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        // The fmt chunk length is 16, and format tag 1 is uncompressed PCM.
        u32(h + 16, 16);
        h[20] = 1;
        h[21] = 0;
        h[22] = static_cast<uint8_t>(_channels);
        h[23] = 0;
        u32(h + 24, _rate);
        // Byte rate is rate times 2 bytes times channels. For 48000 Hz stereo that is 192000.
        u32(h + 28, _rate * 2 * static_cast<uint32_t>(_channels));
        // Block align is the bytes per sample frame, for example 4 for stereo. It is followed by
        // 16 bits per sample.
        h[32] = static_cast<uint8_t>(2 * _channels);
        h[33] = 0;
        h[34] = 16;
        h[35] = 0;
        std::memcpy(h + 36, "data", 4);
        u32(h + 40, _bytes);
        // The data already follows the placeholder, so only the first 44 bytes are rewritten.
        std::fseek(_f, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, _f);
        std::fclose(_f);
        _f = nullptr;
    }

private:
    // The first file uses _path as given. File N after it cuts the name at its last ".wav", or
    // keeps it whole if there is none, and appends ".N.wav". So out.wav becomes out.1.wav, and out
    // becomes out.1.wav too.
    bool OpenNext()
    {
        std::string name = _path;
        if (_files > 0) {
            const size_t dot = name.rfind(".wav");
            name = (dot == std::string::npos ? name : name.substr(0, dot)) + "." + std::to_string(_files) + ".wav";
        }
        _f = std::fopen(name.c_str(), "wb");
        if (_f == nullptr) {
            std::fprintf(stderr, "orvane_dab: cannot write %s\n", name.c_str());
            // Setting _failed makes Frame drop everything after this, and main return 1.
            _failed = true;
            return false;
        }
        _name = name;
        // _files is the count of opened files and numbers the next name.
        ++_files;
        _rate = 0;
        _channels = 0;
        _bytes = 0;
        // Zeros reserve the header space, which Close fills once the sizes are known.
        uint8_t header[44] = {};
        std::fwrite(header, 1, sizeof header, _f);
        return true;
    }

    std::string _path, _name;
    FILE* _f = nullptr;
    bool _failed = false;
    int _files = 0;
    uint32_t _rate = 0;
    int _channels = 0;
    uint32_t _bytes = 0;
};

// Options may come in any order. Each value-taking option consumes the next argument. Only the
// first argument without a leading dash is the file. A second such argument, an unknown option, a
// lone "-", an empty argument or a missing or bad value makes the whole parse fail.
bool ParseArgs(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i so that the value is not examined again as an option.
        auto next = [&](std::string& v) {
            if (i + 1 >= argc)
                return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--format") {
            if (!next(v) || (v != "i32" && v != "f32"))
                return false;
            o.f32 = v == "f32";
        } else if (a == "--dir") {
            if (!next(o.dir))
                return false;
        } else if (a == "--paced") {
            o.paced = true;
        } else if (a == "--seconds") {
            if (!next(v))
                return false;
            // atof gives 0 for text that is not a number, and 0 seconds stops the loop before the
            // first packet.
            o.seconds = std::atof(v.c_str());
        } else if (a == "--loop") {
            o.loop = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--service") {
            if (!next(v))
                return false;
            char* end = nullptr;
            // Base 16 also takes an optional 0x prefix. The end check rejects trailing characters,
            // and the range is 0 to 0xFFFF.
            o.service = std::strtol(v.c_str(), &end, 16);
            if (end == v.c_str() || *end != 0 || o.service < 0 || o.service > 0xFFFF)
                return false;
        } else if (a == "--msc-out") {
            if (!next(o.mscOut))
                return false;
        } else if (a == "--pcm-out") {
            if (!next(o.pcmOut))
                return false;
        } else if (a == "--switch") {
            if (!next(v))
                return false;
            const size_t at = v.find('@');
            if (at == std::string::npos)
                return false;
            char* end = nullptr;
            const std::string id = v.substr(0, at);
            o.switchService = std::strtol(id.c_str(), &end, 16);
            if (end == id.c_str() || *end != 0 || o.switchService < 0 || o.switchService > 0xFFFF)
                return false;
            o.switchAt = std::atof(v.c_str() + at + 1);
        } else if (!a.empty() && a[0] != '-' && o.file.empty()) {
            o.file = a;
        } else {
            return false;
        }
    }
    // --help is enough without a file.
    return o.help || !o.file.empty();
}

// Keeps every label on one line. Control bytes, the quote, the backslash and bytes from 0x7F
// upward print as \xHH, so a byte 0xC3 appears as \xC3.
void PrintLabel(const char* s)
{
    std::putchar('"');
    for (const char* p = s; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7F)
            std::printf("\\x%02X", c);
        else
            std::putchar(c);
    }
    std::putchar('"');
}

// CPU time of this thread in ms: packet times that a busy machine's
// preemption does not inflate.
double ThreadCpuMs()
{
    // Thread CPU time leaves out time spent sleeping or preempted, so paced runs and busy machines
    // do not inflate the packet times.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

} // namespace

// All paths are resolved before the chdir for --dir, and the decoder is created only after it. The
// decoder's callbacks are installed before Start, and every packet is decoded on this thread
// inside UserCallback.
int main(int argc, char** argv)
{
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        std::fprintf(stderr, "usage: orvane_dab [--format i32|f32] [--dir FOLDER] [--paced] [--seconds S] [--loop] "
                             "[--verbose] [--service HEX] [--msc-out FILE] [--pcm-out FILE] [--switch HEX@S] "
                             "[--help] FILE\n");
        return 2;
    }
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Made absolute now, so a relative input path still names the same file after the chdir.
    const std::string path = std::filesystem::absolute(o.file).string();
    FILE* mscOut = nullptr;
    if (!o.mscOut.empty()) {
        // Resolved from the starting folder, as the usage text promises.
        mscOut = std::fopen(std::filesystem::absolute(o.mscOut).string().c_str(), "wb");
        if (!mscOut) {
            std::fprintf(stderr, "orvane_dab: cannot write %s\n", o.mscOut.c_str());
            return 1;
        }
    }
    // The audio frames' WAV files, named from the starting folder.
    std::unique_ptr<PcmWavWriter> wav;
    if (!o.pcmOut.empty()) {
        wav = std::make_unique<PcmWavWriter>(std::filesystem::absolute(o.pcmOut).string());
        // OpenNext has already printed the error, and the MSC file opened above is closed before
        // exit.
        if (!wav->Create()) {
            if (mscOut)
                std::fclose(mscOut);
            return 1;
        }
    }
    std::string refusal;
    FILE* in = FopenRegularFile(path.c_str(), "rb", &refusal);
    if (!in) {
        // On EINVAL the message shows the refusal text that FopenRegularFile filled in, instead of
        // the path.
        if (errno == EINVAL)
            std::fprintf(stderr, "orvane_dab: cannot open %s\n", refusal.c_str());
        else
            std::fprintf(stderr, "orvane_dab: cannot open %s\n", path.c_str());
        return 1;
    }
    // Changes folder only after every user path has been resolved.
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) {
        std::fprintf(stderr, "orvane_dab: cannot enter %s\n", o.dir.c_str());
        return 1;
    }
    std::unique_ptr<CJvDspDabDecoder> dec;
    try {
        // The constructor may throw, and its message becomes the error with exit status 1.
        dec = std::make_unique<CJvDspDabDecoder>(2, nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane_dab: %s\n", e.what());
        return 1;
    }
    dec->Demodulator().FrameDecoder().verbose = o.verbose;
    // Called by the decoder under the channel lock on this thread (the
    // packets are decoded inside UserCallback).
    uint64_t mscBytes = 0;
    if (mscOut)
        dec->Demodulator().FrameDecoder().logicalFrameSink = [&](const uint8_t* b, int n) {
            mscBytes += std::fwrite(b, 1, static_cast<size_t>(n), mscOut);
        };
    // The audio frames, tapped where the output takes them (same thread).
    double tNow = 0.0, selectedAt = -1.0, firstAudio = -1.0;
    uint64_t audioFrames = 0, silentFrames = 0;
    uint32_t audioRate = 0;
    dec->Demodulator().FrameDecoder().Audio().pcmTap = [&](const int16_t* p, int n, int ch, uint32_t rate) {
        if (wav)
            wav->Frame(p, n, ch, rate);
        bool silent = true;
        // Stops at the first nonzero value. A frame counts as silent only if all n*ch values are
        // zero.
        for (int i = 0; i < n * ch && silent; ++i)
            silent = p[i] == 0;
        ++audioFrames;
        silentFrames += silent;
        audioRate = rate;
        if (!silent && firstAudio < 0 && selectedAt >= 0)
            firstAudio = tNow - selectedAt;
    };
    if (o.service >= 0) {
        dec->SelectService(static_cast<uint32_t>(o.service));
        // A service chosen on the command line is selected at signal time 0, the reference for
        // first_audio_s.
        selectedAt = 0.0;
    }
    dec->Start();

    // 16384 samples at 2 MS/s last 8.192 ms, the pacing step used below.
    constexpr uint32_t kPacket = 16384;
    constexpr double kRate = 2000000.0;
    std::vector<int32_t> buf(2 * kPacket);
    std::vector<float> fbuf(2 * kPacket);
    uint64_t packets = 0;
    bool lastSync = false;
    bool haveEnsemble = false;
    DABEnsembleInfo shown{};
    // 0xFFFFFFFF is the value treated below as no ensemble, so nothing prints until the decoder
    // reports another id or a label.
    shown.EId = 0xFFFFFFFFu;
    DABSubchInfo shownSub[DAB_MAX_SUBCH]{};
    DABTiiInfo shownTii{};
    // Start values far from any reading, so the first synced reading always prints.
    float lastSnr = -1000, lastFreq = -1000;
    uint64_t lastFrames = 0;
    // Statistics for the summary.
    double firstLock = -1, fullList = -1, lockedSince = -1;
    uint64_t framesAfterLock = 0, framesFull = 0, fibOkSum = 0, fibSum = 0, framesTotal = 0;
    // Stays 12 if no frame arrives while locked.
    int32_t minFibAfterLock = 12;
    std::vector<double> packetMs; // CPU time of each ProcessInputData call
    const auto t0 = std::chrono::steady_clock::now();

    for (;;) {
        // Stops on whole packets. With --seconds 1 it stops after 123 packets, because 122*16384 =
        // 1998848 < 2e6 but 123*16384 = 2015232 reaches it.
        if (o.seconds >= 0 && packets * kPacket >= o.seconds * kRate)
            break;
        size_t got;
        if (o.f32) {
            // Counts whole complex samples, so a trailing half sample is never used.
            got = std::fread(fbuf.data(), sizeof(float) * 2, kPacket, in);
            for (size_t i = 0; i < 2 * got; ++i)
                buf[i] = static_cast<int32_t>(std::lrint(std::fmax(-2147483520.0f, std::fmin(2147483520.0f,
                                                                                         fbuf[i] * 1073741824.0f))));
        } else {
            got = std::fread(buf.data(), sizeof(int32_t) * 2, kPacket, in);
        }
        if (got < kPacket) {
            // A short read ends the run, or with --loop rewinds and reads again. Requiring some
            // data keeps an empty file from rewinding forever.
            if (o.loop && std::fseek(in, 0, SEEK_SET) == 0 && (packets > 0 || got > 0))
                continue; // a partial packet at the end is dropped
            break;
        }
        if (o.paced) {
            // Deadlines come from t0 rather than the previous wake-up, so sleep overshoot does not
            // add up over the run.
            const auto due = t0 + std::chrono::microseconds(static_cast<int64_t>(packets * 8192));
            std::this_thread::sleep_until(due);
        }
        // Fires on the first packet whose start time reaches switchAt, and prints and records that
        // start time.
        if (o.switchService >= 0 && o.switchAt >= 0 &&
            static_cast<double>(packets * kPacket) / kRate >= o.switchAt) {
            dec->SelectService(static_cast<uint32_t>(o.switchService));
            std::printf("%8.3f select 0x%04lX\n", static_cast<double>(packets * kPacket) / kRate, o.switchService);
            selectedAt = static_cast<double>(packets * kPacket) / kRate;
            firstAudio = -1.0;
            o.switchService = -1;
        }
        // The end time of this packet, seen by the PCM tap while UserCallback runs.
        tNow = static_cast<double>((packets + 1) * kPacket) / kRate;
        const double c0 = ThreadCpuMs();
        // Only this call is timed, so file reading, pacing and printing stay out of the packet
        // statistics.
        UserCallback(dec.get(), buf.data(), kPacket, 1);
        packetMs.push_back(ThreadCpuMs() - c0);
        ++packets;
        // Every line printed for this packet carries this time, the end of the signal delivered so
        // far.
        const double t = static_cast<double>(packets * kPacket) / kRate;

        // What the window would read, under the lock.
        const bool sync = dec->IsSynced();
        if (sync != lastSync) {
            std::printf("%8.3f sync %d state %d\n", t, sync ? 1 : 0, dec->GetState());
            lastSync = sync;
            if (sync && firstLock < 0)
                firstLock = t;
            // Losing sync clears lockedSince, so the after-lock counters only grow while synced.
            lockedSince = sync ? t : -1;
        }
        // Both values are read under one lock, so they come from the same decoder state.
        dec->Lock();
        const uint64_t frames = dec->Demodulator().FramesDecoded();
        const int32_t fibOk = dec->Demodulator().FrameDecoder().ensemble.nFibOk;
        dec->Unlock();
        // framesTotal adds every new frame. The FIB sums add one frame's count, and 12, per packet
        // that brought new frames, even when several frames finished in it.
        if (frames != lastFrames) {
            framesTotal += frames - lastFrames;
            fibOkSum += static_cast<uint64_t>(fibOk);
            fibSum += 12;
            if (lockedSince >= 0) {
                ++framesAfterLock;
                if (fibOk == 12)
                    ++framesFull;
                minFibAfterLock = std::min(minFibAfterLock, fibOk);
            }
            // shown.nFibOk holds the last printed count, and it is kept across the copy of the
            // ensemble below.
            if (fibOk != shown.nFibOk)
                std::printf("%8.3f fib %d/12\n", t, fibOk);
            shown.nFibOk = fibOk;
            lastFrames = frames;
        }
        DABEnsembleInfo ens;
        dec->GetEnsembleInfo(&ens);
        // haveEnsemble changes only here, when the id or label differs from what was last shown.
        if (ens.EId != shown.EId || std::strcmp(ens.label, shown.label) != 0) {
            std::printf("%8.3f ensemble 0x%04X ", t, ens.EId);
            PrintLabel(ens.label);
            std::printf("\n");
            haveEnsemble = ens.EId != 0xFFFFFFFFu && ens.label[0] != 0;
        }
        // The list counts as complete when every service has a component, valid sub-channel data,
        // a label and a nonzero PTy. The first time this holds is full_list_s.
        bool full = haveEnsemble && ens.nServices > 0;
        for (int i = 0; i < ens.nServices; ++i) {
            const DABServiceInfo& s = ens.services[i];
            DABSubchInfo sc{};
            if (s.hasComponent)
                dec->GetSubchInfo(s.SubChId, &sc);
            // Compares the raw bytes of the service and of its sub-channel data with what was last
            // printed, so only changed services print.
            const bool same = i < shown.nServices && std::memcmp(&s, &shown.services[i], sizeof s) == 0 &&
                              (!s.hasComponent || std::memcmp(&sc, &shownSub[s.SubChId], sizeof sc) == 0);
            // Tested before the skip, so an unchanged but incomplete service still clears full.
            if (!s.hasComponent || !sc.valid || s.label[0] == 0 || s.PTy == 0)
                full = false;
            if (same)
                continue;
            std::printf("%8.3f service %d id 0x%04X label ", t, i, s.SId);
            PrintLabel(s.label);
            std::printf(" pty %d", s.PTy);
            if (s.hasComponent)
                std::printf(" subch %d ca %d start %d cu %d rate %d option %d level %d coderate %d", s.SubChId,
                            s.CAflag, sc.valid ? sc.startAddr : -1, sc.valid ? sc.size : -1,
                            sc.valid ? sc.bitRate : -1, sc.option, sc.protLevel, sc.codeRateIdx);
            std::printf("\n");
            if (s.hasComponent)
                shownSub[s.SubChId] = sc;
        }
        if (full && fullList < 0)
            fullList = t;
        // Copying the ensemble would replace nFibOk, which follows the frame count, so it is kept.
        const int32_t keepFib = shown.nFibOk;
        shown = ens;
        shown.nFibOk = keepFib;

        // The factor 1000 gives the Hz that the lines print.
        const float snr = dec->GetSnrDb(), freq = dec->GetFrequencyError() * 1000.0f;
        // Prints only while synced, when SNR has moved at least 1 dB or frequency at least 5 Hz
        // since the last printed line.
        if (sync && (std::fabs(snr - lastSnr) >= 1.0f || std::fabs(freq - lastFreq) >= 5.0f)) {
            std::printf("%8.3f snr %.1f dB freq %.1f Hz\n", t, snr, freq);
            lastSnr = snr;
            lastFreq = freq;
        }
        DABTiiInfo tii;
        dec->GetTiiInfo(&tii);
        // Raw bytes detect any change. Only count, ids, pattern and delay decide a print, so level
        // or reduced changes alone just update shownTii.
        if (std::memcmp(&tii, &shownTii, sizeof tii) != 0) {
            bool changed = tii.count != shownTii.count;
            for (int i = 0; i < tii.count && !changed; ++i) {
                const DABTiiEntry &a = tii.entries[i], &b = shownTii.entries[i];
                changed = a.mainId != b.mainId || a.subId != b.subId || a.pattern != b.pattern || a.delay != b.delay;
            }
            if (changed) {
                std::printf("%8.3f tii %d", t, tii.count);
                for (int i = 0; i < tii.count; ++i)
                    std::printf(" [main %d sub %d pattern 0x%02X reduced %d level %.1f delay %d]",
                                tii.entries[i].mainId, tii.entries[i].subId, tii.entries[i].pattern,
                                tii.entries[i].reduced, tii.entries[i].level, tii.entries[i].delay);
                std::printf("\n");
            }
            shownTii = tii;
        }
        std::fflush(stdout);
    }
    // Closing the MSC file flushes it, so its size matches msc_bytes.
    std::fclose(in);
    if (mscOut)
        std::fclose(mscOut);

    // The summary follows, one "key value" per line. Times never reached print as -1.000.
    DABEnsembleInfo ens;
    dec->GetEnsembleInfo(&ens);
    DABTiiInfo tii;
    dec->GetTiiInfo(&tii);
    std::printf("summary\n");
    std::printf("seconds %.3f\n", static_cast<double>(packets * kPacket) / kRate);
    std::printf("synced %d\n", dec->IsSynced() ? 1 : 0);
    std::printf("first_lock_s %.3f\n", firstLock);
    std::printf("full_list_s %.3f\n", fullList);
    std::printf("frames %llu\n", static_cast<unsigned long long>(framesTotal));
    std::printf("frames_after_lock %llu\n", static_cast<unsigned long long>(framesAfterLock));
    std::printf("frames_full_fib %llu\n", static_cast<unsigned long long>(framesFull));
    std::printf("min_fib_after_lock %d\n", minFibAfterLock);
    std::printf("fib_ok %llu\n", static_cast<unsigned long long>(fibOkSum));
    std::printf("fib_total %llu\n", static_cast<unsigned long long>(fibSum));
    std::printf("msc_frames %llu\n",
                static_cast<unsigned long long>(dec->Demodulator().FrameDecoder().mscFramesDecoded));
    std::printf("msc_bytes %llu\n", static_cast<unsigned long long>(mscBytes));
    std::printf("restarts %llu\n", static_cast<unsigned long long>(dec->Demodulator().Restarts()));
    std::printf("dropped_blocks %llu\n", static_cast<unsigned long long>(dec->DroppedBlocks()));
    std::printf("demod_overruns %llu\n", static_cast<unsigned long long>(dec->DemodOverruns()));
    std::printf("snr_db %.2f\n", dec->GetSnrDb());
    std::printf("freq_hz %.2f\n", dec->GetFrequencyError() * 1000.0f);
    std::printf("ensemble_id %u\n", ens.EId);
    std::printf("ensemble_label ");
    PrintLabel(ens.label);
    std::printf("\nservice_count %d\n", ens.nServices);
    for (int i = 0; i < ens.nServices; ++i) {
        const DABServiceInfo& s = ens.services[i];
        DABSubchInfo sc{};
        if (s.hasComponent)
            dec->GetSubchInfo(s.SubChId, &sc);
        std::printf("service_%d_id %u\nservice_%d_label ", i, s.SId, i);
        PrintLabel(s.label);
        std::printf("\nservice_%d_pty %d\nservice_%d_subch %d\nservice_%d_start_cu %d\nservice_%d_cu %d\n"
                    "service_%d_rate %d\nservice_%d_option %d\nservice_%d_level %d\nservice_%d_code_rate_index %d\n",
                    i, s.PTy, i, s.SubChId, i, sc.startAddr, i, sc.size, i, sc.bitRate, i, sc.option, i, sc.protLevel,
                    i, sc.codeRateIdx);
    }
    {
        // The stats and audio structs are copied under the lock and printed after it is released.
        dec->Lock();
        CDABFrameDecoder& fd = dec->Demodulator().FrameDecoder();
        const DABPlusStats st = fd.plusStats;
        const DABAudioInfo ai = fd.audio;
        dec->Unlock();
        std::printf("audio_synced %d\naudio_dac_rate %d\naudio_sbr %d\naudio_mode %d\naudio_ps %d\n",
                    ai.superframeSynced, ai.dacRate, ai.sbrFlag, ai.aacChannelMode, ai.psFlag);
        std::printf("audio_aus_last %d\n", ai.nAuDecoded);
        std::printf("superframes %llu\nsuperframe_syncs %llu\nfire_errors %llu\nrs_corrected %llu\nrs_failed_rows "
                    "%llu\naus_good %llu\naus_crc_error %llu\naus_skipped %llu\naac_errors %llu\n",
                    static_cast<unsigned long long>(st.superframes), static_cast<unsigned long long>(st.syncs),
                    static_cast<unsigned long long>(st.fireErrors),
                    static_cast<unsigned long long>(st.rsCorrectedBytes),
                    static_cast<unsigned long long>(st.rsFailedRows), static_cast<unsigned long long>(st.ausGood),
                    static_cast<unsigned long long>(st.ausCrcError), static_cast<unsigned long long>(st.ausSkipped),
                    static_cast<unsigned long long>(st.aacErrors));
        std::printf("audio_frames %llu\nsilent_frames %llu\npcm_rate %u\nfirst_audio_s %.3f\n",
                    static_cast<unsigned long long>(audioFrames), static_cast<unsigned long long>(silentFrames),
                    audioRate, firstAudio);
    }
    // Writes the final WAV header before the exit status checks Failed.
    if (wav)
        wav->Close();
    std::printf("tii_count %d\n", tii.count);
    for (int i = 0; i < tii.count; ++i)
        std::printf("tii_%d_main %d\ntii_%d_sub %d\ntii_%d_pattern %d\ntii_%d_delay %d\ntii_%d_level_db %.2f\n", i,
                    tii.entries[i].mainId, i, tii.entries[i].subId, i, tii.entries[i].pattern, i,
                    tii.entries[i].delay, i, tii.entries[i].level);
    // The impulse response display: the two strongest peaks.
    std::vector<float> cir(2048);
    // 2048 values per call, printed under keys ending in _db.
    dec->GetCIR(cir.data());
    // Strongest bin overall. On a tie the lowest index wins.
    int p1 = 0;
    for (int n = 1; n < 2048; ++n)
        if (cir[n] > cir[p1])
            p1 = n;
    int p2 = -1;
    // The second peak is the strongest local maximum at least 5 bins from the first. Bins 0 and
    // 2047 are skipped because each needs two neighbours. The distance is linear, not wrapped.
    for (int n = 1; n < 2047; ++n) {
        if (std::abs(n - p1) < 5 || !(cir[n] >= cir[n - 1] && cir[n] >= cir[n + 1]))
            continue;
        if (p2 < 0 || cir[n] > cir[p2])
            p2 = n;
    }
    std::printf("cir_peak1_index %d\ncir_peak1_db %.2f\n", p1, cir[p1]);
    if (p2 >= 0)
        std::printf("cir_peak2_index %d\ncir_peak2_db %.2f\n", p2, cir[p2]);
    // Measured from t0, so it includes pacing sleeps and file reading.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("wall_s %.3f\n", wall);
    if (!packetMs.empty()) {
        double sum = 0.0;
        for (double v : packetMs)
            sum += v;
        std::vector<double> sorted = packetMs;
        std::sort(sorted.begin(), sorted.end());
        // The p99 index is min(size-1, size*99/100): 500 packets use index 495, and 50 packets use
        // 49, the maximum.
        std::printf("packet_ms_mean %.4f\npacket_ms_p99 %.4f\npacket_ms_max %.4f\n", sum / sorted.size(),
                    sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)], sorted.back());
    }
    // A later WAV file (after a change of rate) that could not be created.
    return wav && wav->Failed() ? 1 : 0;
}
