// RDS programme service name and radiotext shown as UTF-8: each received
// byte is a character of the RDS basic character table (IEC 62106, annex E,
// table E.1), mapped to its Unicode code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Code point of an RDS character code; 0 for codes that show nothing (the
// control codes 0x00-0x1F and 0xFF), which end a text.
uint32_t RdsCodePoint(uint8_t code);

// Converts a received text (at most 64 bytes are read; the text ends at the
// first code that maps to 0) into UTF-8 of at most 254 bytes.
std::string RdsToUtf8(const char* text, std::size_t size);
