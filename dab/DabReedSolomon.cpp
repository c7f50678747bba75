#include "dab/DabReedSolomon.h"

#include <cstring>

CDABReedSolomon::CDABReedSolomon()
{
    // GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1 (285), alpha = x.
    int v = 1;
    for (int i = 0; i < 255; ++i) {
        _exp[i] = static_cast<uint8_t>(v);
        _log[v] = i;
        v <<= 1;
        if (v & 0x100)
            v ^= 0x11D;
    }
    for (int i = 255; i < 512; ++i)
        _exp[i] = _exp[i - 255];
    _log[0] = -1;
    // g(x) = prod (x + alpha^i), i = 0..9 (TS 102 563 clause 6.1).
    std::memset(_gen, 0, sizeof _gen);
    _gen[0] = 1;
    for (int i = 0; i < kRoots; ++i) {
        for (int j = i + 1; j > 0; --j)
            _gen[j] = static_cast<uint8_t>(_gen[j - 1] ^ Mul(_gen[j], _exp[i]));
        _gen[0] = Mul(_gen[0], _exp[i]);
    }
    std::memset(_syn, 0, sizeof _syn);
    std::memset(_lambda, 0, sizeof _lambda);
}

uint8_t CDABReedSolomon::Mul(uint8_t a, uint8_t b) const
{
    if (a == 0 || b == 0)
        return 0;
    return _exp[_log[a] + _log[b]];
}

void CDABReedSolomon::Encode(const uint8_t* data, uint8_t* parity) const
{
    // Remainder of d(x) x^10 by g(x); parity[0] is the highest degree.
    uint8_t r[kRoots] = {};
    for (int i = 0; i < kK; ++i) {
        const uint8_t fb = data[i] ^ r[0];
        for (int j = 0; j < kRoots - 1; ++j)
            r[j] = static_cast<uint8_t>(r[j + 1] ^ Mul(fb, _gen[kRoots - 1 - j]));
        r[kRoots - 1] = Mul(fb, _gen[0]);
    }
    std::memcpy(parity, r, kRoots);
}

bool CDABReedSolomon::Syndromes(const uint8_t* codeword)
{
    bool any = false;
    for (int i = 0; i < kRoots; ++i) {
        // Horner from the highest-degree byte.
        uint8_t s = 0;
        const uint8_t a = _exp[i];
        for (int j = 0; j < kN; ++j)
            s = static_cast<uint8_t>(Mul(s, a) ^ codeword[j]);
        _syn[i] = s;
        any |= s != 0;
    }
    return any;
}

int CDABReedSolomon::BerlekampMassey()
{
    uint8_t C[kRoots + 1] = {1}, B[kRoots + 1] = {1}, T[kRoots + 1];
    int L = 0, m = 1;
    uint8_t b = 1;
    for (int n = 0; n < kRoots; ++n) {
        uint8_t d = _syn[n];
        for (int i = 1; i <= L; ++i)
            d ^= Mul(C[i], _syn[n - i]);
        if (d == 0) {
            ++m;
            continue;
        }
        // coef = d / b
        const uint8_t coef = _exp[(_log[d] - _log[b] + 255) % 255];
        if (2 * L <= n) {
            std::memcpy(T, C, sizeof C);
            for (int i = 0; i + m <= kRoots; ++i)
                C[i + m] ^= Mul(coef, B[i]);
            L = n + 1 - L;
            std::memcpy(B, T, sizeof B);
            b = d;
            m = 1;
        } else {
            for (int i = 0; i + m <= kRoots; ++i)
                C[i + m] ^= Mul(coef, B[i]);
            ++m;
        }
    }
    std::memcpy(_lambda, C, sizeof C);
    _lambdaDeg = 0;
    for (int i = kRoots; i > 0; --i)
        if (_lambda[i] != 0) {
            _lambdaDeg = i;
            break;
        }
    // A locator whose degree differs from L cannot describe L errors; L is
    // reported as it is and the root count decides.
    return L;
}

int CDABReedSolomon::ChienSearch(int L)
{
    if (L < 1 || L > kMaxErrors || _lambdaDeg != L)
        return -2;
    int found = 0;
    // Byte j has degree 119 - j: X = alpha^(119 - j), root at X^-1.
    for (int j = 0; j < kN; ++j) {
        const int deg = kN - 1 - j;
        const int xinvLog = (255 - deg) % 255;
        uint8_t v = _lambda[0];
        for (int i = 1; i <= L; ++i)
            if (_lambda[i])
                v ^= _exp[(_log[_lambda[i]] + i * xinvLog) % 255];
        if (v == 0) {
            if (found == kMaxErrors)
                return -2;
            _pos[found] = j;
            _xinv[found] = _exp[xinvLog];
            ++found;
        }
    }
    return found < L ? -2 : found;
}

void CDABReedSolomon::Forney(uint8_t* codeword, int roots)
{
    // Omega(x) = S(x) Lambda(x) mod x^10; with first root alpha^0 the error
    // value is X Omega(X^-1) / Lambda'(X^-1).
    uint8_t omega[kRoots] = {};
    for (int i = 0; i < kRoots; ++i)
        for (int j = 0; j <= i && j <= _lambdaDeg; ++j)
            omega[i] ^= Mul(_syn[i - j], _lambda[j]);
    for (int r = 0; r < roots; ++r) {
        const uint8_t xi = _xinv[r];
        uint8_t num = 0, pw = 1;
        for (int i = 0; i < kRoots; ++i) {
            num ^= Mul(omega[i], pw);
            pw = Mul(pw, xi);
        }
        // Lambda'(x): odd terms only in characteristic 2.
        uint8_t den = 0;
        pw = 1; // xi^(i-1) for odd i
        const uint8_t xi2 = Mul(xi, xi);
        for (int i = 1; i <= _lambdaDeg; i += 2) {
            den ^= Mul(_lambda[i], pw);
            pw = Mul(pw, xi2);
        }
        if (den == 0)
            continue;
        // X = 1 / xi
        const uint8_t x = _exp[(255 - _log[xi]) % 255];
        const uint8_t e = Mul(x, Mul(num, _exp[(255 - _log[den]) % 255]));
        codeword[_pos[r]] ^= e;
    }
}

int CDABReedSolomon::Decode(uint8_t* codeword)
{
    if (!Syndromes(codeword))
        return 0;
    const int L = BerlekampMassey();
    if (L > kMaxErrors)
        return -1;
    const int roots = ChienSearch(L);
    if (roots < 0)
        return -1;
    Forney(codeword, roots);
    return roots;
}
