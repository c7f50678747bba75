/*
 * Helpers over the CUsbDevice interface: vendor control requests in both directions that succeed
 * only when the whole length moved, and a GET_STATUS probe that tells whether a handle still
 * answers. When a device is opened, an environment variable chooses between the emulated back end
 * and the libusb one.
 */
#include "platform/usb/UsbDevice.h"

#include <cstdlib>
#include <cstring>

#include "platform/usb/UsbEmuDevice.h"
#include "platform/usb/UsbLibusb.h"

const char* UsbXferStatusText(UsbXferStatus status)
{
    switch (status) {
    case UsbXferStatus::Idle: return "idle";
    case UsbXferStatus::Pending: return "pending";
    case UsbXferStatus::Completed: return "completed";
    case UsbXferStatus::Error: return "error";
    case UsbXferStatus::Stall: return "stall";
    case UsbXferStatus::Overflow: return "overflow";
    case UsbXferStatus::Cancelled: return "cancelled";
    case UsbXferStatus::NoDevice: return "no device";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "?";
}

bool UsbVendorOut(CUsbDevice* dev, uint8_t request, uint16_t value, uint16_t index, const void* data,
                  uint32_t length, uint32_t* moved)
{
    uint32_t len = length;
    bool ok = false;
    // A null device, or a nonzero length with no buffer, never reaches the device; len is then 0,
    // so the caller sees nothing moved.
    if (dev != nullptr && (length == 0 || data != nullptr)) {
        // The transfer does not write into an OUT buffer; the cast only fits
        // the one signature shared by both directions.
        ok = dev->ControlTransfer(USB_VENDOR_OUT, request, value, index,
                                  const_cast<uint8_t*>(static_cast<const uint8_t*>(data)), &len);
    } else {
        len = 0;
    }
    if (moved != nullptr)
        *moved = len;
    // A short transfer counts as failure: asking for 8 bytes and moving 6 returns false, with
    // *moved set to 6.
    return ok && len == length;
}

bool UsbVendorIn(CUsbDevice* dev, uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length,
                 uint32_t* moved)
{
    uint32_t len = length;
    bool ok = false;
    if (dev != nullptr && (length == 0 || data != nullptr))
        ok = dev->ControlTransfer(USB_VENDOR_IN, request, value, index, static_cast<uint8_t*>(data), &len);
    else
        len = 0;
    if (moved != nullptr)
        *moved = len;
    return ok && len == length;
}

bool UsbDeviceAnswers(CUsbDevice* dev)
{
    uint8_t status[2] = {};
    uint32_t len = sizeof status;
    // Both conditions are needed: the device must accept the transfer and must return both status
    // bytes. What those bytes contain is ignored.
    return dev != nullptr && dev->ControlTransfer(USB_STD_DEVICE_IN, USB_REQ_GET_STATUS, 0, 0, status, &len) &&
           len == sizeof status;
}

bool UsbUseEmulator()
{
    const char* v = std::getenv("ORVANE_USB");
    // Only the exact value selects the emulator; any other value, or none, falls through to
    // libusb.
    return v != nullptr && std::strcmp(v, "emulator") == 0;
}

std::unique_ptr<CUsbDevice> UsbOpenDevice(uint16_t vendorId, uint16_t productId)
{
    if (UsbUseEmulator())
        return UsbEmuOpenDevice(vendorId, productId);
    return UsbLibusbOpenDevice(vendorId, productId);
}
