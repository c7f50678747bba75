// The board maker's files on the real-board path: the data source's start-up
// through the libusb back end (the board emulated at the usbfs level, see
// tests/platform/usb/UsbfsBoard.h) never sends the emulated board's
// placeholder firmware or bitstream (nor the unmarked ones of builds before
// the mark), fails as for a missing file and names
// the four files and their folder on the console; the maker's files (any
// file without the placeholder mark) are sent as before.
//
// Runs under umockdev-wrapper (see this folder's CMakeLists).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/usb/UsbfsBoard.h"
#include "source/DataSourceOrvane.h"
#include "source/FrontEndBlock.h"
#include "tools/TestImages.h"

namespace {

// What stands under the file's name: the build's marked stand-in, nothing,
// a stand-in of a build before the mark (a run folder not rebuilt since), or
// the board maker's file.
enum class Content { Placeholder, Missing, EarlierStandIn, MakersFile };

struct Case {
    const char* name;
    bool firmwareRunning;  // false: the board comes up without firmware
    const char* file;
    Content content;
    int open;          // what Open returns
    uint8_t request;   // the request that carries the file
    bool sent;         // whether any transfer of that request went out
    const char* says;  // a console line (part) besides the files' line; may be empty
    bool namesFiles;   // the line naming the four files and their folder
};

const Case kCases[] = {
    {"placeholder firmware", false, "qd310_v13_00_00.img", Content::Placeholder, -21, 0xA0, false,
     "qd310_v13_00_00.img is the emulated board's placeholder, not the board maker's firmware: not sent to the "
     "board",
     true},
    {"earlier build's firmware stand-in", false, "qd310_v13_00_00.img", Content::EarlierStandIn, -21, 0xA0, false,
     "qd310_v13_00_00.img is the emulated board's placeholder, not the board maker's firmware: not sent to the "
     "board",
     true},
    {"missing firmware", false, "qd310_v13_00_00.img", Content::Missing, -21, 0xA0, false, "Error -1", true},
    // The usbfs bus does not re-enumerate the board after the download: the
    // start-up then fails at looking for the board with firmware.
    {"maker's firmware", false, "qd310_v13_00_00.img", Content::MakersFile, -20, 0xA0, true, "ok", false},
    {"placeholder bitstream", true, "top_qd310_250p.bin", Content::Placeholder, -2, 0xC2, false,
     "FPGA configuration file top_qd310_250p.bin is the emulated board's placeholder, not the board maker's "
     "bitstream: not sent to the board",
     true},
    {"earlier build's bitstream stand-in", true, "top_qd310_250p.bin", Content::EarlierStandIn, -2, 0xC2, false,
     "FPGA configuration file top_qd310_250p.bin is the emulated board's placeholder, not the board maker's "
     "bitstream: not sent to the board",
     true},
    {"missing bitstream", true, "top_qd310_250p.bin", Content::Missing, -2, 0xC2, false,
     "FPGA configuration file top_qd310_250p.bin not found", true},
    {"maker's bitstream", true, "top_qd310_250p.bin", Content::MakersFile, 0, 0xC2, true, "Ok", false},
};

std::vector<uint8_t> makersFile(const std::string& name)
{
    if (name.ends_with(".img"))
        return BuildFirmwareImage({{0x40003000u, std::vector<uint8_t>(512, 0x11)}}, 0x40003000u);
    std::vector<uint8_t> v(700);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 7);
    return v;
}

class BoardFilesTest : public usbfs::UsbfsFixture {
protected:
    void SetUp() override
    {
        _dir = std::filesystem::temp_directory_path() / ("orvane-usbfs-files-" + std::to_string(getpid()));
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        _old = std::filesystem::current_path();
        std::filesystem::current_path(_dir);
        ASSERT_EQ(WriteTestImages(_dir.string(), true), 4);
    }
    void TearDown() override
    {
        ds.reset();
        usbfs::UsbfsFixture::TearDown();
        std::filesystem::current_path(_old);
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

    std::filesystem::path _dir, _old;
    GuiStatus gs{};
    std::unique_ptr<CDataSourceOrvane> ds;
};

TEST_F(BoardFilesTest, RealBoardTakesOnlyTheMakersFiles)
{
    const std::string filesLine = "The board maker's files qd310_v13_00_00.img, qd310_v12_noeeprom.img, "
                                  "top_qd310_250p.bin and top_qd310_200p.bin belong in " +
                                  std::filesystem::current_path().string() + "\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(WriteTestImages(_dir.string(), true), 4);
        if (c.content == Content::Missing) {
            std::filesystem::remove(c.file);
        } else if (c.content == Content::EarlierStandIn) {
            const std::string name = c.file;
            ASSERT_TRUE(WriteFileBytes(c.file, name.ends_with(".img")
                                                   ? EarlierTestFirmwareImage()
                                                   : EarlierTestBitstream(TEST_BITSTREAM_250_BYTES, 250)));
        } else if (c.content == Content::MakersFile) {
            ASSERT_TRUE(WriteFileBytes(c.file, makersFile(c.file)));
        }

        EmuBoardConfig cfg;
        cfg.firmwareRunning = c.firmwareRunning;
        AttachBoard(cfg, 0x1721, c.firmwareRunning ? 0x0822 : 0x0B22);
        if (HasFatalFailure())
            return;
        gs = GuiStatusDefaults();
        ds = std::make_unique<CDataSourceOrvane>(&gs);
        std::memset(FrontEndBlock, 0, sizeof FrontEndBlock);

        testing::internal::CaptureStdout();
        const int r = ds->Open();
        ds.reset();
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(r, c.open);
        int carried = 0;
        for (const EmuControlRecord& t : CEmuBoard::Instance().Trace())
            carried += t.request == c.request ? 1 : 0;
        EXPECT_EQ(carried > 0, c.sent) << carried << " transfers of request 0x" << std::hex << int(c.request);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find(filesLine) != std::string::npos, c.namesFiles) << out;
        EXPECT_TRUE(state.unknown.empty());

        // The next case puts a fresh board on a fresh bus.
        usbfs::UsbfsFixture::TearDown();
    }
}

}  // namespace
