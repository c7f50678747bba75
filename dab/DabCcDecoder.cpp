#include "dab/DabCcDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>

namespace {
// Tap delays of the four generators (EN 300 401 clause 11.1.1): 133, 171,
// 145, 133 octal with the most significant bit on the current input.
constexpr int kGen[4] = {0133, 0171, 0145, 0133};

// Above this a half LLR gives tanh = 1 exactly in float, which would remove
// a path for good on one confidently wrong value.
constexpr float kSoftClamp = 8.0f;
} // namespace

uint32_t CDABCcDecoder::PuncturingVector(int PI)
{
    // Eight groups of four positions, each starting as 1000; step t lengthens
    // group order[(t-1) mod 8] by one (EN 300 401 clause 11.1.2, table 29).
    static constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int len[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (int t = 1; t <= PI; ++t)
        ++len[order[(t - 1) % 8]];
    uint32_t v = 0;
    for (int g = 0; g < 8; ++g)
        for (int k = 0; k < 4; ++k)
            if (k < len[g])
                v |= 1u << (31 - (4 * g + k));
    return v;
}

int CDABCcDecoder::EncoderLabel(int state, int u)
{
    // Register: bit 6 = current input, bit 5-j = input j+1 steps back.
    int reg = (u & 1) << 6;
    for (int j = 0; j < 6; ++j)
        reg |= ((state >> j) & 1) << (5 - j);
    int label = 0;
    for (int k = 0; k < 4; ++k) {
        const int x = __builtin_popcount(static_cast<unsigned>(reg & kGen[k])) & 1;
        label |= x << k;
    }
    return label;
}

bool CDABCcDecoder::InitTrellis(int Q)
{
    if (Q < 2 || Q > 4)
        return false;
    _Q = Q;
    _nLabels = 1 << Q;
    const int mask = _nLabels - 1;
    for (int s = 0; s < kStates; ++s)
        for (int u = 0; u < 2; ++u) {
            _nextState[s][u] = ((s << 1) | u) & (kStates - 1);
            _label[s][u] = EncoderLabel(s, u) & mask;
        }
    for (int s2 = 0; s2 < kStates; ++s2)
        for (int b = 0; b < 2; ++b) {
            const int s = (s2 >> 1) | (b << 5);
            _prevState[s2][b] = s;
            _prevLabel[s2][b] = _label[s][s2 & 1];
        }
    for (float& x : _uniform)
        x = 1.0f / kStates;
    return true;
}

bool CDABCcDecoder::PuncturingGeometry(int PI1, int PI2, int L1, int L2, int* srcLen, int* outBits)
{
    if (PI1 < 0 || PI1 > 23 || PI2 < 0 || PI2 > 23 || L1 < 0 || L2 < 0 || L1 + L2 == 0 || L1 + L2 > 100000)
        return false;
    // Each 32-bit vector is used four times per 128 coded bits; six tail
    // steps keep 2 bits each.
    const int kept1 = 4 * std::popcount(PuncturingVector(PI1 + 1));
    const int kept2 = 4 * std::popcount(PuncturingVector(PI2 + 1));
    if (srcLen)
        *srcLen = L1 * kept1 + L2 * kept2 + 12;
    if (outBits)
        *outBits = 32 * (L1 + L2);
    return true;
}

bool CDABCcDecoder::SetPuncturing(int PI1, int PI2, int L1, int L2, int* srcLen, int* outBits)
{
    if (!PuncturingGeometry(PI1, PI2, L1, L2, nullptr, nullptr))
        return false;
    if (PI1 != _PI1 || PI2 != _PI2 || L1 != _L1 || L2 != _L2) {
        _PI1 = PI1;
        _PI2 = PI2;
        _L1 = L1;
        _L2 = L2;
        const uint32_t v1 = PuncturingVector(PI1 + 1), v2 = PuncturingVector(PI2 + 1);
        _kept1.clear();
        _kept2.clear();
        for (int p = 0; p < 128; ++p) {
            if (v1 & (1u << (31 - p % 32)))
                _kept1.push_back(p);
            if (v2 & (1u << (31 - p % 32)))
                _kept2.push_back(p);
        }
        // Tail: 1100 for each of the six tail steps (EN 300 401 clause 11.1.2).
        for (int k = 0; k < 6; ++k) {
            _tailKept[2 * k] = 4 * k;
            _tailKept[2 * k + 1] = 4 * k + 1;
        }
        _srcLen = L1 * static_cast<int>(_kept1.size()) + L2 * static_cast<int>(_kept2.size()) + 12;
        _outBits = 32 * (L1 + L2);
        _steps = _outBits + kTail;
        _depLen = 4 * _steps;
        if (!AllocDataBuffers())
            return false;
    }
    if (srcLen)
        *srcLen = _srcLen;
    if (outBits)
        *outBits = _outBits;
    return true;
}

bool CDABCcDecoder::AllocDataBuffers()
{
    try {
        // Sized for the largest Q, so that a later InitTrellis cannot outgrow them.
        const int q = 4;
        _dep.assign(static_cast<size_t>(_depLen), 0.0f);
        _compact.assign(static_cast<size_t>(_steps) * q, 0.0f);
        _gamma.assign(static_cast<size_t>(_steps) * (1 << q), 0.0f);
        _alpha.assign(static_cast<size_t>(_steps) * kStates, 0.0f);
        _beta.assign(static_cast<size_t>(_steps) * kStates, 0.0f);
        _trans.assign(static_cast<size_t>(_steps) * 2 * kStates, 0.0f);
        _bits.assign(static_cast<size_t>(_steps), 0);
    } catch (const std::bad_alloc&) {
        std::printf("CDABCcDecoder::AllocDataBuffers. Errore di allocazione memoria\n");
        return false;
    }
    return true;
}

void CDABCcDecoder::Depuncture(const float* soft)
{
    float* d = _dep.data();
    const float* s = soft;
    for (int b = 0; b < _L1; ++b, d += 128)
        for (int p : _kept1)
            d[p] = *s++;
    for (int b = 0; b < _L2; ++b, d += 128)
        for (int p : _kept2)
            d[p] = *s++;
    for (int p : _tailKept)
        d[p] = *s++;
    // Only the first Q coded bits of a step can be kept for the chosen Q.
    for (int t = 0; t < _steps; ++t)
        for (int k = 0; k < _Q; ++k)
            _compact[static_cast<size_t>(t) * _Q + k] = _dep[static_cast<size_t>(t) * 4 + k];
}

bool CDABCcDecoder::Decode(const float* soft, uint8_t** bits)
{
    if (bits == nullptr) {
        std::printf("CDABCcDecoder::Decode. Errore: hahflogl==NULL\n");
        return false;
    }
    if (_Q == 0 || _steps == 0 || _dep.size() != static_cast<size_t>(_depLen) ||
        _gamma.size() < static_cast<size_t>(_steps) * _nLabels || _trans.size() != static_cast<size_t>(_steps) * 2 * kStates)
        return false;
    Depuncture(soft);

    // Branch probabilities per step and label.
    const int Q = _Q, L = _nLabels;
    for (int t = 0; t < _steps; ++t) {
        float p1[4];
        for (int k = 0; k < Q; ++k) {
            const float x = std::clamp(_compact[static_cast<size_t>(t) * Q + k], -kSoftClamp, kSoftClamp);
            p1[k] = (std::tanh(x) + 1.0f) * 0.5f;
        }
        float* g = &_gamma[static_cast<size_t>(t) * L];
        for (int lab = 0; lab < L; ++lab) {
            float prod = 1.0f;
            for (int k = 0; k < Q; ++k)
                prod *= ((lab >> k) & 1) ? p1[k] : 1.0f - p1[k];
            g[lab] = prod;
        }
    }

    auto normalise = [this](float* row) {
        float sum = 0.0f;
#pragma omp simd reduction(+ : sum)
        for (int s = 0; s < kStates; ++s)
            sum += row[s];
        if (sum == 0.0f || !std::isfinite(sum)) {
            std::copy(_uniform, _uniform + kStates, row);
            return;
        }
        const float inv = 1.0f / sum;
        for (int s = 0; s < kStates; ++s)
            row[s] *= inv;
    };

    // Branch probabilities in transition order, per step: gt[s][u] for the
    // transition from state s with input u (one gather per step, then the
    // recursions run over contiguous arrays).
    float* gt = _trans.data();
    for (int t = 0; t < _steps; ++t) {
        const float* g = &_gamma[static_cast<size_t>(t) * L];
        float* row = gt + static_cast<size_t>(t) * 2 * kStates;
        for (int s = 0; s < kStates; ++s) {
            row[2 * s] = g[_label[s][0]];
            row[2 * s + 1] = g[_label[s][1]];
        }
    }

    // Forward: row t is the state distribution before step t. State s2 =
    // 2j + u is reached from j and j + 32 with input u.
    float* a = _alpha.data();
    std::fill(a, a + kStates, 0.0f);
    a[0] = 1.0f;
    for (int t = 0; t + 1 < _steps; ++t) {
        const float* cur = a + static_cast<size_t>(t) * kStates;
        float* nxt = a + static_cast<size_t>(t + 1) * kStates;
        const float* tr = gt + static_cast<size_t>(t) * 2 * kStates;
        for (int j = 0; j < kStates / 2; ++j) {
            const float lo = cur[j], hi = cur[j + 32];
            nxt[2 * j] = lo * tr[2 * j] + hi * tr[2 * (j + 32)];
            nxt[2 * j + 1] = lo * tr[2 * j + 1] + hi * tr[2 * (j + 32) + 1];
        }
        normalise(nxt);
    }

    // Backward: row t is the metric of the state after step t; from state s
    // the next states are 2s and 2s + 1 (mod 64).
    float* be = _beta.data();
    float* last = be + static_cast<size_t>(_steps - 1) * kStates;
    std::fill(last, last + kStates, 0.0f);
    last[0] = 1.0f;
    for (int t = _steps - 2; t >= 0; --t) {
        const float* nb = be + static_cast<size_t>(t + 1) * kStates;
        float* row = be + static_cast<size_t>(t) * kStates;
        const float* tr = gt + static_cast<size_t>(t + 1) * 2 * kStates;
        for (int s = 0; s < kStates; ++s) {
            const int n0 = (2 * s) & (kStates - 1);
            row[s] = tr[2 * s] * nb[n0] + tr[2 * s + 1] * nb[n0 + 1];
        }
        normalise(row);
    }

    // Decisions for the information steps (the tail gives none).
    for (int t = 0; t < _outBits; ++t) {
        const float* al = a + static_cast<size_t>(t) * kStates;
        const float* bt = be + static_cast<size_t>(t) * kStates;
        const float* tr = gt + static_cast<size_t>(t) * 2 * kStates;
        float p0 = 0.0f, p1 = 0.0f;
#pragma omp simd reduction(+ : p0, p1)
        for (int s = 0; s < kStates; ++s) {
            const int n0 = (2 * s) & (kStates - 1);
            p0 += al[s] * tr[2 * s] * bt[n0];
            p1 += al[s] * tr[2 * s + 1] * bt[n0 + 1];
        }
        _bits[static_cast<size_t>(t)] = p1 > p0 ? 1 : 0;
    }
    if (*bits == nullptr)
        *bits = _bits.data();
    else
        std::copy(_bits.begin(), _bits.begin() + _outBits, *bits);
    return true;
}
