// Cost of the node framework and the small kernels per block, at the block
// lengths the channel graph uses.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlace.h"
#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlaceContainer.h"
#include "dsp/kalvexdsp/nodes/KalvexDspDcRemIIR.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNoiseBlanker.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSpectrum.h"
#include "dsp/kalvexdsp/nodes/KalvexDspSubNco.h"

namespace {

// Seed 1 gives every benchmark the same normal samples, with mean 0 and standard deviation 0.3.
std::vector<float> Noise(size_t n)
{
    std::mt19937 rng(1);
    std::normal_distribution<float> d(0.0f, 0.3f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

void BM_SpectrumCompute(benchmark::State& state)
{
    // Run at block lengths 256 and 2048; the buffers hold twice that many floats.
    const int n = (int)state.range(0);
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, 1, n, true);
    node.SetAvgCount(2, 10);
    std::vector<float> x = Noise(2 * (size_t)n), db(2 * (size_t)n);
    for (auto _ : state) {
        node.ComputeSpectrum(x.data(), n);
        node.GetSpectrum(db.data(), n);
        benchmark::DoNotOptimize(db.data());
    }
    // One item per sample of the block, so the report gives samples per second.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SpectrumCompute)->Arg(256)->Arg(2048);

void BM_SpectrumSampleSide(benchmark::State& state)
{
    // f takes the values 1, 4 and 32, and each Output call gets n / f samples: 2048, 512 and 64.
    const int n = 2048, f = (int)state.range(0);
    CKalvexDspSpectrum node(nullptr, 0, EDspSpectrumCh, n, f, n, true);
    std::vector<float> x = Noise(2 * (size_t)n);
    for (auto _ : state)
        node.Output(x.data(), n / f);
    state.SetItemsProcessed(state.iterations() * (n / f));
}
BENCHMARK(BM_SpectrumSampleSide)->Arg(1)->Arg(4)->Arg(32);

void BM_Rebuffer1984To1536(benchmark::State& state)
{
    CKalvexDspBufferInPlace node(nullptr, 0, "rebufferIn", true, 1984, 1984, 1536, false);
    // The output buffer is sized from the node's own maximum output length, so it fits whatever
    // the node produces.
    std::vector<float> x = Noise(2 * 1984), y(2 * (size_t)node.GetMaxOutputLen());
    for (auto _ : state) {
        node.Output(x.data(), y.data(), 1984);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * 1984);
}
BENCHMARK(BM_Rebuffer1984To1536);

void BM_Container(benchmark::State& state)
{
    CKalvexDspBufferInPlaceContainer node(nullptr, 0, true);
    // Both output buffers take their size from the container's reported capacity.
    std::vector<float> x = Noise(2 * 1984), y(2 * (size_t)node.GetOutputCapacity()), z(y.size());
    for (auto _ : state) {
        node.Output(x.data(), y.data(), z.data(), 1984);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * 1984);
}
BENCHMARK(BM_Container);

void BM_NoiseBlanker(benchmark::State& state)
{
    CKalvexDspNoiseBlanker node(nullptr, 0, true, 2048, 250000.0f, 10.0f, false);
    std::vector<float> x = Noise(2 * 2048);
    // The same 2048-sample block is passed in each iteration.
    for (auto _ : state)
        node.Output(x.data(), 2048);
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_NoiseBlanker);

void BM_SubNco(benchmark::State& state)
{
    CKalvexDspSubNco node(nullptr, 0, EDspCwNco, true, 700.0f, 15625.0f, 1984);
    std::vector<float> x = Noise(2 * 1984);
    for (auto _ : state)
        node.Output(x.data(), 1984);
    state.SetItemsProcessed(state.iterations() * 1984);
}
BENCHMARK(BM_SubNco);

void BM_DcRemoval(benchmark::State& state)
{
    CKalvexDspDcRemIIR node(nullptr, 0, EDspDscRemPostIQ, true, 1984, 2);
    std::vector<float> x = Noise(2 * 1984);
    for (auto _ : state)
        node.Output(x.data(), 1984);
    state.SetItemsProcessed(state.iterations() * 1984);
}
BENCHMARK(BM_DcRemoval);

} // namespace

// BENCHMARK_MAIN supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
