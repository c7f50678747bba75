// The libusb back end against a board emulated at the usbfs level: umockdev
// puts a device with the board's descriptors into a scratch sysfs and /dev,
// and answers the usbfs ioctls libusb sends. Control transfers are passed to
// the emulated board (so they see its real protocol and land in its trace);
// bulk transfers on 0x81 are answered with a counting pattern, a limited
// number at a time, so that cancelling can be tested too.
//
// Runs under umockdev-wrapper (see this folder's CMakeLists).
#include <gtest/gtest.h>

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/usb/UsbDevice.h"
#include "platform/usb/UsbEmuBoard.h"

namespace {

struct UsbfsBoard {
    std::mutex m;
    uint32_t generation = 0;
    std::deque<UMockdevIoctlData*> done;     // URBs ready to be reaped
    std::vector<UMockdevIoctlData*> held;    // bulk URBs waiting for credit
    int bulkCredit = 0;                      // bulk URBs still to be answered
    uint32_t bulkCounter = 0;
    int setInterface = 0, clearHalt = 0, claims = 0;
    std::vector<unsigned long> unknown;
};

UsbfsBoard* fake = nullptr;

void fillPattern(UMockdevIoctlData* urbData)
{
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    auto* words = static_cast<uint32_t*>(urb->buffer);
    for (int i = 0; i < urb->buffer_length / 4; ++i)
        words[i] = fake->bulkCounter++;
    urb->actual_length = urb->buffer_length;
    urb->status = 0;
}

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer)
{
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lk(fake->m);
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        g_autoptr(UMockdevIoctlData) d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
        *reinterpret_cast<guint32*>(d->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                               USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
        ++fake->claims;
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_RESETEP:
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_IOCTL:
    case USBDEVFS_GETDRIVER:
        umockdev_ioctl_client_complete(client, -1, ENODATA);  // no kernel driver bound
        return TRUE;
    case USBDEVFS_SETINTERFACE:
        ++fake->setInterface;
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    case USBDEVFS_CLEAR_HALT: {
        ++fake->clearHalt;
        g_autoptr(UMockdevIoctlData) d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
        const unsigned ep = *reinterpret_cast<unsigned int*>(d->data);
        CEmuBoard::Instance().ClearHalt(fake->generation, static_cast<uint8_t>(ep));
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_SUBMITURB: {
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        g_autoptr(UMockdevIoctlData) buf =
            umockdev_ioctl_data_resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer), urb->buffer_length, nullptr);
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            auto* b = static_cast<uint8_t*>(urb->buffer);
            const uint8_t type = b[0], req = b[1];
            const uint16_t value = static_cast<uint16_t>(b[2] | (b[3] << 8));
            const uint16_t index = static_cast<uint16_t>(b[4] | (b[5] << 8));
            uint32_t len = static_cast<uint32_t>(b[6] | (b[7] << 8));
            const bool ok = CEmuBoard::Instance().Control(fake->generation, type, req, value, index, b + 8, &len);
            urb->actual_length = ok ? static_cast<int>(len) : 0;
            urb->status = ok ? 0 : -EPIPE;
            fake->done.push_back(urbData);
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == 0x81) {
            if (fake->bulkCredit > 0) {
                --fake->bulkCredit;
                fillPattern(urbData);
                fake->done.push_back(urbData);
            } else {
                fake->held.push_back(urbData);
            }
        } else {
            umockdev_ioctl_data_unref(urbData);
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
        for (auto it = fake->held.begin(); it != fake->held.end(); ++it) {
            if ((*it)->client_addr == reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data))) {
                auto* urb = reinterpret_cast<usbdevfs_urb*>((*it)->data);
                urb->status = -ENOENT;
                urb->actual_length = 0;
                fake->done.push_back(*it);
                fake->held.erase(it);
                umockdev_ioctl_client_complete(client, 0, 0);
                return TRUE;
            }
        }
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        if (fake->done.empty()) {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        UMockdevIoctlData* urbData = fake->done.front();
        fake->done.pop_front();
        g_autoptr(UMockdevIoctlData) ptr = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
        umockdev_ioctl_data_set_ptr(ptr, 0, urbData);
        umockdev_ioctl_data_unref(urbData);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    default:
        fake->unknown.push_back(request);
        return FALSE;
    }
}

class UsbfsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("ORVANE_USB");
        CEmuBoard::Instance().Reset();
        fake = &state;
        state.generation = CEmuBoard::Instance().Attach(0x1721, 0x0822);
        ASSERT_NE(state.generation, 0u);
        testbed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper";
        handler = umockdev_ioctl_base_new();
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(onIoctl), nullptr);
        ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed, "/dev/bus/usb/001/002", handler, nullptr));
        // Device, configuration, interface (vendor class) and endpoint 0x81
        // (bulk IN, 512 bytes) descriptors of the board with firmware.
        umockdev_testbed_add_from_string(testbed,
                                         "P: /devices/pci0000:00/usb1/1-1\n"
                                         "N: bus/usb/001/002\n"
                                         "E: SUBSYSTEM=usb\n"
                                         "E: DEVTYPE=usb_device\n"
                                         "E: BUSNUM=001\n"
                                         "E: DEVNUM=002\n"
                                         "E: DEVNAME=/dev/bus/usb/001/002\n"
                                         "A: busnum=1\\n\n"
                                         "A: devnum=2\\n\n"
                                         "A: bConfigurationValue=1\\n\n"
                                         "A: speed=480\\n\n"
                                         "H: descriptors=120100020000004021172208000000000001"
                                         "090219000101008032"
                                         "0904000001ff000000"
                                         "07058102000200\n",
                                         nullptr);
    }
    void TearDown() override
    {
        g_clear_object(&handler);
        g_clear_object(&testbed);
        fake = nullptr;
        CEmuBoard::Instance().Reset();
    }

    UsbfsBoard state;
    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* handler = nullptr;
};

TEST_F(UsbfsTest, FindsTheBoardAndCarriesVendorRequests)
{
    EXPECT_EQ(UsbOpenDevice(0x04B4, 0x00F1), nullptr);
    auto dev = UsbOpenDevice(0x1721, 0x0822);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->VendorId(), 0x1721);
    uint8_t v[3] = {};
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xB0, 0, 0, v, 3));
    EXPECT_EQ(v[0], 13);
    uint8_t block[64] = {};
    ASSERT_TRUE(UsbVendorIn(dev.get(), 0xA2, 0x40, 0x01A2, block, 64));
    EXPECT_STREQ(reinterpret_cast<char*>(block), "KX4-EMU-000001");
    const uint8_t fe[6] = {1, 0x11, 0, 0, 2, 3};
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC8, 0, 0, fe, 6));
    EXPECT_EQ(CEmuBoard::Instance().FrontEnd(), (std::array<uint8_t, 6>{1, 0x11, 0, 0, 2, 3}));
    ASSERT_TRUE(UsbVendorOut(dev.get(), 0xC6, 0x32, 6, nullptr, 0));
    EXPECT_EQ(CEmuBoard::Instance().SynthRegister(6), 0x32);
    // A request the board refuses comes back as a failure.
    EXPECT_FALSE(UsbVendorIn(dev.get(), 0xA2, 0x41, 0x01A2, block, 64));
    const auto trace = CEmuBoard::Instance().Trace();
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(trace[2].data, std::vector<uint8_t>(fe, fe + 6));
    EXPECT_FALSE(trace[4].ok);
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
        std::lock_guard lk(state.m);
        state.bulkCredit = 4;
    }
    std::vector<std::vector<uint32_t>> bufs(8, std::vector<uint32_t>(4096));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(ep->Submit(i, reinterpret_cast<uint8_t*>(bufs[i].data()), 16384));
    EXPECT_FALSE(ep->Submit(0, reinterpret_cast<uint8_t*>(bufs[0].data()), 16384)) << "slot busy";
    uint32_t expect = 0;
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
    EXPECT_EQ(ep->Finish(5, &got), UsbXferStatus::Idle);
    ASSERT_TRUE(ep->Reset());
    EXPECT_EQ(state.setInterface, 1);
    EXPECT_EQ(state.clearHalt, 2);
    EXPECT_GE(state.claims, 1);
    EXPECT_TRUE(state.unknown.empty()) << std::hex << "first unknown ioctl 0x" << (state.unknown.empty() ? 0 : state.unknown[0]);
}

}  // namespace
