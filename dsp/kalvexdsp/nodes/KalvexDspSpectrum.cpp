/*
 * Keeps the latest window of N complex samples on the sample thread and, when a display asks,
 * turns it into centred power spectra in dB through one or two averagers. Process only copies the
 * input buffer and raises a new-data flag; CopyToGui takes that copy under the caller's lock, then
 * ComputeSpectrum windows, transforms and averages it and GetSpectrum or GetSpectrum2 copy the
 * result out. The GUI-side steps take the node's recursive mutex, which SetWindow re-enters from
 * ComputeSpectrum.
 */
#include "dsp/kalvexdsp/nodes/KalvexDspSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "dsp/kalvexdsp/nodes/KalvexDspError.h"
#include "platform/ipp/ipps.h"

namespace {
// Stored as both real and imaginary part, this scale gives the complex factor (1 + j)/sqrt(2),
// whose magnitude is 1.
constexpr float kSqrtHalf = 0.70710677f;
// Added to every power value and used as the accumulators' start so the logarithm never sees zero;
// its 10 log10 is -200 dB, the value the dB buffers start at.
constexpr float kPowerFloor = 1e-20f;

struct WindowCoeffs {
    double a0, a1, a2, a3;
};

// Any type outside 0..5 falls through to the Blackman-Harris coefficients.
WindowCoeffs CoeffsOf(int32_t type)
{
    switch (type) {
    case ESPECTRUM_WINDOW_NONE: return {1.0, 0.0, 0.0, 0.0};
    case ESPECTRUM_WINDOW_HANN: return {0.5, 0.5, 0.0, 0.0};
    case ESPECTRUM_WINDOW_HAMMING: return {0.54, 0.46, 0.0, 0.0};
    case ESPECTRUM_WINDOW_BLACKMAN: return {0.42, 0.5, 0.08, 0.0};
    case ESPECTRUM_WINDOW_BLACKMANNUTTALL: return {0.3635819, 0.4891775, 0.1365995, 0.0106411};
    case ESPECTRUM_WINDOW_BLACKMANHARRIS:
    default: return {0.35875, 0.48829, 0.14128, 0.01168};
    }
}

void FreeF(float*& p)
{
    ippsFree(p);
    p = nullptr;
}
} // namespace

// The node starts with input length N and no history; e.g. L = 2048, F = 4, N = 2048 then gives a
// hop of 512 and 1536 samples of history.
CKalvexDspSpectrum::CKalvexDspSpectrum(CKalvexDspObj* parent, int32_t id, const char* name, int32_t inputLen,
                                       int32_t overlapFactor, int32_t fftSize, bool secondAverager)
    : CKalvexDspObj(parent, id, name, true, fftSize, 0, fftSize, 0, EDSP_SAMPLE_CPLX, EDSP_SAMPLE_REAL),
      _bSecondAverager(secondAverager), _fftSize(fftSize), _fft(fftSize)
{
    // Process returns the output length, 0 as constructed, so no block reaches children.
    _bPropagateOutput = false;
    _windowType = ESPECTRUM_WINDOW_BLACKMANHARRIS;
    _windowedLen = fftSize;
    _coherentGain = 1.0;
    _avgCount1 = _avgCount2 = 1;
    _reciprocal1 = _reciprocal2 = 1.0;
    _counter1 = _counter2 = 0;
    _avgMode1 = _avgMode2 = 0;
    _bReady1 = _bReady2 = false;
    if (_IsInert())
        return;
    Reset(false);
    if (overlapFactor == 1)
        return;
    try {
        if (overlapFactor < 1)
            _ThrowInvalid("%s[%d] ERROR: overlap factor must be > 0", _name, _id);
        const int32_t hop = inputLen / overlapFactor;
        if (!_CheckBuffersLen(hop, fftSize - hop, fftSize, 0))
            throw std::invalid_argument(_message);
        _inBufferLen = hop;
        _memBufferLen = fftSize - hop;
        Reset(false);
    } catch (const std::exception& e) {
        std::printf("%s[%d] exception: %s\n", _name, _id, e.what());
        _inBufferLen = _memBufferLen = _maxBufferLen = 0;
    }
}

CKalvexDspSpectrum::~CKalvexDspSpectrum()
{
    // Taking the mutex keeps the buffers from being freed while a GUI-side call holds it.
    std::lock_guard<std::recursive_mutex> guard(_calcMutex);
    _FreeCalcBuffers();
}

void CKalvexDspSpectrum::SetEnable(bool /*enable*/) {}

void CKalvexDspSpectrum::AddChild(CKalvexDspObj* /*child*/, bool /*propagate*/)
{
    _ThrowInvalid("%s[%d] ERROR: AddChild() denied", _name, _id);
}

// Copies the whole input buffer, history first, as one window; consumed = maxBufLen - memBufLen is
// the hop, so the next window overlaps this one by the history length.
int32_t CKalvexDspSpectrum::Process(float* /*output*/, float* input, int32_t /*count*/, int32_t& consumed)
{
    if (_pInputCopy)
        std::memcpy(_pInputCopy, input, sizeof(float) * 2 * (size_t)_fftSize);
    _bNewData = true;
    consumed = _maxBufferLen - _memBufferLen;
    return _outBufferLen;
}

void CKalvexDspSpectrum::ShiftMemBuffer(int32_t consumed)
{
    if (consumed > _maxBufferLen || consumed < 0)
        return;
    // e.g. fill 2048, consumed 512, history 1536: the last 1536 samples move to the front; a
    // shorter remainder is zero-padded, and the fill always ends at the history length.
    int32_t keep = std::min(_memBufferLen, std::max(0, _inBufferFill - consumed));
    if (keep > 0)
        std::memmove(_pInBuffer, _pInBuffer + 2 * (size_t)consumed, sizeof(float) * 2 * (size_t)keep);
    if (keep < _memBufferLen)
        std::memset(_pInBuffer + 2 * (size_t)keep, 0, sizeof(float) * 2 * (size_t)(_memBufferLen - keep));
    _inBufferFill = _memBufferLen;
}

void CKalvexDspSpectrum::_FreeCalcBuffers()
{
    FreeF(_pInputCopy);
    FreeF(_pWindowed);
    FreeF(_pTransform);
    FreeF(_pPower);
    FreeF(_pInstDb);
    FreeF(_pAcc1);
    FreeF(_pAcc2);
    FreeF(_pAvgDb1);
    FreeF(_pAvgDb2);
    FreeF(_pWindow);
}

void CKalvexDspSpectrum::_AllocCalcBuffers()
{
    const int32_t n = _fftSize;
    _pInputCopy = ippsMalloc_32f(2 * n);
    _pWindow = ippsMalloc_32f(2 * n);
    _pWindowed = ippsMalloc_32f(2 * n);
    _pTransform = ippsMalloc_32f(2 * n);
    // 1.5 N because the power spectrum is written at offset N/2 and its upper half is copied back
    // to the front; max keeps the size at least 1.
    _pPower = ippsMalloc_32f(std::max(1, n + n / 2));
    _pInstDb = ippsMalloc_32f(n);
    _pAcc1 = ippsMalloc_32f(n);
    _pAcc2 = ippsMalloc_32f(n);
    _pAvgDb1 = ippsMalloc_32f(n);
    _pAvgDb2 = ippsMalloc_32f(n);
    if (!_pInputCopy || !_pWindow || !_pWindowed || !_pTransform || !_pPower || !_pInstDb || !_pAcc1 || !_pAcc2 ||
        !_pAvgDb1 || !_pAvgDb2) {
        // Frees whichever buffers did succeed, so no partial set remains before the throw.
        _FreeCalcBuffers();
        _ThrowError("%s[%d] ERROR: InitializeVar() calc buffer alloc failed", _name, _id);
    }
    std::memset(_pInputCopy, 0, sizeof(float) * 2 * (size_t)n);
    ippsSet_32f(-200.0f, _pInstDb, n);
    ippsSet_32f(-200.0f, _pAvgDb1, n);
    ippsSet_32f(-200.0f, _pAvgDb2, n);
}

void CKalvexDspSpectrum::FreeVar()
{
    std::lock_guard<std::recursive_mutex> guard(_calcMutex);
    _FreeCalcBuffers();
}

void CKalvexDspSpectrum::_ClearAveraging()
{
    _counter1 = _counter2 = 0;
    if (_pAcc1)
        ippsSet_32f(kPowerFloor, _pAcc1, _fftSize);
    if (_pAcc2)
        ippsSet_32f(kPowerFloor, _pAcc2, _fftSize);
}

void CKalvexDspSpectrum::InitializeVar(bool keep)
{
    std::lock_guard<std::recursive_mutex> guard(_calcMutex);
    if (!keep) {
        _FreeCalcBuffers();
        try {
            _AllocCalcBuffers();
        } catch (const std::exception& e) {
            // The buffers stay null and the window is not built, so ComputeSpectrum then returns
            // false.
            std::printf("%s[%d] EXCEPTION: %s\n", _name, _id, e.what());
            return;
        }
    }
    _ClearAveraging();
    SetWindow(_windowType, _fftSize);
}

bool CKalvexDspSpectrum::SetWindow(int32_t type, int32_t n)
{
    std::lock_guard<std::recursive_mutex> guard(_calcMutex);
    if (n < 1 || _fftSize < 1) {
        _SetMessage("%s[%d] ERROR: SetWindow() length must be > 0", _name, _id);
        return false;
    }
    n = std::min(n, _fftSize);
    _windowType = type;
    _BuildWindow(type, n);
    _windowedLen = n;
    return true;
}

void CKalvexDspSpectrum::_BuildWindow(int32_t type, int32_t n)
{
    const int32_t N = _fftSize;
    const WindowCoeffs c = CoeffsOf(type);
    if (_pWindow) {
        // Shorter inputs are zero-padded to N, so the window grows by N / n; e.g. N = 2048, n =
        // 1024 gives s = 2 x 0.7071 = 1.414.
        const float s = n < N ? (float)N / (float)n * kSqrtHalf : kSqrtHalf;
        // A one-point window has no span: x = 0.
        const double step = N > 1 ? 2.0 * std::numbers::pi / (double)(N - 1) : 0.0;
        for (int32_t i = 0; i < N; ++i) {
            const double x = step * i;
            const double w = c.a0 - c.a1 * std::cos(x) + c.a2 * std::cos(2.0 * x) - c.a3 * std::cos(3.0 * x);
            const float v = s * (float)w;
            _pWindow[2 * i] = v;
            _pWindow[2 * i + 1] = v;
        }
    }
    // The first coefficient is the coherent gain; the correction 20 log10(1 / a0) is about +8.9 dB
    // for Blackman-Harris (0.35875) and +6.0 dB for Hann (0.5).
    _coherentGain = c.a0;
    double inv = 1.0, lg = 0.0;
    ippsInv_64f_A53(&_coherentGain, &inv, 1);
    ippsLog10_64f_A53(&inv, &lg, 1);
    _gainCorrection = (float)(20.0 * lg);
}

// Both spectra share this single instantaneous buffer when neither averages; without a window the
// gain correction is skipped.
void CKalvexDspSpectrum::_Instantaneous(int32_t k)
{
    const int32_t N = _fftSize;
    ippsLog10_32f_A24(_pPower, _pInstDb, N);
    ippsMulC_32f_I(10.0f, _pInstDb, N);
    if (_windowType != ESPECTRUM_WINDOW_NONE)
        ippsAddC_32f_I(_gainCorrection, _pInstDb, N);
    (k == 2 ? _bReady2 : _bReady1) = true;
}

void CKalvexDspSpectrum::_Average(int32_t k)
{
    const int32_t N = _fftSize;
    float* acc = k == 2 ? _pAcc2 : _pAcc1;
    float* db = k == 2 ? _pAvgDb2 : _pAvgDb1;
    int32_t& counter = k == 2 ? _counter2 : _counter1;
    const int32_t count = k == 2 ? _avgCount2 : _avgCount1;
    const double recip = k == 2 ? _reciprocal2 : _reciprocal1;
    // Power is summed per bin and the mean formed only after count blocks; e.g. count 4 publishes
    // on every fourth call, and ready keeps its value in between.
    ippsAdd_32f_I(_pPower, acc, N);
    if (++counter < count)
        return;
    ippsMulC_32f_I((float)recip, acc, N);
    ippsLog10_32f_A24(acc, db, N);
    ippsMulC_32f_I(10.0f, db, N);
    if (_windowType != ESPECTRUM_WINDOW_NONE)
        ippsAddC_32f_I(_gainCorrection, db, N);
    (k == 2 ? _bReady2 : _bReady1) = true;
    counter = 0;
    // The sum restarts at the power floor, not zero, so the next logarithm has no zero bin.
    ippsSet_32f(kPowerFloor, acc, N);
}

bool CKalvexDspSpectrum::ComputeSpectrum(const float* samples, int32_t n)
{
    std::lock_guard<std::recursive_mutex> guard(_calcMutex);
    const int32_t N = _fftSize;
    if (!_pWindowed || !_pWindow || !samples || n < 1 || n > N)
        return false;
    auto* windowed = reinterpret_cast<Ipp32fc*>(_pWindowed);
    if (_windowType > ESPECTRUM_WINDOW_NONE) {
        // A new input length rebuilds the window with the matching scale; SetWindow re-locks the
        // mutex already held here.
        if (n != _windowedLen)
            SetWindow(_windowType, n);
        ippsMul_32fc(reinterpret_cast<const Ipp32fc*>(_pWindow), reinterpret_cast<const Ipp32fc*>(samples), windowed,
                     n);
    } else {
        ippsCopy_32fc(reinterpret_cast<const Ipp32fc*>(samples), windowed, n);
    }
    if (n < N)
        ippsZero_32fc(windowed + n, N - n);
    _windowedLen = n;

    _fft.Fwd(windowed, reinterpret_cast<Ipp32fc*>(_pTransform));
    // 0 Hz in the middle: bins N/2..N-1 (negative frequencies) first.
    ippsPowerSpectr_32fc(reinterpret_cast<const Ipp32fc*>(_pTransform), _pPower + N / 2, N);
    // Bins 0..N/2-1 land at N/2..N-1 and bins N/2..N-1 at N..1.5N-1; copying the latter to the
    // front orders the first N values from most negative frequency up, e.g. N = 8 puts bin 4 at
    // index 0 and 0 Hz at index 4.
    if (N / 2 > 0)
        std::memcpy(_pPower, _pPower + N, sizeof(float) * (size_t)(N / 2));
    ippsAddC_32f_I(kPowerFloor, _pPower, N);

    if (_avgMode1 == 1)
        _Average(1);
    else
        _Instantaneous(1);
    if (_bSecondAverager) {
        if (_avgMode2 == 1)
            _Average(2);
        else
            _Instantaneous(2);
    }
    return true;
}

void CKalvexDspSpectrum::_CopyCentred(const float* src, float* dst, int32_t m) const
{
    m = std::clamp(m, 0, _fftSize);
    if (!src || !dst || m == 0)
        return;
    // Starting at N/2 - m/2 centres the slice on 0 Hz; e.g. N = 2048, m = 1000 copies indices
    // 524..1523.
    std::memcpy(dst, src + (_fftSize / 2 - m / 2), sizeof(float) * (size_t)m);
}

void CKalvexDspSpectrum::GetSpectrum(float* dst, int32_t m)
{
    std::lock_guard<std::recursive_mutex> guard(_calcMutex);
    _CopyCentred(_avgMode1 == 1 ? _pAvgDb1 : _pInstDb, dst, m);
    _bReady1 = false;
}

void CKalvexDspSpectrum::GetSpectrum2(float* dst, int32_t m)
{
    std::lock_guard<std::recursive_mutex> guard(_calcMutex);
    _CopyCentred(_avgMode2 == 1 ? _pAvgDb2 : _pInstDb, dst, m);
    _bReady2 = false;
}

bool CKalvexDspSpectrum::SetAvgCount(int32_t k, int32_t count)
{
    std::lock_guard<std::recursive_mutex> guard(_calcMutex);
    if (k != 1 && k != 2) {
        _SetMessage("%s[%d] ERROR: SetAvgCount() averager must be 1 or 2", _name, _id);
        return false;
    }
    if (count < 1 || count > 100) {
        _SetMessage("%s[%d] ERROR: SetAvgCount() count must be >= 1 and <= 100", _name, _id);
        return false;
    }
    int32_t& stored = k == 2 ? _avgCount2 : _avgCount1;
    // An unchanged count returns without restarting the running average.
    if (count == stored)
        return true;
    stored = count;
    (k == 2 ? _avgMode2 : _avgMode1) = count > 1 ? 1 : 0;
    (k == 2 ? _reciprocal2 : _reciprocal1) = 1.0 / count;
    (k == 2 ? _counter2 : _counter1) = 0;
    float* acc = k == 2 ? _pAcc2 : _pAcc1;
    if (acc)
        ippsSet_32f(kPowerFloor, acc, _fftSize);
    return true;
}

bool CKalvexDspSpectrum::TakeInputCopy(float* dst, int32_t capacity, bool* copied)
{
    // No node mutex is taken: only Process writes the input copy, so the caller's channel lock
    // orders access. The flag is cleared only when a copy was made.
    const bool newData = _bNewData;
    const bool ok = dst && _pInputCopy && capacity >= _fftSize;
    if (ok) {
        std::memcpy(dst, _pInputCopy, sizeof(float) * 2 * (size_t)_fftSize);
        _bNewData = false;
    }
    if (copied)
        *copied = ok;
    return newData;
}

bool CKalvexDspSpectrum::CopyToGui(CRITICAL_SECTION* lock, std::vector<float>& copyBuffer, float* dst, int32_t m,
                                   bool* secondArrived)
{
    if (lock)
        EnterCriticalSection(lock);
    const size_t need = 2 * (size_t)std::max(_fftSize, 0);
    // With too small a buffer the flag is still read here, under the same lock.
    bool newData = _bNewData;
    bool copied = false;
    if (copyBuffer.size() >= need)
        newData = TakeInputCopy(copyBuffer.data(), (int32_t)(copyBuffer.size() / 2), &copied);
    if (lock)
        LeaveCriticalSection(lock);
    if (copyBuffer.size() < need) {
        // Grown outside the lock; the next call copies.
        copyBuffer.resize(need);
        return newData;
    }
    // The spectrum is computed from the private copy outside the lock, so Process may refill the
    // input copy meanwhile.
    if (!copied || !ComputeSpectrum(copyBuffer.data(), _fftSize))
        return newData;
    if (_bReady1)
        GetSpectrum(dst, m);
    if (_bSecondAverager && _bReady2) {
        // Spectrum 2 follows the first m values (m limited to 0..N), so dst needs room for 2 m
        // values.
        GetSpectrum2(dst ? dst + std::clamp(m, 0, _fftSize) : nullptr, m);
        if (secondArrived)
            *secondArrived = true;
    }
    return newData;
}
