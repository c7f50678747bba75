/*
 * Decimates a complex stream by a power-of-two factor and feeds a spectrum child and a demodulator
 * child blocks of their own lengths. The constructor checks rates and lengths and builds the
 * kernel. InitializeVar allocates the decimated and demodulator buffers and applies pending size
 * and cut-off changes. Output buffers pieces up to a full block of _maxBufferLen samples;
 * _ProcessBlocks decimates each full block once, blanks it, and copies chunks into the spectrum
 * output and the demodulator buffer, handing out each one when it is full. ResizeOutBuffers
 * changes the factor and both lengths at run time, checking everything before changing anything.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspDecimators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dsp/kalvexdsp/kernels/KalvexDecimStageFilters.h"
#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "dsp/kalvexdsp/nodes/KalvexDspNames.h"

namespace {
// The spectrum child must match both the name and this node's id.
bool IsSubSpectrumChild(const CKalvexDspObj* child, int32_t id)
{
    return child && std::strcmp(child->GetName(), EDspSubSpectrum) == 0 && child->GetId() == id;
}

// Any child named as the analog demodulator matches, whatever its id.
bool IsDemodChild(const CKalvexDspObj* child)
{
    return child && std::strcmp(child->GetName(), EDspAnalogDem) == 0;
}
} // namespace

// Any check failure throws into the catch, which zeroes all lengths so the node stays inert.
CKalvexDspDecimators::CKalvexDspDecimators(CKalvexDspObj* parent, int32_t id, double channelRate,
                                           double subChannelRate, float cutOff, int32_t inBufLen, int32_t maxBufLen,
                                           int32_t spectrumBlockLen, int32_t spectrumDivider, int32_t demodBlockLen)
    : CKalvexDspObj(parent, id, EDspDecimators, true, inBufLen, 0, maxBufLen, maxBufLen, EDSP_SAMPLE_CPLX,
                    EDSP_SAMPLE_CPLX),
      _noiseBlanker(10.0f, static_cast<float>(subChannelRate), 2)
{
    if (_IsInert())
        return;
    try {
        _channelRate = channelRate;
        _cutOff = cutOff;
        _kernel = std::make_unique<CKalvexIppCplxDecimators2>(cutOff, maxBufLen, id);
        _kernel->InitHBs();
        _kernel->InitCics();
        _kernel->InitBuffers(maxBufLen);
        _subChannelRate = subChannelRate;
        Reset(false);
        if (!(subChannelRate > 0.0))
            _ThrowInvalid("%s[%d] ERROR: value must be != 0\n", _name, _id);
        // The factor is the rounded rate ratio. For example, 192000 / 12000 gives 16. A ratio
        // below 1 or above 1e9 becomes 0, which CheckDecFactor refuses.
        const double ratio = std::round(channelRate / subChannelRate);
        const int32_t factor = (ratio >= 1.0 && ratio <= 1e9) ? static_cast<int32_t>(ratio) : 0;
        if (!CheckDecFactor(factor))
            throw std::invalid_argument(_message);
        // Each full block must decimate to a whole count. For example, 4096 / 16 = 256 samples.
        if (maxBufLen % factor != 0)
            _ThrowInvalid("%s[%d] ERROR: maxBufLen %d must be a multiple of the decimation factor %d\n", _name, _id,
                          maxBufLen, factor);
        if (spectrumDivider <= 0 || spectrumBlockLen / spectrumDivider <= 0 || demodBlockLen <= 0)
            _ThrowInvalid("%s[%d] ERROR: spectrum and demodulator blocks must be > 0\n", _name, _id);
        _decFactor = factor;
        _decBufferLen = maxBufLen / factor;
        _noiseBlanker.UpdateSize(_decBufferLen);
        // The spectrum block is the spectrum length over its divider, capped at one decimated
        // block. For example, 2048 / 2 = 1024 is capped to c = 256.
        const int32_t outLen = std::min(spectrumBlockLen / spectrumDivider, _decBufferLen);
        if (!_CheckBuffersLen(inBufLen, 0, maxBufLen, outLen))
            throw std::invalid_argument(_message);
        _outBufferLen = outLen;
        const int32_t outLen1 = std::min(demodBlockLen, _decBufferLen);
        if (outLen1 > maxBufLen)
            _ThrowInvalid("%s[%d] ERROR: _outBufferLen1 > %d!!!\n", _name, _id, maxBufLen);
        _outBufferLen1 = outLen1;
        Reset(false);
    } catch (const std::exception& e) {
        _inBufferLen = _memBufferLen = _maxBufferLen = _outBufferLen = 0;
        _outBufferLen1 = 0;
        std::printf("%s[%d] EXCEPTION -> %s\n", _name, _id, e.what());
    }
}

CKalvexDspDecimators::~CKalvexDspDecimators()
{
    FreeVar();
}

// Both limits are inclusive: 1 and kMaxFactor pass.
bool CKalvexDspDecimators::CheckDecFactor(int32_t factor)
{
    if (factor < 1 || factor > CKalvexIppCplxDecimators2::kMaxFactor) {
        _SetMessage("%s[%d] ERROR: CheckDecFactor() decimation factor must be < %i and > 0\n", _name, _id,
                    CKalvexIppCplxDecimators2::kMaxFactor);
        return false;
    }
    // factor & (factor - 1) clears the lowest set bit, so only powers of two give 0. For example,
    // 8 & 7 = 0, while 12 & 11 = 8.
    if ((factor & (factor - 1)) != 0) {
        _SetMessage("%s[%d] ERROR: CheckDecFactor() decimation factor must be power of two\n", _name, _id);
        return false;
    }
    return true;
}

bool CKalvexDspDecimators::CheckHBFilter(float cutOff)
{
    // The negated test also refuses NaN.
    if (!(cutOff > 0.5f && cutOff < 1.0f)) {
        _SetMessage("%s[%d] ERROR: CheckHBFilter() argument out of range\n", _name, _id);
        return false;
    }
    return true;
}

// The value is only stored and flagged; InitializeVar applies it to the kernel.
void CKalvexDspDecimators::SetCutOff(float cutOff)
{
    _cutOff = cutOff;
    _bCutOffChanged = true;
}

void CKalvexDspDecimators::SetNoiseBlanker(bool enable, float threshold)
{
    _noiseBlanker.SetEnable(enable ? 1 : 0);
    _noiseBlanker.SetThreshold(threshold);
    _noiseBlanker.Reset();
}

// The old maximum is read before the base call replaces it, so only a real change sets the flag.
void CKalvexDspDecimators::SetBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen)
{
    const int32_t previous = _maxBufferLen;
    CKalvexDspObj::SetBuffersLen(inBufLen, memBufLen, maxBufLen, outBufLen);
    if (maxBufLen != previous)
        _bSizeChanged = true;
}

// Pointers and capacity are cleared so that a second call, and the destructor after FreeVar, do
// not free the same buffers again.
void CKalvexDspDecimators::FreeVar()
{
    ippsFree(_decBuffer);
    ippsFree(_demodBuffer);
    _decBuffer = nullptr;
    _demodBuffer = nullptr;
    _decBufferCap = 0;
}

void CKalvexDspDecimators::InitializeVar(bool keep)
{
    try {
        // With keep set, existing buffers are reused when they are big enough; otherwise both are
        // reallocated, zeroed and their capacity recorded.
        if (!keep || _decBufferCap < _maxBufferLen) {
            FreeVar();
            if (_maxBufferLen > 0) {
                _decBuffer = ippsMalloc_32fc(_maxBufferLen);
                _demodBuffer = ippsMalloc_32fc(_maxBufferLen);
                if (!_decBuffer || !_demodBuffer) {
                    FreeVar();
                    _ThrowError("InitializeVar() ERROR: bad alloc");
                }
                std::memset(_decBuffer, 0, sizeof(Ipp32fc) * _maxBufferLen);
                std::memset(_demodBuffer, 0, sizeof(Ipp32fc) * _maxBufferLen);
                _decBufferCap = _maxBufferLen;
            }
        }
        // The kernel is resized when a size change is pending or its block length differs from
        // _maxBufferLen.
        if (_kernel && (_bSizeChanged || _kernel->GetBlockLen() != _maxBufferLen) && _maxBufferLen > 0) {
            _kernel->UpdateSize(_maxBufferLen);
            _bSizeChanged = false;
        }
    } catch (const std::exception& e) {
        std::printf("%s[%d] EXCEPTION: %s\n", _name, _id, e.what());
    }
    // Outside the try, so a pending cut-off is applied even when allocation or resizing failed.
    if (_kernel && _bCutOffChanged) {
        _kernel->SetCutOff(_cutOff);
        _bCutOffChanged = false;
    }
    // All gathering positions restart, so partly gathered chunks are dropped.
    _outPos = 0;
    _specFill = 0;
    _demodFill = 0;
    _noiseBlanker.Reset();
}

void CKalvexDspDecimators::AddChild(CKalvexDspObj* child, bool propagate)
{
    // The base call runs first; a recognised child's index is then recorded as the last slot,
    // _nChilds - 1.
    CKalvexDspObj::AddChild(child, propagate);
    if (IsSubSpectrumChild(child, _id))
        _spectrumChild = _nChilds - 1;
    else if (IsDemodChild(child))
        _demodChild = _nChilds - 1;
}

// A stored index whose child no longer matches is cleared, then the first matching child in the
// list fills each empty index.
void CKalvexDspDecimators::_FindSpecialChilds()
{
    if (_spectrumChild >= 0 && !IsSubSpectrumChild(GetChild(_spectrumChild), _id))
        _spectrumChild = -1;
    if (_demodChild >= 0 && !IsDemodChild(GetChild(_demodChild)))
        _demodChild = -1;
    for (int32_t i = 0; i < _nChilds; ++i) {
        if (_spectrumChild < 0 && IsSubSpectrumChild(_childs[i], _id))
            _spectrumChild = i;
        if (_demodChild < 0 && IsDemodChild(_childs[i]))
            _demodChild = i;
    }
}

int32_t CKalvexDspDecimators::Process(float* /*output*/, float* /*input*/, int32_t /*count*/, int32_t& consumed)
{
    consumed = 0;
    return 0;
}

// A null or empty input does nothing; a count above _inBufferLen throws.
void CKalvexDspDecimators::Output(float* samples, int32_t count)
{
    KalvexDspEnterSampleThread();
    if (!_bAllocated)
        Reset(_bFirstResetPropagate);
    if (!_bEnable || _IsInert() || !_pInBuffer || !_pOutBuffer || !_decBuffer || !_kernel)
        return;
    if (!samples || count <= 0)
        return;
    if (count > _inBufferLen)
        _ThrowInvalid("%s[%d] ERROR: MemInBuffer() inSamples > _inBufferLen", _name, _id);
    // Calls need not tile the block: the samples are taken in pieces that
    // complete the block being gathered, and every complete block is
    // processed before the next piece is buffered.
    _FindSpecialChilds();
    while (count > 0) {
        // Each piece is limited to the room left in the block, _maxBufferLen - _inBufferFill, so
        // MemInBuffer never overfills it.
        const int32_t piece = std::min(count, _maxBufferLen - _inBufferFill);
        MemInBuffer(samples, piece);
        // Two floats per complex sample.
        samples += static_cast<size_t>(piece) * 2;
        count -= piece;
        _ProcessBlocks();
    }
}

void CKalvexDspDecimators::_ProcessBlocks()
{
    while (_inBufferFill >= _maxBufferLen) {
        const int32_t c = _decBufferLen;
        // The block is decimated only when a new block starts (_outPos 0); later chunks of the
        // same block reuse _decBuffer.
        if (_outPos == 0) {
            _kernel->Decimate(_decBuffer, reinterpret_cast<const Ipp32fc*>(_pInBuffer), _decFactor);
            if (_noiseBlanker.GetEnable())
                _noiseBlanker.Blank(reinterpret_cast<float*>(_decBuffer), c);
        }
        // One chunk: never past the decimated block, the spectrum block or
        // the demodulator chunk being gathered.
        const int32_t f = std::min({_outBufferLen1 - _demodFill, _outBufferLen - _specFill, c - _outPos});
        // For example, with c 256, spectrum 256 and demod 100, the chunks are 100, 100 and 56. The
        // demodulator fires after the first two, and after the third the block is consumed and the
        // spectrum fires.
        Ipp32fc* out = reinterpret_cast<Ipp32fc*>(_pOutBuffer);
        std::memcpy(out + _specFill, _decBuffer + _outPos, sizeof(Ipp32fc) * f);
        std::memcpy(_demodBuffer + _demodFill, _decBuffer + _outPos, sizeof(Ipp32fc) * f);
        _outPos += f;
        _specFill += f;
        _demodFill += f;
        if (_outPos >= c) {
            // The block is handed out completely: it counts as consumed
            // before the children run, so an error thrown by a child leaves
            // no half-consumed block behind.
            _outPos = 0;
            ShiftMemBuffer(_maxBufferLen);
        }
        if (_specFill == _outBufferLen) {
            _specFill = 0;
            CKalvexDspObj* child = GetChild(_spectrumChild);
            if (_bPropagateOutput && child)
                child->Output(_pOutBuffer, _outBufferLen);
        }
        if (_demodFill == _outBufferLen1) {
            _demodFill = 0;
            CKalvexDspObj* child = GetChild(_demodChild);
            if (_bPropagateOutput && child)
                child->Output(reinterpret_cast<float*>(_demodBuffer), _outBufferLen1);
        }
    }
}

// Errors are thrown before any member changes and land in the catch, which prints and returns
// false.
bool CKalvexDspDecimators::ResizeOutBuffers(double channelRate, int32_t factor, int32_t spectrumBlockLen,
                                            int32_t demodBlockLen)
{
    try {
        if (_IsInert() || !_kernel)
            _ThrowError("%s[%d] ERROR: ResizeOutBuffers() node not initialised", _name, _id);
        if (!CheckDecFactor(factor))
            throw std::invalid_argument(_message);
        if (_maxBufferLen % factor != 0)
            _ThrowInvalid("%s[%d] ERROR: maxBufLen %d must be a multiple of the decimation factor %d\n", _name, _id,
                          _maxBufferLen, factor);
        if (spectrumBlockLen <= 0 || demodBlockLen <= 0)
            _ThrowInvalid("%s[%d] ERROR: spectrum and demodulator blocks must be > 0\n", _name, _id);
        // For example, with _maxBufferLen 4096 and factor 8, c is 512. A spectrum block of 1024 is
        // capped to 512, and a demodulator block of 200 stays 200.
        const int32_t c = _maxBufferLen / factor;
        const int32_t outLen = std::min(spectrumBlockLen, c);
        const int32_t outLen1 = std::min(demodBlockLen, c);
        // Same factor and lengths: nothing is changed, and the channel rate is not updated.
        if (factor == _decFactor && outLen == _outBufferLen && outLen1 == _outBufferLen1)
            return true;
        // Everything is checked before anything changes.
        if (!_CheckBuffersLen(_inBufferLen, 0, _maxBufferLen, outLen))
            throw std::invalid_argument(_message);
        if (outLen1 > _memBufferLen + _maxBufferLen)
            _ThrowInvalid("%s[%d] ERROR in ResizeOutBuffers(): outBufLen1 > %d!!!", _name, _id,
                          _memBufferLen + _maxBufferLen);
        // The spectrum child is checked with its input as the new block and its history as the
        // rest of its maximum length.
        _FindSpecialChilds();
        CKalvexDspObj* spectrum = GetChild(_spectrumChild);
        if (spectrum) {
            const int32_t smax = spectrum->GetMaxBufferLen();
            if (!spectrum->_CheckBuffersLen(spectrumBlockLen, smax - spectrumBlockLen, smax,
                                            spectrum->GetOutBufferLen()))
                throw std::invalid_argument(spectrum->GetMessage());
        }
        _channelRate = channelRate;
        SetBuffersLen(_inBufferLen, 0, _maxBufferLen, outLen);
        _outBufferLen1 = outLen1;
        // The sub-channel rate follows from the channel rate and factor, and the blanker gets that
        // rate and the new block length.
        _subChannelRate = channelRate / factor;
        _noiseBlanker.UpdateSize(c);
        _noiseBlanker.SetSampleRate(static_cast<float>(_subChannelRate));
        std::printf("%s[%d] new _decfactor = %d, _decBufferLen = %d _outBufferLen(spectrum) = %d, "
                    "_outBufferLen1(demod) = %d, subch sr = %f\n",
                    _name, _id, factor, c, outLen, outLen1, _subChannelRate);
        _decFactor = factor;
        _decBufferLen = c;
        // Reset(false) runs only after the new factor and block length are stored.
        Reset(false);
        if (spectrum) {
            const int32_t smax = spectrum->GetMaxBufferLen();
            // The spectrum child's input length is the unclamped spectrumBlockLen, not outLen.
            spectrum->SetBuffersLen(spectrumBlockLen, smax - spectrumBlockLen, smax, spectrum->GetOutBufferLen());
            std::printf("%s[%d] new _inBufferLen = %d, _memBufferLen = %d\n", spectrum->GetName(), spectrum->GetId(),
                        spectrum->GetInBufferLen(), spectrum->GetMemBufferLen());
            spectrum->Reset(false);
        }
    } catch (const std::exception& e) {
        std::printf("%s[%i] EXCEPTION: %s\n", _name, _id, e.what());
        return false;
    }
    return true;
}
