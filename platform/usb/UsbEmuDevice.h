// The host's handle on the emulated board: the CUsbDevice back end selected
// by ORVANE_USB=emulator.
#pragma once

#include <memory>

#include "platform/usb/UsbDevice.h"

// Opens the emulated board when it is on the bus with that identity.
std::unique_ptr<CUsbDevice> UsbEmuOpenDevice(uint16_t vendorId, uint16_t productId);
