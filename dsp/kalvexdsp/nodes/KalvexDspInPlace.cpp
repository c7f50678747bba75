/*
 * Base of the block-by-block nodes. One input buffer holds memBufLen samples of history followed
 * by the new block. _OutputInPlace appends each caller block and lets the virtual Process filter
 * it. It then delivers the result to the children, to a caller's output buffer or back over the
 * caller's block. Buffers are allocated at construction, but the kernel is built on the first
 * Output through Reset, and InitializeVar drives the derived FreeVar, InitializeKernel and
 * ResetVar hooks.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspInPlace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"

// The base gets maxBufLen as both the maximum and the output length, and one sample type for input
// and output, because Process writes as many samples as it reads.
CKalvexDspInPlace::CKalvexDspInPlace(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                     int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t sampleType,
                                     bool propagate)
    : CKalvexDspObj(parent, id, name, enable, inBufLen, memBufLen, maxBufLen, maxBufLen, sampleType, sampleType)
{
    _bPropagateOutput = propagate;
    if (_IsInert())
        return;
    try {
        // An allocation failure is only printed; _OutputInPlace then returns early while either
        // buffer pointer is null.
        _AllocateStorage();
    } catch (const std::exception& e) {
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
    }
    // The buffers exist, but the kernel is built by the first Reset.
    _bAllocated = false;
}

bool CKalvexDspInPlace::_CheckBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t /*maxBufLen*/,
                                         int32_t /*outBufLen*/)
{
    if (inBufLen < 1 || memBufLen < 0) {
        _SetMessage("%s[%d] ERROR in _CheckBuffersLen(): inBufLen must be > 0, memBufLen must be >= 0", _name,
                    _id);
        return false;
    }
    // The sum is taken in 64 bits so two large lengths cannot wrap past the check. For example, a
    // maximum of 4096 accepts input 2048 with history 2048 but refuses history 2049.
    if ((int64_t)_maxBufferLen < (int64_t)inBufLen + memBufLen) {
        _SetMessage("%s[%d] ERROR in _CheckBuffersLen(): inBufLen + memBufLen > maxBufLen!!!", _name, _id);
        return false;
    }
    return true;
}

void CKalvexDspInPlace::SetBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t /*maxBufLen*/,
                                      int32_t /*outBufLen*/)
{
    // Nothing is stored when the check fails; the caller gets the message as
    // std::invalid_argument.
    if (!_CheckBuffersLen(inBufLen, memBufLen))
        throw std::invalid_argument(_message);
    // ClearMemBuffer is virtual, so a FIR node may also refill the history samples here, not only
    // the fill.
    const bool memChanged = memBufLen != _memBufferLen;
    _inBufferLen = inBufLen;
    _memBufferLen = memBufLen;
    // The fill must be the history length between calls.
    if (memChanged || _inBufferFill != _memBufferLen)
        ClearMemBuffer();
}

void CKalvexDspInPlace::UpdateSize(int32_t blockLen, bool propagate)
{
    // A disabled node skips its own reset but still passes the new size on to its children; null
    // child slots are skipped.
    if (_bEnable)
        Reset(false);
    if (propagate)
        for (int32_t i = 0; i < _nChilds; ++i)
            if (_childs[i])
                _childs[i]->UpdateSize(blockLen, true);
}

void CKalvexDspInPlace::InitializeVar(bool keep)
{
    // With keep == true the kernel stays as built and only its state is cleared through ResetVar.
    if (!keep) {
        FreeVar();
        try {
            InitializeKernel();
        } catch (const std::exception& e) {
            // A failed build returns before ResetVar, so the output-ready flag keeps its previous
            // value.
            std::printf("%s[%d] EXCEPTION: %s\n", _name, _id, e.what());
            return;
        }
    }
    _bOutputReady = false;
    ResetVar();
}

void CKalvexDspInPlace::AllocBuffers()
{
    // Buffers of a node re-sized after construction may need more room.
    _EnsureStorage();
    _bAllocated = true;
}

void CKalvexDspInPlace::AddChild(CKalvexDspObj* child, bool /*propagate*/)
{
    // The child table has EDSPOBJ_MAXCHILDS slots; adding one more child throws instead of writing
    // into the table.
    if (_nChilds >= EDSPOBJ_MAXCHILDS)
        _ThrowInvalid("%s[%d] ERROR: AddChild() _nChilds==EDSPOBJ_MAXCHILDS", _name, _id);
    _childs[_nChilds++] = child;
}

int32_t CKalvexDspInPlace::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    // The sample type acts as the number of floats per sample here, so the offset skips memBufLen
    // whole samples of history.
    std::memcpy(output, input + (size_t)_memBufferLen * _dspSampleTypeIn,
                sizeof(float) * (size_t)count * _dspSampleTypeIn);
    consumed = count;
    return count;
}

void CKalvexDspInPlace::Output(float* samples, int32_t count)
{
    _OutputInPlace(samples, nullptr, count);
}

void CKalvexDspInPlace::Output(float* input, float* output, int32_t count)
{
    if (_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is true\n", _name,
                      _id);
    _bOutputReady = false;
    _OutputInPlace(input, output, count);
}

void CKalvexDspInPlace::_OutputInPlace(float* samples, float* output, int32_t count)
{
    KalvexDspEnterSampleThread();
    // Only the first call builds the kernel; _bFirstResetPropagate gives just that first reset the
    // stored propagate setting.
    if (!_bAllocated) {
        Reset(_bFirstResetPropagate);
        _bFirstResetPropagate = false;
    }
    if (!_bEnable) {
        if (!output && _bPropagateOutput)
            _OutputToChilds(samples, count);
        return;
    }
    // These early returns leave the fill untouched, so the buffered history survives them.
    if (count <= 0 || _IsInert() || !_pInBuffer || !_pOutBuffer)
        return;
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: Output() inSamples > _inBufferLen", _name, _id);
    if (_inBufferFill + count > _maxBufferLen)
        _ThrowError("%s[%d] ERROR: Output() wrong buffer index", _name, _id);
    const size_t t = (size_t)_dspSampleTypeIn;
    std::memcpy(_pInBuffer + (size_t)_inBufferFill * t, samples, sizeof(float) * (size_t)count * t);
    _inBufferFill += count;

    // The fill is memBufLen on entry, so it is now memBufLen + count and the block is processed. A
    // lower fill means the history is incomplete, and the samples wait.
    if (_inBufferFill < count + _memBufferLen)
        return;
    // A kernel may take less than the block in one step: the step repeats
    // on the rest until the whole block is consumed. After each step the
    // unconsumed samples move to the front behind the memBufLen samples of
    // history that precede them, so the next step sees its history too.
    const size_t tOut = (size_t)_dspSampleTypeOut;
    int32_t done = 0;
    while (done < count) {
        const int32_t pending = count - done;
        int32_t consumed = 0;
        const int32_t produced = Process(_pOutBuffer, _pInBuffer, pending, consumed);
        // A step is delivered only when it produced as many samples as it consumed and no more
        // than were pending. Copies start at done, so successive steps land one after another.
        if (produced > 0 && produced == consumed && produced <= pending) {
            if (output) {
                std::memcpy(output + (size_t)done * tOut, _pOutBuffer, sizeof(float) * (size_t)produced * tOut);
                _bOutputReady = true;
            } else if (_bPropagateOutput) {
                _OutputToChilds(_pOutBuffer, produced);
            } else {
                std::memcpy(samples + (size_t)done * tOut, _pOutBuffer, sizeof(float) * (size_t)produced * tOut);
            }
        }
        // A step that takes nothing would repeat for ever: the rest of the
        // block is dropped as before.
        if (consumed <= 0)
            consumed = pending;
        consumed = std::min(consumed, pending);
        // Example: history 63, block 100, fill 163. A step consuming 40 keeps 123 samples, moved
        // so the 63 samples before the next pending one sit in front.
        const int32_t keep = _inBufferFill - consumed;
        if (keep > 0)
            std::memmove(_pInBuffer, _pInBuffer + (size_t)consumed * t, sizeof(float) * (size_t)keep * t);
        _inBufferFill = keep;
        done += consumed;
    }
    // Once the whole block is consumed, the last memBufLen samples are at the front, so the fill
    // goes back to the history length for the next call.
    _inBufferFill = _memBufferLen;
}
