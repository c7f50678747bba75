// Re-blocking node: turns a stream that arrives in blocks of _inBufferLen (I)
// samples into work blocks of workBufLen (W) samples, runs Process on each
// work block and passes the result on (first Output form: to every child;
// second form: written one block after another into the caller's output).
//
// Input may arrive in calls of any size from 1 to I samples: it is gathered
// until I samples are buffered, then one re-blocking step runs:
//   I < W:  the I samples join the work buffer; when it then holds more than
//           W samples (strictly: exactly W waits for the next input), one
//           work block of W is processed and the rest moves to the front.
//   I >= W: the I samples join the work buffer and every complete work block
//           is processed.
// Nothing is lost or repeated: the concatenated output is the input delayed.
#pragma once

#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"

class CKalvexDspBufferInPlace : public CKalvexDspInPlace {
public:
    // maxBufLen bounds both the input and the work block (maxBufLen >= W and
    // maxBufLen >= I); sampleType defaults to complex.
    CKalvexDspBufferInPlace(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                            int32_t maxBufLen, int32_t workBufLen, bool propagate,
                            int32_t sampleType = EDSP_SAMPLE_CPLX);
    ~CKalvexDspBufferInPlace() override;

    using CKalvexDspInPlace::Output;

    // First form, only with propagation. count < 1 runs a pending step.
    void Output(float* samples, int32_t count) override;
    // Second form, only without propagation: output must hold
    // GetMaxOutputLen() samples; _outBufferLen becomes the number written.
    void Output(float* input, float* output, int32_t count) override;
    int32_t GetMaxBufferLen() override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    void InitializeKernel() override {}
    void ResetVar() override;

    int32_t GetWorkBufLen() const { return _workBufLen; }
    int32_t GetWorkFill() const { return _workFill; }
    // Most samples one call of the second form can write.
    int32_t GetMaxOutputLen() const;

protected:
    // output == nullptr: first form.
    void _Rebuffer(float* samples, float* output, int32_t count);
    // One re-blocking step over the I buffered input samples.
    int32_t _Step(float* output);
    // Processes the work block at the front and passes it on; returns the
    // samples produced.
    int32_t _ProcessWorkBlock(float* output, int32_t outPos);

    int32_t _workBufLen = 0;
    float* _pWorkBuffer = nullptr;
    int32_t _workFill = 0;
    int32_t _workBufferCap = 0;
};
