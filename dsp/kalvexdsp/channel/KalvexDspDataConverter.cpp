/*
 * Turns raw interleaved 32-bit complex words into floats divided by _division times the data
 * source's scale, then hands them to child nodes in blocks of _outBufferLen samples. Output does
 * all the work and Process does nothing. The scale comes from _scaleChannel when it is set, else
 * from the converter's own id, and it is re-read on each block. SetOutputBlock and ResizeInput
 * change lengths through SetBuffersLen, and InitializeVar sizes the float buffers to
 * _maxBufferLen.
 */
#include "dsp/kalvexdsp/channel/KalvexDspDataConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "dsp/kalvexdsp/channel/KalvexChannelSource.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"
#include "platform/ipp/ipps.h"

namespace {
// Rejects NaN, infinities, zero and negative values, so a bad scale never replaces _scale.
bool UsableScale(float s)
{
    return std::isfinite(s) && s > 0.0f;
}
} // namespace

CKalvexDspDataConverter::CKalvexDspDataConverter(int32_t index, int32_t blockLen)
    : CKalvexDspObj(nullptr, index, EDspConverterCh, true, blockLen, 0, blockLen, blockLen, EDSP_SAMPLE_CPLX,
                    EDSP_SAMPLE_CPLX)
{
    // An unusable scale leaves _scale at its member default.
    const float s = KalvexChannelSourceScale(index);
    if (UsableScale(s))
        _scale = s;
}

CKalvexDspDataConverter::~CKalvexDspDataConverter()
{
    FreeVar();
}

// The pointers are nulled and the capacity zeroed, so Output's checks and a later InitializeVar
// see no buffers.
void CKalvexDspDataConverter::FreeVar()
{
    ippsFree(_pConverted);
    ippsFree(_pScaled);
    _pConverted = _pScaled = nullptr;
    _blockCap = 0;
}

void CKalvexDspDataConverter::InitializeVar(bool keep)
{
    // With keep set, buffers that are already large enough are reused.
    if (keep && _blockCap >= _maxBufferLen)
        return;
    FreeVar();
    if (_maxBufferLen <= 0)
        return;
    // Each complex sample needs two floats.
    _pConverted = ippsMalloc_32f(2 * _maxBufferLen);
    _pScaled = ippsMalloc_32f(2 * _maxBufferLen);
    if (!_pConverted || !_pScaled) {
        FreeVar();
        _ThrowError("%s[%d] ERROR: InitializeVar() calc buffer alloc failed", _name, _id);
    }
    std::memset(_pConverted, 0, sizeof(float) * 2 * (size_t)_maxBufferLen);
    std::memset(_pScaled, 0, sizeof(float) * 2 * (size_t)_maxBufferLen);
    _blockCap = _maxBufferLen;
}

bool CKalvexDspDataConverter::SetOutputBlock(int32_t blockLen)
{
    try {
        // The maximum buffer length never shrinks here; a longer block raises it.
        SetBuffersLen(_inBufferLen, _memBufferLen, std::max(_maxBufferLen, blockLen), blockLen);
        return true;
    } catch (const std::exception& e) {
        std::printf("%s[%i] EXCEPTION: %s\n", _name, _id, e.what());
        return false;
    }
}

bool CKalvexDspDataConverter::ResizeInput(int32_t n)
{
    // Setting the maximum to n and clearing _bAllocated makes the next Output reset the node at
    // the new size.
    _readPos = 0;
    try {
        SetBuffersLen(n, _memBufferLen, n, _outBufferLen);
        _bAllocated = false;
        return true;
    } catch (const std::exception& e) {
        std::printf("%s[%i] EXCEPTION: %s\n", _name, _id, e.what());
        return false;
    }
}

void CKalvexDspDataConverter::_UpdateScale()
{
    const float s = KalvexChannelSourceScale(_scaleChannel >= 0 ? _scaleChannel : _id);
    if (UsableScale(s) && s != _scale)
        _scale = s;
}

// Consumes nothing; the samples enter through Output instead.
int32_t CKalvexDspDataConverter::Process(float* /*output*/, float* /*input*/, int32_t /*count*/, int32_t& consumed)
{
    consumed = 0;
    return 0;
}

void CKalvexDspDataConverter::Output(float* samples, int32_t count)
{
    // The float pointer is reinterpreted as raw words.
    Output(reinterpret_cast<const int32_t*>(samples), count);
}

void CKalvexDspDataConverter::Output(const int32_t* raw, int32_t count)
{
    KalvexDspEnterSampleThread();
    if (!_bAllocated)
        Reset(_bFirstResetPropagate);
    if (!_bEnable || _IsInert() || !raw || count <= 0)
        return;
    if (!_bAllocated || !_pConverted || !_pScaled || !_pOutBuffer || _outBufferLen <= 0)
        return;
    // A block larger than the buffers is dropped whole.
    if (count > _maxBufferLen || count > _blockCap) {
        // Only a failed re-size gets here; the block cannot be held.
        std::printf("%s[%d] ERROR: Output() %d samples > maxBufLen %d, block dropped\n", _name, _id, count,
                    _maxBufferLen);
        return;
    }
    _UpdateScale();

    const int32_t words = 2 * count;
    IppStatus st = ippsConvert_32s32f(raw, _pConverted, words);
    if (st < ippStsNoErr)
        _ThrowError("%s[%d] Output()->ippsConvert_32s32f()  ERROR: %s", _name, _id, ippGetStatusString(st));
    // Each value becomes x / (_division * _scale). For example, a product of 2^30 maps the word
    // 2^30 to 1.0.
    st = ippsNormalize_32f(_pConverted, _pScaled, words, 0.0f, _division * _scale);
    if (st < ippStsNoErr)
        _ThrowError("%s[%d] Output()->ippsNormalize_32f()  ERROR: %s", _name, _id, ippGetStatusString(st));

    // Every call starts at the packet's first sample: a remainder shorter
    // than a block is dropped, never read in the next call.
    _readPos = 0;
    // Only whole blocks go out. For example, 1000 samples with blocks of 256 send 3 blocks and
    // drop the last 232 samples.
    const int32_t blocks = count / _outBufferLen;
    const size_t blockFloats = 2 * (size_t)_outBufferLen;
    for (int32_t b = 0; b < blocks; ++b) {
        std::memcpy(_pOutBuffer, _pScaled + 2 * (size_t)_readPos, sizeof(float) * blockFloats);
        _readPos += _outBufferLen;
        if (_readPos >= count)
            _readPos = 0;
        if (_bPropagateOutput)
            _OutputToChilds(_pOutBuffer, _outBufferLen);
    }
    _readPos = 0;
}
