// DAB decoder on a long generated recording: 60 s of DAB mode I (dabgen.py:
// four DAB+ services of AAC fixtures at 64, 48, 48 and 96 kbit/s, TII, 15 dB
// SNR, int32 I/Q at 2.000 MS/s) fed in 16384-sample packets (8.192 ms)
// through UserCallback -> ProcessInputData, as the data source does on the
// sample thread, with the first service selected and playing (audio on the
// null device unless ORVANE_AUDIO says otherwise; --no-service for none).
//
// Reports
//  - CPU-seconds per signal-second of the whole call (thread CPU time), with
//    the service playing and for the front end alone (synchronisation,
//    OFDM, FIC: no service selected), per round and as minimum and median
//    over --rounds rounds;
//  - time per packet (mean, p99, max) of the whole call, and its split:
//      resampler: conversion and the 128/125 resampler alone on the same
//                 packets (a second pass with the decoder's resampler class
//                 and taps),
//      FIC:       CDABFrameDecoder::DecodeFrame alone (FIC only, no service),
//                 charged to the packets in which the decoder finished a frame,
//      OFDM:      the rest of each packet (synchronisation, FFTs,
//                 demodulation, TII);
//  - welle-cli on the same signal at 2.048 MS/s, once per round where it is
//    installed (tests/dab/welle_check.py: it reads the file in real time and
//    decodes the services one after the other, 10 s each). On a busy
//    machine it decodes less signal than the time it runs, and most of its
//    CPU goes to its file-reading thread, so its figure is the CPU time of
//    its decoding threads (every thread but the file reader) per second of
//    signal it decoded (its decoded FIC frames x 96 ms); its file reader and
//    the share of real time it kept up with are shown apart. The ratios of
//    our figures (service playing, front end) to that figure, minimum to
//    minimum and median to median.
//
//   bench_dab [--seconds S] [--rounds N] [--iq32 FILE --cf32 FILE] [--no-welle] [--no-service] [--keep]
// Without files the signal is generated into a scratch folder first.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dab/DabFrameDecoder.h"
#include "dab/JvDspDabDecoder.h"
#include "dab/JvIppResampler.h"
#include "source/DataSourceOrvane.h"

namespace {

namespace fs = std::filesystem;
// The generator's four services, the third at 48 kbit/s so that every one
// holds an AAC fixture, each carrying one.
const std::string kServices = " --service '5A01:Orvane Alpha:10:1:64:0:2' --service '5A02:Orvane News:1:2:48:0:1'"
                              " --service '5A03:Orvane Classic:14:3:48:0:2' --service '5A04:Orvane Talk:4:4:96:0:3'"
                              " --dabplus 1:mono48 --dabplus 2:mono24sbr --dabplus 3:mono32 --dabplus 4:stereo48";
constexpr uint32_t kPacket = 16384;
constexpr double kRate = 2000000.0;

double ThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Stats {
    double mean = 0, p99 = 0, max = 0;
};

Stats Summarise(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / (double)v.size();
    std::sort(v.begin(), v.end());
    s.p99 = v[std::min(v.size() - 1, (size_t)std::ceil(0.99 * (double)v.size()) - 1)];
    s.max = v.back();
    return s;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

std::string RunCapture(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

// Reads the whole int32 I/Q file (the timing must not include disk reads).
std::vector<int32_t> ReadI32(const std::string& path)
{
    std::vector<int32_t> v;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return v;
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    v.resize((size_t)bytes / sizeof(int32_t));
    if (std::fread(v.data(), sizeof(int32_t), v.size(), f) != v.size())
        v.clear();
    std::fclose(f);
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60.0;
    std::string iq32, cf32;
    bool welle = true, keep = false, service = true;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--iq32" && i + 1 < argc)
            iq32 = argv[++i];
        else if (a == "--cf32" && i + 1 < argc)
            cf32 = argv[++i];
        else if (a == "--no-welle")
            welle = false;
        else if (a == "--keep")
            keep = true;
        else if (a == "--no-service")
            service = false;
        else {
            std::fprintf(stderr, "usage: bench_dab [--seconds S] [--rounds N] [--iq32 FILE --cf32 FILE] [--no-welle] [--no-service] [--keep]\n");
            return 2;
        }
    }
    fs::path scratch;
    if (iq32.empty()) {
        char tmpl[] = "/tmp/orvane-bench-dab-XXXXXX";
        if (!mkdtemp(tmpl))
            return 1;
        scratch = tmpl;
        iq32 = (scratch / "dab.iq32").string();
        cf32 = (scratch / "dab.cf32").string();
        char secs[32];
        std::snprintf(secs, sizeof secs, "%.3f", seconds);
        const std::string cmd = std::string(ORVANE_PYTHON) + " " + ORVANE_SOURCE_DIR +
                                "/tests/dab/dabgen.py --seconds " + secs + " --snr 15 --tii 39:5 --seed 9" + kServices +
                                " --i32 " + iq32 +
                                (welle ? " --f32 " + cf32 : std::string()) + " --json " +
                                (scratch / "dab.json").string();
        std::printf("generating %.0f s of DAB signal ...\n", seconds);
        std::fflush(stdout);
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "bench_dab: generator failed\n");
            return 1;
        }
    }
    if (!cf32.empty())
        cf32 = fs::absolute(cf32).string();
    std::vector<int32_t> data = ReadI32(iq32);
    const size_t packets = data.size() / (2 * kPacket);
    if (packets == 0) {
        std::fprintf(stderr, "bench_dab: cannot read %s\n", iq32.c_str());
        return 1;
    }
    const double signalSeconds = (double)(packets * kPacket) / kRate;
    const std::string cwd = fs::current_path().string();
    if (chdir(ORVANE_RUN_DIR) != 0) {
        std::fprintf(stderr, "bench_dab: cannot enter %s\n", ORVANE_RUN_DIR);
        return 1;
    }

    setenv("ORVANE_AUDIO", "null", 0);
    // Pass 1: the whole decoder, with the service playing or without.
    std::vector<double> total(packets), totalCpu(packets);
    std::vector<uint8_t> frameDone(packets), superframeDone(packets), acquiring(packets);
    std::vector<uint64_t> restartsAt(packets);
    double cpu1 = 0;
    bool synced = false;
    uint64_t fibOk = 0, fibAll = 0;
    DABPlusStats plus;
    auto pass1 = [&](bool service) {
        CJvDspDabDecoder dec(2, nullptr);
        dec.Demodulator().FrameDecoder().verbose = false;
        if (service)
            dec.SelectService(0x5A01);
        dec.Start();
        std::vector<int32_t> buf(2 * kPacket);
        uint64_t frames = 0;
        const double c0 = ThreadCpu();
        for (size_t p = 0; p < packets; ++p) {
            std::memcpy(buf.data(), data.data() + p * 2 * kPacket, sizeof(int32_t) * 2 * kPacket);
            // Acquisition: until the first frame was decoded and, with a
            // service, until its first superframe (decoder and output set up).
            const uint64_t sf0 = dec.Demodulator().FrameDecoder().plusStats.superframes;
            acquiring[p] = frames == 0 || (service && sf0 == 0);
            const double t0 = Now(), c = ThreadCpu();
            UserCallback(&dec, buf.data(), kPacket, 1);
            totalCpu[p] = ThreadCpu() - c;
            total[p] = Now() - t0;
            const uint64_t f = dec.Demodulator().FramesDecoded();
            frameDone[p] = f != frames;
            frames = f;
            superframeDone[p] = dec.Demodulator().FrameDecoder().plusStats.superframes != sf0;
            restartsAt[p] = dec.Demodulator().Restarts();
        }
        cpu1 = ThreadCpu() - c0;
        synced = dec.IsSynced();
        fibOk = dec.Demodulator().FrameDecoder().fibGood;
        fibAll = dec.Demodulator().FrameDecoder().fibTotal;
        plus = dec.Demodulator().FrameDecoder().plusStats;
        return cpu1;
    };
    // welle-cli on the whole file: CPU-seconds of its decoding threads and
    // of its file reader per second of signal it decoded, and the share of
    // real time it decoded; decoding < 0 when it did not run.
    struct Welle {
        double decoding = -1, reader = -1, total = -1, realtime = 0;
    };
    auto welleRun = [&]() {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%.1f", signalSeconds);
        const std::string out = RunCapture(std::string(ORVANE_PYTHON) + " " + ORVANE_SOURCE_DIR +
                                           "/tests/dab/welle_check.py " + cf32 + " --seconds " + secs);
        auto value = [&](const std::string& key) {
            const auto at = out.find("\n" + key + " ");
            return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + key.size() + 2);
        };
        Welle w;
        if (out.find("welle_installed 1") == std::string::npos)
            return w;
        w.decoding = value("welle_decoding_cpu_per_signal_second");
        w.reader = value("welle_reader_cpu_per_signal_second");
        w.total = value("welle_total_cpu_per_signal_second");
        w.realtime = value("welle_realtime_fraction");
        return w;
    };
    // Rounds: the front end alone, welle-cli, then the decoder with the
    // service (the last round's packets are the ones analysed below).
    std::vector<double> ourService, ourFront, theirs, theirReader, theirTotal, theirRealtime;
    for (int r = 0; r < rounds; ++r) {
        ourFront.push_back(pass1(false) / signalSeconds);
        char theirText[160] = "-";
        if (welle && !cf32.empty()) {
            const Welle w = welleRun();
            if (w.decoding > 0) {
                theirs.push_back(w.decoding);
                theirReader.push_back(w.reader);
                theirTotal.push_back(w.total);
                theirRealtime.push_back(w.realtime);
                std::snprintf(theirText, sizeof theirText, "%.4f (file reader %.4f, %.2f of real time decoded)",
                              w.decoding, w.reader, w.realtime);
            }
        }
        const double c = pass1(service) / signalSeconds;
        if (service)
            ourService.push_back(c);
        std::printf("round %d: front end %.4f, %s %.4f, welle-cli decoding %s CPU-s per signal-s\n", r + 1,
                    ourFront.back(), service ? "with the service" : "again", c, theirText);
        std::fflush(stdout);
    }

    // Pass 2: conversion and resampler alone on the same packets.
    std::vector<double> resamp(packets), resampCpu(packets);
    {
        std::vector<Ipp32fc> taps(3000);
        FILE* f = std::fopen(".taps2to2048.dab", "rb");
        if (!f || std::fread(taps.data(), sizeof(Ipp32fc), taps.size(), f) != taps.size()) {
            std::fprintf(stderr, "bench_dab: cannot read .taps2to2048.dab\n");
            return 1;
        }
        std::fclose(f);
        CJvIppResampler rs;
        if (!rs.Init(taps.data(), (int)taps.size()))
            return 1;
        std::vector<Ipp32fc> fifo(kPacket + CJvIppResampler::kIn);
        size_t have = 0;
        volatile float sink = 0;
        for (size_t p = 0; p < packets; ++p) {
            const int32_t* in = data.data() + p * 2 * kPacket;
            const double t0 = Now(), c = ThreadCpu();
            for (uint32_t i = 0; i < kPacket; ++i)
                fifo[have + i] = {(float)in[2 * i] / 1073741824.0f, (float)in[2 * i + 1] / 1073741824.0f};
            have += kPacket;
            size_t rd = 0;
            while (have - rd >= (size_t)CJvIppResampler::kIn) {
                rs.Process(fifo.data() + rd);
                sink = sink + rs.Output()[0].re;
                rd += CJvIppResampler::kIn;
            }
            std::memmove(fifo.data(), fifo.data() + rd, (have - rd) * sizeof(Ipp32fc));
            have -= rd;
            resampCpu[p] = ThreadCpu() - c;
            resamp[p] = Now() - t0;
        }
    }

    // Pass 3: the FIC part of the frame decoder alone, one frame per call.
    std::vector<double> fic, ficCpu;
    {
        CDABFrameDecoder fd;
        fd.verbose = false;
        std::vector<float> soft((size_t)DAB_DATA_SYMBOLS * DAB_SOFTBITS_PER_SYMBOL);
        std::mt19937 rng(3);
        std::normal_distribution<float> g(0.0f, 1.0f);
        for (auto& x : soft)
            x = g(rng);
        const size_t n = std::max<size_t>(50, (size_t)(signalSeconds / 0.096));
        for (size_t i = 0; i < n; ++i) {
            const double t0 = Now(), c = ThreadCpu();
            fd.DecodeFrame(soft.data());
            ficCpu.push_back(ThreadCpu() - c);
            fic.push_back(Now() - t0);
        }
    }
    if (chdir(cwd.c_str()) != 0)
        return 1;

    std::printf("signal %.1f s, %zu packets of 8.192 ms, synced at end %d, FIBs %llu of %llu good\n", signalSeconds,
                packets, synced ? 1 : 0, (unsigned long long)fibOk, (unsigned long long)fibAll);
    if (service)
        std::printf("service 0x5A01: superframes %llu, AUs good %llu, CRC errors %llu, frames to the audio output "
                    "%llu\n", (unsigned long long)plus.superframes, (unsigned long long)plus.ausGood,
                    (unsigned long long)plus.ausCrcError, (unsigned long long)plus.framesPlayed);
    std::printf("CPU-seconds per signal-second (whole call): %.4f\n", cpu1 / signalSeconds);
    // Wall-clock time includes the time the thread was not running (a busy
    // machine); thread CPU time does not.
    for (int cpuClock = 0; cpuClock < 2; ++cpuClock) {
        const std::vector<double>& tt = cpuClock ? totalCpu : total;
        const std::vector<double>& rr = cpuClock ? resampCpu : resamp;
        const Stats sFic = Summarise(cpuClock ? ficCpu : fic);
        std::vector<double> ofdm(packets);
        for (size_t p = 0; p < packets; ++p)
            ofdm[p] = std::max(0.0, tt[p] - rr[p] - (frameDone[p] ? sFic.mean : 0.0));
        const Stats sTot = Summarise(tt), sRes = Summarise(rr), sOfdm = Summarise(ofdm);
        std::printf("per packet [ms], %s   mean     p99     max\n", cpuClock ? "thread CPU time" : "wall clock     ");
        std::printf("  whole call                  %7.3f %7.3f %7.3f\n", 1e3 * sTot.mean, 1e3 * sTot.p99,
                    1e3 * sTot.max);
        std::printf("  resampler                   %7.3f %7.3f %7.3f\n", 1e3 * sRes.mean, 1e3 * sRes.p99,
                    1e3 * sRes.max);
        std::printf("  OFDM (rest)                 %7.3f %7.3f %7.3f\n", 1e3 * sOfdm.mean, 1e3 * sOfdm.p99,
                    1e3 * sOfdm.max);
        std::printf("  FIC per frame               %7.3f %7.3f %7.3f   (%.3f ms per packet on average)\n",
                    1e3 * sFic.mean, 1e3 * sFic.p99, 1e3 * sFic.max, 1e3 * sFic.mean * 0.008192 / 0.096);
    }
    // Which packets cost most: thread CPU time by kind of packet, and the
    // costliest ones.
    {
        const char* const kinds[] = {"acquisition (before the first frame/superframe)", "steady, no frame end",
                                     "steady, frame end, no superframe", "steady, frame end + superframe"};
        std::vector<double> byKind[4];
        auto kindOf = [&](size_t p) {
            if (acquiring[p])
                return 0;
            if (!frameDone[p])
                return 1;
            return superframeDone[p] ? 3 : 2;
        };
        for (size_t p = 0; p < packets; ++p)
            byKind[kindOf(p)].push_back(totalCpu[p]);
        std::printf("per packet by kind [ms], thread CPU time   count    mean     p99     max\n");
        for (int k = 0; k < 4; ++k) {
            const Stats s = Summarise(byKind[k]);
            std::printf("  %-46s %6zu %7.3f %7.3f %7.3f\n", kinds[k], byKind[k].size(), 1e3 * s.mean, 1e3 * s.p99,
                        1e3 * s.max);
        }
        std::vector<size_t> order(packets);
        for (size_t p = 0; p < packets; ++p)
            order[p] = p;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return totalCpu[a] > totalCpu[b]; });
        std::printf("costliest packets (thread CPU ms / wall ms, packet, time, kind, restarts so far):\n");
        for (size_t k = 0; k < std::min<size_t>(8, packets); ++k) {
            const size_t p = order[k];
            std::printf("  %7.3f / %7.3f  #%zu  %.3f s  %s  %llu\n", 1e3 * totalCpu[p], 1e3 * total[p], p,
                        (double)p * kPacket / kRate, kinds[kindOf(p)], (unsigned long long)restartsAt[p]);
        }
    }
    std::printf("CPU-seconds per signal-second over %d rounds      min    median\n", rounds);
    if (service)
        std::printf("  ours, service playing                    %7.4f %7.4f\n", Min(ourService), Median(ourService));
    std::printf("  ours, front end (sync, OFDM, FIC)        %7.4f %7.4f\n", Min(ourFront), Median(ourFront));
    if (theirs.empty()) {
        std::printf("welle-cli: %s\n", welle ? "not installed (or it failed)" : "not run");
    } else {
        std::printf("  welle-cli decoding threads               %7.4f %7.4f   (%zu runs, per second of signal it\n"
                    "                                                           decoded: %.2f of real time, median)\n",
                    Min(theirs), Median(theirs), theirs.size(), Median(theirRealtime));
        std::printf("  welle-cli file reader (not compared)     %7.4f %7.4f\n", Min(theirReader), Median(theirReader));
        if (service)
            std::printf("ratio service playing / welle-cli decoding %7.3f %7.3f\n", Min(ourService) / Min(theirs),
                        Median(ourService) / Median(theirs));
        std::printf("ratio front end / welle-cli decoding       %7.3f %7.3f\n", Min(ourFront) / Min(theirs),
                    Median(ourFront) / Median(theirs));
        // For comparison only: against the whole process, file reader
        // included.
        if (service)
            std::printf("ratio service playing / welle-cli whole    %7.3f %7.3f\n", Min(ourService) / Min(theirTotal),
                        Median(ourService) / Median(theirTotal));
        std::printf("ratio front end / welle-cli whole          %7.3f %7.3f\n", Min(ourFront) / Min(theirTotal),
                    Median(ourFront) / Median(theirTotal));
    }
    if (!scratch.empty() && !keep) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    } else if (!scratch.empty()) {
        std::printf("files kept in %s\n", scratch.string().c_str());
    }
    return 0;
}
