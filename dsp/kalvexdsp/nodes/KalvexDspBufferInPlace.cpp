/*
 * Re-blocks a stream. Output calls gather input into _pInBuffer, and _Step moves each full input
 * block into the work buffer. _ProcessWorkBlock then runs Process on the work block at the front
 * and removes what it consumed. The constructor sizes the work buffer and sets the block lengths,
 * and the first Output resets the node. Process here only copies; derived classes override it.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspBufferInPlace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "platform/ipp/ippcore.h"

CKalvexDspBufferInPlace::CKalvexDspBufferInPlace(CKalvexDspObj* parent, int32_t id, const char* name, bool enable,
                                                 int32_t inBufLen, int32_t maxBufLen, int32_t workBufLen,
                                                 bool propagate, int32_t sampleType)
    : CKalvexDspInPlace(parent, id, name, enable, maxBufLen, 0, maxBufLen, sampleType, propagate),
      _workBufLen(workBufLen)
{
    if (_IsInert())
        return;
    // Enable is forced on while the buffers are set up and restored afterwards. Any failure is
    // printed and leaves the input length at 0, so later non-empty Output calls are refused.
    const bool enableGiven = _bEnable;
    try {
        // Twice the largest block: a leftover below one work block plus one more input block
        // always fits.
        _workBufferCap = 2 * maxBufLen;
        _pWorkBuffer = ippsMalloc_32f(_workBufferCap * _dspSampleTypeIn);
        if (!_pWorkBuffer) {
            _workBufferCap = 0;
            _ThrowError("%s[%d] ERROR: work buffer alloc failed", _name, _id);
        }
        std::memset(_pWorkBuffer, 0, sizeof(float) * (size_t)_workBufferCap * _dspSampleTypeIn);
        _inBufferLen = inBufLen;
        _bEnable = true;
        if (inBufLen < workBufLen) {
            if (maxBufLen < workBufLen)
                _ThrowError("%s[%d] ERROR in CheckOutBufferLen(): outBufLen must be < maxBufLen\n", _name, _id);
            if (!_CheckBuffersLen(inBufLen, 0))
                throw std::invalid_argument(_message);
            // When I < W, the output block is one work block.
            _outBufferLen = workBufLen;
            Reset(false);
        } else {
            if (workBufLen <= 0 || maxBufLen < workBufLen)
                _ThrowError("%s[%d] ERROR: outBufLen must be > 0 and <= %d", _name, _id, maxBufLen);
            if (!_CheckBuffersLen(inBufLen, 0))
                throw std::invalid_argument(_message);
            SetBuffersLen(inBufLen, 0, maxBufLen, 0);
            Reset(false);
            _outBufferLen = workBufLen;
        }
    } catch (const std::exception& e) {
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
        _inBufferLen = 0;
    }
    _bEnable = enableGiven;
    // A class derived from this one builds its kernel at its first Output.
    _bAllocated = false;
}

CKalvexDspBufferInPlace::~CKalvexDspBufferInPlace()
{
    ippsFree(_pWorkBuffer);
}

int32_t CKalvexDspBufferInPlace::GetMaxBufferLen() { return _inBufferLen + _memBufferLen; }

int32_t CKalvexDspBufferInPlace::GetMaxOutputLen() const
{
    if (_workBufLen <= 0)
        return 0;
    if (_inBufferLen < _workBufLen)
        return _workBufLen;
    return ((_workBufLen - 1 + _inBufferLen) / _workBufLen) * _workBufLen;
}

int32_t CKalvexDspBufferInPlace::Process(float* output, float* input, int32_t count, int32_t& consumed)
{
    // The base step is a plain copy that consumes the whole work block.
    std::memcpy(output, input, sizeof(float) * (size_t)count * _dspSampleTypeIn);
    consumed = count;
    return count;
}

void CKalvexDspBufferInPlace::ResetVar() { _workFill = 0; }

void CKalvexDspBufferInPlace::Output(float* samples, int32_t count)
{
    if (!_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is false\n", _name,
                      _id);
    _Rebuffer(samples, nullptr, count);
}

void CKalvexDspBufferInPlace::Output(float* input, float* output, int32_t count)
{
    if (_bPropagateOutput)
        _ThrowInvalid("%s[%d] ERROR: don't call this Output(...) function if _bPropagateOutput is true\n", _name,
                      _id);
    _bOutputReady = false;
    _Rebuffer(input, output, count);
}

void CKalvexDspBufferInPlace::_Rebuffer(float* samples, float* output, int32_t count)
{
    KalvexDspEnterSampleThread();
    if (!_bAllocated) {
        // The first call runs Reset, passing the propagation flag only that once.
        Reset(_bFirstResetPropagate);
        _bFirstResetPropagate = false;
    }
    if (!_bEnable) {
        // A disabled node passes the input straight to the children in the first form. In the
        // second form, output is left untouched and not ready.
        if (!output && _bPropagateOutput)
            _OutputToChilds(samples, count);
        return;
    }
    if (_IsInert() || !_pInBuffer || !_pWorkBuffer || _workBufLen <= 0)
        return;
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: Output() inSamples > _inBufferLen", _name, _id);

    const size_t t = (size_t)_dspSampleTypeIn;
    int32_t written = 0;
    if (count < 1 || !samples) {
        if (_inBufferFill >= _inBufferLen)
            written += _Step(output ? output : nullptr);
    } else {
        // Gather up to I samples at a time; every complete input block runs
        // one step, so calls of any size up to I are taken without loss.
        int32_t pos = 0;
        while (pos < count) {
            // Example: I = 1984 with calls of 500 fills 500, 1000 and 1500 samples. Then 484
            // samples of the fourth call complete the block and a step runs; its other 16 samples
            // start the next block.
            const int32_t n = std::min(count - pos, _inBufferLen - _inBufferFill);
            std::memcpy(_pInBuffer + (size_t)_inBufferFill * t, samples + (size_t)pos * t, sizeof(float) * n * t);
            _inBufferFill += n;
            pos += n;
            if (_inBufferFill >= _inBufferLen)
                written += _Step(output ? output + (size_t)written * _dspSampleTypeOut : nullptr);
        }
    }
    if (output) {
        _outBufferLen = written;
        _bOutputReady = written > 0;
    }
}

int32_t CKalvexDspBufferInPlace::_Step(float* output)
{
    const size_t t = (size_t)_dspSampleTypeIn;
    if (_workFill + _inBufferLen > _workBufferCap)
        _ThrowError("%s[%d] ERROR: Output() wrong buffer index", _name, _id);
    std::memcpy(_pWorkBuffer + (size_t)_workFill * t, _pInBuffer, sizeof(float) * (size_t)_inBufferLen * t);
    _workFill += _inBufferLen;
    _inBufferFill = 0;

    int32_t written = 0;
    // Example: with I = 256 and W = 1000, four inputs leave 1024 samples, so one block runs and 24
    // samples stay.
    if (_inBufferLen < _workBufLen) {
        // Strictly more than one work block: exactly W waits for the next input.
        if (_workFill > _workBufLen)
            written += _ProcessWorkBlock(output, 0);
    } else {
        // Each pass removes at least one sample. Passing written as the position makes the blocks
        // land one after another in the caller's output.
        while (_workFill >= _workBufLen)
            written += _ProcessWorkBlock(output, written);
    }
    return written;
}

int32_t CKalvexDspBufferInPlace::_ProcessWorkBlock(float* output, int32_t outPos)
{
    const size_t t = (size_t)_dspSampleTypeIn;
    // In the first form, the result goes to the node's own output buffer and on to the children.
    float* dst = output ? output + (size_t)outPos * _dspSampleTypeOut : _pOutBuffer;
    int32_t consumed = 0;
    const int32_t produced = Process(dst, _pWorkBuffer, _workBufLen, consumed);
    if (!output && produced > 0 && _bPropagateOutput)
        _OutputToChilds(_pOutBuffer, produced);
    // At least one sample and at most the block leave the work buffer, so the
    // loop always advances.
    consumed = std::clamp(consumed, 1, _workBufLen);
    _workFill -= consumed;
    if (_workFill > 0)
        std::memmove(_pWorkBuffer, _pWorkBuffer + (size_t)consumed * t, sizeof(float) * (size_t)_workFill * t);
    // The first form reports 0, so its callers count nothing as written.
    return output ? std::max(produced, 0) : 0;
}
