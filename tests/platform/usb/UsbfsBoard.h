// A board emulated at the usbfs level for the libusb back end: umockdev
// puts a device with the board's descriptors into a scratch sysfs and /dev,
// and answers the usbfs ioctls libusb sends. Control transfers are passed to
// the emulated board (so they see its real protocol and land in its trace);
// bulk transfers on 0x81 are answered with a counting pattern, a limited
// number at a time, so that cancelling can be tested too.
//
// The programs using it run under umockdev-wrapper (see
// tests/platform/usb/CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/UsbDevice.h"
#include "platform/usb/UsbEmuBoard.h"

namespace usbfs {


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

inline UsbfsBoard* fake = nullptr;

inline void fillPattern(UMockdevIoctlData* urbData)
{
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    auto* words = static_cast<uint32_t*>(urb->buffer);
    for (int i = 0; i < urb->buffer_length / 4; ++i)
        words[i] = fake->bulkCounter++;
    urb->actual_length = urb->buffer_length;
    urb->status = 0;
}

inline gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer)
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
        // Resolving the buffer maps the caller's data into urb->buffer, where
        // the code below reads and writes it; the handle only keeps it alive.
        g_autoptr(UMockdevIoctlData) buf =
            umockdev_ioctl_data_resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer), urb->buffer_length, nullptr);
        (void)buf;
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

// Puts the emulated board, configured and enumerating with the given
// identity, on umockdev's bus as the libusb back end sees it.
class UsbfsFixture : public ::testing::Test {
protected:
    void AttachBoard(const EmuBoardConfig& config, uint16_t vid, uint16_t pid)
    {
        unsetenv("ORVANE_USB");
        CEmuBoard::Instance().Reset(config);
        fake = &state;
        state.generation = CEmuBoard::Instance().Attach(vid, pid);
        ASSERT_NE(state.generation, 0u);
        testbed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper";
        handler = umockdev_ioctl_base_new();
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(onIoctl), nullptr);
        ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed, "/dev/bus/usb/001/002", handler, nullptr));
        // Device (ids little-endian), configuration, interface (vendor class)
        // and endpoint 0x81 (bulk IN, 512 bytes) descriptors.
        char device[40];
        std::snprintf(device, sizeof device, "1201000200000040%02x%02x%02x%02x000000000001", vid & 0xFF, vid >> 8,
                      pid & 0xFF, pid >> 8);
        const std::string sysfs = std::string("P: /devices/pci0000:00/usb1/1-1\n"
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
                                              "H: descriptors=") +
                                  device +
                                  "090219000101008032"
                                  "0904000001ff000000"
                                  "07058102000200\n";
        umockdev_testbed_add_from_string(testbed, sysfs.c_str(), nullptr);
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

}  // namespace usbfs
