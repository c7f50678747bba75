// The board maker's files the board start-up reads from the working
// directory, and how the build's stand-ins for them are told apart.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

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

// True when the open file is one of those stand-ins. Reads the file's head
// and puts the read position back at the start.
bool BoardFileIsPlaceholder(FILE* f);

// The console line naming the four files and the folder they belong in (the
// working directory), for a real board that lacks one of them.
std::string BoardFilesHint();
