// The libusb back end against a board emulated at the usbfs level (see
// UsbfsBoard.h): finding the board, vendor requests, the bulk ring.
//
// Runs under umockdev-wrapper (see this folder's CMakeLists).
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <vector>

#include "UsbfsBoard.h"

namespace {

// The board with firmware and EEPROM.
class UsbfsTest : public usbfs::UsbfsFixture {
protected:
    void SetUp() override { AttachBoard({}, 0x1721, 0x0822); }
};

TEST_F(UsbfsTest, FindsTheBoardAndCarriesVendorRequests)
{
    // A vendor and product pair that is not attached opens nothing.
    EXPECT_EQ(UsbOpenDevice(0x04B4, 0x00F1), nullptr);
    auto dev = UsbOpenDevice(0x1721, 0x0822);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->VendorId(), 0x1721);
    uint8_t v[3] = {};
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xB0, 0, 0, v, 3));
    EXPECT_EQ(v[0], 13);
    uint8_t block[64] = {};
    // The 0x41 value is refused further down; this one yields the NUL-terminated string the check
    // below compares.
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xA2, 0x40, 0x01A2, block, 64));
    EXPECT_STREQ(reinterpret_cast<char*>(block), "KX4-EMU-000001");
    const uint8_t fe[6] = {1, 0x11, 0, 0, 2, 3};
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC8, 0, 0, fe, 6));
    EXPECT_EQ(CEmuBoard::Instance().FrontEnd(), (std::array<uint8_t, 6>{1, 0x11, 0, 0, 2, 3}));
    // The value carries the register's new contents and the index its number, with no data stage.
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC6, 0x32, 6, nullptr, 0));
    EXPECT_EQ(CEmuBoard::Instance().SynthRegister(6), 0x32);
    // A request the board refuses comes back as a failure.
    EXPECT_FALSE(UsbVendorIn(dev.get(), 0xA2, 0x41, 0x01A2, block, 64));
    // One entry per vendor request in call order; entry 2 is the 0xC8 write with its six bytes,
    // and entry 4 is the refused read.
    const auto trace = CEmuBoard::Instance().Trace();
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(trace[2].data, std::vector<uint8_t>(fe, fe + 6));
    EXPECT_FALSE(trace[4].ok);
    // Any ioctl the emulation did not recognise is recorded here, so this must stay empty.
    EXPECT_TRUE(state.unknown.empty()) << std::hex << "first unknown ioctl 0x" << (state.unknown.empty() ? 0 : state.unknown[0]);
}

TEST_F(UsbfsTest, BulkRingDeliversCancelsAndResets)
{
    auto dev = UsbOpenDevice(0x1721, 0x0822);
    ASSERT_NE(dev, nullptr);
    ASSERT_TRUE(dev->SetAltInterface(0));
    ASSERT_TRUE(dev->ClearHalt(0x81));
    EXPECT_EQ(dev->EndPointOf(0x82), nullptr);
    CUsbBulkEndpoint* ep = dev->EndPointOf(0x81);
    ASSERT_NE(ep, nullptr);
    ASSERT_TRUE(ep->SetSlots(8));
    {
        // The credit is shared with the emulated board, so it is set under its lock: only four
        // transfers get data.
        std::lock_guard lk(state.m);
        state.bulkCredit = 4;
    }
    // Eight slots of 4096 words each, 16384 bytes per transfer.
    std::vector<std::vector<uint32_t>> bufs(8, std::vector<uint32_t>(4096));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(ep->Submit(i, reinterpret_cast<uint8_t*>(bufs[i].data()), 16384));
    EXPECT_FALSE(ep->Submit(0, reinterpret_cast<uint8_t*>(bufs[0].data()), 16384)) << "slot busy";
    uint32_t expect = 0;
    // Slots finish in order with a running word counter, so slot 1 holds 4096 through 8191.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ep->Wait(i, 2000));
        uint32_t got = 0;
        ASSERT_EQ(ep->Finish(i, &got), UsbXferStatus::Completed);
        ASSERT_EQ(got, 16384u);
        EXPECT_EQ(bufs[i][0], expect);
        EXPECT_EQ(bufs[i][4095], expect + 4095);
        expect += 4096;
    }
    EXPECT_FALSE(ep->Wait(4, 100)) << "the board holds the rest";
    EXPECT_EQ(ep->Outstanding(), 4);
    ep->Abort();
    EXPECT_EQ(ep->Outstanding(), 0);
    uint32_t got = 1;
    // An aborted slot reports Idle.
    EXPECT_EQ(ep->Finish(5, &got), UsbXferStatus::Idle);
    ASSERT_TRUE(ep->Reset());
    EXPECT_EQ(state.setInterface, 1);
    // One halt clear comes from the ClearHalt call above, so the second happens by the time Reset
    // returns.
    EXPECT_EQ(state.clearHalt, 2);
    EXPECT_GE(state.claims, 1);
    EXPECT_TRUE(state.unknown.empty()) << std::hex << "first unknown ioctl 0x" << (state.unknown.empty() ? 0 : state.unknown[0]);
}

}  // namespace
