// Reed-Solomon RS(120,110) of DAB+ superframes (ETSI TS 102 563 clause 6):
// the code RS(255,245) over GF(2^8) with field polynomial
// x^8 + x^4 + x^3 + x^2 + 1, generator roots alpha^0 ... alpha^9, shortened
// to 120 bytes (the first byte is the highest-degree coefficient). Corrects
// up to 5 byte errors per codeword; no erasures.
#pragma once

#include <cstdint>

class CDABReedSolomon {
public:
    static constexpr int kN = 120;    // shortened codeword
    static constexpr int kK = 110;    // data bytes
    static constexpr int kRoots = 10; // parity bytes
    static constexpr int kMaxErrors = kRoots / 2;

    CDABReedSolomon();

    // Syndromes S_i = c(alpha^i), i = 0..9, kept for the next steps; true
    // when any is not 0.
    bool Syndromes(const uint8_t* codeword);
    // Error-locator polynomial of the last syndromes; returns its degree L
    // (the number of errors it describes).
    int BerlekampMassey();
    // Roots of the locator among the 120 positions of the codeword: their
    // count, or -2 when fewer than L lie there.
    int ChienSearch(int L);
    // Error values at the roots found (Forney), applied in place.
    void Forney(uint8_t* codeword, int roots);

    // The whole decoding of one codeword in place: the number of bytes
    // corrected (0 for a clean codeword), or -1 when the codeword cannot be
    // corrected (more than 5 errors found, or locator roots outside the
    // codeword); it is then left as received.
    int Decode(uint8_t* codeword);

    // Parity of 110 data bytes (for tests and the generator's cross-check).
    void Encode(const uint8_t* data, uint8_t* parity) const;

    uint8_t Mul(uint8_t a, uint8_t b) const;

private:
    uint8_t _exp[512];
    int _log[256];
    uint8_t _gen[kRoots + 1];
    uint8_t _syn[kRoots];
    uint8_t _lambda[kRoots + 1];
    int _lambdaDeg = 0;
    int _pos[kMaxErrors];      // byte index of each root in the codeword
    uint8_t _xinv[kMaxErrors]; // X^-1 of each root
};
