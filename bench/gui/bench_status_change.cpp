// Time from a status change to the first packet after the stream restart,
// on the emulated board: the channel enables change (HF 2 on and off in
// turn, so the ADC clock and FPGA image stay), AppGuiOnStatusChange stops
// and starts streaming, and the clock runs until the registered user of
// HF 1 receives its first block. Median of 20 (the target is below 100 ms
// without an FPGA reload). The emulated board paces packets in real time
// (8.192 ms each), so this includes up to one packet period of waiting.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/core/AppGuiStatusChange.h"
#include "platform/usb/UsbEmuBoard.h"
#include "source/DataSourceOrvane.h"
#include "tools/TestImages.h"

namespace {

using Clock = std::chrono::steady_clock;

class FirstBlock final : public CDspChannel {
public:
    FirstBlock() : CDspChannel(0) {}
    bool IsSingleChannel() override { return true; }
    void ProcessInputData(int32_t*, uint32_t, uint32_t) override
    {
        if (!got.exchange(true))
            at = Clock::now();
    }
    std::atomic<bool> got{false};
    Clock::time_point at{};
};

void BM_StatusChangeToFirstPacket(benchmark::State& state)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvane-bench-status-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    WriteTestImages(dir.string(), true);
    setenv("ORVANE_USB", "emulator", 1);
    CEmuBoard::Instance().Reset();

    guiStatus = GuiStatusDefaults();
    guiStatus.hf1Enable = 1;
    guiStatus.srchanidx = 0;
    FirstBlock user;
    {
        CDataSourceOrvane source(&guiStatus);
        if (source.Open() != 0) {
            state.SkipWithError("emulated board not opened");
            std::filesystem::current_path(old);
            return;
        }
        guiStatus.bDevicePresent = 1;
        source._pUserCB = UserCallback;
        source._DemuxSetUser(LOGCH_HF1, &user);
        source.Start();
        AppGuiCopyStatusShadow();
        const int loadsBefore = CEmuBoard::Instance().FpgaLoads();
        std::vector<double> ms;
        for (auto _ : state) {
            for (int i = 0; i < 20; ++i) {
                guiStatus.hf2Enable = guiStatus.hf2Enable ? 0 : 1;
                user.got = false;
                const Clock::time_point t0 = Clock::now();
                AppGuiOnStatusChange(&source);
                while (!user.got.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                ms.push_back(std::chrono::duration<double, std::milli>(user.at - t0).count());
            }
        }
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = (ms[9] + ms[10]) / 2;
        state.counters["min_ms"] = ms.front();
        state.counters["max_ms"] = ms.back();
        state.counters["fpga_reloads"] = CEmuBoard::Instance().FpgaLoads() - loadsBefore;
        source.Close();
    }
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_StatusChangeToFirstPacket)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
