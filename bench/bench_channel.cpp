// One receiver channel graph (CKalvexDspChannelSingle) as the data source
// drives it: ProcessInputData per 8.192 ms packet, under the channel lock,
// with the program's default sub-channel (AM, row 0: 62500 Hz, IF 25 kHz)
// unless stated otherwise, the audio output playing into the silent back
// end, and on the same input an equivalent single-threaded liquid-dsp chain
// (NCO, the same decimate-by-two stage taps, AGC, AM demodulator).
//
//   BM_Channel_AM_2MSps           (a) one channel at 2 MS/s, AM
//   BM_Channel_USB_NR_Notch_250k  (b) 250 kS/s USB (row 3: 7812.5 Hz; arg 0:
//                                     row 0, 62500 Hz) with noise reduction
//                                     and automatic notch on
//   BM_Channel_Four_2MSps         (c) four channels at 2 MS/s, one packet each
//   BM_Liquid_AM_2MSps            the liquid-dsp chain at 2 MS/s
//
// Counters: items_per_second = input samples per second on one core;
// core_pct = the share of one core the work needs in real time (time per
// packet / 8.192 ms x 100); packet_ms = time per packet (all channels).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "ChannelBenchSetup.h"
#include "base/AppDemodSettings.h"
#include "base/DemodCode.h"
#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "dsp/kalvexdsp/kernels/KalvexDecimStageFilters.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"

#ifdef ORVANE_HAVE_LIQUID
#include <liquid/liquid.h>
#endif

namespace {

constexpr double kPacketSec = 0.008192;
constexpr int kPackets = 16; // distinct packets cycled through

using cf = std::complex<float>;

// kPackets packets of 2048 << rateIdx samples: an AM carrier (1 kHz, 50 %)
// at `offset` with a second carrier and noise around it, as receiver words.
std::vector<std::vector<int32_t>> MakePackets(int32_t rateIdx, double offset, bool ssbTone)
{
    const double fs = 250000 << rateIdx;
    const int32_t n = 2048 << rateIdx;
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 1e-3);
    std::vector<std::vector<int32_t>> packets(kPackets, std::vector<int32_t>(2 * (size_t)n));
    int64_t k = 0;
    for (auto& p : packets) {
        for (int32_t i = 0; i < n; ++i, ++k) {
            const double t = (double)k / fs;
            std::complex<double> v;
            if (ssbTone)
                v = std::polar(0.05, 2.0 * M_PI * (offset + 1200.0) * t) + std::polar(0.02, 2.0 * M_PI * (offset + 700.0) * t);
            else
                v = std::polar(0.05 * (1.0 + 0.5 * std::cos(2.0 * M_PI * 1000.0 * t)), 2.0 * M_PI * offset * t);
            v += std::polar(0.02, 2.0 * M_PI * (-0.3 * fs) * t) + std::complex<double>(noise(rng), noise(rng));
            p[2 * (size_t)i] = (int32_t)std::lround(v.real() * 1073741824.0);
            p[2 * (size_t)i + 1] = (int32_t)std::lround(v.imag() * 1073741824.0);
        }
    }
    return packets;
}

using benchsetup::Record;
using benchsetup::Source;

void Feed(CKalvexDspChannelSingle& ch, std::vector<int32_t>& packet, uint32_t n)
{
    ch.Lock();
    ch.ProcessInputData(packet.data(), n, 1);
    ch.Unlock();
}

void SetCounters(benchmark::State& state, double samplesPerPacket, double packetsPerIteration)
{
    const double packets = (double)state.iterations() * packetsPerIteration;
    state.SetItemsProcessed((int64_t)(packets * samplesPerPacket));
    // Rate counters divide by the run time; kInvert turns them into time per
    // unit: run time / (packets x 8.192 ms / 100) is the share of one core
    // in percent, run time / (packets / 1000) the milliseconds per packet.
    state.counters["core_pct"] =
        benchmark::Counter(packets * kPacketSec / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["packet_ms"] =
        benchmark::Counter(packets / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Brings a channel to its steady state (buffers allocated, AGC settled).
void Warm(CKalvexDspChannelSingle& ch, std::vector<std::vector<int32_t>>& packets, uint32_t n)
{
    for (int i = 0; i < 4 * kPackets; ++i)
        Feed(ch, packets[(size_t)i % kPackets], n);
}

void BM_Channel_AM_2MSps(benchmark::State& state)
{
    Source src(3);
    const double offset = 312500.0;
    auto packets = MakePackets(3, offset, false);
    AppDemodRecord rec = Record(2000000, EDEMOD_AM, 0, offset);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    ch.UpdateSubchFrequencyShift(0, offset);
    ch.SetSubChannelAgc(0, 2, 0.0f);
    Warm(ch, packets, 16384);
    size_t i = 0;
    for (auto _ : state)
        Feed(ch, packets[i++ % kPackets], 16384);
    SetCounters(state, 16384, 1);
}
BENCHMARK(BM_Channel_AM_2MSps);

void BM_Channel_USB_NR_Notch_250k(benchmark::State& state)
{
    Source src(0);
    const double offset = -37000.0;
    const int32_t row = (int32_t)state.range(0);
    auto packets = MakePackets(0, offset, true);
    AppDemodRecord rec = Record(250000, EDEMOD_USB, row, offset);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    ch.UpdateSubchFrequencyShift(0, offset);
    ch.SetSubChannelAgc(0, 2, 0.0f);
    ch.SetSubChannelNoiseReduction(0, true, 50.0f, 50.0f);
    ch.SetSubChannelAutoNotch(0, true, 50.0f, 50.0f);
    Warm(ch, packets, 2048);
    size_t i = 0;
    for (auto _ : state)
        Feed(ch, packets[i++ % kPackets], 2048);
    SetCounters(state, 2048, 1);
}
BENCHMARK(BM_Channel_USB_NR_Notch_250k)->Arg(3)->Arg(0);

void BM_Channel_Four_2MSps(benchmark::State& state)
{
    Source src(3);
    const double offset = 312500.0;
    auto packets = MakePackets(3, offset, false);
    std::vector<AppDemodRecord> recs(4, Record(2000000, EDEMOD_AM, 0, offset));
    std::vector<std::unique_ptr<CKalvexDspChannelSingle>> chans;
    for (int32_t c = 0; c < 4; ++c) {
        chans.push_back(std::make_unique<CKalvexDspChannelSingle>(c, &recs[(size_t)c], nullptr, nullptr));
        chans.back()->UpdateSubchFrequencyShift(0, offset);
        chans.back()->SetSubChannelAgc(0, 2, 0.0f);
        Warm(*chans.back(), packets, 16384);
    }
    size_t i = 0;
    for (auto _ : state) {
        // The demultiplexer delivers one packet to each channel in turn.
        for (auto& ch : chans)
            Feed(*ch, packets[i % kPackets], 16384);
        ++i;
    }
    SetCounters(state, 4.0 * 16384, 1);
}
BENCHMARK(BM_Channel_Four_2MSps);

#ifdef ORVANE_HAVE_LIQUID
// NCO down-mix, the decimation cascade 2 MS/s -> 62500 Hz with the same
// stage taps (firdecim_crcf, decimate by two per stage), complex AGC and
// the AM (envelope) demodulator, block by block on the converted floats.
void BM_Liquid_AM_2MSps(benchmark::State& state)
{
    const double offset = 312500.0, fs = 2000000.0;
    auto packets = MakePackets(3, offset, false);
    const int32_t n = 16384;
    std::vector<std::vector<cf>> input(kPackets, std::vector<cf>(n));
    for (int p = 0; p < kPackets; ++p)
        for (int32_t i = 0; i < n; ++i)
            input[(size_t)p][(size_t)i] = cf((float)packets[(size_t)p][2 * (size_t)i] / 1073741824.0f,
                                             (float)packets[(size_t)p][2 * (size_t)i + 1] / 1073741824.0f);

    nco_crcf nco = nco_crcf_create(LIQUID_NCO);
    nco_crcf_set_frequency(nco, (float)(2.0 * M_PI * offset / fs));
    const int stages = KalvexDecimStageCount(32, 11);
    std::vector<firdecim_crcf> chain;
    for (int s = 0; s < stages; ++s) {
        const int filter = stages - 1 - s;
        std::vector<float> h(KalvexDecimFilterTaps(filter),
                             KalvexDecimFilterTaps(filter) + KalvexDecimFilterLen(filter));
        chain.push_back(firdecim_crcf_create(2, h.data(), (unsigned int)h.size()));
    }
    agc_crcf agc = agc_crcf_create();
    agc_crcf_set_bandwidth(agc, 1e-3f);
    ampmodem dem = ampmodem_create(0.5f, LIQUID_AMPMODEM_DSB, 0);

    std::vector<cf> mixed(n), a(n), b(n), leveled(n);
    std::vector<float> audio(n);
    size_t pk = 0;
    for (auto _ : state) {
        std::vector<cf>& x = input[pk++ % kPackets];
        // The channel hands its blocks of 2048 samples on one by one.
        for (int32_t blk = 0; blk < n; blk += 2048) {
            nco_crcf_mix_block_down(nco, x.data() + blk, mixed.data(), 2048);
            cf* src = mixed.data();
            int32_t len = 2048;
            for (int s = 0; s < stages; ++s) {
                cf* dst = (s % 2 == 0) ? a.data() : b.data();
                firdecim_crcf_execute_block(chain[(size_t)s], src, (unsigned int)(len / 2), dst);
                src = dst;
                len /= 2;
            }
            agc_crcf_execute_block(agc, src, (unsigned int)len, leveled.data());
            ampmodem_demodulate_block(dem, leveled.data(), (unsigned int)len, audio.data());
            benchmark::DoNotOptimize(audio.data());
        }
    }
    ampmodem_destroy(dem);
    agc_crcf_destroy(agc);
    for (auto q : chain)
        firdecim_crcf_destroy(q);
    nco_crcf_destroy(nco);
    SetCounters(state, n, 1);
}
BENCHMARK(BM_Liquid_AM_2MSps);
#endif

} // namespace

int main(int argc, char** argv)
{
    // The graph's sound-card output plays into the silent back end.
    setenv("ORVANE_AUDIO", "null", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
