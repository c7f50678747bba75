// CRC-16 of the FIBs (EN 300 401 clause 5.2.1: generator x^16 + x^12 + x^5
// + 1, register preset to all ones, the complement is sent) through the
// byte tables of ".crctabs.dab", loaded once for the whole program.
#pragma once

#include <cstdint>

class CDABCrc {
public:
    // Loads the tables unless already loaded. Throws std::runtime_error
    // "CDABCrc::CDABCrc. File DABCRC_TABS_FNAME not found" or
    // "CJvDABDemodulator: Cant read file DABCRC_TABS_FNAME".
    CDABCrc();
    // len counts the two CRC bytes at the end; false for len < 2.
    bool CheckCrc(const uint8_t* data, int len) const;
};
