/*
 * Implements the zoom decimator node. The constructor builds the complex zoom kernel, selects its
 * rate index and zoom factor, then sizes blocks of n in and n / zoom out. Output gathers samples
 * into whole blocks, Process runs the kernel over each one, and blocks of the expected size go to
 * the children. UpdateZoom and UpdateSampleRate first change the kernel, then _ApplyLengths
 * re-blocks this node and the spectrum child. AddChild and _FindSpectrumChild track that child by
 * index.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspZoomDecimators.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"

CKalvexDspZoomDecimators::CKalvexDspZoomDecimators(CKalvexDspObj* parent, int32_t id, double channelRate, int32_t n,
                                                   int32_t zoom)
    : CKalvexDspObj(parent, id, EDspZoomDecimators, true, n, 0, n, n, EDSP_SAMPLE_CPLX, EDSP_SAMPLE_CPLX)
{
    // Nothing is built for an inert node, so _kernel stays null.
    if (_IsInert())
        return;
    try {
        _kernel = std::make_unique<CKalvexIppCplxZoomDecimators>(n, id);
        Reset(false);
        if (!_kernel->_CheckSampleRateIdx(channelRate))
            throw std::invalid_argument(_kernel->GetMessage());
        _kernel->SetSampleRateIdx(channelRate);
        // The check reads _maxBufferLen, which the base constructor set to n. For example, n =
        // 4096 with zoom 3 is refused because 4096 % 3 = 1.
        if (!_CheckZoomFactor(zoom))
            throw std::invalid_argument(_message);
        _kernel->SetZoomFactor(zoom);
        if (!_CheckBuffersLen(n, 0, n, n / zoom))
            throw std::invalid_argument(_message);
        // With n = 4096 and zoom 8, each block yields 512 output samples.
        _outBufferLen = n / zoom;
        Reset(false);
    } catch (const std::exception& e) {
        // Any failure zeroes every length instead of leaving a half-set node. The exception is
        // printed here and does not leave the constructor.
        _inBufferLen = _memBufferLen = _maxBufferLen = _outBufferLen = 0;
        std::printf("%s[%d] EXCEPTION -> %s\n", _name, _id, e.what());
    }
}

CKalvexDspZoomDecimators::~CKalvexDspZoomDecimators() = default;

bool CKalvexDspZoomDecimators::_CheckZoomFactor(int32_t zoom)
{
    if (!_kernel) {
        _SetMessage("%s[%d] ERROR: no zoom kernel", _name, _id);
        return false;
    }
    if (!_kernel->_CheckZoomFactor(zoom)) {
        _SetMessage("%s", _kernel->GetMessage());
        return false;
    }
    // The cascade halves the block once per stage.
    const int32_t n = _maxBufferLen;
    if (n <= 0 || n % zoom != 0) {
        _SetMessage("%s[%d] ERROR: block length %d must be a multiple of the zoom factor %d\n", _name, _id, n, zoom);
        return false;
    }
    return true;
}

int32_t CKalvexDspZoomDecimators::GetZoomFactor() const
{
    // Without a kernel the getters answer zoom 1, overlap 1 and ZOOM_RATEIDX_INVALID.
    return _kernel ? _kernel->GetZoomFactor() : 1;
}

int32_t CKalvexDspZoomDecimators::GetRateIdx() const
{
    return _kernel ? _kernel->GetRateIdx() : ZOOM_RATEIDX_INVALID;
}

int32_t CKalvexDspZoomDecimators::GetOverlapFactor() const
{
    return _kernel ? _kernel->GetOverlapFactor() : 1;
}

int32_t CKalvexDspZoomDecimators::Process(float* output, float* input, int32_t /*count*/, int32_t& consumed)
{
    const int32_t n = _maxBufferLen;
    // The count argument is ignored: a full block of _maxBufferLen is always run, and all of it is
    // reported consumed for ShiftMemBuffer in Output.
    consumed = n;
    const int32_t produced = _kernel ? _kernel->ApplyZoom(reinterpret_cast<Ipp32fc*>(output),
                                                          reinterpret_cast<const Ipp32fc*>(input), n)
                                     : 0;
    // A size mismatch is only printed. The count is still returned, and Output then keeps that
    // block from the children.
    if (produced != _outBufferLen)
        std::printf("CKalvexIppCplxZoomDecimators::ApplyZoom() ERROR!!!!!bad alignment!!\n");
    return produced;
}

void CKalvexDspZoomDecimators::Output(float* samples, int32_t count)
{
    KalvexDspEnterSampleThread();
    // Buffers are allocated on the first Output.
    if (!_bAllocated)
        Reset(_bFirstResetPropagate);
    if (!_bEnable || _IsInert() || !_pInBuffer || !samples || count <= 0)
        return;
    // A single call larger than one input block throws; smaller calls may straddle a block
    // boundary.
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: MemInBuffer() inSamples > _inBufferLen", _name, _id);
    while (count > 0) {
        // Takes only what the current block still lacks. For example, with 4096 per block, 3000
        // gathered and 2000 offered, 1096 complete the block and the other 904 start the next one.
        const int32_t piece = std::min(count, _maxBufferLen - _inBufferFill);
        MemInBuffer(samples, piece);
        // Each complex sample is two floats.
        samples += static_cast<size_t>(piece) * 2;
        count -= piece;
        // A partial block waits for later calls.
        if (_inBufferFill < _maxBufferLen)
            continue;
        int32_t consumed = 0;
        const int32_t produced = Process(_pOutBuffer, _pInBuffer, _maxBufferLen, consumed);
        ShiftMemBuffer(consumed);
        if (produced > 0 && produced == _outBufferLen && _bPropagateOutput)
            _OutputToChilds(_pOutBuffer, _outBufferLen);
    }
}

namespace {
bool IsSpectrumChild(const CKalvexDspObj* child, int32_t id)
{
    return child && std::strstr(child->GetName(), "Spectrum") != nullptr && child->GetId() == id;
}
} // namespace

void CKalvexDspZoomDecimators::_FindSpectrumChild()
{
    // The cached index is reused while it still names a matching child. Otherwise a scan takes the
    // first match, or leaves -1 when there is none.
    if (_spectrumChild >= 0 && IsSpectrumChild(GetChild(_spectrumChild), _id))
        return;
    _spectrumChild = -1;
    for (int32_t i = 0; i < _nChilds; ++i)
        if (IsSpectrumChild(_childs[i], _id)) {
            _spectrumChild = i;
            return;
        }
}

void CKalvexDspZoomDecimators::AddChild(CKalvexDspObj* child, bool propagate)
{
    if (_nChilds >= EDSPOBJ_MAXCHILDS)
        _ThrowInvalid("%s[%d] AddChild() ERROR: _nChilds==EDSPOBJ_MAXCHILDS", _name, _id);
    _childs[_nChilds] = child;
    // A later matching child replaces the recorded index, so here the last match wins, while
    // _FindSpectrumChild picks the first.
    if (IsSpectrumChild(child, _id))
        _spectrumChild = _nChilds;
    ++_nChilds;
    // One flag serves all children, so the propagate value of the last AddChild call applies to
    // every child.
    _bPropagateOutput = propagate;
}

void CKalvexDspZoomDecimators::_ApplyLengths()
{
    const int32_t n = _maxBufferLen;
    // F is read from the kernel for its current zoom and rate, so the kernel must be updated
    // before this runs.
    const int32_t zoom = _kernel->GetZoomFactor();
    const int32_t f = _kernel->GetOverlapFactor();
    _FindSpectrumChild();
    CKalvexDspObj* spectrum = GetChild(_spectrumChild);
    // Both are checked before either changes.
    if (!_CheckBuffersLen(n, 0, n, n / zoom))
        throw std::invalid_argument(_message);
    if (spectrum && !spectrum->_CheckBuffersLen(n / f, n - n / f, n, 0))
        throw std::invalid_argument(spectrum->GetMessage());
    // Example: n = 4096, zoom 4 and F = 4 give the node (4096, 0, 4096, 1024) and the spectrum
    // child (1024, 3072, 4096, 0).
    SetBuffersLen(n, 0, n, n / zoom);
    Reset(false);
    if (spectrum) {
        spectrum->SetBuffersLen(n / f, n - n / f, n, 0);
        spectrum->Reset(false);
    }
}

bool CKalvexDspZoomDecimators::UpdateZoom(int32_t zoom)
{
    if (_IsInert()) {
        _SetMessage("%s[%d] ERROR: UpdateZoom() node not initialised\n", _name, _id);
        std::printf("%s", _message);
        return false;
    }
    if (!_CheckZoomFactor(zoom)) {
        std::printf("%s[%d] UpdateZoom() -> %s", _name, _id, _message);
        return false;
    }
    // An unchanged factor returns true without re-blocking or resetting anything.
    if (zoom == _kernel->GetZoomFactor())
        return true;
    const int32_t previous = _kernel->GetZoomFactor();
    try {
        _kernel->SetZoomFactor(zoom);
        _ApplyLengths();
    } catch (const std::exception& e) {
        // A refused length check throws before any length changes, so putting the old factor back
        // keeps the kernel matched to the lengths.
        _kernel->SetZoomFactor(previous);
        std::printf("%s[%d] EXCEPTION -> %s\n", _name, _id, e.what());
        return false;
    }
    return true;
}

bool CKalvexDspZoomDecimators::UpdateSampleRate(double channelRate)
{
    // _IsInert is tested first, so _kernel is not dereferenced on an inert node.
    if (_IsInert() || !_kernel->_CheckSampleRateIdx(channelRate)) {
        std::printf("%s[%d] -> %s", _name, _id, _kernel ? _kernel->GetMessage() : "no zoom kernel\n");
        return false;
    }
    const int32_t previous = _kernel->GetRateIdx();
    _kernel->SetSampleRateIdx(channelRate);
    // A rate that maps to the current index needs no re-blocking.
    if (_kernel->GetRateIdx() == previous)
        return true;
    try {
        _ApplyLengths();
    } catch (const std::exception& e) {
        std::printf("%s[%d] EXCEPTION -> %s\n", _name, _id, e.what());
        return false;
    }
    return true;
}
