// The acquisition block: everything the acquisition and playback threads use
// while streaming (bulk transfer ring, demultiplexing buffers and table,
// attached recording file). One per data source, allocated once.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "source/DataSourceOrvane.h"

struct AcquisitionBlock {
    static constexpr int32_t XFER_COUNT = 61;
    static constexpr int32_t XFER_MAX_BYTES = 512 * 1024;
    static constexpr int32_t PAYLOAD_OFFSET_DEFAULT = 110;

    // 1. number of bulk transfers kept queued
    int32_t nXfers = XFER_COUNT;
    // 2. transfer length in bytes: (streamed DDCs) << srchanidx << 14, set at each start
    int32_t nXferLen = 0;
    // 3-9 belong to the USB streaming side and are filled by it: bulk-in
    //     endpoint (not owned), the 61 x 512 KiB transfer area, the 61 buffer
    //     pointers, overlapped records, transfer contexts, the DDC control word
    //     of the current stream, the USB device and the status record.
    void* pEndPoint = nullptr;
    uint8_t* pXferArea = nullptr;
    uint8_t** pXferBuffers = nullptr;
    void* pOverlapped = nullptr;
    void* pXferContexts = nullptr;
    uint32_t uCtlReg = 0;
    void* pUsbDevice = nullptr;
    GuiStatus* pGuiStatus = nullptr;
    // 10. the four demultiplexing buffers (DEMUX_BUFFER_WORDS words each)
    int32_t* pDemuxBuffer[DEMUX_MAX_ROWS] = {};
    // 11. user callback, number of rows in use and the demultiplexing table
    DemuxUserCB pUserCB = nullptr;
    int32_t nDemuxRows = 0;
    DemuxEntry demuxTable[DEMUX_MAX_ROWS];
    // 12. the recording or playback file (null when none); detached by the
    //     GUI thread while the sample thread reads it once per packet
    std::atomic<FILE*> pFile{nullptr};
    // 13. kilobytes written to the recording; written by the sample thread,
    //     read by the GUI
    std::atomic<int32_t> nKBytesWritten{0};
    // 14. payload offset of the open recording in bytes
    int32_t nPayloadOffset = PAYLOAD_OFFSET_DEFAULT;
};
