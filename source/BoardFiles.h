// The board maker's files the board start-up reads from the working
// directory, and how the build's stand-ins for them are told apart.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Controller firmware for a board with and without EEPROM; FPGA bitstreams
// for the 250 MHz and the 200 MHz ADC clock.
inline constexpr const char* kBoardFirmwareEeprom = "qd310_v13_00_00.img";
inline constexpr const char* kBoardFirmwareNoEeprom = "qd310_v12_noeeprom.img";
inline constexpr const char* kBoardBitstream250 = "top_qd310_250p.bin";
inline constexpr const char* kBoardBitstream200 = "top_qd310_200p.bin";

// The stand-ins the build writes for the emulated board carry this text
// within their first kBoardPlaceholderSpan bytes. A real board is never sent
// one: its loaders treat such a file as missing.
inline constexpr char kBoardPlaceholderMark[] = "ORVANE PLACEHOLDER";
inline constexpr size_t kBoardPlaceholderSpan = 64;

// Builds before the mark wrote stand-ins without it, and a run folder may
// still hold them until the next build replaces them: bitstreams opening with
// this text, and one firmware image whose first kBoardPlaceholderSpan bytes
// are these (the "CY" header, the first record's length of 2500 words and
// load address 0x40003000, then the first 52 bytes of that record's fill).
inline constexpr char kBoardEarlierBitstreamText[] = "ORVANE TEST BITSTREAM";
inline constexpr unsigned char kBoardEarlierFirmwareHead[kBoardPlaceholderSpan] = {
    0x43, 0x59, 0x1C, 0xB0, 0xC4, 0x09, 0x00, 0x00, 0x00, 0x30, 0x00, 0x40, 0x42, 0x46, 0x74, 0x1E,
    0x2B, 0xDA, 0x91, 0xDD, 0x51, 0x55, 0xE6, 0x63, 0xB1, 0x53, 0x54, 0x46, 0xE4, 0xE2, 0xC2, 0xCD,
    0xC2, 0xE0, 0xFF, 0x4F, 0x6E, 0x3A, 0xCB, 0xF3, 0x51, 0xC8, 0x26, 0x95, 0xC8, 0xB3, 0x4D, 0xEC,
    0x88, 0xA1, 0x04, 0x42, 0xFC, 0x10, 0x1A, 0x57, 0x22, 0xA0, 0x41, 0x37, 0xA6, 0x36, 0xA1, 0x2D,
};

// True when `head`, the first kBoardPlaceholderSpan bytes of a file (fewer
// when the file is shorter), is that of an earlier build's stand-in.
inline bool BoardFileHeadIsEarlierStandIn(std::string_view head)
{
    const std::string_view firmware(reinterpret_cast<const char*>(kBoardEarlierFirmwareHead),
                                    sizeof kBoardEarlierFirmwareHead);
    return head.starts_with(kBoardEarlierBitstreamText) || head == firmware;
}

// True when the open file is one of the stand-ins, marked or of an earlier
// build. Reads the file's head and puts the read position back at the start.
bool BoardFileIsPlaceholder(FILE* f);

// The console line naming the four files and the folder they belong in (the
// working directory), for a real board that lacks one of them.
std::string BoardFilesHint();
