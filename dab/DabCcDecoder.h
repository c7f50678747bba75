// Depuncturing and decoding of the DAB convolutional code (EN 300 401 clause
// 11.1: mother code of rate 1/4, constraint length 7, octal generators 133,
// 171, 145, 133, terminated by 6 zero tail bits). A symbol-by-symbol MAP
// decoder over the 64-state trellis working on probabilities with
// normalisation per step; one hard decision per information bit.
//
// Soft values are half log-likelihood ratios of the coded bit being 1
// (positive favours 1, 0 is an erasure).
//
// Every generator taps both the newest and the oldest bit of the register,
// so the trellis is made of 32 butterflies: states j and j + 32 both lead to
// 2j and 2j + 1, with label A(j) on j -> 2j and j + 32 -> 2j + 1 and its
// complement on the other two. The recursions run over the 32 butterflies
// eight at a time, with the two branch probabilities of each butterfly
// gathered per step from the step's table of 2^Q labels.
#pragma once

#include <cstdint>
#include <vector>

class CDABCcDecoder {
public:
    static constexpr int kStates = 64;
    static constexpr int kTail = 6;

    // Q coded bits per trellis step kept (2, 3 or 4); anything else is refused.
    bool InitTrellis(int Q);
    // PI1, PI2 as 0-based indexes 0..23 of the puncturing vectors, L1, L2
    // numbers of 128-bit blocks. Reallocates only when a parameter changed.
    // Returns false (nothing changed) for indexes outside 0..23, negative
    // block counts or no block at all.
    bool SetPuncturing(int PI1, int PI2, int L1, int L2, int* srcLen, int* outBits);
    // What SetPuncturing would accept and give (coded source length and
    // output bits), without building anything.
    static bool PuncturingGeometry(int PI1, int PI2, int L1, int L2, int* srcLen, int* outBits);
    bool AllocDataBuffers();
    void Depuncture(const float* soft);
    // Decodes the source length of soft values. A null *bits is set to the
    // decoder's own buffer. False without a destination reference or before
    // the geometry is set.
    bool Decode(const float* soft, uint8_t** bits);

    int Q() const { return _Q; }

    // Puncturing vector V_PI (EN 300 401 clause 11.1.2), PI = 1..24: bit 31-p
    // set when position p of 32 is kept.
    static uint32_t PuncturingVector(int PI);
    // The four coded bits of the encoder in state s (6 previous inputs,
    // bit 0 the most recent) for input u; bit k = coded bit k.
    static int EncoderLabel(int state, int u);

private:
    template <int Q>
    void Run();

    int _Q = 0;
    int _nLabels = 0;
    int _nextState[kStates][2] = {};
    int _label[kStates][2] = {};   // low Q bits of the branch label
    int _prevState[kStates][2] = {}; // predecessors of each state (input = state & 1)
    int _prevLabel[kStates][2] = {};
    uint8_t _butterflyLabel[kStates / 2] = {}; // A(j): label of j -> 2j
    float _uniform[kStates] = {};

    int _PI1 = -1, _PI2 = -1, _L1 = -1, _L2 = -1;
    std::vector<int> _kept1, _kept2;
    int _tailKept[12] = {};
    int _srcLen = 0, _depLen = 0, _steps = 0, _outBits = 0;

    std::vector<float> _dep;     // steps x 4
    std::vector<float> _compact; // steps x Q (+ 4 of slack), then P(bit = 1) in place
    std::vector<float> _branch;  // steps x 64: per butterfly j, A(j)'s probability (32), the complement's (32)
    std::vector<float> _alpha;   // steps x 64, state order
    // Backward metric of the current step, evens then odds (state 2m at m,
    // 2m + 1 at 32 + m); the rows are used as they are made.
    float _beta[kStates] = {};
    std::vector<uint8_t> _bits;  // steps
};
