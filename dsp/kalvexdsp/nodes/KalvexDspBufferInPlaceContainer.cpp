/*
 * Re-blocks a stream between an outer and an inner block length around this node's own processing.
 * _ContainerOutput gathers input in _pInBuffer and runs _Step each time the buffer fills. _Step
 * pushes the buffer through _rebufferIn into _pStageIn and runs Process or SplitProcess on each
 * whole inner block. The results go through _rebufferOut, and _rebufferOutAux when split, into the
 * caller's outputs or into _pPropOut/_pPropAux. With propagation, each finished outer block is
 * passed to the children.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlaceContainer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "platform/ipp/ippcore.h"

// All three re-blockers get maxLen as their maximum, so each can hold either length. With the
// defaults that is max(1984, 1536) = 1984. No parent is given, so they are driven only by _Step.
CKalvexDspBufferInPlaceContainer::CKalvexDspBufferInPlaceContainer(CKalvexDspObj* parent, int32_t id, bool enable,
                                                                   int32_t outerLen, int32_t innerLen)
    : CKalvexDspInPlace(parent, id, EDspWFmDem, enable, outerLen, 0, outerLen, EDSP_SAMPLE_CPLX, false),
      _outerLen(outerLen), _innerLen(innerLen)
{
    if (_IsInert())
        return;
    try {
        if (innerLen < 1)
            _ThrowInvalid("%s[%d] ERROR: inner block length must be > 0", _name, _id);
        const int32_t maxLen = std::max(outerLen, innerLen);
        _rebufferIn = new CKalvexDspBufferInPlace(nullptr, id, "rebufferIn", true, outerLen, maxLen, innerLen, false,
                                                  _dspSampleTypeIn);
        _rebufferOut = new CKalvexDspBufferInPlace(nullptr, id, "rebufferOut", true, innerLen, maxLen, outerLen,
                                                   false, _dspSampleTypeOut);
        _rebufferOutAux = new CKalvexDspBufferInPlace(nullptr, id, "rebufferOutAux", true, innerLen, maxLen,
                                                      outerLen, false, _dspSampleTypeOut);
        // The stage and output buffers get at least two outer blocks each. _outCapacity also
        // covers one _rebufferOut output for every inner block that one _rebufferIn step can
        // deliver. With the defaults the lower bound is 2 * 1984 = 3968.
        const int32_t stageIn = std::max(2 * outerLen, _rebufferIn->GetMaxOutputLen());
        const int32_t stageOut = std::max(2 * outerLen, innerLen);
        const int32_t blocksPerStep = std::max(1, _rebufferIn->GetMaxOutputLen() / innerLen);
        _outCapacity = std::max(2 * outerLen, blocksPerStep * _rebufferOut->GetMaxOutputLen());
        // Sizes are in floats: the sample count times the floats per sample of the sample type.
        _pStageIn = ippsMalloc_32f(stageIn * _dspSampleTypeIn);
        _pStageOut = ippsMalloc_32f(stageOut * _dspSampleTypeOut);
        _pStageAux = ippsMalloc_32f(stageOut * _dspSampleTypeOut);
        _pPropOut = ippsMalloc_32f(_outCapacity * _dspSampleTypeOut);
        _pPropAux = ippsMalloc_32f(_outCapacity * _dspSampleTypeOut);
        if (!_pStageIn || !_pStageOut || !_pStageAux || !_pPropOut || !_pPropAux)
            _ThrowError("%s[%d] ERROR: stage buffer alloc failed", _name, _id);
    } catch (const std::exception& e) {
        // A failure is only printed. Setting _inBufferLen to 0 makes any later call with a
        // positive count throw in _ContainerOutput.
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
        _inBufferLen = 0;
    }
}

CKalvexDspBufferInPlaceContainer::~CKalvexDspBufferInPlaceContainer()
{
    delete _rebufferIn;
    delete _rebufferOut;
    delete _rebufferOutAux;
    ippsFree(_pStageIn);
    ippsFree(_pStageOut);
    ippsFree(_pStageAux);
    ippsFree(_pPropOut);
    ippsFree(_pPropAux);
}

// The null checks cover a constructor that stopped before all re-blockers were built. The aux
// count is cleared here because the base reset does not know it.
void CKalvexDspBufferInPlaceContainer::ResetVar()
{
    if (_rebufferIn)
        _rebufferIn->Reset(false);
    if (_rebufferOut)
        _rebufferOut->Reset(false);
    if (_rebufferOutAux)
        _rebufferOutAux->Reset(false);
    _auxOutBufferLen = 0;
}

// Copies count samples of the input type to both outputs, so the main and auxiliary paths carry
// identical data.
int32_t CKalvexDspBufferInPlaceContainer::SplitProcess(float* output, float* auxOutput, float* input, int32_t count,
                                                       int32_t& consumed)
{
    const size_t n = sizeof(float) * (size_t)count * _dspSampleTypeIn;
    std::memcpy(output, input, n);
    std::memcpy(auxOutput, input, n);
    consumed = count;
    return count;
}

// Propagating form: outputs go to _pPropOut and then to the children.
void CKalvexDspBufferInPlaceContainer::Output(float* samples, int32_t count)
{
    if (!_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is false\n", _name,
                      _id);
    _ContainerOutput(samples, nullptr, nullptr, count, false);
}

void CKalvexDspBufferInPlaceContainer::Output(float* input, float* output, int32_t count)
{
    if (_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is true\n", _name,
                      _id);
    // The flag is cleared before the work, so it reads false if _ContainerOutput throws or returns
    // early.
    _bOutputReady = false;
    _ContainerOutput(input, output, nullptr, count, false);
}

void CKalvexDspBufferInPlaceContainer::Output(float* input, float* output, float* auxOutput, int32_t count)
{
    if (_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is true\n", _name,
                      _id);
    _bOutputReady = false;
    _ContainerOutput(input, output, auxOutput, count, true);
}

// Input is copied in pieces that fill _pInBuffer exactly. For example, with _inBufferLen 1984, a
// fill of 1000 and count 1984, 984 samples complete the buffer and trigger _Step, and the other
// 1000 start the next buffer.
void CKalvexDspBufferInPlaceContainer::_ContainerOutput(float* samples, float* output, float* auxOutput,
                                                        int32_t count, bool split)
{
    KalvexDspEnterSampleThread();
    if (!_bAllocated) {
        Reset(_bFirstResetPropagate);
        _bFirstResetPropagate = false;
    }
    // A disabled node passes the input unchanged to the children, but only in the propagating
    // form. The other forms leave their outputs untouched.
    if (!_bEnable) {
        if (!output && _bPropagateOutput)
            _OutputToChilds(samples, count);
        return;
    }
    if (_IsInert() || !_pInBuffer || !_rebufferIn || !_pPropOut)
        return;
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: Output() inSamples > _inBufferLen", _name, _id);

    // Both lengths are cleared per call, so they report only what this call delivered, summed over
    // all its steps.
    _outBufferLen = 0;
    _auxOutBufferLen = 0;
    // Split without a caller aux buffer writes the aux results to _pPropAux.
    if (split && !auxOutput)
        auxOutput = _pPropAux;
    const size_t t = (size_t)_dspSampleTypeIn;
    int32_t pos = 0;
    while (samples && pos < count) {
        const int32_t n = std::min(count - pos, _inBufferLen - _inBufferFill);
        std::memcpy(_pInBuffer + (size_t)_inBufferFill * t, samples + (size_t)pos * t, sizeof(float) * n * t);
        _inBufferFill += n;
        pos += n;
        if (_inBufferFill >= _inBufferLen)
            _Step(output, auxOutput, split);
    }
    _bOutputReady = _outBufferLen > 0;
}

void CKalvexDspBufferInPlaceContainer::_Step(float* output, float* auxOutput, bool split)
{
    const size_t tIn = (size_t)_dspSampleTypeIn;
    const size_t tOut = (size_t)_dspSampleTypeOut;
    _rebufferIn->Output(_pInBuffer, _pStageIn, _inBufferLen);
    // The fill is cleared before the ready check, so the buffer is reused even when _rebufferIn
    // has no block ready yet.
    _inBufferFill = 0;
    if (!_rebufferIn->GetOutputReady())
        return;
    const int32_t delivered = _rebufferIn->GetOutBufferLen();
    float* mainOut = output ? output : _pPropOut;
    // Only whole inner blocks are processed; k advances by _innerLen through what _rebufferIn
    // delivered.
    for (int32_t k = 0; k + _innerLen <= delivered; k += _innerLen) {
        int32_t consumed = 0;
        float* block = _pStageIn + (size_t)k * tIn;
        const int32_t produced = split ? SplitProcess(_pStageOut, _pStageAux, block, _innerLen, consumed)
                                       : Process(_pStageOut, block, _innerLen, consumed);
        // A block with no output, or whose output count differs from what it consumed, is skipped
        // entirely, including the aux path.
        if (produced <= 0 || produced != consumed)
            continue;
        // Checked before writing, so one more full _rebufferOut output always fits in the
        // _outCapacity-sized main output.
        if (_outBufferLen + _rebufferOut->GetMaxOutputLen() > _outCapacity)
            _ThrowError("%s[%d] ERROR: Output() wrong buffer index", _name, _id);
        float* dst = mainOut + (size_t)_outBufferLen * tOut;
        _rebufferOut->Output(_pStageOut, dst, produced);
        if (_rebufferOut->GetOutputReady()) {
            const int32_t len = _rebufferOut->GetOutBufferLen();
            // Only the propagating form, with no caller output, hands whole outer blocks to the
            // children, one Output call per block.
            if (!output && _bPropagateOutput)
                for (int32_t b = 0; b + _outerLen <= len; b += _outerLen)
                    _OutputToChilds(dst + (size_t)b * tOut, _outerLen);
            _outBufferLen += len;
        }
        if (split) {
            // The aux path appends at its own count, independent of _outBufferLen.
            float* auxDst = auxOutput + (size_t)_auxOutBufferLen * tOut;
            _rebufferOutAux->Output(_pStageAux, auxDst, produced);
            if (_rebufferOutAux->GetOutputReady())
                _auxOutBufferLen += _rebufferOutAux->GetOutBufferLen();
        }
    }
}
