// Wide-band FM stereo with RDS: the container "EDspWFmDem" with its RDS
// branch ("EDspWFmBufDspRds" -> "EDspWFmRds"), fed with an FM multiplex
// (pilot, left-only 1 kHz, RDS-like bi-phase data at 57 kHz, noise), so the
// pilot PLL, the stereo matrix and the RDS decoder all run.
//
//  BM_WFmStereoRds/<rate>: the chain alone at a sub-channel rate of 250 or
//    500 kS/s.
//  BM_WFmStereoRdsFrom2M/<sub-channel rate>: 2 MS/s channel input through
//    the sub-channel decimators ("EDspDecimators", decimation 8 or 4) into
//    the chain. The composite demodulator's other members (IF filter,
//    S-meter, audio staging) are not part of it.
//
// Counters: items_per_second = input samples per second on one core;
// core_pct = share of one core needed in real time at the input rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspDecimators.h"
#include "dsp/kalvexdsp/demod/KalvexWFmStereoRds.h"

namespace {

using cf = std::complex<float>;

// One second of FM at rate: 60 kHz audio (left only), 6.75 kHz pilot,
// 2 kHz RDS-like data, 75 kHz deviation scale, 35 dB CNR.
std::vector<cf> FmSignal(double rate)
{
    const size_t n = (size_t)rate;
    std::vector<cf> x(n);
    std::mt19937 rng(2);
    std::normal_distribution<float> g(0.0f, 0.0125f);
    const double wp = 2 * M_PI * 19000.0;
    double phase = 0.0;
    int bit = 1;
    for (size_t i = 0; i < n; ++i) {
        const double t = (double)i / rate;
        const double a = std::sin(2 * M_PI * 1000.0 * t);
        if (((size_t)(t * 2375.0)) % 2 == 0 && (rng() & 15) == 0)
            bit = -bit;
        const double mpx = 60000.0 * (a / 2 + a / 2 * std::sin(2 * wp * t)) + 6750.0 * std::sin(wp * t) +
                           2000.0 * bit * std::sin(3 * wp * t);
        phase += 2 * M_PI * mpx / rate;
        x[i] = cf((float)std::cos(phase) + g(rng), (float)std::sin(phase) + g(rng));
    }
    return x;
}

struct Chain {
    explicit Chain(float rate)
        : owner(0, true, rate >= 500000.0f ? 300000.0f : 150000.0f, 0.8f, rate), wfm(owner.GetContainer())
    {
        wfm->UpdateSampleRate(rate);
        wfm->SetDeenphasis(50.0f);
        frames.resize(2 * 1984);
        gather.resize(2 * 1984);
    }
    // Any chunk size: gathered to the 1984-sample blocks of the demodulator.
    void Feed(const float* iq, int32_t n)
    {
        while (n > 0) {
            const int32_t take = std::min(n, 1984 - fill);
            std::memcpy(gather.data() + 2 * fill, iq, sizeof(float) * 2 * take);
            fill += take;
            iq += 2 * take;
            n -= take;
            if (fill == 1984) {
                wfm->Output(gather.data(), frames.data(), 1984);
                wfm->ClearReadyFlag();
                fill = 0;
            }
        }
    }
    CKalvexWFmStereoRds owner;
    CKalvexDspWFmDem3* wfm;
    std::vector<float> frames, gather;
    int32_t fill = 0;
};

// Stands in for the composite demodulator as the decimators' child.
class ChainNode : public CKalvexDspObj {
public:
    ChainNode(CKalvexDspObj* parent, Chain& chain)
        : CKalvexDspObj(parent, 0, "EDspAnalogDem", true, 1984, 0, 1984, 0, EDSP_SAMPLE_CPLX, EDSP_SAMPLE_CPLX),
          _chain(chain)
    {
    }
    void Output(float* samples, int32_t count) override { _chain.Feed(samples, count); }
    int32_t Process(float*, float*, int32_t, int32_t& consumed) override
    {
        consumed = 0;
        return 0;
    }
    void InitializeVar(bool) override {}

private:
    Chain& _chain;
};

void Counters(benchmark::State& state, double inputRate, double samplesPerIter)
{
    const double samples = (double)state.iterations() * samplesPerIter;
    state.SetItemsProcessed((int64_t)samples);
    state.counters["core_pct"] =
        benchmark::Counter(samples / (inputRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WFmStereoRds(benchmark::State& state)
{
    const double rate = (double)state.range(0);
    const auto x = FmSignal(rate);
    Chain chain((float)rate);
    for (auto _ : state) {
        chain.Feed(reinterpret_cast<const float*>(x.data()), (int32_t)x.size());
        benchmark::ClobberMemory();
    }
    if (chain.wfm->GetStereoIndicator() != 1)
        state.SkipWithError("no stereo");
    Counters(state, rate, (double)x.size());
}

void BM_WFmStereoRdsFrom2M(benchmark::State& state)
{
    const double sub = (double)state.range(0);
    const auto x = FmSignal(2000000.0);
    Chain chain((float)sub);
    const int factor = (int)(2000000.0 / sub);
    CKalvexDspDecimators dec(nullptr, 0, 2000000.0, sub, 0.8f, 2048, 2048, 2048 / factor, 1, 64);
    ChainNode node(&dec, chain);
    std::vector<cf> blk(2048);
    for (auto _ : state) {
        for (size_t p = 0; p + 2048 <= x.size(); p += 2048) {
            std::memcpy(blk.data(), x.data() + p, sizeof(cf) * 2048);
            dec.Output(reinterpret_cast<float*>(blk.data()), 2048);
        }
        benchmark::ClobberMemory();
    }
    if (chain.wfm->GetStereoIndicator() != 1)
        state.SkipWithError("no stereo");
    Counters(state, 2000000.0, (double)(x.size() / 2048 * 2048));
}

} // namespace

BENCHMARK(BM_WFmStereoRds)->Arg(250000)->Arg(500000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WFmStereoRdsFrom2M)->Arg(250000)->Arg(500000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
