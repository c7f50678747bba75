// Lock-free single-producer / single-consumer queue of PCM buffers between
// the thread that submits audio (the sample thread, under its channel lock)
// and the device thread that plays it.
//
// The producer copies each buffer into the queue's own byte ring, so its
// memory is free again when Push returns; the consumer reads whole frames
// across buffer boundaries and counts a buffer as played once its last byte
// has been read. Neither side ever waits for the other: Push fails when the
// ring is full, Read returns what there is.
//
// Flush is asked for by the producer and carried out by the consumer at its
// next TakeFlush: the buffers pushed before the request are dropped. From the
// moment of the request they no longer count as queued for the producer.
//
// Counters are 64-bit and only grow, so wrap-around never matters. Memory
// ordering: the producer publishes its write positions with release after
// copying; the consumer reads them with acquire before reading the bytes and
// publishes its read positions with release after copying them out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "AudioTypes.h"

class CAudioBufferQueue {
public:
    // byteCapacity and maxBuffers are rounded up to powers of two. frameBytes
    // is the size of one frame; every buffer must be whole frames.
    CAudioBufferQueue(uint32_t byteCapacity, uint32_t maxBuffers, uint32_t frameBytes);

    CAudioBufferQueue(const CAudioBufferQueue&) = delete;
    CAudioBufferQueue& operator=(const CAudioBufferQueue&) = delete;

    bool IsValid() const { return _bytes != nullptr && _sizes != nullptr; }

    // Producer side.
    // Copies one buffer in. AUDIO_E_INVALID_ARG for a null pointer, an empty
    // buffer or one that is not whole frames; AUDIO_E_QUEUE_FULL when it
    // does not fit now.
    AudioResult Push(const uint8_t* data, uint32_t bytes);
    // Drops every buffer pushed so far (carried out by the consumer).
    void Flush();
    // Buffers pushed and neither played to their end nor flushed.
    uint32_t Queued() const;

    // Consumer side.
    // Carries out a pending flush. True when a flush was asked for since the
    // last call (the consumer then also forgets what it holds of the old
    // audio, such as converter history).
    bool TakeFlush();
    // Copies up to maxBytes (rounded down to whole frames) into dst and
    // returns the bytes copied.
    uint32_t Read(uint8_t* dst, uint32_t maxBytes);
    // Frames read since construction (any thread).
    uint64_t FramesRead() const { return _readBytes.load(std::memory_order_acquire) / _frameBytes; }

private:
    std::unique_ptr<uint8_t[]> _bytes;
    std::unique_ptr<uint32_t[]> _sizes;
    uint32_t _byteCap = 0;
    uint32_t _descCap = 0;
    uint32_t _frameBytes = 1;

    // Written by the producer.
    std::atomic<uint64_t> _writeBytes{0};
    std::atomic<uint64_t> _writeDesc{0};
    std::atomic<uint64_t> _flushDesc{0};
    std::atomic<uint64_t> _flushCount{0};

    // Written by the consumer.
    std::atomic<uint64_t> _readBytes{0};
    std::atomic<uint64_t> _readDesc{0};
    uint32_t _headOffset = 0;     // bytes already read of the buffer at _readDesc
    uint64_t _flushSeen = 0;
};
