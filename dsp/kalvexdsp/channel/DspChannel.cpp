/*
 * Owns the channel's critical section: allocated with nothrow new so that a failure becomes
 * CritSecAllocError, initialised in the constructor, then deleted and freed once in the
 * destructor.
 */
#include "dsp/kalvexdsp/channel/DspChannel.h"

#include <new>
#include <stdexcept>

namespace {
struct CritSecAllocError : std::exception {
    const char* what() const noexcept override { return "CAppCriticalSection() initialize failed"; }
};
} // namespace

CDspChannel::CDspChannel(int32_t channelIdx)
{
    _pCritSec = new (std::nothrow) CRITICAL_SECTION;
    if (_pCritSec == nullptr)
        throw CritSecAllocError();
    InitializeCriticalSection(_pCritSec);
    _channelIdx = channelIdx;
}

CDspChannel::~CDspChannel()
{
    if (_pCritSec != nullptr) {
        DeleteCriticalSection(_pCritSec);
        delete _pCritSec;
        _pCritSec = nullptr;
    }
}
