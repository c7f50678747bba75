// Zoom decimation kernel of the channel spectrum: narrows a channel's
// complex stream by a zoom factor 2^z (z = zoom index 0..9, factor 1..512)
// with the decimate-by-two stages H0..H6, C7, C8 (DecimStageFilters.h).
//
// Zoom decimator table, per rate index (channel rate 250 kHz, 500 kHz,
// 1 MHz, 2 MHz): the spectrum overlap factor for each zoom index. Deep zooms
// deliver few samples per block, so the spectrum overlaps its windows to
// keep its refresh rate:
//   rate 0: 1, 1, 1, 1, 1, 2, 4, 8, 16, 32
//   rate 1: 1, 1, 1, 1, 1, 1, 2, 4, 8, 16
//   rate 2: 1, 1, 1, 1, 1, 1, 1, 2, 4, 8
//   rate 3: 1, 1, 1, 1, 1, 1, 1, 1, 2, 4
//
// The stage buffers are sized for the block length in use (n/2 ... n/256)
// and re-sized by UpdateSize. The kernel has no base class and leaves the
// library-initialised flag alone.
#pragma once

#include <cstdint>

#include "dsp/kalvexdsp/kernels/KalvexDecimCascade.h"
#include "dsp/kalvexdsp/kernels/DspIpp.h"

inline constexpr int32_t ZOOM_NRATES = 4;
inline constexpr int32_t ZOOM_NZOOMS = 10;
inline constexpr int32_t ZOOM_RATEIDX_INVALID = 255;

class CKalvexIppCplxZoomDecimators {
public:
    // Builds the nine stage states and the stage buffers for blocks of
    // blockLen samples; throws CDspIppException with the message on failure.
    // Rate index 0, zoom index 0.
    explicit CKalvexIppCplxZoomDecimators(int32_t blockLen, int32_t chainIdx = 0);
    virtual ~CKalvexIppCplxZoomDecimators();

    CKalvexIppCplxZoomDecimators(const CKalvexIppCplxZoomDecimators&) = delete;
    CKalvexIppCplxZoomDecimators& operator=(const CKalvexIppCplxZoomDecimators&) = delete;

    // True for 250000, 500000, 1000000 and 2000000 Hz, else false with
    // "CKalvexIppCplxZoomDecimators::_CheckSampleRateIdx()  ERROR sample rate idx out of range\n".
    bool _CheckSampleRateIdx(double channelRate);
    // Rate index 0..3, or 255 with the message above.
    void SetSampleRateIdx(double channelRate);
    // The factor must be one of the table's ten for the current rate index,
    // else "CKalvexIppCplxZoomDecimators::_CheckZoomFactor()  ERROR zoomfactor not found\n".
    bool _CheckZoomFactor(int32_t zoom);
    // Selects the zoom index of the factor (the index stays, with the
    // message, when the factor is not in the table). A new index restarts
    // the delay lines.
    void SetZoomFactor(int32_t zoom);
    // Re-allocates the stage buffers for blocks of n samples (throws
    // CDspIppException "#%i CKalvexIppCplxZoomDecimators()  ERROR: stage buffers bad alloc").
    void UpdateSize(int32_t n);

    // Decimates n samples by the zoom factor into out and returns n / zoom
    // (zoom index 0 copies). When the block cannot be divided (n not a
    // multiple of the zoom, or above the buffers' block length) or a stage
    // fails, prints "CKalvexIppCplxZoomDecimators::ApplyZoom() ERROR!!!!!bad alignment!!\n",
    // writes nothing and returns 0.
    int32_t ApplyZoom(Ipp32fc* out, const Ipp32fc* in, int32_t n);

    int32_t GetRateIdx() const { return _rateIdx; }
    int32_t GetZoomIdx() const { return _zoomIdx; }
    int32_t GetZoomFactor() const { return 1 << _zoomIdx; }
    int32_t GetBlockLen() const { return _cascade.GetBlockCapacity(); }
    // Overlap factor of the current rate and zoom index (1 for an invalid
    // rate index).
    int32_t GetOverlapFactor() const { return OverlapFactor(_rateIdx, _zoomIdx); }
    static int32_t OverlapFactor(int32_t rateIdx, int32_t zoomIdx);
    const char* GetMessage() const { return _message; }

    void InitHBs();
    void InitCics();

private:
    int32_t _rateIdx = 0;
    int32_t _zoomIdx = 0;
    char _message[DSPIPP_MESSAGE_LEN] = {};
    CKalvexDecimCascade _cascade;
    int32_t _chainIdx = 0;
};
