// Time de-interleaving of one MSC sub-channel (EN 300 401 clause 12): bit i
// of a logical frame is sent R(i mod 16) CIFs late, R the 4-bit bit
// reversal; the de-interleaver holds 16 CIFs and delays every value by the
// complement, so a whole logical frame comes out 15 CIFs after its first CIF.
#pragma once

#include <cstdint>
#include <vector>

class CDABTimeDeinterleaver {
public:
    // Sets the CIF size of the sub-channel in soft values. The same size
    // keeps the store and only restarts the count; a new size discards it.
    // Sizes below 1 are refused (false, nothing changed).
    bool SetCifSize(int size);
    // Forgets the CIFs received so far.
    void Reset();
    // One CIF of the sub-channel's soft values. True when a de-interleaved
    // CIF is available (from the 16th CIF on); a null *out is set to the
    // internal buffer, otherwise the values are copied there. False before
    // the size is set or without an output reference.
    bool Process(const float* cif, float** out);

    int CifSize() const { return _size; }
    int CifsReceived() const { return _count; }

    static constexpr int kDepth = 16;

private:
    bool AllocBufs(int size);

    int _size = 0;
    std::vector<float> _store;   // 2 x 16 slots of _size values
    std::vector<float> _output;  // _size values
    std::vector<int32_t> _offset; // _size values
    int _write = 0;
    int _count = 0;
};
