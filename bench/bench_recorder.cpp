// The recorder at the board's highest bandwidth: all four down-converters
// at 2 MS/s (two synchronous pairs), packets of 512 KiB every 8.192 ms,
// 64 MB/s of samples.
//
// BM_RecorderAppend: one packet appended to the recording file (the
//   acquisition thread's share for the recorder), page cache as the program
//   meets it. Counters: bytes_per_second, us_per_packet, budget_pct (share of
//   the 8192 us packet period).
// BM_RecorderAppendFlushed: the same with the data forced to the disk every
//   64 packets (32 MiB): the rate the disk itself sustains.
// BM_AcquisitionPacketWithRecorder: what the acquisition thread does per
//   packet with the recorder on: demultiplexing into both pairs, the users'
//   callbacks (empty) and the append.
// BM_RealTimeRecordingFromBoard: the emulated board streaming in real time
//   for 10 s while the data source records. Counters: packets, dropped (by
//   the board for want of a queued transfer), write_MBps (file bytes over
//   the recording time), file_ok (payload = packets x 512 KiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/usb/UsbEmuBoard.h"
#include "source/AcquisitionBlock.h"
#include "source/DataSourceOrvane.h"
#include "tools/TestImages.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPacket = 524288;
constexpr double kPeriodUs = 8192.0;

// A scratch folder next to the build (on the disk the program would use).
struct Scratch {
    Scratch()
    {
        dir = fs::current_path() / ("bench-recorder-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

// A status with both pairs at 2 MS/s.
GuiStatus fullRate()
{
    GuiStatus s = GuiStatusDefaults();
    s.hf1Enable = s.hf2Enable = s.vhf1Enable = s.vhf2Enable = 0;
    s.hf12Enable = s.vhf12Enable = 1;
    s.srchanidx = 3;
    return s;
}

class NullChannel : public CDspChannel {
public:
    NullChannel() : CDspChannel(0) {}
    bool IsSingleChannel() override { return false; }
    void ProcessInputData(int32_t* s, uint32_t, uint32_t) override { sink += s[0]; }
    int64_t sink = 0;
};

// A data source with its block and an open recording file in the block.
struct AppendRig {
    AppendRig()
        : gs(fullRate()), ds(&gs)
    {
        ds._AllocBuffers();
        blk = ds._pAcqBlock;
        packet.resize(kPacket);
        for (uint32_t i = 0; i < kPacket; ++i)
            packet[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        path = (scratch().dir / "append.kx4").string();
        Reopen();
    }
    ~AppendRig()
    {
        if (FILE* f = blk->pFile.exchange(nullptr))
            std::fclose(f);
        fs::remove(path);
    }
    void Reopen()
    {
        if (FILE* f = blk->pFile.exchange(nullptr))
            std::fclose(f);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::setvbuf(f, nullptr, _IONBF, 0);
        blk->nRecBytesWritten = 0;
        blk->nRecWriteError = 0;
        blk->pFile = f;
    }
    GuiStatus gs;
    CDataSourceOrvane ds;
    AcquisitionBlock* blk = nullptr;
    std::vector<uint8_t> packet;
    std::string path;
};

void setPacketCounters(benchmark::State& state)
{
    const double packets = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(packets * kPacket));
    state.counters["us_per_packet"] =
        benchmark::Counter(packets * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["budget_pct"] =
        benchmark::Counter(packets * kPeriodUs * 1e-6 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RecorderAppend(benchmark::State& state)
{
    AppendRig rig;
    uint64_t n = 0;
    for (auto _ : state) {
        CDataSourceOrvane::_RecAppendPacket(rig.blk, rig.packet.data(), kPacket);
        // Keep the file at 2 GiB at most.
        if (++n % 4096 == 0) {
            state.PauseTiming();
            rig.Reopen();
            state.ResumeTiming();
        }
    }
    if (rig.blk->nRecWriteError != 0)
        state.SkipWithError("write error");
    setPacketCounters(state);
}

void BM_RecorderAppendFlushed(benchmark::State& state)
{
    AppendRig rig;
    const int fd = fileno(rig.blk->pFile.load());
    uint64_t n = 0;
    for (auto _ : state) {
        CDataSourceOrvane::_RecAppendPacket(rig.blk, rig.packet.data(), kPacket);
        if (++n % 64 == 0)
            fdatasync(fileno(rig.blk->pFile.load()));
        if (n % 4096 == 0) {
            state.PauseTiming();
            rig.Reopen();
            state.ResumeTiming();
        }
    }
    fdatasync(fd);
    if (rig.blk->nRecWriteError != 0)
        state.SkipWithError("write error");
    setPacketCounters(state);
}

void BM_AcquisitionPacketWithRecorder(benchmark::State& state)
{
    AppendRig rig;
    NullChannel hf, vhf;
    rig.ds._pUserCB = UserCallback;
    rig.ds._DemuxSetUser(LOGCH_HF12, &hf);
    rig.ds._DemuxSetUser(LOGCH_VHF12, &vhf);
    if (rig.ds._DemuxSetup() != 2) {
        state.SkipWithError("demultiplexing table");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state) {
        __DemuxUser(rig.packet.data(), kPacket, rig.blk->demuxTable, rig.blk->nDemuxRows, rig.blk->pUserCB);
        CDataSourceOrvane::_RecAppendPacket(rig.blk, rig.packet.data(), kPacket);
        if (++n % 4096 == 0) {
            state.PauseTiming();
            rig.Reopen();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(hf.sink + vhf.sink);
    setPacketCounters(state);
}

void BM_RealTimeRecordingFromBoard(benchmark::State& state)
{
    const fs::path old = fs::current_path();
    fs::current_path(scratch().dir);
    WriteTestImages(scratch().dir.string(), true);
    setenv("ORVANE_USB", "emulator", 1);
    EmuBoardConfig cfg;
    cfg.dataMode = EmuDataMode::Tagged;
    cfg.pacing = EmuPacing::RealTime;
    CEmuBoard::Instance().Reset(cfg);

    double packets = 0, dropped = 0, failures = 0, mbps = 0, fileOk = 0, seconds = 0;
    for (auto _ : state) {
        GuiStatus gs = fullRate();
        CDataSourceOrvane ds(&gs);
        NullChannel hf, vhf;
        if (ds.Open() != 0) {
            state.SkipWithError("emulated board not opened");
            break;
        }
        ds._pUserCB = UserCallback;
        ds._DemuxSetUser(LOGCH_HF12, &hf);
        ds._DemuxSetUser(LOGCH_VHF12, &vhf);
        gs = fullRate();
        if (!ds.Start() || !ds.IsStreaming()) {
            state.SkipWithError("stream not started");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const uint64_t droppedBefore = CEmuBoard::Instance().PacketsDropped();
        const std::string path = (scratch().dir / "realtime.kx4").string();
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t p0 = ds._pAcqBlock->nPacketsDelivered.load();
        ds.StartRecFile(path.c_str());
        std::this_thread::sleep_for(std::chrono::seconds(10));
        ds.StopRecFile();
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t p1 = ds._pAcqBlock->nPacketsDelivered.load();
        const uint64_t bytes = ds.RecBytesWritten();
        dropped = static_cast<double>(CEmuBoard::Instance().PacketsDropped() - droppedBefore);
        failures = static_cast<double>(ds._pAcqBlock->nXferFailures.load());
        ds.Stop();
        seconds = std::chrono::duration<double>(t1 - t0).count();
        packets = static_cast<double>(p1 - p0);
        mbps = static_cast<double>(bytes) / seconds / 1e6;
        const uint64_t size = fs::file_size(path);
        fileOk = (size == 128 + bytes && bytes % kPacket == 0 && ds.RecWriteError() == 0) ? 1 : 0;
        fs::remove(path);
        state.SetIterationTime(seconds);
    }
    CEmuBoard::Instance().Reset();
    fs::current_path(old);
    state.counters["packets"] = packets;
    state.counters["packets_per_s"] = packets / (seconds > 0 ? seconds : 1);
    state.counters["dropped"] = dropped;
    state.counters["xfer_failures"] = failures;
    state.counters["write_MBps"] = mbps;
    state.counters["file_ok"] = fileOk;
}

BENCHMARK(BM_RecorderAppend)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RecorderAppendFlushed)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_AcquisitionPacketWithRecorder)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RealTimeRecordingFromBoard)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
