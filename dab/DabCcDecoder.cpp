#include "dab/DabCcDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "dab/DabVec.h"
#include "platform/FlushDenormals.h"

namespace {
// Tap delays of the four generators (EN 300 401 clause 11.1.1): 133, 171,
// 145, 133 octal with the most significant bit on the current input.
constexpr int kGen[4] = {0133, 0171, 0145, 0133};
// The butterflies need every generator to tap the newest and the oldest bit.
static_assert((kGen[0] & kGen[1] & kGen[2] & kGen[3] & 0101) == 0101);

// Above this a half LLR gives tanh = 1 exactly in float, which would remove
// a path for good on one confidently wrong value.
constexpr float kSoftClamp = 8.0f;

// The four coded bits of the encoder in state s for input u (see
// EncoderLabel).
constexpr int Label(int state, int u)
{
    // Register: bit 6 = current input, bit 5-j = input j+1 steps back.
    int reg = (u & 1) << 6;
    for (int j = 0; j < 6; ++j)
        reg |= ((state >> j) & 1) << (5 - j);
    int label = 0;
    for (int k = 0; k < 4; ++k) {
        const int x = std::popcount(static_cast<unsigned>(reg & kGen[k])) & 1;
        label |= x << k;
    }
    return label;
}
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

int CDABCcDecoder::EncoderLabel(int state, int u) { return Label(state, u); }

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
    for (int j = 0; j < kStates / 2; ++j)
        _butterflyLabel[j] = static_cast<uint8_t>(_label[j][0]);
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
        _compact.assign(static_cast<size_t>(_steps) * q + 4, 0.0f);
        _branch.assign(static_cast<size_t>(_steps) * kStates, 0.0f);
        _alpha.assign(static_cast<size_t>(_steps) * kStates, 0.0f);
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

namespace {

// The forward and backward recursions over the 32 butterflies, eight at a
// time. On x86-64 built twice, for AVX2 with FMA and for the baseline
// (where each operation is two SSE ones); the loader picks one for the
// processor. The vectors never cross a call that is not inlined, so the
// warning about their ABI without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using dabvec::Load8;
using dabvec::Store8;
using dabvec::V8;
constexpr int kRow = CDABCcDecoder::kStates;
constexpr int kHalf = kRow / 2;

[[gnu::always_inline]] inline float Sum8(V8 v) { return ((v[0] + v[4]) + (v[2] + v[6])) + ((v[1] + v[5]) + (v[3] + v[7])); }

// Divides a row by its sum; a row summing to exactly 0 (or not finite)
// becomes the uniform distribution.
[[gnu::always_inline]] inline void Normalise(float* row, V8 sumv, const float* uniform)
{
    const float sum = Sum8(sumv);
    if (sum == 0.0f || !std::isfinite(sum)) {
        std::copy(uniform, uniform + kRow, row);
        return;
    }
    const float inv = 1.0f / sum;
    const V8 k = {inv, inv, inv, inv, inv, inv, inv, inv};
    for (int i = 0; i < kRow; i += 8)
        Store8(row + i, Load8(row + i) * k);
}

DAB_VECTOR_CLONES
void Recursions(const float* branch, float* alpha, float* beta, const float* uniform, int steps, int outBits,
                uint8_t* bits)
{
    // Forward: row t is the state distribution before step t. Butterfly j:
    // 2j gets alpha(j) A + alpha(j + 32) A', 2j + 1 gets alpha(j) A' +
    // alpha(j + 32) A.
    float* a = alpha;
    std::fill(a, a + kRow, 0.0f);
    a[0] = 1.0f;
    for (int t = 0; t + 1 < steps; ++t) {
        const float* cur = a + static_cast<size_t>(t) * kRow;
        float* nxt = a + static_cast<size_t>(t + 1) * kRow;
        const float* b = branch + static_cast<size_t>(t) * kRow;
        V8 sum = {};
        for (int j = 0; j < kHalf; j += 8) {
            const V8 lo = Load8(cur + j), hi = Load8(cur + kHalf + j);
            const V8 ga = Load8(b + j), gb = Load8(b + kHalf + j);
            const V8 even = lo * ga + hi * gb, odd = lo * gb + hi * ga;
            Store8(nxt + 2 * j, __builtin_shufflevector(even, odd, 0, 8, 1, 9, 2, 10, 3, 11));
            Store8(nxt + 2 * j + 8, __builtin_shufflevector(even, odd, 4, 12, 5, 13, 6, 14, 7, 15));
            sum += even + odd;
        }
        Normalise(nxt, sum, uniform);
    }

    // Backward, with the decisions: beta of the state after step t (evens
    // then odds) is 1 for state 0 after the last step. Decision of step t:
    // P0 = sum over butterflies of (alpha(j) A + alpha(j + 32) A') beta(2j),
    // P1 the same with A and A' exchanged and beta(2j + 1); 1 when P1 > P0.
    // From step t's beta, the state s before it (s = j or j + 32) gets the
    // sum over its two branches of their probability times the beta of
    // where they lead.
    float* be = beta;
    std::fill(be, be + kRow, 0.0f);
    be[0] = 1.0f;
    for (int t = steps - 1; t >= 0; --t) {
        const float* b = branch + static_cast<size_t>(t) * kRow;
        if (t < outBits) {
            const float* al = a + static_cast<size_t>(t) * kRow;
            V8 p0 = {}, p1 = {};
            for (int j = 0; j < kHalf; j += 8) {
                const V8 lo = Load8(al + j), hi = Load8(al + kHalf + j);
                const V8 ga = Load8(b + j), gb = Load8(b + kHalf + j);
                p0 += (lo * ga + hi * gb) * Load8(be + j);
                p1 += (lo * gb + hi * ga) * Load8(be + kHalf + j);
            }
            bits[t] = Sum8(p1) > Sum8(p0) ? 1 : 0;
        }
        if (t == 0)
            break;
        // Row for step t - 1: states j .. j + 15 and j + 32 .. j + 47,
        // stored as evens then odds.
        float row[kRow];
        V8 sum = {};
        for (int j = 0; j < kHalf; j += 16) {
            const V8 ea = Load8(be + j), eb = Load8(be + j + 8);
            const V8 oa = Load8(be + kHalf + j), ob = Load8(be + kHalf + j + 8);
            const V8 gaA = Load8(b + j), gaB = Load8(b + j + 8);
            const V8 gbA = Load8(b + kHalf + j), gbB = Load8(b + kHalf + j + 8);
            const V8 loA = gaA * ea + gbA * oa, loB = gaB * eb + gbB * ob;
            const V8 hiA = gbA * ea + gaA * oa, hiB = gbB * eb + gaB * ob;
            // The even lanes of both vectors, then the odd ones.
            Store8(row + j / 2, __builtin_shufflevector(loA, loB, 0, 2, 4, 6, 8, 10, 12, 14));
            Store8(row + kHalf + j / 2, __builtin_shufflevector(loA, loB, 1, 3, 5, 7, 9, 11, 13, 15));
            Store8(row + kHalf / 2 + j / 2, __builtin_shufflevector(hiA, hiB, 0, 2, 4, 6, 8, 10, 12, 14));
            Store8(row + kHalf + kHalf / 2 + j / 2, __builtin_shufflevector(hiA, hiB, 1, 3, 5, 7, 9, 11, 13, 15));
            sum += (loA + loB) + (hiA + hiB);
        }
        std::copy(row, row + kRow, be);
        Normalise(be, sum, uniform);
    }
}
// A(j) of three coded bits per step for the 32 butterflies: the labels are
// fixed by the generators, so the lanes each butterfly takes from a step's
// table of eight are known at compile time (the same values InitTrellis
// puts in _butterflyLabel for Q = 3).
struct ButterflyLabels3 {
    int a[kHalf];
};
constexpr ButterflyLabels3 kLabel3 = [] {
    ButterflyLabels3 l{};
    for (int j = 0; j < kHalf; ++j)
        l.a[j] = Label(j, 0) & 7;
    return l;
}();

// Stores lanes A(8g) .. A(8g + 7) of the table, or with flip = 7 their
// complements. (The vectors pass by reference: a template instantiated at
// the end of the unit would draw the ABI warning the pragma above silences.)
template <int G, int Flip>
[[gnu::always_inline]] inline void StoreLabels3(const V8& table, float* dst)
{
    constexpr const int* l = kLabel3.a + 8 * G;
    Store8(dst, __builtin_shufflevector(table, table, l[0] ^ Flip, l[1] ^ Flip, l[2] ^ Flip, l[3] ^ Flip, l[4] ^ Flip,
                                        l[5] ^ Flip, l[6] ^ Flip, l[7] ^ Flip));
}

// A step's row of branch probabilities from its table of eight labels.
template <int... G>
[[gnu::always_inline]] inline void StoreBranches3(const V8& table, float* b, std::integer_sequence<int, G...>)
{
    ((StoreLabels3<G, 0>(table, b + 8 * G), StoreLabels3<G, 7>(table, b + kHalf + 8 * G)), ...);
}

// Branch probabilities of three coded bits per step: per step the table
// of the eight labels (product over the bits of P or 1 - P), then per
// butterfly j the probability of A(j) and of its complement (A(j) ^ 7),
// picked from the table by lane permutes.
DAB_VECTOR_CLONES
void BranchTable3(const float* p1, float* branch, int steps)
{
    for (int t = 0; t < steps; ++t) {
        const float* p = p1 + static_cast<size_t>(t) * 3;
        float g[8];
        g[0] = 1.0f - p[0];
        g[1] = p[0];
        for (int k = 1; k < 3; ++k) {
            const float one = p[k], zero = 1.0f - p[k];
            for (int l = 0; l < (1 << k); ++l) {
                g[l + (1 << k)] = g[l] * one;
                g[l] *= zero;
            }
        }
        StoreBranches3(Load8(g), branch + static_cast<size_t>(t) * kRow, std::make_integer_sequence<int, kHalf / 8>());
    }
}
#pragma GCC diagnostic pop

} // namespace

bool CDABCcDecoder::Decode(const float* soft, uint8_t** bits)
{
    if (bits == nullptr) {
        std::printf("CDABCcDecoder::Decode. Errore: hahflogl==NULL\n");
        return false;
    }
    if (_Q == 0 || _steps == 0 || _dep.size() != static_cast<size_t>(_depLen) ||
        _compact.size() < static_cast<size_t>(_steps) * _Q + 4 || _branch.size() != static_cast<size_t>(_steps) * kStates)
        return false;
    Depuncture(soft);
    // The state probabilities of unlikely paths fall into the subnormal
    // range between normalisations: zero serves as well and costs nothing.
    const CFlushDenormals flush;
    switch (_Q) {
    case 2: Run<2>(); break;
    case 3: Run<3>(); break;
    default: Run<4>(); break;
    }
    if (*bits == nullptr)
        *bits = _bits.data();
    else
        std::copy(_bits.begin(), _bits.begin() + _outBits, *bits);
    return true;
}

template <int Q>
void CDABCcDecoder::Run()
{
    using namespace dabvec;
    constexpr int kL = 1 << Q;
    constexpr int kHalf = kStates / 2;
    const int steps = _steps;

    // P(bit = 1) = (tanh(x) + 1) / 2 = 1 / (1 + e^(-2x)) of every compact
    // soft value, clamped first (an erasure gives 1/2).
    float* p1 = _compact.data();
    const int nSoft = steps * Q;
    for (int i = 0; i < nSoft; i += 4) {
        V4 x = Load(p1 + i);
        x = x > Splat(kSoftClamp) ? Splat(kSoftClamp) : x;
        x = x < Splat(-kSoftClamp) ? Splat(-kSoftClamp) : x;
        Store(p1 + i, Splat(1.0f) / (Splat(1.0f) + Exp(Splat(-2.0f) * x)));
    }

    // Branch probabilities: per step the table of the 2^Q labels (product
    // over the coded bits of P or 1 - P), then per butterfly j the
    // probability of A(j) and of its complement.
    if constexpr (Q == 3) {
        BranchTable3(p1, _branch.data(), steps);
        Recursions(_branch.data(), _alpha.data(), _beta, _uniform, steps, _outBits, _bits.data());
        return;
    }
    const uint8_t* lab = _butterflyLabel;
    for (int t = 0; t < steps; ++t) {
        const float* p = p1 + static_cast<size_t>(t) * Q;
        float g[kL];
        g[0] = 1.0f - p[0];
        g[1] = p[0];
        for (int k = 1; k < Q; ++k) {
            const float one = p[k], zero = 1.0f - p[k];
            for (int l = 0; l < (1 << k); ++l) {
                g[l + (1 << k)] = g[l] * one;
                g[l] *= zero;
            }
        }
        float* b = &_branch[static_cast<size_t>(t) * kStates];
        for (int j = 0; j < kHalf; ++j) {
            b[j] = g[lab[j]];
            b[kHalf + j] = g[lab[j] ^ (kL - 1)];
        }
    }

    Recursions(_branch.data(), _alpha.data(), _beta, _uniform, steps, _outBits, _bits.data());
}
