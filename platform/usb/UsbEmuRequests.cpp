/*
 * Answers the emulated board's control transfers and keeps the register state behind them. Handle
 * first takes the standard requests accepted in both states, then sends vendor requests to
 * HandleBoot before the firmware starts or to HandleFirmware afterwards, reporting anything the
 * board itself must do as an EmuRequestEffect. The FPGA passes through phases: an accepted reset
 * enters phase 1, bitstream chunks move it to phase 2, and a good status read in phase 2 marks it
 * configured. Register writes count only once it is configured, and register 0 decides run or
 * stop. Synthesizer writes recompute the ADC clock.
 */
#include "platform/usb/UsbEmuRequests.h"

#include "platform/usb/UsbDevice.h"
#include "platform/usb/UsbEmuBoard.h"

#include <algorithm>
#include <cstring>

void CEmuRequests::Clear()
{
    // Unlike LoseFpga, power-up also clears the firmware byte count, load count, synthesizer, ADC
    // and front-end state.
    _firmwareBytes = 0;
    _fpgaPhase = 0;
    _fpgaBytes = 0;
    _fpgaConfigured = false;
    _fpgaLoads = 0;
    _synth.fill(0);
    _adc.fill(0);
    _adcReadout = false;
    _fpgaReg.fill(0);
    _frontEnd.fill(0);
    _adcClock = 0;
}

void CEmuRequests::LoseFpga()
{
    _fpgaPhase = 0;
    _fpgaConfigured = false;
    _fpgaReg.fill(0);
}

bool CEmuRequests::Handle(const EmuBoardConfig& cfg, bool firmware, uint8_t requestType, uint8_t request,
                          uint16_t value, uint16_t index, uint8_t* data, uint32_t* length, EmuRequestEffect* effect)
{
    *effect = EmuRequestEffect::None;
    // Standard requests the host may send in both states.
    if (requestType == USB_STD_ENDPOINT_OUT && request == USB_REQ_CLEAR_FEATURE &&
        value == USB_FEATURE_ENDPOINT_HALT) {
        *length = 0;
        // Clearing a halt is accepted only for endpoint 0x81 and only while the firmware runs; the
        // boot loader stalls it.
        return index == 0x81 && firmware;
    }
    // A standard interface OUT request; only alternate setting 0 of interface 0 is accepted.
    if (requestType == 0x01 && request == 0x0B) {  // SET_INTERFACE
        *length = 0;
        return value == 0 && index == 0;
    }
    if (requestType == USB_STD_DEVICE_IN && request == USB_REQ_GET_STATUS) {  // bus powered, no remote wake-up
        // GET_STATUS needs room for its two status bytes.
        if (*length < 2 || data == nullptr || value != 0 || index != 0)
            return false;
        data[0] = data[1] = 0;
        *length = 2;
        return true;
    }
    // The direction bit is masked off, so vendor requests in either direction pass; every other
    // type stalls.
    if ((requestType & 0x7F) != USB_VENDOR_OUT)
        return false;
    // A zero-length transfer may come without a buffer, but one carrying data may not.
    if (*length > 0 && data == nullptr)
        return false;
    return firmware ? HandleFirmware(cfg, requestType, request, value, index, data, length, effect)
                    : HandleBoot(requestType, request, length, effect);
}

bool CEmuRequests::HandleBoot(uint8_t requestType, uint8_t request, uint32_t* length, EmuRequestEffect* effect)
{
    // The controller's boot loader knows one request: 0xA0, RAM download,
    // or with no data, start at the address.
    if (request != 0xA0 || requestType != USB_VENDOR_OUT)
        return false;
    // Each download chunk may hold at most 4096 bytes and adds to the byte count; a zero-length
    // request is the start.
    if (*length > 4096)
        return false;
    if (*length > 0) {
        _firmwareBytes += *length;
        return true;
    }
    if (_firmwareBytes == 0)
        return true;  // nothing loaded: the jump lands nowhere, the board stays as it is
    *effect = EmuRequestEffect::FirmwareStart;
    return true;
}

bool CEmuRequests::HandleFirmware(const EmuBoardConfig& cfg, uint8_t requestType, uint8_t request, uint16_t value,
                                  uint16_t index, uint8_t* data, uint32_t* length, EmuRequestEffect* effect)
{
    const bool in = (requestType & 0x80) != 0;
    const uint32_t len = *length;
    switch (request) {
    case 0xA2: {  // EEPROM text block
        // Value 0x0040 selects the serial text and 0x0080 the hardware text, both only at index
        // 0x01A2.
        if (!in || !cfg.hasEeprom || index != 0x01A2 || (value != 0x0040 && value != 0x0080))
            return false;
        uint8_t block[64];
        if (cfg.eepromErased) {
            std::memset(block, 0xFF, sizeof block);
        } else {
            std::memset(block, 0, sizeof block);
            const std::string& text = value == 0x0040 ? cfg.serial : cfg.hardware;
            // Text is cut to 63 bytes so the zeroed 64-byte block always ends in a zero; an erased
            // EEPROM reads all 0xFF.
            std::memcpy(block, text.data(), std::min<size_t>(text.size(), 63));
        }
        *length = std::min<uint32_t>(len, 64);
        std::memcpy(data, block, *length);
        return true;
    }
    case 0xB0:  // firmware version
        if (!in)
            return false;
        *length = std::min<uint32_t>(len, 3);
        // Up to three version bytes, fewer if the host asked for fewer.
        std::memcpy(data, cfg.firmwareVersion.data(), *length);
        return true;
    case 0xC1:  // FPGA reset
        if (!in || len < 1)
            return false;
        data[0] = cfg.fpgaResetAnswer;
        *length = 1;
        // Only an answer with bit 0 set resets the FPGA and stops the stream; otherwise nothing
        // changes beyond the answer byte.
        if (cfg.fpgaResetAnswer & 1) {
            _fpgaPhase = 1;
            _fpgaBytes = 0;
            _fpgaConfigured = false;
            _fpgaReg.fill(0);
            *effect = EmuRequestEffect::StreamStop;
        }
        return true;
    case 0xC2:  // bitstream chunk
        if (in || len > 512)
            return false;
        // Chunks sent outside a reset sequence are accepted but change nothing.
        if (_fpgaPhase != 0) {
            _fpgaPhase = 2;
            _fpgaBytes += len;
        }
        return true;
    case 0xC3: {  // FPGA status
        if (!in || len < 1)
            return false;
        uint8_t status;
        if (_fpgaPhase == 1) {
            status = cfg.fpgaStatusAfterReset;
        } else if (_fpgaPhase == 2) {
            status = cfg.fpgaStatusAfterLoad;
            // The first phase-2 read with bit 0 clear after a non-empty load marks the FPGA
            // configured and counts one load; later reads do not count again, and the status keeps
            // coming from the config while the phase stays 2.
            if ((status & 1) == 0 && _fpgaBytes > 0 && !_fpgaConfigured) {
                _fpgaConfigured = true;
                ++_fpgaLoads;
            }
        } else {
            // Outside a load sequence the status reflects only whether the FPGA is configured.
            status = _fpgaConfigured ? 0 : 1;
        }
        data[0] = status;
        *length = 1;
        return true;
    }
    case 0xC4:  // FPGA register
        if (in || len != 5)
            return false;
        // Writes to an unconfigured FPGA are accepted and dropped; the value is big-endian in
        // bytes 1 to 4, e.g. 00 00 00 00 2E writes 0x2E to register 0.
        if (_fpgaConfigured)
            *effect = WriteFpgaRegister(data[0], (uint32_t(data[1]) << 24) | (uint32_t(data[2]) << 16) |
                                                     (uint32_t(data[3]) << 8) | uint32_t(data[4]));
        return true;
    case 0xC6:  // clock synthesizer
        if (in) {
            // Only index 0x13 can be read; writes carry no data and put the low byte of value into
            // registers 1 to 18, leaving slot 0 unused.
            if (index != 0x13 || len < 1)
                return false;
            data[0] = cfg.synthStatus;
            *length = 1;
            return true;
        }
        if (len != 0 || index < 1 || index > 18)
            return false;
        _synth[index] = static_cast<uint8_t>(value);
        UpdateClock();
        return true;
    case 0xC7:  // ADC register
        if (in) {
            if (len < 1)
                return false;
            uint8_t v = 0;
            // Reads give 0 until readout is enabled; the configured mismatch register then answers
            // its configured value in place of the stored one.
            if (_adcReadout)
                v = (static_cast<int>(index & 0xFF) == cfg.adcMismatchRegister) ? cfg.adcMismatchValue
                                                                              : _adc[index & 0xFF];
            data[0] = v;
            *length = 1;
            return true;
        }
        if (len != 0)
            return false;
        // Register 0 controls the rest: bit 1 clears every ADC register and ends readout,
        // otherwise bit 0 turns readout on or off.
        if ((index & 0xFF) == 0) {
            if (value & 2) {
                _adc.fill(0);
                _adcReadout = false;
            } else {
                _adcReadout = (value & 1) != 0;
            }
        } else {
            _adc[index & 0xFF] = static_cast<uint8_t>(value);
        }
        return true;
    case 0xC8:  // front-end block
        // The front-end block must be exactly six bytes.
        if (in || len != 6)
            return false;
        std::memcpy(_frontEnd.data(), data, 6);
        return true;
    default:
        return false;
    }
}

EmuRequestEffect CEmuRequests::WriteFpgaRegister(uint8_t reg, uint32_t value)
{
    // Registers beyond the sixteen kept are ignored, and only register 0 has an effect: 0x2E runs
    // the stream and any other value stops it.
    if (reg >= _fpgaReg.size())
        return EmuRequestEffect::None;
    _fpgaReg[reg] = value;
    if (reg != 0)
        return EmuRequestEffect::None;
    return value == 0x2E ? EmuRequestEffect::StreamRun : EmuRequestEffect::StreamStop;
}

void CEmuRequests::UpdateClock()
{
    // The synthesizer's output follows its divider registers; two settings
    // are known to this board.
    if (_synth[6] == 0x32 && _synth[8] == 0x20 && _synth[9] == 0x13)
        _adcClock = 250000000.0;
    else if (_synth[6] == 0x30 && _synth[8] == 0x00 && _synth[9] == 0x14)
        _adcClock = 200000000.0;
    else
        _adcClock = 0;
}

uint32_t CEmuRequests::FpgaRegister(int n) const
{
    // Indices out of range read as 0.
    return (n >= 0 && n < static_cast<int>(_fpgaReg.size())) ? _fpgaReg[static_cast<size_t>(n)] : 0;
}

uint8_t CEmuRequests::SynthRegister(int n) const
{
    return (n >= 0 && n < static_cast<int>(_synth.size())) ? _synth[static_cast<size_t>(n)] : 0;
}
