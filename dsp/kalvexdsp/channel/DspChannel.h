// A receiver channel as the data source sees it: one re-entrant lock and the
// entry point for blocks of raw interleaved I/Q samples.
#pragma once

#include <cstdint>

#include "platform/WinCritSec.h"

class CDspChannel {
public:
    // Allocates and initialises the channel lock; throws std::exception
    // "CAppCriticalSection() initialize failed" when it cannot be allocated.
    explicit CDspChannel(int32_t channelIdx);
    virtual ~CDspChannel();

    CDspChannel(const CDspChannel&) = delete;
    CDspChannel& operator=(const CDspChannel&) = delete;

    virtual void Start() {}
    virtual void Stop() {}
    virtual void Reset() {}
    virtual void GetCIR(float* /*cir2048*/) {}
    virtual bool IsSingleChannel() = 0;
    // samples: nSamplesPerInput complex samples for each of nInputs inputs,
    // interleaved as signed 32-bit I, Q (I1, Q1, I2, Q2 for two inputs).
    // Always called with the channel lock held.
    virtual void ProcessInputData(int32_t* samples, uint32_t nSamplesPerInput, uint32_t nInputs) = 0;

    void Lock() { EnterCriticalSection(_pCritSec); }
    void Unlock() { LeaveCriticalSection(_pCritSec); }

    // The channel lock; public because the channel windows enter it directly
    // around their reads of channel state.
    CRITICAL_SECTION* _pCritSec = nullptr;
    int32_t _channelIdx = 0;
};

// Holds a channel's lock for a scope (the lock is re-entrant). The one
// guard of the channel lock for every layer above this one.
class KalvexChannelLock : public CCritSecGuard {
public:
    explicit KalvexChannelLock(CDspChannel* c) : CCritSecGuard(c->_pCritSec) {}
};

// Base of the single-, pair- and DAB channels: adds the sub-channel
// operations that the channel windows call through the interface.
class CDspChannelSingle : public CDspChannel {
public:
    explicit CDspChannelSingle(int32_t channelIdx) : CDspChannel(channelIdx) {}

    void Reset() override = 0;
    bool IsSingleChannel() override { return true; }
    virtual void ReservedOp7() = 0;
    virtual void ReservedOp8() = 0;
    virtual void UpdateSubchDemodulator(int subchIdx, bool enable) = 0;
    virtual void UpdateSubchFrequencyShift(int subchIdx, double shiftHz) = 0;
};
