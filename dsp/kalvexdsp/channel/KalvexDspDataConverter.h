// Input converter "EDspConverterCh" of a receiver channel: the first node of
// the channel graph. It takes the channel's raw interleaved signed 32-bit
// I/Q words as the data source delivers them, turns them into complex
// floats divided by 2^30 times the data source's channel scale, and hands
// them on in blocks of _outBufferLen samples (2048) to its children (the
// channel noise blanker, then the sub-channel NCO).
//
// Input block: n complex samples per call (2048 << rate index for live
// data), which is the node's _inBufferLen = maxBufLen; the channel re-sizes
// it whenever n changes (ResizeInput). Each call converts and scales the
// whole packet at once and then hands out n / _outBufferLen blocks; a
// remainder shorter than a block is dropped.
//
// The channel scale is read once per call from the data source link
// (KalvexChannelSource.h); a changed scale takes effect with that call. A
// scale that is not a positive finite number (the data source has not
// computed it yet) leaves the scale in use unchanged, so the sample path
// never divides by zero.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

class CKalvexDspDataConverter : public CKalvexDspObj {
public:
    // Node of channel `index` (its id; also the down-converter whose scale
    // is read), no parent, enabled, blocks of blockLen in and out.
    CKalvexDspDataConverter(int32_t index, int32_t blockLen);
    ~CKalvexDspDataConverter() override;

    // The converter always runs.
    void SetEnable(bool /*enable*/) override {}
    // samples points at count complex samples as 2 x count signed 32-bit
    // words (I, Q), whatever the pointer type.
    void Output(float* samples, int32_t count) override;
    // The same with the words' own type.
    void Output(const int32_t* raw, int32_t count);
    // The work is done by Output; returns 0.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    // keep == false: (re)allocates the converted and scaled blocks
    // (maxBufLen complex samples each).
    void InitializeVar(bool keep) override;
    void FreeVar() override;

    // Output block L: (_inBufferLen, memBufLen, max(maxBufLen, L), L).
    // Prints a failure "%s[%i] EXCEPTION: %s" and keeps the lengths; returns
    // whether the new block is in force.
    bool SetOutputBlock(int32_t blockLen);
    // Input of n samples per call: (n, memBufLen, n, _outBufferLen), read
    // position 0, and the node is marked unallocated so that its next Output
    // re-allocates it. Failures as SetOutputBlock.
    bool ResizeInput(int32_t n);

    // The down-converter whose scale is read (the node's id unless set): a
    // pair channel passes its second input with that input's scale.
    void SetScaleChannel(int32_t ddc) { _scaleChannel = ddc; }
    int32_t GetScaleChannel() const { return _scaleChannel; }

    float GetScale() const { return _scale; }
    int32_t GetReadPos() const { return _readPos; }

    static constexpr float kDivision = 1073741824.0f; // 2^30

private:
    // Takes the data source's current scale when it is usable.
    void _UpdateScale();

    float _division = kDivision;
    float _scale = 1.0f;
    float* _pConverted = nullptr; // complex, maxBufLen
    float* _pScaled = nullptr;    // complex, maxBufLen
    int32_t _readPos = 0;
    int32_t _blockCap = 0;        // complex samples the two blocks hold
    int32_t _scaleChannel = -1;   // -1: the node's id
};
