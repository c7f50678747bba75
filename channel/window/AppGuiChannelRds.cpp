// The window's per-frame copy of the RDS station data and constellation of
// its wide-band FM sub-channel, each taken under the channel lock.
#include <cstdio>

#include "base/DemodCode.h"
#include "dsp/kalvexdsp/demod/KalvexDspAnalogDemObj.h"
#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelOps.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/channel/KalvexDspSubChannel.h"
#include "dsp/kalvexdsp/channel/KalvexWFmStationCopy.h"
#include "channel/window/AppGuiChannel.h"

void CAppGuiChannelSingle::ReadRdsData()
{
    CKalvexDspChannelSingle* c = dsp.get();
    if (c == nullptr)
        return;
    // Station data: PI, PS and RT (empty while no station is received).
    int32_t psCap = sizeof rds.ps, rtCap = sizeof rds.rt;
    c->GetSubChannelWfmRdsStationInfo(0, &rds.pi, rds.ps, &psCap, rds.rt, &rtCap);
    rds.ps[sizeof rds.ps - 1] = 0;
    rds.rt[sizeof rds.rt - 1] = 0;

    // Constellation, only while the sub-channel demodulates WFM.
    rds.constCount = 0;
    if (record->nDemodCode != EDEMOD_WFM)
        return;
    KalvexChannelLock lock(c);
    CKalvexDspSubChannel* sub = c->GetSubChannel(0);
    if (sub == nullptr) {
        std::printf("GetSubChannelWfmRdsConstellation() ERROR: subchan[%i] is NULL\n", 0);
        return;
    }
    CKalvexDspAnalogDemObj* dem = sub->GetDemodulator();
    CKalvexDspWFmDem3* wfm = dem != nullptr ? dem->GetWFmStereo() : nullptr;
    int32_t count = kRdsConstellationPoints;
    if (KalvexWFmCopyRdsConstellation(*c, record->nDemodCode, wfm, KalvexFindRdsDecoder(dem), rds.constI, rds.constQ,
                                      &count) == 1)
        rds.constCount = count;
}
