// Cost of the emulated board's scene generator: one packet of the default
// scene (two carriers per input, noise) for the down-converters the program
// streams with every channel window open (all four at 2 MS/s, NCOs tuned
// near the carriers so that they lie in the passband). Rate: samples per
// second over all down-converters on one core ("items_per_second"); the
// board streams 8 MS/s in this setting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/usb/UsbEmuBoard.h"
#include "platform/usb/UsbEmuSignal.h"

namespace {

// NCO word that moves fHz to 0 Hz at the clock.
int32_t NcoFor(double fHz, double clockHz)
{
    return static_cast<int32_t>(static_cast<int64_t>(-fHz / clockHz * 4294967296.0));
}

void BM_EmuScenePacket(benchmark::State& state)
{
    const int ddcs = static_cast<int>(state.range(0));
    CEmuSignal signal;
    signal.SetScene(EmuBoardConfig::DefaultScene(), 1e-5);
    EmuStreamParams p;
    p.mode = EmuDataMode::Scene;
    p.adcClockHz = 250e6;
    // Rate index 3 (2 MS/s), the first `ddcs` down-converters, every input on.
    p.ctlReg = 0x0u | (((1u << ddcs) - 1u) << 4);
    p.frontEnd[0] = 0x0F;
    const double tune[4] = {14190000.0, 10010000.0, 98400000.0, 105000000.0};
    for (int d = 0; d < 4; ++d)
        p.ncoWord[d] = NcoFor(tune[d], p.adcClockHz);
    std::vector<int32_t> out(EmuPacketBytes(p.ctlReg) / 4);
    for (auto _ : state) {
        signal.Generate(p, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(EmuSamplesPerPacket(p.ctlReg)) * ddcs);
}
BENCHMARK(BM_EmuScenePacket)->Arg(1)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
