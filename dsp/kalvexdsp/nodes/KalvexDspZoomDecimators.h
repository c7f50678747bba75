// Node "EDspZoomDecimators": narrows the channel stream in front of the
// channel spectrum by the zoom factor (CKalvexIppCplxZoomDecimators). Each
// block of n input samples gives one block of n / zoom samples to the
// children. The node always runs (SetEnable does nothing).
//
// Its child whose name contains "Spectrum" and whose id equals the node's is
// the spectrum child: zoom and rate changes re-block it with the overlap
// factor F of the zoom decimator table (input n / F, history n - n / F).
#pragma once

#include <memory>

#include "dsp/kalvexdsp/kernels/KalvexIppCplxZoomDecimators.h"
#include "dsp/kalvexdsp/nodes/KalvexDspObj.h"

class CKalvexDspZoomDecimators : public CKalvexDspObj {
public:
    // Node "EDspZoomDecimators", complex, enabled, blocks of n samples in
    // and n / zoom out. Failures (rate, zoom, lengths) are printed
    // "%s[%d] EXCEPTION -> %s" and leave an inert node.
    CKalvexDspZoomDecimators(CKalvexDspObj* parent, int32_t id, double channelRate, int32_t n, int32_t zoom);
    ~CKalvexDspZoomDecimators() override;

    void SetEnable(bool /*enable*/) override {}
    void FreeVar() override {}
    void InitializeVar(bool /*keep*/) override {}
    // As the base Output, but calls need not tile the block: the samples are
    // taken in pieces that complete the block being gathered.
    void Output(float* samples, int32_t count) override;
    int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) override;
    // The child limit of the base with the text
    // "%s[%d] AddChild() ERROR: _nChilds==EDSPOBJ_MAXCHILDS"; recognises the
    // spectrum child.
    void AddChild(CKalvexDspObj* child, bool propagate) override;

    // The zoom change of the channel window: when the kernel accepts the
    // factor and it differs from the current one, selects it, re-blocks the
    // node (n, 0, n, n / zoom) and the spectrum child (n / F, n - n / F, n, 0)
    // and resets both. Returns false (message set and printed) when the
    // factor is refused or the lengths cannot be applied.
    bool UpdateZoom(int32_t zoom);
    // The channel-rate change: when the rate index differs, selects it and
    // re-blocks node and spectrum child as UpdateZoom does.
    bool UpdateSampleRate(double channelRate);

    bool _CheckZoomFactor(int32_t zoom);
    int32_t GetZoomFactor() const;
    int32_t GetRateIdx() const;
    int32_t GetOverlapFactor() const;
    int32_t GetSpectrumChildIdx() const { return _spectrumChild; }
    CKalvexIppCplxZoomDecimators* GetKernel() { return _kernel.get(); }

private:
    // Re-finds the spectrum child when the child list changed.
    void _FindSpectrumChild();
    // Applies the current zoom's lengths to the node and the spectrum child.
    void _ApplyLengths();

    std::unique_ptr<CKalvexIppCplxZoomDecimators> _kernel;
    int32_t _spectrumChild = -1;
};
