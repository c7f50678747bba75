/*
 * Copies the wide-band FM demodulator's stereo and RDS state out for display. Each function checks
 * its arguments, takes the channel lock, and then uses RdsRunning or the container's enable flag
 * to decide whether there is anything to copy. Outputs are cleared or sized so the caller always
 * gets defined values.
 */
#include "dsp/kalvexdsp/channel/KalvexWFmStationCopy.h"

#include <cstring>

#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/demod/KalvexDspRdsDecoder.h"
#include "dsp/kalvexdsp/demod/KalvexDspWFmDem3.h"

namespace {

bool RdsRunning(int32_t demodCode, const CKalvexDspWFmDem3* wfm, const CKalvexDspRdsDecoder* rds)
{
    // RDS counts as running only in WFM, with both objects present, the container enabled and the
    // container feeding RDS.
    if (demodCode != EDEMOD_WFM || !wfm || !rds)
        return false;
    auto* node = const_cast<CKalvexDspWFmDem3*>(wfm);
    return node->GetEnable() && wfm->IsRdsFed();
}

} // namespace

int32_t KalvexWFmCopyStereoStatus(CDspChannel& channel, int32_t demodCode, const CKalvexDspWFmDem3* wfm)
{
    KalvexChannelLock lock(&channel);
    if (demodCode != EDEMOD_WFM || !wfm || !const_cast<CKalvexDspWFmDem3*>(wfm)->GetEnable())
        return -1;
    return (wfm->IsStereoKernelInUse() && wfm->GetStereoIndicator()) ? 1 : 0;
}

int32_t KalvexWFmCopyRdsStation(CDspChannel& channel, int32_t demodCode, const CKalvexDspWFmDem3* wfm,
                                const CKalvexDspRdsDecoder* rds, uint16_t* pi, char* ps, int32_t* psCap, char* rt,
                                int32_t* rtCap)
{
    // A null output pointer returns -1 before the lock is taken, and nothing is written.
    if (!pi || !ps || !psCap || !rt || !rtCap)
        return -1;
    // Too small a buffer reports the sizes needed: 8 and 64 characters, each plus its terminator.
    if (*psCap < 9 || *rtCap < 65) {
        *pi = 0;
        *psCap = 9;
        *rtCap = 65;
        return -1;
    }
    KalvexChannelLock lock(&channel);
    *pi = 0;
    ps[0] = 0;
    rt[0] = 0;
    if (!RdsRunning(demodCode, wfm, rds) || !rds->GetKernel().HasStation())
        return 0;
    uint16_t p = 0;
    if (!rds->GetKernel().GetStationInfo(p, ps, *psCap, rt, *rtCap))
        return 0;
    *pi = p;
    // The radiotext length is counted up to 64 characters at most.
    return (int32_t)strnlen(rt, 64);
}

int32_t KalvexWFmCopyRdsConstellation(CDspChannel& channel, int32_t demodCode, const CKalvexDspWFmDem3* wfm,
                                      CKalvexDspRdsDecoder* rds, float* i, float* q, int32_t* count)
{
    if (!i || !q || !count)
        return -1;
    constexpr int32_t n = CKalvexIppRdsDecoder::kConstellationLen;
    // A capacity that is too small acts as a size query: it returns 0 with the needed count and
    // takes no lock.
    if (*count < n) {
        *count = n;
        return 0;
    }
    KalvexChannelLock lock(&channel);
    if (!RdsRunning(demodCode, wfm, rds)) {
        *count = 0;
        return -1;
    }
    Ipp32fc points[n];
    int32_t cap = n;
    if (rds->GetKernel().GetConstellation(points, cap) != 1) {
        *count = 0;
        return -1;
    }
    for (int32_t k = 0; k < n; ++k) {
        i[k] = points[k].re;
        q[k] = points[k].im;
    }
    *count = n;
    return 1;
}
