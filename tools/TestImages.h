// Test stand-ins for the board maker's files: controller firmware images in
// the "CY" record format and FPGA bitstreams. Their contents are dummies;
// the emulated board takes any of them, so that the start-up runs end to
// end without the maker's files. The standard ones carry the placeholder
// mark (source/BoardFiles.h), so a real board is never sent one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FirmwareRecord {
    uint32_t address;
    std::vector<uint8_t> data;  // a multiple of 4 bytes
};

// "CY", two control bytes, the records (length in 32-bit words, address,
// data), then, when withEnd, the end record (length 0, entry address,
// checksum of all data words).
std::vector<uint8_t> BuildFirmwareImage(const std::vector<FirmwareRecord>& records, uint32_t entry,
                                        bool withEnd = true);

// The records of the standard test image: 10000 bytes at 0x40003000 and 256
// bytes at 0x40010000; entry 0x40003000.
std::vector<FirmwareRecord> TestFirmwareRecords();
constexpr uint32_t TEST_FIRMWARE_ENTRY = 0x40003000u;

// A dummy bitstream of the given size (a text header with the placeholder
// mark, then a fixed pattern).
std::vector<uint8_t> BuildTestBitstream(uint32_t size, uint32_t clockMHz);
constexpr uint32_t TEST_BITSTREAM_250_BYTES = 1000;
constexpr uint32_t TEST_BITSTREAM_200_BYTES = 1300;

// The stand-ins that builds before the placeholder mark wrote, byte for
// byte: the firmware image of the standard records without the mark, and
// bitstreams opening with "ORVANE TEST BITSTREAM <clock> MHZ". A run folder
// may still hold them; nothing may send them to a real board.
std::vector<uint8_t> EarlierTestFirmwareImage();
std::vector<uint8_t> EarlierTestBitstream(uint32_t size, uint32_t clockMHz);

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes "qd310_v13_00_00.img", "qd310_v12_noeeprom.img", "top_qd310_250p.bin"
// and "top_qd310_200p.bin" into the folder. Files that already exist are
// kept unless overwrite is set or they are unmarked stand-ins of an earlier
// build. Returns the number of files written, -1 on a write error.
int WriteTestImages(const std::string& folder, bool overwrite);
