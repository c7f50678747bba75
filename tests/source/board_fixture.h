// Test fixture for the data source against the emulated board: selects the
// emulator, works in a scratch folder holding the test firmware images and
// bitstreams, and gives each test a fresh status record and data source.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/usb/UsbEmuBoard.h"
#include "source/AcquisitionBlock.h"
#include "source/DataSourceOrvane.h"
#include "source/FrontEndBlock.h"
#include "tools/TestImages.h"

namespace boardtest {

// The scratch folder, made once per test program and removed at its end.
class ScratchFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        _dir = std::filesystem::temp_directory_path() / ("orvane-board-" + std::to_string(getpid()));
        std::filesystem::create_directories(_dir);
        ASSERT_EQ(WriteTestImages(_dir.string(), true), 4);
        _old = std::filesystem::current_path();
        std::filesystem::current_path(_dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(_old);
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

private:
    std::filesystem::path _dir, _old;
};

inline ::testing::Environment* const scratchFolder = ::testing::AddGlobalTestEnvironment(new ScratchFolder);

// Runs of packets by the board's numbering: (first packet, how many).
using PacketRuns = std::vector<std::pair<uint64_t, uint64_t>>;

// The runs missing from a rising sequence of packet numbers.
inline PacketRuns MissingRuns(const std::vector<uint64_t>& numbers)
{
    PacketRuns out;
    for (size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] > numbers[i - 1] + 1)
            out.emplace_back(numbers[i - 1] + 1, numbers[i] - numbers[i - 1] - 1);
    return out;
}

// The runs of packets the board dropped in the current stream between the
// packets first and last, which it handed over.
inline PacketRuns BoardDropsBetween(uint64_t first, uint64_t last)
{
    PacketRuns out;
    for (const EmuDropRun& r : CEmuBoard::Instance().DropRuns())
        if (r.first > first && r.first < last)
            out.emplace_back(r.first, r.count);
    return out;
}

inline uint64_t RunsTotal(const PacketRuns& runs)
{
    uint64_t n = 0;
    for (const auto& r : runs)
        n += r.second;
    return n;
}

// The first packet the board handed over after packet `after` (-1: from
// the stream's start on), past any run of packets it dropped there.
inline uint64_t FirstHandedOverAfter(int64_t after)
{
    uint64_t next = static_cast<uint64_t>(after + 1);
    // The runs come in order and never touch: one pass moves past them.
    for (const EmuDropRun& r : CEmuBoard::Instance().DropRuns())
        if (next >= r.first && next < r.first + r.count)
            next = r.first + r.count;
    return next;
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVANE_USB", "emulator", 1);
        gs = GuiStatusDefaults();
        ds = std::make_unique<CDataSourceOrvane>(&gs);
        std::memset(FrontEndBlock, 0, sizeof FrontEndBlock);
    }
    void TearDown() override
    {
        ds.reset();
        board().Reset();
    }
    static CEmuBoard& board() { return CEmuBoard::Instance(); }

    // A board with firmware running, opened; the trace starts empty.
    void OpenBoard(EmuBoardConfig cfg = {})
    {
        board().Reset(cfg);
        ASSERT_EQ(ds->Open(), 0);
        board().ClearTrace();
    }

    // The records of the trace with this request code.
    static std::vector<EmuControlRecord> Requests(uint8_t request)
    {
        std::vector<EmuControlRecord> out;
        for (const EmuControlRecord& r : board().Trace())
            if (r.request == request)
                out.push_back(r);
        return out;
    }

    GuiStatus gs{};
    std::unique_ptr<CDataSourceOrvane> ds;
};

}  // namespace boardtest
