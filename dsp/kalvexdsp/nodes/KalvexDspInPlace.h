// Node whose kernel works block by block on exactly the samples the caller
// hands in (input type = output type). With output propagation the produced
// block goes to the children; without it the node works in place on the
// caller's block (first Output form) or writes into a caller's output buffer
// (second form, which also sets the output-ready flag).
//
// The buffers exist from construction; the first Reset (first Output) builds
// the kernel through InitializeKernel, later resets only clear it (ResetVar).
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

class CKalvexDspInPlace : public CKalvexDspObj {
public:
    CKalvexDspInPlace(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                      int32_t memBufLen, int32_t maxBufLen, int32_t sampleType, bool propagate);

    using CKalvexDspObj::_CheckBuffersLen;
    using CKalvexDspObj::Output;

    // First form: count (<= _inBufferLen) samples; a disabled node with
    // propagation forwards them unchanged to its children.
    void Output(float* samples, int32_t count) override;
    // Only the in-place rule: inBufLen >= 1, memBufLen >= 0 and the current
    // maxBufLen >= inBufLen + memBufLen. maxBufLen and outBufLen are ignored.
    bool _CheckBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen) override;
    bool _CheckBuffersLen(int32_t inBufLen, int32_t memBufLen) { return _CheckBuffersLen(inBufLen, memBufLen, 0, 0); }
    // Stores inBufLen and memBufLen only; the fill restarts at memBufLen
    // (ClearMemBuffer) when the history length changes.
    void SetBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen) override;
    // When enabled: Reset(false); then the children when propagate is set.
    void UpdateSize(int32_t blockLen, bool propagate) override;
    // keep == false: FreeVar and InitializeKernel; then clear the output-ready
    // flag and ResetVar.
    void InitializeVar(bool keep) override;
    // The buffers exist from construction: only marks the node allocated.
    void AllocBuffers() override;
    // Appends only; the propagation flag stays as constructed.
    void AddChild(CKalvexDspObj* child, bool propagate) override;
    // Copies the block (behind the history) to the output: consumed =
    // produced = count.
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;

    // Second form (nodes without propagation): the produced block is copied
    // to output (which must hold GetMaxBufferLen() samples) and the
    // output-ready flag is set; the flag is cleared on entry, so it tells
    // whether this call delivered. A disabled node returns without touching
    // output.
    virtual void Output(float* input, float* output, int32_t count);
    virtual void InitializeKernel() = 0;
    virtual void ResetVar() = 0;

    bool GetOutputReady() const { return _bOutputReady; }

protected:
    // Shared body of both forms; output == nullptr for the first form.
    void _OutputInPlace(float* samples, float* output, int32_t count);

    bool _bOutputReady = false;
};
