// Container node: runs its own processing at an inner block length between
// two re-blocking stages. Blocks of the outer length (1984 samples) are
// re-blocked by "rebufferIn" to the inner length (1536), each inner block is
// processed (Process: one output; SplitProcess: main and auxiliary output),
// and "rebufferOut" / "rebufferOutAux" re-block the results back to the
// outer length. The container is named "EDspWFmDem"; its only user is the
// wide-band FM demodulator, which derives from it.
//
// One call can deliver zero, one or two outer blocks per output (with the
// default lengths): callers of the second and third Output forms supply
// outputs of GetOutputCapacity() samples (3968 with the default lengths).
// _outBufferLen tells how many were delivered, the output-ready flag whether
// any were.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlace.h"

class CKalvexDspBufferInPlaceContainer : public CKalvexDspInPlace {
public:
    static constexpr int32_t kOuterLen = 1984;
    static constexpr int32_t kInnerLen = 1536;

    // outerLen / innerLen default to the lengths of the wide-band FM path.
    CKalvexDspBufferInPlaceContainer(CKalvexDspObj* parent, int32_t id, bool enable,
                                     int32_t outerLen = kOuterLen, int32_t innerLen = kInnerLen);
    ~CKalvexDspBufferInPlaceContainer() override;

    using CKalvexDspInPlace::Output;

    // First form (only with propagation): finished outer blocks go to every
    // child, one Output per block.
    void Output(float* samples, int32_t count) override;
    // Second form (only without propagation): main output only (Process).
    void Output(float* input, float* output, int32_t count) override;
    // Third form (only without propagation): main and auxiliary output
    // (SplitProcess).
    virtual void Output(float* input, float* output, float* auxOutput, int32_t count);
    // Base: copies the input to both outputs; consumed = produced = count.
    virtual int32_t SplitProcess(float* output, float* auxOutput, float* input, int32_t count, int32_t& consumed);

    void InitializeKernel() override {}
    // Resets the three re-blockers.
    void ResetVar() override;

    // Capacity each output of the second and third forms must have.
    int32_t GetOutputCapacity() const { return _outCapacity; }
    int32_t GetAuxOutBufferLen() const { return _auxOutBufferLen; }
    CKalvexDspBufferInPlace& RebufferIn() { return *_rebufferIn; }
    CKalvexDspBufferInPlace& RebufferOut() { return *_rebufferOut; }
    CKalvexDspBufferInPlace& RebufferOutAux() { return *_rebufferOutAux; }

protected:
    void _ContainerOutput(float* samples, float* output, float* auxOutput, int32_t count, bool split);
    void _Step(float* output, float* auxOutput, bool split);

    int32_t _outerLen = kOuterLen;
    int32_t _innerLen = kInnerLen;
    CKalvexDspBufferInPlace* _rebufferIn = nullptr;
    CKalvexDspBufferInPlace* _rebufferOut = nullptr;
    CKalvexDspBufferInPlace* _rebufferOutAux = nullptr;
    float* _pStageIn = nullptr;
    float* _pStageOut = nullptr;
    float* _pStageAux = nullptr;
    // Outputs of the first form (and of a second form without aux output).
    float* _pPropOut = nullptr;
    float* _pPropAux = nullptr;
    int32_t _auxOutBufferLen = 0;
    int32_t _outCapacity = 0;
};
