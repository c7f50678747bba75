// The acquisition block: everything the acquisition and playback threads use
// while streaming (bulk transfer ring, demultiplexing buffers and table,
// attached recording file). One per data source, allocated once.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "source/DataSourceOrvane.h"
#include "source/PacketGapCounter.h"

struct AcquisitionBlock {
    static constexpr int32_t XFER_COUNT = 61;
    static constexpr int32_t XFER_MAX_BYTES = 512 * 1024;
    static constexpr int32_t PAYLOAD_OFFSET_DEFAULT = 110;

    // Number of bulk transfers kept queued
    int32_t nXfers = XFER_COUNT;
    // Transfer length in bytes: (streamed DDCs) << srchanidx << 14, set at each start
    int32_t nXferLen = 0;
    // The bulk-in endpoint (owned by the device; null when none is selected)
    CUsbBulkEndpoint* pEndPoint = nullptr;
    // The 61 x 512 KiB transfer area
    uint8_t* pXferArea = nullptr;
    // Buffer i = area + i x transfer length
    uint8_t** pXferBuffers = nullptr;
    // The endpoint's ring slots 0..60 stand for the per-transfer records and
    // contexts: slot i carries buffer i.

    // The DDC control word of the current stream
    uint32_t uCtlReg = 0;
    // The USB device and the status record (not owned)
    CUsbDevice* pUsbDevice = nullptr;
    GuiStatus* pGuiStatus = nullptr;
    // The four demultiplexing buffers (DEMUX_BUFFER_WORDS words each)
    int32_t* pDemuxBuffer[DEMUX_MAX_ROWS] = {};
    // User callback, number of rows in use and the demultiplexing table
    DemuxUserCB pUserCB = nullptr;
    int32_t nDemuxRows = 0;
    DemuxEntry demuxTable[DEMUX_MAX_ROWS];
    // The recording or playback file (null when none); detached by the
    // GUI thread while the sample thread reads it once per packet
    std::atomic<FILE*> pFile{nullptr};
    // Kilobytes written to the recording; written by the sample thread,
    // read by the GUI
    std::atomic<int32_t> nKBytesWritten{0};
    // Payload offset of the open recording in bytes
    int32_t nPayloadOffset = PAYLOAD_OFFSET_DEFAULT;
    // Counters of the current stream, written by the acquisition thread and
    // read by the GUI and the tests: packets delivered, transfers that came
    // back failed or timed out.
    std::atomic<uint64_t> nPacketsDelivered{0};
    std::atomic<uint64_t> nXferFailures{0};

    // Recording and playback keep separate file slots: pFile (12.) is the
    // recording being appended, pPlayFile the opened recording the playback
    // thread reads. A recording started in file mode can therefore never
    // touch the file being played.
    std::atomic<FILE*> pPlayFile{nullptr};
    // Held by the acquisition thread while it appends one packet and by the
    // GUI thread while it detaches the recording, so that the file is never
    // closed under a write.
    std::mutex recFileLock;
    // Bytes appended to the recording (header not counted) and the error of
    // the first append that failed (errno; 0 none). After a failure nothing
    // more is appended until the recording is stopped.
    std::atomic<uint64_t> nRecBytesWritten{0};
    std::atomic<int32_t> nRecWriteError{0};
    // Packets missing between the first and the last packet of the stream
    // and of the recording (the board could not hand them over), as far as
    // the board numbers its packets; written by the acquisition thread.
    std::atomic<uint64_t> nPacketsLost{0};
    std::atomic<uint64_t> nRecPacketsLost{0};
    // The recording's count, used under recFileLock; reset when a recording
    // starts.
    CPacketGapCounter recGaps;
    // The board's number of the last packet handed to the recorder (every
    // delivered packet passes it, attached file or not), -1 before the first
    // numbered one of the stream; used under recFileLock, so that a
    // recording's attach and detach tell exactly which packets fell inside.
    int64_t nLastPacketNumber = -1;
};
