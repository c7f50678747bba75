// The emulated board's control protocol: identities and re-enumeration,
// EEPROM, versions, FPGA, clock synthesizer, ADC read-back, registers, the
// front-end block, fault injection, the trace of control transfers and the
// standard GET_STATUS that tells a live handle from a dead one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/usb/UsbDevice.h"
#include "platform/usb/UsbEmuBoard.h"

namespace {

// SetUp points ORVANE_USB at the emulator before each test. TearDown resets the one shared board,
// so no configuration, fault or trace carries over into the next test.
class EmuBoardTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("ORVANE_USB", "emulator", 1); }
    void TearDown() override { CEmuBoard::Instance().Reset(); }

    static std::unique_ptr<CUsbDevice> open(uint16_t vid, uint16_t pid) { return UsbOpenDevice(vid, pid); }
    // A reference to the process-wide board. Each Reset(cfg) replaces its whole state, and a
    // handle opened before a reset stops answering, as the power-cycle test shows.
    CEmuBoard& board = CEmuBoard::Instance();
};

TEST_F(EmuBoardTest, EnumeratesWithTheIdentityOfItsState)
{
    // The four cases cover each combination of EEPROM present and firmware running, and each
    // combination enumerates under exactly one vendor:product pair.
    struct Case {
        bool eeprom, fw;
        uint16_t vid, pid;
    } cases[] = {
        {true, true, 0x1721, 0x0822},
        {true, false, 0x1721, 0x0B22},
        {false, true, 0x04B4, 0x00F1},
        {false, false, 0x04B4, 0x00F3},
    };
    for (const Case& c : cases) {
        EmuBoardConfig cfg;
        cfg.hasEeprom = c.eeprom;
        cfg.firmwareRunning = c.fw;
        board.Reset(cfg);
        auto dev = open(c.vid, c.pid);
        ASSERT_NE(dev, nullptr) << std::hex << c.vid << ":" << c.pid;
        EXPECT_EQ(dev->VendorId(), c.vid);
        EXPECT_EQ(dev->ProductId(), c.pid);
        // The other three identities are not there.
        for (const Case& o : cases) {
            if (o.vid != c.vid || o.pid != c.pid) {
                EXPECT_EQ(open(o.vid, o.pid), nullptr);
            }
        }
    }
    // With present cleared, the board answers under no identity, not even the usual firmware one.
    EmuBoardConfig absent;
    absent.present = false;
    board.Reset(absent);
    EXPECT_EQ(open(0x1721, 0x0822), nullptr);
}

TEST_F(EmuBoardTest, BootLoaderTakesFirmwareAndReEnumerates)
{
    EmuBoardConfig cfg;
    cfg.firmwareRunning = false;
    // The test sleeps 120 ms after the download, well past this 50 ms delay, before it looks for
    // the firmware identity.
    cfg.reenumerateDelayMs = 50;
    board.Reset(cfg);
    auto boot = open(0x1721, 0x0B22);
    ASSERT_NE(boot, nullptr);
    // Only the download request is known to the boot loader.
    uint8_t v[3];
    // The version request 0xB0 fails here because only request 0xA0 is served in this state.
    EXPECT_FALSE(UsbVendorIn(boot.get(), 0xB0, 0, 0, v, 3));
    uint8_t chunk[4096] = {};
    // One 4096-byte chunk, then a zero-length write that ends the download. FirmwareBytes later
    // counts 4096, so the empty write adds nothing.
    EXPECT_TRUE(UsbVendorOut(boot.get(), 0xA0, 0x3000, 0x4000, chunk, sizeof chunk));
    EXPECT_TRUE(UsbVendorOut(boot.get(), 0xA0, 0x3000, 0x4000, nullptr, 0));
    // Gone from the bus at once, back with the firmware identity later.
    EXPECT_FALSE(UsbVendorOut(boot.get(), 0xA0, 0x3000, 0x4000, chunk, 4));
    EXPECT_EQ(open(0x1721, 0x0B22), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    auto fw = open(0x1721, 0x0822);
    ASSERT_NE(fw, nullptr);
    EXPECT_TRUE(UsbVendorIn(fw.get(), 0xB0, 0, 0, v, 3));
    EXPECT_EQ(board.FirmwareBytes(), 4096u);
}

TEST_F(EmuBoardTest, NoReEnumerationLeavesTheBusEmpty)
{
    EmuBoardConfig cfg;
    cfg.firmwareRunning = false;
    // With reenumerate cleared, the board leaves the bus after the download and never returns, so
    // Identity still reports nothing after 150 ms.
    cfg.reenumerate = false;
    board.Reset(cfg);
    auto boot = open(0x1721, 0x0B22);
    ASSERT_NE(boot, nullptr);
    uint8_t chunk[16] = {};
    ASSERT_TRUE(UsbVendorOut(boot.get(), 0xA0, 0, 0x4000, chunk, 16));
    ASSERT_TRUE(UsbVendorOut(boot.get(), 0xA0, 0, 0x4000, nullptr, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    uint16_t vid, pid;
    EXPECT_FALSE(board.Identity(&vid, &pid));
}

TEST_F(EmuBoardTest, EepromBlocksAndVersion)
{
    EmuBoardConfig cfg;
    cfg.serial = "SN-42";
    cfg.hardware = "HW-7";
    cfg.firmwareVersion = {13, 1, 2};
    board.Reset(cfg);
    auto dev = open(0x1721, 0x0822);
    ASSERT_NE(dev, nullptr);
    uint8_t block[64];
    // EEPROM blocks are read with index 0x01A2: value 0x0040 selects the serial block and 0x0080
    // the hardware block. The offset 0x0041, between them, is refused.
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xA2, 0x0040, 0x01A2, block, 64));
    EXPECT_STREQ(reinterpret_cast<char*>(block), "SN-42");
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xA2, 0x0080, 0x01A2, block, 64));
    EXPECT_STREQ(reinterpret_cast<char*>(block), "HW-7");
    EXPECT_FALSE(UsbVendorIn(dev.get(), 0xA2, 0x0041, 0x01A2, block, 64));
    uint8_t v[3];
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xB0, 0, 0, v, 3));
    EXPECT_EQ(v[0], 13);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 2);

    // An erased EEPROM reads back as 0xFF in all 64 bytes of a block.
    cfg.eepromErased = true;
    board.Reset(cfg);
    dev = open(0x1721, 0x0822);
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xA2, 0x0040, 0x01A2, block, 64));
    for (uint8_t b : block)
        EXPECT_EQ(b, 0xFF);
}

TEST_F(EmuBoardTest, FpgaResetLoadAndStatus)
{
    // The FPGA is configured only if request 0xC1 answers with bit 0 set, at least one chunk
    // arrives and the status after load is 0. FpgaLoads counts only those loads.
    struct Case {
        uint8_t resetAnswer, afterReset, afterLoad;
        uint32_t bytes;
        bool configured;
    } cases[] = {
        {1, 0, 0, 1000, true},   // good load
        {1, 0, 1, 1000, false},  // configuration error
        {1, 0, 0, 0, false},     // nothing sent
        {0, 0, 0, 1000, false},  // reset refused: chunks go nowhere
        {1, 1, 0, 1000, true},   // status after reset reads 1, a load still completes
    };
    for (const Case& c : cases) {
        EmuBoardConfig cfg;
        cfg.fpgaResetAnswer = c.resetAnswer;
        cfg.fpgaStatusAfterReset = c.afterReset;
        cfg.fpgaStatusAfterLoad = c.afterLoad;
        board.Reset(cfg);
        auto dev = open(0x1721, 0x0822);
        uint8_t b = 0xFF;
        ASSERT_TRUE(UsbVendorIn(dev.get(), 0xC1, 0, 0, &b, 1));
        EXPECT_EQ(b, c.resetAnswer);
        ASSERT_TRUE(UsbVendorIn(dev.get(), 0xC3, 0, 0, &b, 1));
        // After a refused reset the status value is not defined by the case, so it is checked only
        // when the reset was accepted.
        if (c.resetAnswer & 1) {
            EXPECT_EQ(b, c.afterReset);
        }
        uint8_t chunk[512] = {};
        // Data goes out in chunks of at most 512 bytes. For 1000 bytes that is one chunk of 512
        // and one of 488.
        for (uint32_t sent = 0; sent < c.bytes; sent += 512)
            ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC2, 0, 0, chunk, std::min<uint32_t>(512, c.bytes - sent)));
        // The status read after the chunks is what completes the load, so FpgaConfigured is
        // checked only after it.
        ASSERT_TRUE(UsbVendorIn(dev.get(), 0xC3, 0, 0, &b, 1));
        EXPECT_EQ(board.FpgaConfigured(), c.configured);
        EXPECT_EQ(board.FpgaLoads(), c.configured ? 1 : 0);
    }
    // A chunk above 512 bytes is refused.
    board.Reset();
    auto dev = open(0x1721, 0x0822);
    std::vector<uint8_t> big(513);
    EXPECT_FALSE(UsbVendorOut(dev.get(), 0xC2, 0, 0, big.data(), 513));
}

TEST_F(EmuBoardTest, SynthesizerTablesSetTheAdcClock)
{
    // Two full tables for registers 1 to 18. Entry 0 is never sent.
    const uint8_t t250[19] = {0,    0xFA, 0x00, 0x7A, 0xB1, 0x04, 0x32, 0x42, 0x20, 0x13,
                              0x00, 0x30, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00};
    const uint8_t t200[19] = {0,    0xFA, 0x00, 0x7A, 0xB1, 0x04, 0x30, 0x42, 0x00, 0x14,
                              0x00, 0x30, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00};
    board.Reset();
    auto dev = open(0x1721, 0x0822);
    uint8_t st = 0;
    // Read-back works only for register 0x13 and fails for 0x12.
    EXPECT_TRUE(UsbVendorIn(dev.get(), 0xC6, 0, 0x13, &st, 1));
    EXPECT_FALSE(UsbVendorIn(dev.get(), 0xC6, 0, 0x12, &st, 1));
    // The clock stays at zero until a whole table has been written.
    EXPECT_EQ(board.AdcClockHz(), 0.0);
    // Each register write carries the byte in the value field and the register number in the index
    // field.
    for (int r = 1; r <= 18; ++r)
        ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC6, t250[r], static_cast<uint16_t>(r), nullptr, 0));
    EXPECT_EQ(board.AdcClockHz(), 250e6);
    for (int r = 1; r <= 18; ++r)
        ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC6, t200[r], static_cast<uint16_t>(r), nullptr, 0));
    EXPECT_EQ(board.AdcClockHz(), 200e6);
    // The register keeps the last byte written, here the one from the second table.
    EXPECT_EQ(board.SynthRegister(9), 0x14);
    // Register numbers 0 and 19 lie outside 1 to 18 and are refused.
    EXPECT_FALSE(UsbVendorOut(dev.get(), 0xC6, 1, 19, nullptr, 0));
    EXPECT_FALSE(UsbVendorOut(dev.get(), 0xC6, 1, 0, nullptr, 0));
}

TEST_F(EmuBoardTest, AdcReadBackOnlyWhileEnabledAndMismatchInjection)
{
    EmuBoardConfig cfg;
    // Reads of register 0x01 are set to return 0x3D, while the stored value stays at what the host
    // wrote, 0x3C.
    cfg.adcMismatchRegister = 0x01;
    cfg.adcMismatchValue = 0x3D;
    board.Reset(cfg);
    auto dev = open(0x1721, 0x0822);
    // ADC writes put the register content in the value field and the address in the index field.
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC7, 0x08, 0x25, nullptr, 0));
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC7, 0x3C, 0x01, nullptr, 0));
    uint8_t b = 0xFF;
    // Read-out is not enabled yet, so the read returns 0 rather than the 0x08 just written.
    // Writing value 1 to index 0 enables it.
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xC7, 0, 0x25, &b, 1));
    EXPECT_EQ(b, 0x00) << "read-out disabled";
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC7, 1, 0, nullptr, 0));
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xC7, 0, 0x25, &b, 1));
    EXPECT_EQ(b, 0x08);
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xC7, 0, 0x01, &b, 1));
    EXPECT_EQ(b, 0x3D);
    EXPECT_EQ(board.AdcRegister(0x01), 0x3C);
    // Software reset clears the registers and the read-out.
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC7, 2, 0, nullptr, 0));
    EXPECT_EQ(board.AdcRegister(0x25), 0);
}

TEST_F(EmuBoardTest, RegistersNeedAConfiguredFpgaAndFrontEndIsStored)
{
    board.Reset();
    auto dev = open(0x1721, 0x0822);
    // A register write is five bytes: the register number, then the value most significant byte
    // first. Bytes 00 00 01 30 give 0x130.
    const uint8_t reg7[5] = {0x07, 0x00, 0x00, 0x01, 0x30};
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC4, 0, 0, reg7, 5));
    // The write transfer succeeds, but nothing is stored while the FPGA is unconfigured.
    EXPECT_EQ(board.FpgaRegister(7), 0u) << "no FPGA configuration yet";
    uint8_t b;
    uint8_t chunk[100] = {};
    // A default reset answer, one 100-byte chunk and a status read configure the FPGA.
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xC1, 0, 0, &b, 1));
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC2, 0, 0, chunk, 100));
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xC3, 0, 0, &b, 1));
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC4, 0, 0, reg7, 5));
    EXPECT_EQ(board.FpgaRegister(7), 0x130u);
    const uint8_t nco[5] = {0x03, 0xF1, 0x82, 0xA9, 0x90};
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC4, 0, 0, nco, 5));
    // The bytes F1 82 A9 90 give 0xF182A990. As a signed 32-bit value that is -243095152, so the
    // full 32 bits are kept with their sign.
    EXPECT_EQ(static_cast<int32_t>(board.FpgaRegister(3)), -243095152);
    // Exactly five bytes are required for a register write, and exactly six for the front-end
    // block below.
    EXPECT_FALSE(UsbVendorOut(dev.get(), 0xC4, 0, 0, nco, 4));
    const uint8_t fe[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC8, 0, 0, fe, 6));
    EXPECT_EQ(board.FrontEnd(), (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(UsbVendorOut(dev.get(), 0xC8, 0, 0, fe, 5));
}

TEST_F(EmuBoardTest, FaultsStallOrShortenTheChosenTransfer)
{
    EmuBoardConfig cfg;
    // As the calls below show, each fault names a request, a direction (1 for IN, 0 for OUT), the
    // occurrence it hits (-1 for every one), a kind, and a byte count used by Short.
    cfg.faults = {{0xB0, 1, 1, EmuFaultKind::Stall, 0}, {0xA2, 1, 0, EmuFaultKind::Short, 10},
                  {0xC6, 0, -1, EmuFaultKind::Stall, 0}};
    board.Reset(cfg);
    auto dev = open(0x1721, 0x0822);
    uint8_t v[64];
    // moved starts at 99, so the check after the stall proves the transfer set it to 0.
    uint32_t moved = 99;
    EXPECT_TRUE(UsbVendorIn(dev.get(), 0xB0, 0, 0, v, 3, &moved));  // occurrence 0 passes
    EXPECT_FALSE(UsbVendorIn(dev.get(), 0xB0, 0, 0, v, 3, &moved)); // occurrence 1 stalls
    EXPECT_EQ(moved, 0u);
    // Occurrence 2 of 0xB0 passes again: only occurrence 1 was chosen.
    EXPECT_TRUE(UsbVendorIn(dev.get(), 0xB0, 0, 0, v, 3));
    EXPECT_FALSE(UsbVendorIn(dev.get(), 0xA2, 0x40, 0x01A2, v, 64, &moved));
    EXPECT_EQ(moved, 10u);
    uint8_t st;
    EXPECT_TRUE(UsbVendorIn(dev.get(), 0xC6, 0, 0x13, &st, 1)) << "only the OUT direction stalls";
    EXPECT_FALSE(UsbVendorOut(dev.get(), 0xC6, 1, 1, nullptr, 0));
    EXPECT_FALSE(UsbVendorOut(dev.get(), 0xC6, 1, 2, nullptr, 0));

    // The trace keeps every transfer, failed ones included, with the standard request type: 0xC0
    // for a vendor IN and 0x40 for a vendor OUT.
    const auto trace = board.Trace();
    ASSERT_EQ(trace.size(), 7u);
    EXPECT_TRUE(trace[0].ok);
    EXPECT_FALSE(trace[1].ok);
    EXPECT_EQ(trace[3].request, 0xA2);
    EXPECT_EQ(trace[3].length, 64u);
    EXPECT_EQ(trace[3].moved, 10u);
    EXPECT_EQ(trace[4].requestType, 0xC0);
    EXPECT_EQ(trace[5].requestType, 0x40);
    EXPECT_EQ(trace[5].index, 1);
}

TEST_F(EmuBoardTest, TraceKeepsTheOrderAndTheDataOfEachTransfer)
{
    board.Reset();
    auto dev = open(0x1721, 0x0822);
    const uint8_t fe[6] = {0xF, 0x44, 0, 0, 0x1, 0x83};
    UsbVendorOut(dev.get(), 0xC8, 0, 0, fe, 6);
    // ClearHalt is traced as the standard CLEAR_FEATURE to endpoint 0x81 (type 0x02, request
    // 0x01). SetAltInterface is traced as SET_INTERFACE (request 0x0B).
    dev->ClearHalt(0x81);
    dev->SetAltInterface(0);
    uint8_t v[3];
    UsbVendorIn(dev.get(), 0xB0, 0, 0, v, 3);
    const auto t = board.Trace();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].request, 0xC8);
    EXPECT_EQ(t[0].data, std::vector<uint8_t>(fe, fe + 6));
    EXPECT_EQ(t[1].requestType, 0x02);
    EXPECT_EQ(t[1].request, 0x01);
    EXPECT_EQ(t[1].index, 0x81);
    EXPECT_EQ(t[2].request, 0x0B);
    // The IN entry records the bytes returned. The default configuration reports version 13.0.0.
    EXPECT_EQ(t[3].data, (std::vector<uint8_t>{13, 0, 0}));
}

TEST_F(EmuBoardTest, PowerCycleKillsOldHandles)
{
    board.Reset();
    auto dev = open(0x1721, 0x0822);
    EXPECT_TRUE(UsbDeviceAnswers(dev.get()));
    // A reset while a handle is open acts as a power cycle. The old handle fails control transfers
    // and no longer finds its bulk endpoint.
    board.Reset();
    uint8_t v[3];
    EXPECT_FALSE(UsbVendorIn(dev.get(), 0xB0, 0, 0, v, 3));
    EXPECT_EQ(dev->EndPointOf(0x81), nullptr);
    EXPECT_FALSE(UsbDeviceAnswers(dev.get()));
    EXPECT_TRUE(UsbDeviceAnswers(open(0x1721, 0x0822).get())) << "a new handle";
}

// GET_STATUS is answered by the boot loader too, and changes nothing.
TEST_F(EmuBoardTest, GetStatusAnswersInBothStatesAndChangesNothing)
{
    // GET_STATUS is tried in both states: boot loader with product 0x0B22 and firmware with
    // 0x0822.
    for (const bool firmware : {false, true}) {
        EmuBoardConfig cfg;
        cfg.firmwareRunning = firmware;
        board.Reset(cfg);
        auto dev = open(0x1721, firmware ? 0x0822 : 0x0B22);
        ASSERT_NE(dev, nullptr);
        uint8_t status[2] = {0xFF, 0xFF};
        uint32_t len = 2;
        // len carries the buffer size in and the number of bytes moved out. The answer is two zero
        // bytes, and the FPGA and firmware counters stay at zero.
        EXPECT_TRUE(dev->ControlTransfer(USB_STD_DEVICE_IN, USB_REQ_GET_STATUS, 0, 0, status, &len));
        EXPECT_EQ(len, 2u);
        EXPECT_EQ(status[0], 0);
        EXPECT_EQ(status[1], 0);
        EXPECT_FALSE(board.FpgaConfigured());
        EXPECT_EQ(board.FpgaLoads(), 0);
        EXPECT_EQ(board.FirmwareBytes(), 0u);
    }
}

}  // namespace
