/*
 * Forms the base node of the DSP graph. Each node keeps a fixed array of children, registered with
 * its parent by the constructor, and an input buffer of memBufLen history samples followed by
 * maxBufLen working samples. Output appends incoming samples and calls Process whenever a full
 * block is present. It hands a complete output block to every child, then shifts the buffer so the
 * history follows the consumed part. Reset allocates storage on first use, clears the history,
 * calls InitializeVar and can reset the children; Output calls Reset itself when nothing is
 * allocated yet.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "platform/ipp/ippcore.h"

// thread_local makes flush-to-zero and denormals-are-zero get set once for each thread that
// delivers samples.
void KalvexDspEnterSampleThread()
{
    thread_local bool entered = false;
    if (!entered) {
        ippSetFlushToZero(1, nullptr);
        ippSetDenormAreZeros(1);
        entered = true;
    }
}

CKalvexDspObj::CKalvexDspObj(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                             int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen, int32_t sampleTypeIn,
                             int32_t sampleTypeOut)
    : _id(id), _bEnable(enable), _parent(parent)
{
    _dspSampleTypeIn = sampleTypeIn;
    _dspSampleTypeOut = sampleTypeOut;
    // The name is truncated to the buffer size, and a null name becomes empty.
    std::snprintf(_name, sizeof(_name), "%s", name ? name : "");
    try {
        // Registration comes first, so a node whose lengths are rejected still sits in its
        // parent's child list.
        if (_parent)
            _parent->AddChild(this, true);
        if (!CKalvexDspObj::_CheckBuffersLen(inBufLen, memBufLen, maxBufLen, outBufLen))
            throw std::invalid_argument(_message);
        _inBufferLen = inBufLen;
        _memBufferLen = memBufLen;
        _maxBufferLen = maxBufLen;
        _outBufferLen = outBufLen;
        if (sampleTypeIn != EDSP_SAMPLE_REAL && sampleTypeIn != EDSP_SAMPLE_CPLX)
            _ThrowInvalid("%s[%d] ERROR: _dspSampleTypeIn must be real or cplx", _name, _id);
        if (sampleTypeOut != EDSP_SAMPLE_REAL && sampleTypeOut != EDSP_SAMPLE_CPLX)
            _ThrowInvalid("%s[%d] ERROR: _dspSampleTypeOut must be real or cplx", _name, _id);
    } catch (const std::exception& e) {
        // With zero lengths Reset allocates no input buffer, so Output later returns without
        // processing.
        _inBufferLen = _memBufferLen = _maxBufferLen = _outBufferLen = 0;
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
    }
}

CKalvexDspObj::~CKalvexDspObj()
{
    // Children are orphaned rather than deleted, so their own destructors skip unlinking from this
    // node.
    if (_parent)
        _parent->_RemoveChild(this);
    for (int32_t i = 0; i < _nChilds; ++i)
        if (_childs[i] && _childs[i]->_parent == this)
            _childs[i]->_parent = nullptr;
    ippsFree(_pInBuffer);
    ippsFree(_pOutBuffer);
    _pInBuffer = _pOutBuffer = nullptr;
}

const char* CKalvexDspObj::_SetMessage(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(_message, sizeof(_message), fmt, ap);
    va_end(ap);
    return _message;
}

void CKalvexDspObj::_ThrowInvalid(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(_message, sizeof(_message), fmt, ap);
    va_end(ap);
    throw std::invalid_argument(_message);
}

void CKalvexDspObj::_ThrowError(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(_message, sizeof(_message), fmt, ap);
    va_end(ap);
    throw CKalvexDspError(_message);
}

CKalvexDspObj* CKalvexDspObj::GetParent() { return _parent; }
bool CKalvexDspObj::GetEnable() { return _bEnable; }
int32_t CKalvexDspObj::GetOutBufferLen() { return _outBufferLen; }
int32_t CKalvexDspObj::GetMaxBufferLen() { return _maxBufferLen; }
void CKalvexDspObj::SetEnable(bool enable) { _bEnable = enable; }
bool CKalvexDspObj::CheckSize(int32_t /*blockLen*/) { return true; }
void CKalvexDspObj::UpdateSize(int32_t /*blockLen*/, bool /*propagate*/) {}
void CKalvexDspObj::FreeVar() {}

CKalvexDspObj* CKalvexDspObj::GetChild(int32_t idx) const
{
    return (idx >= 0 && idx < _nChilds) ? _childs[idx] : nullptr;
}

// Requires inBufLen and maxBufLen >= 1, memBufLen >= 0, maxBufLen >= inBufLen + memBufLen, and 0
// <= outBufLen <= memBufLen + maxBufLen. For example, in 1984, mem 1, max 1985 passes, but max
// 1984 fails. The sums are taken in 64 bits, so large lengths cannot overflow.
bool CKalvexDspObj::_CheckBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen)
{
    if (inBufLen < 1 || maxBufLen < 1) {
        _SetMessage("%s[%d] ERROR in _CheckBuffersLen(): inBufLen must be > 0, maxBufLen must be > 0", _name, _id);
        return false;
    }
    // (memBufLen < 0 would make every later index negative.)
    if (memBufLen < 0 || (int64_t)maxBufLen < (int64_t)inBufLen + memBufLen) {
        _SetMessage("%s[%d] ERROR in _CheckBuffersLen(): inBufLen + memBufLen > maxBufLen!!!", _name, _id);
        return false;
    }
    if (outBufLen < 0 || (int64_t)memBufLen + maxBufLen < outBufLen) {
        _SetMessage("%s[%d] ERROR in _CheckBuffersLen(): outBufLen > memBufLen + maxBufLen!!!", _name, _id);
        return false;
    }
    return true;
}

void CKalvexDspObj::SetBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen)
{
    if (!_CheckBuffersLen(inBufLen, memBufLen, maxBufLen, outBufLen))
        throw std::invalid_argument(_message);
    _inBufferLen = inBufLen;
    _memBufferLen = memBufLen;
    _maxBufferLen = maxBufLen;
    _outBufferLen = outBufLen;
    // Before the first allocation, the new lengths take effect only at the next Reset.
    if (_bAllocated)
        _EnsureStorage();
}

// Lengths and caps are counted in samples. The sample type also serves as the float count per
// sample, so each buffer holds its length times the type in floats.
void CKalvexDspObj::_AllocateStorage()
{
    ippsFree(_pInBuffer);
    ippsFree(_pOutBuffer);
    _pInBuffer = _pOutBuffer = nullptr;
    _inBufferCap = _outBufferCap = 0;
    const int32_t inLen = _memBufferLen + _maxBufferLen;
    if (inLen > 0) {
        _pInBuffer = ippsMalloc_32f(inLen * _dspSampleTypeIn);
        if (!_pInBuffer)
            _ThrowError("%s[%d] ERROR: AllocBuffers() input buffer alloc failed", _name, _id);
        std::memset(_pInBuffer, 0, sizeof(float) * inLen * _dspSampleTypeIn);
        _inBufferCap = inLen;
    }
    if (_outBufferLen > 0) {
        _pOutBuffer = ippsMalloc_32f(_outBufferLen * _dspSampleTypeOut);
        if (!_pOutBuffer)
            _ThrowError("%s[%d] ERROR: AllocBuffers() output buffer alloc failed", _name, _id);
        std::memset(_pOutBuffer, 0, sizeof(float) * _outBufferLen * _dspSampleTypeOut);
        _outBufferCap = _outBufferLen;
    }
    _inBufferFill = 0;
}

// Only grows the buffers, never shrinks them. A regrown input buffer starts zeroed with fresh
// history, and a fill beyond the new length is cut back to the history.
void CKalvexDspObj::_EnsureStorage()
{
    const int32_t inLen = _memBufferLen + _maxBufferLen;
    if (inLen > _inBufferCap) {
        ippsFree(_pInBuffer);
        _inBufferCap = 0;
        _pInBuffer = ippsMalloc_32f(inLen * _dspSampleTypeIn);
        if (!_pInBuffer)
            _ThrowError("%s[%d] ERROR: AllocBuffers() input buffer alloc failed", _name, _id);
        std::memset(_pInBuffer, 0, sizeof(float) * inLen * _dspSampleTypeIn);
        _inBufferCap = inLen;
        ClearMemBuffer();
    }
    if (_outBufferLen > _outBufferCap) {
        ippsFree(_pOutBuffer);
        _outBufferCap = 0;
        _pOutBuffer = ippsMalloc_32f(_outBufferLen * _dspSampleTypeOut);
        if (!_pOutBuffer)
            _ThrowError("%s[%d] ERROR: AllocBuffers() output buffer alloc failed", _name, _id);
        std::memset(_pOutBuffer, 0, sizeof(float) * _outBufferLen * _dspSampleTypeOut);
        _outBufferCap = _outBufferLen;
    }
    if (_inBufferFill > inLen)
        ClearMemBuffer();
}

void CKalvexDspObj::AllocBuffers()
{
    FreeBuffers();
    _AllocateStorage();
    _bAllocated = true;
}

void CKalvexDspObj::FreeBuffers()
{
    ippsFree(_pInBuffer);
    ippsFree(_pOutBuffer);
    _pInBuffer = _pOutBuffer = nullptr;
    _inBufferCap = _outBufferCap = 0;
    _bAllocated = false;
}

void CKalvexDspObj::ClearMemBuffer()
{
    // Afterwards the buffer holds exactly memBufLen zero samples, so the next block sees silence
    // as its history.
    _inBufferFill = _memBufferLen;
    if (_pInBuffer && _memBufferLen > 0)
        std::memset(_pInBuffer, 0, sizeof(float) * _memBufferLen * _dspSampleTypeIn);
}

void CKalvexDspObj::MemInBuffer(const float* samples, int32_t count)
{
    if (!samples || count <= 0)
        return;
    // Each call may append at most inBufLen samples, and the fill may never pass memBufLen +
    // maxBufLen or the allocated capacity.
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: MemInBuffer() inSamples > _inBufferLen", _name, _id);
    if (_inBufferFill + count > _memBufferLen + _maxBufferLen || _inBufferFill + count > _inBufferCap)
        _ThrowError("%s[%d] ERROR: MemInBuffer() wrong buffer index", _name, _id);
    std::memcpy(_pInBuffer + (size_t)_inBufferFill * _dspSampleTypeIn, samples,
                sizeof(float) * (size_t)count * _dspSampleTypeIn);
    _inBufferFill += count;
}

void CKalvexDspObj::ShiftMemBuffer(int32_t consumed)
{
    // A step that consumed less than a full block leaves the fill unchanged, so Output stops
    // looping.
    if (consumed < _maxBufferLen)
        return;
    // The history that follows the consumed samples; what lies beyond the
    // filled part is not carried.
    int32_t keep = _memBufferLen;
    // For example, with memBufLen 2, maxBufLen 10, fill 12 and consumed 10, samples 10 and 11
    // become the new history. With fill 11, only sample 10 is kept and the second history slot is
    // zeroed.
    if (consumed + keep > _inBufferFill)
        keep = _inBufferFill > consumed ? _inBufferFill - consumed : 0;
    if (keep > 0)
        std::memmove(_pInBuffer, _pInBuffer + (size_t)consumed * _dspSampleTypeIn,
                     sizeof(float) * (size_t)keep * _dspSampleTypeIn);
    if (keep < _memBufferLen && _pInBuffer)
        std::memset(_pInBuffer + (size_t)keep * _dspSampleTypeIn, 0,
                    sizeof(float) * (size_t)(_memBufferLen - keep) * _dspSampleTypeIn);
    _inBufferFill = _memBufferLen;
}

void CKalvexDspObj::_OutputToChilds(float* samples, int32_t count)
{
    for (int32_t i = 0; i < _nChilds; ++i)
        if (_childs[i])
            _childs[i]->Output(samples, count);
}

void CKalvexDspObj::Output(float* samples, int32_t count)
{
    KalvexDspEnterSampleThread();
    // The first Output allocates lazily through Reset, passing _bFirstResetPropagate as the
    // propagate flag.
    if (!_bAllocated)
        Reset(_bFirstResetPropagate);
    // A disabled or inert node drops its samples and passes nothing to its children.
    if (!_bEnable || _IsInert() || !_pInBuffer)
        return;
    MemInBuffer(samples, count);
    while (_inBufferFill >= _maxBufferLen) {
        int32_t consumed = 0;
        // Process receives the caller's count, not the fill. The output goes to the children only
        // when it is exactly outBufLen long and propagation is on.
        const int32_t produced = Process(_pOutBuffer, _pInBuffer, count, consumed);
        if (produced > 0 && produced == _outBufferLen && _bPropagateOutput)
            _OutputToChilds(_pOutBuffer, _outBufferLen);
        const int32_t before = _inBufferFill;
        ShiftMemBuffer(consumed);
        // A step that consumed nothing would repeat forever on the same block.
        if (_inBufferFill >= before)
            break;
    }
}

void CKalvexDspObj::Reset(bool propagate)
{
    try {
        // Storage is allocated on the first Reset and only grown on later ones; InitializeVar
        // learns through its flag whether storage already existed.
        const bool wasAllocated = _bAllocated;
        if (!wasAllocated)
            AllocBuffers();
        else
            _EnsureStorage();
        ClearMemBuffer();
        InitializeVar(wasAllocated);
        if (propagate) {
            for (int32_t i = 0; i < _nChilds; ++i) {
                if (!_childs[i])
                    continue;
                // A freshly allocated parent clears each child's allocated flag, so the child's
                // Reset reallocates too; an already allocated parent leaves the child's flag as it
                // was.
                _childs[i]->_bAllocated = wasAllocated && _childs[i]->_bAllocated;
                _childs[i]->Reset(true);
            }
        }
    } catch (const std::exception& e) {
        // Exceptions derived from std::exception are printed and swallowed here rather than passed
        // to the caller.
        std::printf("%s[%d] EXCEPTION on Reset(): %s\n", _name, _id, e.what());
    }
}

void CKalvexDspObj::AddChild(CKalvexDspObj* child, bool propagate)
{
    if (_nChilds >= EDSPOBJ_MAXCHILDS)
        _ThrowInvalid("%s[%d] ERROR: AddChild() _nChilds==EDSPOBJ_MAXCHILDS", _name, _id);
    _childs[_nChilds++] = child;
    // The propagate flag belongs to the node, so the last child added decides whether output is
    // handed on.
    _bPropagateOutput = propagate;
}

void CKalvexDspObj::_RemoveChild(CKalvexDspObj* child)
{
    for (int32_t i = 0; i < _nChilds; ++i) {
        if (_childs[i] == child) {
            // Later children shift down one place, which keeps their order but changes indices
            // FindChild returned earlier.
            for (int32_t j = i; j + 1 < _nChilds; ++j)
                _childs[j] = _childs[j + 1];
            _childs[--_nChilds] = nullptr;
            return;
        }
    }
}

// Returns the index of the first child with that name, or -1 for a null name or no match.
int32_t CKalvexDspObj::FindChild(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < _nChilds; ++i)
        if (_childs[i] && std::strcmp(_childs[i]->_name, name) == 0)
            return i;
    return -1;
}
