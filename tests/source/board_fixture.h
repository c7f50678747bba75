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
#include <vector>

#include "platform/usb/EmuPacketRuns.h"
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

// How long a wait for something a test can observe goes on before it gives
// up. Only a failing run waits that long: on a loaded machine a thread that
// was just started may not run for many seconds.
constexpr int kGiveUpMs = 120000;

// The board's packet runs, for the tests in this namespace.
using emutest::BoardDropsBetween;
using emutest::FirstHandedOverAfter;
using emutest::MissingRuns;
using emutest::PacketRuns;
using emutest::RunsTotal;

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
