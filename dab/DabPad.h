// Programme-associated data of a DAB+ access unit (ETSI EN 300 401 clause 7,
// TS 102 563 clause 5.4): only the fixed part (F-PAD, the last two bytes)
// is inspected and reported; nothing is extracted.
#pragma once

#include <cstdint>

class CDABPad {
public:
    // PAD bytes of one AU; returns the F-PAD byte examined, or -1 when there
    // is none (fewer than 2 bytes).
    int Parse(const uint8_t* pad, int n);

    bool verbose = true;
};
