// libusb-1.0 back end of our USB layer, for the real board. Each open device
// has its own libusb context and one thread that handles its events, so the
// bulk ring's completions arrive whatever the other threads are doing.
#pragma once

#include <memory>

#include "platform/usb/UsbDevice.h"

// Opens the first device with that vendor and product id; null when there is
// none or it cannot be opened (for example no access rights: see the udev
// rule shipped beside this file).
std::unique_ptr<CUsbDevice> UsbLibusbOpenDevice(uint16_t vendorId, uint16_t productId);
