/*
 * Implements a ring queue. Push copies a buffer into a power-of-two byte ring and records its size
 * in a power-of-two descriptor ring. Read drains bytes across descriptor boundaries, and TakeFlush
 * moves the read counters up to the mark that Flush set. Positions are 64-bit counters that keep
 * growing and are masked with capacity minus one, so both capacities must be powers of two. The
 * producer stores only the write and flush counters, and the consumer only the read counters,
 * _headOffset and _flushSeen.
 */
#include "AudioBufferQueue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Returns the smallest power of two not below v, capped at 2^30 so the shift cannot overflow; for
// example 1000 gives 1024, 1024 stays 1024 and 0 gives 1.
uint32_t RoundUpPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < (1u << 30))
        p <<= 1;
    return p;
}

}  // namespace

CAudioBufferQueue::CAudioBufferQueue(uint32_t byteCapacity, uint32_t maxBuffers, uint32_t frameBytes)
{
    _frameBytes = frameBytes > 0 ? frameBytes : 1;
    _byteCap = RoundUpPow2(std::max<uint32_t>(byteCapacity, _frameBytes));
    _descCap = RoundUpPow2(std::max<uint32_t>(maxBuffers, 1));
    _bytes.reset(new (std::nothrow) uint8_t[_byteCap]);
    _sizes.reset(new (std::nothrow) uint32_t[_descCap]);
    // On a failed allocation both arrays are dropped and the capacities zeroed, so every later
    // call returns early through IsValid.
    if (!IsValid()) {
        _bytes.reset();
        _sizes.reset();
        _byteCap = _descCap = 0;
    }
}

AudioResult CAudioBufferQueue::Push(const uint8_t* data, uint32_t bytes)
{
    if (!IsValid())
        return AUDIO_E_NO_MEMORY;
    if (data == nullptr || bytes == 0 || bytes % _frameBytes != 0)
        return AUDIO_E_INVALID_ARG;
    const uint64_t wBytes = _writeBytes.load(std::memory_order_relaxed);
    const uint64_t wDesc = _writeDesc.load(std::memory_order_relaxed);
    const uint64_t rBytes = _readBytes.load(std::memory_order_acquire);
    const uint64_t rDesc = _readDesc.load(std::memory_order_acquire);
    // wBytes - rBytes is the number of bytes still held; with a 4096-byte ring holding 4000 bytes,
    // 96 are free, so a 100-byte buffer is refused. The second test refuses the buffer once
    // _descCap buffers are outstanding.
    if (bytes > _byteCap - (wBytes - rBytes) || wDesc - rDesc >= _descCap)
        return AUDIO_E_QUEUE_FULL;

    // first is the part that fits before the ring's end, and the rest wraps to the start; for
    // example pos 4000 with 200 bytes in a 4096-byte ring copies 96 bytes, then 104.
    const uint32_t pos = (uint32_t)(wBytes & (_byteCap - 1));
    const uint32_t first = std::min(bytes, _byteCap - pos);
    std::memcpy(_bytes.get() + pos, data, first);
    if (first < bytes)
        std::memcpy(_bytes.get(), data + first, bytes - first);
    _sizes[wDesc & (_descCap - 1)] = bytes;

    _writeBytes.store(wBytes + bytes, std::memory_order_release);
    _writeDesc.store(wDesc + 1, std::memory_order_release);
    return AUDIO_OK;
}

void CAudioBufferQueue::Flush()
{
    _flushDesc.store(_writeDesc.load(std::memory_order_relaxed), std::memory_order_release);
    _flushCount.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t CAudioBufferQueue::Queued() const
{
    const uint64_t wDesc = _writeDesc.load(std::memory_order_relaxed);
    const uint64_t gone = std::max(_readDesc.load(std::memory_order_acquire), _flushDesc.load(std::memory_order_relaxed));
    return wDesc > gone ? (uint32_t)(wDesc - gone) : 0;
}

bool CAudioBufferQueue::TakeFlush()
{
    if (!IsValid())
        return false;
    const uint64_t count = _flushCount.load(std::memory_order_acquire);
    // Several Flush calls between two TakeFlush calls collapse into one, which uses the latest
    // target.
    if (count == _flushSeen)
        return false;
    _flushSeen = count;
    const uint64_t target = _flushDesc.load(std::memory_order_acquire);
    uint64_t rDesc = _readDesc.load(std::memory_order_relaxed);
    uint64_t rBytes = _readBytes.load(std::memory_order_relaxed);
    while (rDesc < target) {
        // Skips each buffer's unread remainder. _headOffset applies only to the first, partly read
        // buffer; for example sizes 400 and 800 with 100 bytes already read advance rBytes by 300
        // + 800.
        rBytes += _sizes[rDesc & (_descCap - 1)] - _headOffset;
        _headOffset = 0;
        ++rDesc;
    }
    _readBytes.store(rBytes, std::memory_order_release);
    _readDesc.store(rDesc, std::memory_order_release);
    return true;
}

uint32_t CAudioBufferQueue::Read(uint8_t* dst, uint32_t maxBytes)
{
    if (!IsValid() || dst == nullptr)
        return 0;
    uint32_t want = maxBytes - maxBytes % _frameBytes;
    const uint64_t wDesc = _writeDesc.load(std::memory_order_acquire);
    uint64_t rDesc = _readDesc.load(std::memory_order_relaxed);
    uint64_t rBytes = _readBytes.load(std::memory_order_relaxed);
    uint32_t done = 0;
    while (want > 0 && rDesc < wDesc) {
        const uint32_t size = _sizes[rDesc & (_descCap - 1)];
        const uint32_t n = std::min(want, size - _headOffset);
        const uint32_t pos = (uint32_t)(rBytes & (_byteCap - 1));
        const uint32_t first = std::min(n, _byteCap - pos);
        std::memcpy(dst + done, _bytes.get() + pos, first);
        if (first < n)
            std::memcpy(dst + done + first, _bytes.get(), n - first);
        done += n;
        want -= n;
        rBytes += n;
        _headOffset += n;
        // A buffer counts as played only when its last byte has been read; until then _headOffset
        // keeps the position inside it.
        if (_headOffset >= size) {
            _headOffset = 0;
            ++rDesc;
        }
    }
    _readBytes.store(rBytes, std::memory_order_release);
    _readDesc.store(rDesc, std::memory_order_release);
    return done;
}
