// Brings the emulated board's sampling chain up by hand (FPGA, clock,
// registers), as the data source would, for tests of the USB layer alone.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/usb/UsbDevice.h"

inline bool EmuWriteReg(CUsbDevice* dev, uint8_t reg, uint32_t value)
{
    const uint8_t b[5] = {reg, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return UsbVendorOut(dev, 0xC4, 0, 0, b, 5);
}

// clockMHz 250 or 200; ctl = REG07; nco = REG03..06; inputs on in the front end.
inline bool EmuBringUp(CUsbDevice* dev, int clockMHz, uint32_t ctl, const int32_t nco[4])
{
    static const uint8_t t250[19] = {0,    0xFA, 0x00, 0x7A, 0xB1, 0x04, 0x32, 0x42, 0x20, 0x13,
                                     0x00, 0x30, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00};
    static const uint8_t t200[19] = {0,    0xFA, 0x00, 0x7A, 0xB1, 0x04, 0x30, 0x42, 0x00, 0x14,
                                     0x00, 0x30, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00};
    const uint8_t* t = clockMHz == 200 ? t200 : t250;
    uint8_t b = 0;
    bool ok = UsbVendorIn(dev, 0xC1, 0, 0, &b, 1);
    for (int r = 1; r <= 18; ++r)
        ok = ok && UsbVendorOut(dev, 0xC6, t[r], static_cast<uint16_t>(r), nullptr, 0);
    uint8_t chunk[256] = {1, 2, 3};
    ok = ok && UsbVendorOut(dev, 0xC2, 0, 0, chunk, sizeof chunk);
    ok = ok && UsbVendorIn(dev, 0xC3, 0, 0, &b, 1) && b == 0;
    ok = ok && EmuWriteReg(dev, 7, ctl);
    for (int i = 0; i < 4; ++i)
        ok = ok && EmuWriteReg(dev, static_cast<uint8_t>(3 + i), static_cast<uint32_t>(nco[i]));
    const uint8_t fe[6] = {0x0F, 0x44, 0, 0, 0, 0};
    ok = ok && UsbVendorOut(dev, 0xC8, 0, 0, fe, 6);
    return ok;
}
