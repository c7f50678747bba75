// What a VHF channel window copies out of its DAB decoder for the DAB
// panels and the state dump: the ensemble with its service rows (every
// seventh frame), the audio state of the selected service, the TII list and
// one symbol's demodulated carriers.
#pragma once

#include <cstdint>

#include "dab/DabTypes.h"

struct ChannelDabServiceRow {
    uint32_t id = 0;
    char label[DAB_LABEL_LEN + 1] = {};
    uint8_t programmeType = 0;
    uint8_t hasSubchannel = 0;
    DABSubchInfo subchannel{};  // meaningful only with hasSubchannel
};

struct ChannelDabCopies {
    // Ensemble block (refreshed when the frame counter reaches 6).
    int32_t fibCount = 0;
    char label[DAB_LABEL_LEN + 1] = {};
    int32_t serviceCount = 0;  // filled rows of services, sorted by id
    ChannelDabServiceRow services[DAB_MAX_SERVICES];
    // Audio state: zeros while the superframe is not synchronised.
    uint8_t superframeSynced = 0, dacRate = 0, sbr = 0, channelMode = 0, surround = 0;
    int32_t audioUnits = 0;
    // Audio units decoded good since the decoder was made: unlike the count
    // above, a superframe that fails (samples lost on a busy machine) does
    // not reset it.
    uint64_t audioUnitsGood = 0;
    // TII list, sorted by delay when it has two entries or more.
    int32_t tiiCount = 0;
    DABTiiEntry tii[DAB_MAX_TII] = {};
    // Demodulated carriers of one symbol (count 0 while the capture is off).
    int32_t iqCount = 0;
    float i[1536] = {};
    float q[1536] = {};
};
