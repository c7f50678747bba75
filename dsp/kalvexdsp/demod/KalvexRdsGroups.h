// RDS block and group layer (IEC 62106 / EN 50067, clauses 2 and 3 and
// Annex B): 26-bit blocks of a 16-bit information word and a 10-bit
// checkword with an offset word added; four blocks A, B, C (or C'), D make a
// group. The syndrome of a received block is the product of its 26 bits
// with the standard's parity-check matrix H (Annex B); an undisturbed block
// has the syndrome of its offset word. This decoder does no error
// correction: a group counts only when all four blocks show their syndrome.
//
// Group decoding fills the station record: programme identification (block
// A), the programme service name (groups 0A/0B: two characters per group
// from block D, segment in the low 2 bits of block B) and the radiotext
// (groups 2A: four characters from blocks C and D; 2B: two from block D;
// segment in the low 4 bits of block B, text A/B flag in bit 4). Indexes
// are masked, so nothing is ever written outside the record.
//
// Characters are stored only when the RDS character table (IEC 62106 Annex
// E) prints them: codes 0x20 to 0xFE. Codes 0x00 to 0x1F and 0xFF are stored
// as a space, except the carriage return 0x0D that ends a radiotext
// (clause 3.1.5.3), which is stored as 0 so the text ends there.
#pragma once

#include <cstdint>

inline constexpr uint32_t RDS_SYNDROME_A = 984;
inline constexpr uint32_t RDS_SYNDROME_B = 980;
inline constexpr uint32_t RDS_SYNDROME_C = 604;
inline constexpr uint32_t RDS_SYNDROME_CP = 972;
inline constexpr uint32_t RDS_SYNDROME_D = 600;

// Offset words (Annex A), for encoders and tests.
inline constexpr uint32_t RDS_OFFSET_A = 0x0FC;
inline constexpr uint32_t RDS_OFFSET_B = 0x198;
inline constexpr uint32_t RDS_OFFSET_C = 0x168;
inline constexpr uint32_t RDS_OFFSET_CP = 0x350;
inline constexpr uint32_t RDS_OFFSET_D = 0x1B4;

// Station data as the decoder keeps it (82 bytes, cleared together).
struct RdsStationRecord {
    char psWork[8];   // programme service name being received
    uint16_t pi;      // programme identification
    char ps[8];       // published copy of psWork
    char rt[64];      // radiotext
};
static_assert(sizeof(RdsStationRecord) == 82, "RDS station record layout");

// Syndrome of a 26-bit block (bit 25 is the first bit received).
uint32_t RdsSyndrome(uint32_t block26);
// The 10-bit checkword of a 16-bit information word (generator polynomial
// x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1), without offset.
uint32_t RdsCheckword(uint16_t info);
// A whole block: info << 10 | (checkword XOR offset).
uint32_t RdsEncodeBlock(uint16_t info, uint32_t offset);
// True when A, B, C (or C') and D show their syndromes.
bool RdsIsGroup(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// The character to store for a received RDS byte (see above); isRt selects
// the radiotext rule for 0x0D.
char RdsStoredChar(uint8_t code, bool isRt);

// Decodes one group into the record. Returns true when its PI differed from
// the stored one (the record and the text A/B flag were cleared first).
bool RdsDecodeGroup(RdsStationRecord& station, uint8_t& textAB, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
