// The emulated board's control requests and the registers behind them: the
// standard requests the host may send in both states, the boot loader's RAM
// download and start, and with the firmware running the EEPROM text blocks,
// firmware version, FPGA reset/status/bitstream, FPGA registers, clock
// synthesizer, ADC registers with read-back and the front-end block.
//
// FPGA status (request 0xC3, bit 0) as this board defines it: 1 = error,
// the FPGA is not in the state the last step should have left it in (after
// a reset: the old configuration is still active; after the bitstream: the
// configuration did not complete). 0 = good, both after a reset and after a
// complete load. Any non-empty bitstream is accepted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct EmuBoardConfig;

// What a request asks of the board beyond its registers.
enum class EmuRequestEffect {
    None,
    FirmwareStart,  // the boot loader jumps into loaded firmware: off the bus
    StreamRun,      // FPGA register 0 says run
    StreamStop,     // FPGA register 0 says stop, or the FPGA was reset
};

class CEmuRequests {
public:
    // Power-up: every register cleared, the FPGA unconfigured.
    void Clear();
    // The board lost power during a stream: the FPGA's configuration and
    // registers are gone.
    void LoseFpga();

    // Answers one control transfer. `firmware`: the firmware runs, else the
    // boot loader answers. *length holds the bytes asked for and gets the
    // bytes moved; *effect gets what the board has to do beyond its
    // registers. False: the board stalls the request.
    bool Handle(const EmuBoardConfig& cfg, bool firmware, uint8_t requestType, uint8_t request, uint16_t value,
                uint16_t index, uint8_t* data, uint32_t* length, EmuRequestEffect* effect);

    uint32_t FpgaRegister(int n) const;
    const std::array<uint8_t, 6>& FrontEnd() const { return _frontEnd; }
    uint8_t AdcRegister(int n) const { return _adc[static_cast<size_t>(n & 0xFF)]; }
    uint8_t SynthRegister(int n) const;
    double AdcClockHz() const { return _adcClock; }
    bool FpgaConfigured() const { return _fpgaConfigured; }
    int FpgaLoads() const { return _fpgaLoads; }
    uint32_t FirmwareBytes() const { return _firmwareBytes; }

private:
    bool HandleBoot(uint8_t requestType, uint8_t request, uint32_t* length, EmuRequestEffect* effect);
    bool HandleFirmware(const EmuBoardConfig& cfg, uint8_t requestType, uint8_t request, uint16_t value,
                        uint16_t index, uint8_t* data, uint32_t* length, EmuRequestEffect* effect);
    EmuRequestEffect WriteFpgaRegister(uint8_t reg, uint32_t value);
    void UpdateClock();

    uint32_t _firmwareBytes = 0;
    uint8_t _fpgaPhase = 0;             // 0 idle, 1 after reset, 2 loading
    uint32_t _fpgaBytes = 0;
    bool _fpgaConfigured = false;
    int _fpgaLoads = 0;
    std::array<uint8_t, 19> _synth{};
    std::array<uint8_t, 256> _adc{};
    bool _adcReadout = false;
    std::array<uint32_t, 16> _fpgaReg{};
    std::array<uint8_t, 6> _frontEnd{};
    double _adcClock = 0;
};
