// The playback thread: in file mode an opened recording replaces the board.
// The thread reads the recording's packets at the real-time rate (one packet
// per 8.192 ms, paced by a 2 ms periodic waitable timer and the performance
// counter) and feeds them through the same demultiplexer and user callbacks
// as the acquisition thread. The player pauses, loops, seeks and exports
// segments through the thread's flags and its guarded request fields.
//
// Positions are payload byte offsets, always whole packets. The player's
// marker indexes (0..500 by default) map to offsets through MarkerToOffset.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "dsp/kalvexdsp/threading/SemaphoreBase.h"
#include "source/AppThread.h"
#include "base/GuiStatus.h"

class CDataSourceOrvane;

#pragma pack(push, 1)
// The opened recording, as the data source and the player know it.
struct PlaybackFileInfo {
    char szPath[520];            // the last opened file
    uint64_t ulTotalMs;          // total duration, set by playback start
    uint64_t ulPayloadBytes;     // file size - payload offset
    uint32_t uPacketBytes;       // set by playback start
    double dPacketUs;            // packet duration in microseconds, set by playback start
    int64_t llSegStartByte;      // segment export range, set by SetPlaybackSegment
    int64_t llSegStartMs;
    int64_t llSegEndByte;
    int64_t llSegEndMs;
    int64_t llStartTime;         // start time of the recording (seconds since 1970)
    GuiStatus fileStatus;        // the opened file's own status (written into exported segments)
};
#pragma pack(pop)

// Payload bytes to microseconds: floor(q x duration + r x duration /
// packet bytes + 0.5) with q, r the quotient and remainder of bytes by the
// packet bytes; 0 when the packet size is 0.
uint64_t PayloadBytesToUs(uint64_t bytes, const PlaybackFileInfo& info);

// Duration text for the player: "%3ud %02u:%02u:%02u" "(d hh:mm:ss)" from
// one day on, "%02u:%02u:%02u" "(hh:mm:ss)" from one hour on, else
// "%02u:%02u" "(mm:ss)". Nothing when a pointer is null or a size is below
// 32.
void FormatDurationMs(uint64_t ms, char* text, size_t textSize, char* unit, size_t unitSize);

class CAppPlaybackThread : public CAppThread {
public:
    static constexpr int32_t MARKER_FIRST = 0;
    static constexpr int32_t MARKER_LAST = 500;
    static constexpr DWORD SETTINGS_LOCK_MS = 1000;

    explicit CAppPlaybackThread(CDataSourceOrvane* owner);
    // Deletes the semaphore object, then the stop handshake.
    ~CAppPlaybackThread() override;

    // The generic thread start must not be used for playback: throws
    // std::exception "NON USARE QUESTA FUNZIONE!\n".
    int Start(ThreadProc proc) override;

    // Starts playing the opened recording. 0 when started (or already
    // playing); 1 when no channel is enabled; -1 no file information; -2
    // the payload is shorter than one packet or its duration is 0; -3 no
    // file is opened; -4 the receiver is streaming; -5 the thread could not
    // be created.
    int Start();

    // Requests a segment export between two marker indexes (first in
    // [range first, range last), last in (first, range last]). True when the
    // request was stored; false when the thread does not run, an index is
    // out of range, or a request is still pending.
    bool SetPlaybackSegment(int32_t first, int32_t last);

    // Rounds *index to the marker grid (to the nearer multiple of the
    // step) and returns its payload byte offset, whole packets, within the
    // payload.
    uint64_t MarkerToOffset(int32_t* index, const PlaybackFileInfo& info) const;

    // Asks the thread to continue from the payload offset (rounded down to a
    // whole packet); also to offset 0.
    void RequestSeek(uint64_t offset);

    // Payload bytes played so far (the offset of the next packet).
    uint64_t GetPosition() const { return _ullPosition.load(std::memory_order_acquire); }

    // True while the thread runs and is neither stopping nor ended.
    bool IsActive() const { return IsRunning() && !StopRequested() && !HasEnded(); }

    // The settings lock (semaphore object, or a plain mutex when the object
    // could not be created). Held only for a few field accesses.
    void LockSettings();
    void UnlockSettings();

    // The thread procedure.
    static void OrvanePlaybackThread(CAppThread* thread);

    // Set by the player; while set no packets are delivered
    std::atomic<bool> bPause{false};
    // Cleared by the thread at the end of every round of its loop
    std::atomic<bool> bFresh{true};
    // Set by the thread after a segment export; cleared by the player
    std::atomic<bool> bSegmentSaved{false};
    // At the end of the file go on from the start at once
    std::atomic<bool> bLoop{true};
    // Segment file handed over by SaveSegmentFile; closed and cleared by the thread
    std::atomic<FILE*> pSegmentFile{nullptr};
    char szSegmentPath[520] = {};
    // The data source's file information, set by Start
    PlaybackFileInfo* pPlaybackArgs = nullptr;
    // The settings lock
    CSemaphoreMux* pPlaybackSettingsSem = nullptr;
    // Marker range in use, configured marker range, marker step
    int32_t nMkFirst = MARKER_FIRST;
    int32_t nMkLast = MARKER_LAST;
    int32_t nMkFirstCfg = MARKER_FIRST;
    int32_t nMkLastCfg = MARKER_LAST;
    int32_t nMkStep = 1;
    // 1 / (last - first) and 1 / payload bytes
    double dMkFraction = 1.0 / 500.0;
    double dInvPayload = 1.0;

    // Seek and segment requests, guarded by the settings lock (and atomic,
    // so that a lock wait that timed out cannot make a torn value).
    std::atomic<uint64_t> ullSeekTarget{0};
    std::atomic<bool> bSeekRequest{false};
    std::atomic<bool> bSegmentRequest{false};

private:
    // Thread side: takes a pending seek and moves the file there.
    void _SeekCheck(FILE* f, int64_t payloadOffset);
    // Thread side: copies a requested segment while paused.
    void _CopySegment(FILE* f, int64_t payloadOffset, uint8_t* buffer);
    // Thread side: an export left unfinished at the end is removed.
    void _DropSegmentFile();
    void _Publish(uint64_t position) { _ullPosition.store(position, std::memory_order_release); }

    CDataSourceOrvane* _pOwner;
    std::mutex _fallbackLock;
    // Current position
    std::atomic<uint64_t> _ullPosition{0};
    // Segment range taken by the thread with the request.
    std::atomic<uint64_t> _ullSegStart{0};
    std::atomic<uint64_t> _ullSegEnd{0};
};
