/*
 * Splits the F-PAD byte, second from the end of the PAD, into F-PAD type, X-PAD indicator and byte
 * L indicator, and only prints warnings about unexpected values when verbose is set.
 */
#include "dab/DabPad.h"

#include <cstdio>

int CDABPad::Parse(const uint8_t* pad, int n)
{
    if (pad == nullptr || n < 2) {
        if (verbose)
            std::printf("CDABPad::Parse. nBytes<2. Skipped.\n");
        return -1;
    }
    // F-PAD byte L-1 (EN 300 401 clause 7.4.1): F-PAD type (bits 7-6),
    // X-PAD indicator (bits 5-4), byte L indicator (bits 3-0).
    const uint8_t f = pad[n - 2];
    const unsigned short type = f >> 6, xpad = (f >> 4) & 3, byteL = f & 15;
    // The split fields feed only the messages, so without verbose the raw byte is returned
    // unchecked.
    if (!verbose)
        return f;
    if (type != 0) {
        std::printf("CDABPad::Parse. Unexpected fpadtype %hu\n", type);
        return f;
    }
    if (xpad == 3)
        std::printf("CDABPad::Parse. Unexpected XPAD indicator (3)\n");
    if (byteL == 1)
        std::printf("CDABPad::Parse. Byte L indicator=1. DRC Skipped\n");
    else if (byteL >= 2)
        std::printf("CDABPad::Parse. Unexpected Byte L indicator %hu\n", byteL);
    return f;
}
