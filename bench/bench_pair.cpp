// The synchronous pair channel (CKalvexDspChannelSingle2) at 2 MS/s per
// input, driven as the data source does: one 16384-sample packet of two
// interleaved inputs per 8.192 ms, under the channel lock; AM sub-channel
// (row 0), audio into the silent back end.
//
//   BM_PairCombiner_AutoMax_2MSps   the pair's own work alone: words to
//                                   floats, split, measurement oscillator,
//                                   dynamic maximum loop, back to words
//   BM_PairChannel_<mode>_2MSps     the whole pair channel (its own work and
//                                   the single-channel graph behind it) in
//                                   modes 0 (input 1), 2 (manual), 3
//                                   (dynamic maximum), 4 (decorrelated max)
//   BM_SingleChannel_2MSps          the single channel on the same input,
//                                   for the difference
//   BM_LockHold_<operation>         how long a control operation holds the
//                                   channel lock (the longest the sample
//                                   thread can be kept waiting by it); one
//                                   2048-sample block lasts 1.024 ms at 2 MS/s
//
// Counters: items_per_second = input samples (per input) per second on one
// core; core_pct = share of one core the work needs in real time (time per
// packet / 8.192 ms x 100); hold_us = time the lock is held per operation.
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
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle2.h"
#include "dsp/kalvexdsp/kernels/KalvexIppPairCombiner.h"

namespace {

constexpr double kPacketSec = 0.008192;
constexpr int kPackets = 16;
constexpr int32_t kN = 16384;
constexpr double kFs = 2000000.0;
constexpr double kOffset = 312500.0;

// kPackets packets of two inputs: the same AM carrier on both (input 2
// weaker and turned by 1.3 rad) with independent noise, as words
// I1, Q1, I2, Q2 per sample.
std::vector<std::vector<int32_t>> MakePairPackets()
{
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 3e-3);
    std::vector<std::vector<int32_t>> packets(kPackets, std::vector<int32_t>(4 * (size_t)kN));
    int64_t k = 0;
    for (auto& p : packets) {
        for (int32_t i = 0; i < kN; ++i, ++k) {
            const double t = (double)k / kFs;
            const std::complex<double> s =
                std::polar(0.05 * (1.0 + 0.5 * std::cos(2.0 * M_PI * 1000.0 * t)), 2.0 * M_PI * kOffset * t);
            const std::complex<double> a = s + std::complex<double>(noise(rng), noise(rng));
            const std::complex<double> b = 0.6 * s * std::polar(1.0, 1.3) + std::complex<double>(noise(rng), noise(rng));
            p[4 * (size_t)i] = (int32_t)std::lround(a.real() * 1073741824.0);
            p[4 * (size_t)i + 1] = (int32_t)std::lround(a.imag() * 1073741824.0);
            p[4 * (size_t)i + 2] = (int32_t)std::lround(b.real() * 1073741824.0);
            p[4 * (size_t)i + 3] = (int32_t)std::lround(b.imag() * 1073741824.0);
        }
    }
    return packets;
}

// Input 1 alone, for the single channel.
std::vector<std::vector<int32_t>> FirstInput(const std::vector<std::vector<int32_t>>& pairs)
{
    std::vector<std::vector<int32_t>> out(pairs.size(), std::vector<int32_t>(2 * (size_t)kN));
    for (size_t p = 0; p < pairs.size(); ++p)
        for (int32_t i = 0; i < kN; ++i) {
            out[p][2 * (size_t)i] = pairs[p][4 * (size_t)i];
            out[p][2 * (size_t)i + 1] = pairs[p][4 * (size_t)i + 1];
        }
    return out;
}

using benchsetup::Record;
using benchsetup::Source;

void Feed(CDspChannel& ch, std::vector<int32_t>& packet, uint32_t inputs)
{
    ch.Lock();
    ch.ProcessInputData(packet.data(), kN, inputs);
    ch.Unlock();
}

void SetCounters(benchmark::State& state)
{
    const double packets = (double)state.iterations();
    state.SetItemsProcessed((int64_t)(packets * kN));
    state.counters["core_pct"] =
        benchmark::Counter(packets * kPacketSec / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PairCombiner_AutoMax_2MSps(benchmark::State& state)
{
    auto packets = MakePairPackets();
    CKalvexIppPairCombiner c;
    c.SetCombinerWindow(kN, 1000.0f / (float)kFs);
    c.SetOscillatorStep((float)(-2.0 * M_PI * kOffset / kFs));
    std::vector<Ipp32fc> x1(kN), x2(kN), out(kN);
    std::vector<Ipp32s> words(2 * (size_t)kN);
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<int32_t>& p = packets[i++ % kPackets];
        KalvexPairSplitWords(p.data(), x1.data(), x2.data(), kN);
        c.BeginBlock(kN);
        c.AutoMaxClosedLoop(x1.data(), x2.data(), out.data(), kN);
        KalvexPairToWords(out.data(), words.data(), kN);
        benchmark::DoNotOptimize(words.data());
    }
    SetCounters(state);
}
BENCHMARK(BM_PairCombiner_AutoMax_2MSps);

void PairChannel(benchmark::State& state, int32_t mode)
{
    Source src(3);
    auto packets = MakePairPackets();
    AppDemodRecord rec = Record(2000000, EDEMOD_AM, 0, kOffset);
    CKalvexDspChannelSingle2 pair(0, &rec, nullptr, nullptr);
    pair.UpdateSubchFrequencyShift(0, kOffset);
    pair.SetSubChannelAgc(0, 2, 0.0f);
    pair.SetCorrelationBTc(1000.0f / (float)kFs);
    pair.SetBlendMode(mode);
    if (mode == EPAIR_DECORR_MAX)
        pair.Preprocess(EPAIR_PRE_SIGNAL);
    for (int k = 0; k < 600; ++k) // past a calibration (513 packets)
        Feed(pair, packets[(size_t)k % kPackets], 2);
    size_t i = 0;
    for (auto _ : state)
        Feed(pair, packets[i++ % kPackets], 2);
    SetCounters(state);
}

void BM_PairChannel_Input1_2MSps(benchmark::State& state) { PairChannel(state, EPAIR_INPUT1); }
void BM_PairChannel_Manual_2MSps(benchmark::State& state) { PairChannel(state, EPAIR_MANUAL); }
void BM_PairChannel_AutoMax_2MSps(benchmark::State& state) { PairChannel(state, EPAIR_AUTOMAX); }
void BM_PairChannel_DecorrMax_2MSps(benchmark::State& state) { PairChannel(state, EPAIR_DECORR_MAX); }
BENCHMARK(BM_PairChannel_Input1_2MSps);
BENCHMARK(BM_PairChannel_Manual_2MSps);
BENCHMARK(BM_PairChannel_AutoMax_2MSps);
BENCHMARK(BM_PairChannel_DecorrMax_2MSps);

void BM_SingleChannel_2MSps(benchmark::State& state)
{
    Source src(3);
    auto packets = FirstInput(MakePairPackets());
    AppDemodRecord rec = Record(2000000, EDEMOD_AM, 0, kOffset);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    ch.UpdateSubchFrequencyShift(0, kOffset);
    ch.SetSubChannelAgc(0, 2, 0.0f);
    for (int k = 0; k < 64; ++k)
        Feed(ch, packets[(size_t)k % kPackets], 1);
    size_t i = 0;
    for (auto _ : state)
        Feed(ch, packets[i++ % kPackets], 1);
    SetCounters(state);
}
BENCHMARK(BM_SingleChannel_2MSps);

// --- lock hold of the control operations (2 MS/s channel, streaming) ---

template <class Op>
void LockHold(benchmark::State& state, Op op)
{
    Source src(3);
    auto packets = FirstInput(MakePairPackets());
    AppDemodRecord rec = Record(2000000, EDEMOD_AM, 1, kOffset);
    CKalvexDspChannelSingle ch(0, &rec, nullptr, nullptr);
    ch.UpdateSubchFrequencyShift(0, kOffset);
    for (int k = 0; k < 8; ++k)
        Feed(ch, packets[(size_t)k % kPackets], 1);
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Feed(ch, packets[(size_t)n % kPackets], 1); // the graph has run since the last change
        state.ResumeTiming();
        op(ch, n++);
    }
    state.counters["hold_us"] = benchmark::Counter((double)state.iterations() * 1e-6,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LockHold_UpdateSubChanDemodulation(benchmark::State& state)
{
    LockHold(state, [](CKalvexDspChannelSingle& ch, int64_t n) {
        ch.UpdateSubChanDemodulation(3, 0, n % 2 ? EDEMOD_USB : EDEMOD_AM);
    });
}
BENCHMARK(BM_LockHold_UpdateSubChanDemodulation);

void BM_LockHold_UpdateSubchIFBandwidth(benchmark::State& state)
{
    LockHold(state, [](CKalvexDspChannelSingle& ch, int64_t n) { ch.UpdateSubchIFBandwidth(3, 0, (int32_t)(n % 7)); });
}
BENCHMARK(BM_LockHold_UpdateSubchIFBandwidth);

void BM_LockHold_UpdateSubChanFilterParams(benchmark::State& state)
{
    LockHold(state, [](CKalvexDspChannelSingle& ch, int64_t n) {
        ch.UpdateSubChanFilterParams(3, 0, n % 2 ? 6000.0f : 9000.0f, 0.0f);
    });
}
BENCHMARK(BM_LockHold_UpdateSubChanFilterParams);

void BM_LockHold_UpdateChannelSampleRate(benchmark::State& state)
{
    LockHold(state, [](CKalvexDspChannelSingle& ch, int64_t n) { ch.UpdateChannelSampleRate(n % 2 ? 2 : 3); });
}
BENCHMARK(BM_LockHold_UpdateChannelSampleRate);

void BM_LockHold_UpdateSubchFrequencyShift(benchmark::State& state)
{
    LockHold(state, [](CKalvexDspChannelSingle& ch, int64_t n) {
        ch.UpdateSubchFrequencyShift(0, kOffset + (double)(n % 100));
    });
}
BENCHMARK(BM_LockHold_UpdateSubchFrequencyShift);

void BM_LockHold_SetSubChannelAudio1Id(benchmark::State& state)
{
    // Includes the device opening, which runs outside the lock: an upper
    // bound of the hold.
    LockHold(state, [](CKalvexDspChannelSingle& ch, int64_t) { ch.SetSubChannelAudio1Id(0, L"null:0"); });
}
BENCHMARK(BM_LockHold_SetSubChannelAudio1Id);

} // namespace

int main(int argc, char** argv)
{
    setenv("ORVANE_AUDIO", "null", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
