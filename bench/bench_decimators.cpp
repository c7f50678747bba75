// Decimation cascades: our sub-channel kernel (CKalvexIppCplxDecimators2),
// the zoom kernel and the "EDspDecimators" node against a chain of
// liquid-dsp firdecim_crcf decimate-by-two objects with the same stage
// factors and taps, on the same random complex input in blocks of 2048.
//
// Counters: items_per_second = input samples per second on one core;
// core_pct_at_2MSps = share of one core the cascade needs for one channel at
// 2 MS/s (2e6 / rate * 100).
#include <benchmark/benchmark.h>

#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "dsp/kalvexdsp/kernels/KalvexDecimStageFilters.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDecimators.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxDecimators.h"
#include "dsp/kalvexdsp/kernels/KalvexIppCplxZoomDecimators.h"

#ifdef ORVANE_HAVE_LIQUID
#include <liquid/liquid.h>
#endif

namespace {

constexpr int kBlock = 2048;
constexpr int kBlocks = 64; // 131072 input samples per iteration

using cf = std::complex<float>;

const std::vector<cf>& Input()
{
    static const std::vector<cf> x = [] {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        std::vector<cf> v(static_cast<size_t>(kBlock) * kBlocks);
        for (auto& s : v)
            s = cf(d(rng), d(rng));
        return v;
    }();
    return x;
}

void SetCounters(benchmark::State& state)
{
    const double samples = static_cast<double>(state.iterations()) * kBlock * kBlocks;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    // kIsRate divides by the run time, kInvert turns it into time / value.
    state.counters["core_pct_at_2MSps"] =
        benchmark::Counter(samples / 2e8, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int Stages(int factor)
{
    return KalvexDecimStageCount(factor, 11);
}

void BM_Ours_SubChannelKernel(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    CKalvexIppCplxDecimators2 k(0.8f, kBlock);
    k.InitHBs();
    k.InitCics();
    k.InitBuffers(kBlock);
    const std::vector<cf>& x = Input();
    std::vector<cf> y(kBlock);
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b)
            k.Decimate(reinterpret_cast<Ipp32fc*>(y.data()), reinterpret_cast<const Ipp32fc*>(x.data() + b * kBlock),
                       factor);
        benchmark::DoNotOptimize(y.data());
    }
    SetCounters(state);
}

void BM_Ours_ZoomKernel(benchmark::State& state)
{
    const int zoom = static_cast<int>(state.range(0));
    CKalvexIppCplxZoomDecimators k(kBlock);
    k.SetSampleRateIdx(2000000.0);
    k.SetZoomFactor(zoom);
    const std::vector<cf>& x = Input();
    std::vector<cf> y(kBlock);
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b)
            k.ApplyZoom(reinterpret_cast<Ipp32fc*>(y.data()), reinterpret_cast<const Ipp32fc*>(x.data() + b * kBlock),
                        kBlock);
        benchmark::DoNotOptimize(y.data());
    }
    SetCounters(state);
}

// The whole node as the channel runs it at 2 MS/s: decimation, blanker and
// the hand-out of chunks (to no children).
void BM_Ours_SubChannelNode(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    CKalvexDspDecimators node(nullptr, 0, 2000000.0, 2000000.0 / factor, 0.8f, kBlock, kBlock, 256, 1, 64);
    node.SetNoiseBlanker(true, 10.0f);
    std::vector<cf> x = Input();
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b)
            node.Output(reinterpret_cast<float*>(x.data() + b * kBlock), kBlock);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

#ifdef ORVANE_HAVE_LIQUID
void BM_Liquid_FirdecimChain(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    const int b = Stages(factor);
    std::vector<firdecim_crcf> chain;
    for (int i = 0; i < b; ++i) {
        const int filter = b - 1 - i; // first stage: filter b-1, last: H0
        std::vector<float> h(KalvexDecimFilterTaps(filter), KalvexDecimFilterTaps(filter) + KalvexDecimFilterLen(filter));
        chain.push_back(firdecim_crcf_create(2, h.data(), static_cast<unsigned int>(h.size())));
    }
    std::vector<cf> x = Input();
    std::vector<cf> a(kBlock), c(kBlock);
    for (auto _ : state) {
        for (int blk = 0; blk < kBlocks; ++blk) {
            cf* src = x.data() + blk * kBlock;
            int n = kBlock;
            for (int i = 0; i < b; ++i) {
                cf* dst = (i % 2 == 0) ? a.data() : c.data();
                firdecim_crcf_execute_block(chain[i], src, static_cast<unsigned int>(n / 2), dst);
                src = dst;
                n /= 2;
            }
            benchmark::DoNotOptimize(src);
        }
    }
    for (auto q : chain)
        firdecim_crcf_destroy(q);
    SetCounters(state);
}
BENCHMARK(BM_Liquid_FirdecimChain)->Arg(128)->Arg(2048);
#endif

BENCHMARK(BM_Ours_SubChannelKernel)->Arg(128)->Arg(2048)->Arg(32);
BENCHMARK(BM_Ours_ZoomKernel)->Arg(2)->Arg(128)->Arg(512);
BENCHMARK(BM_Ours_SubChannelNode)->Arg(2048)->Arg(32);

} // namespace

BENCHMARK_MAIN();
