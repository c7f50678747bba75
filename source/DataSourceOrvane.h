// The receiver data source: the one object through which the program reaches
// the board and its recordings. This unit holds the object itself, the six
// logical channels the DSP channels subscribe to, and the demultiplexer that
// splits each sample packet into per-channel blocks.
//
// Packet layout: one packet covers 2048 << srchanidx time steps (8.192 ms at
// every rate). Each time step holds, for each streamed down-converter in the
// order DDC 0..3, one signed 32-bit little-endian I word followed by its Q
// word. The streamed down-converters are those in use, except that when
// exactly three are in use the board streams all four.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/kalvexdsp/DspChannel.h"
#include "source/GuiStatus.h"

struct AcquisitionBlock;
class CAppThread;
class CAppPlaybackThread;
struct PlaybackFileInfo;

// The unit of subscription ("logch" in messages).
enum LogicalChannel : int32_t {
    LOGCH_HF1 = 0,   // DDC 0, one I/Q pair per sample
    LOGCH_HF2 = 1,   // DDC 1
    LOGCH_HF12 = 2,  // DDC 0 and 1, synchronous pair: two I/Q pairs per sample
    LOGCH_VHF1 = 3,  // DDC 2
    LOGCH_VHF2 = 4,  // DDC 3
    LOGCH_VHF12 = 5, // DDC 2 and 3, synchronous pair
};
constexpr int32_t LOGCH_COUNT = 6;

// Per-user sample callback: (user, block, samples per channel, interleaved
// inputs). nChannels 1: I, Q, I, Q ...; nChannels 2: I1, Q1, I2, Q2 per sample.
using DemuxUserCB = void (*)(CDspChannel* pUsr, int32_t* pData, uint32_t nSamplesPerCh, uint32_t nChannels);

// The four demultiplexing buffers, in 32-bit words: sized for the largest
// packet (16384 samples of 4 words for the buffers that can carry a pair, of
// 2 words for the others).
constexpr int32_t DEMUX_MAX_ROWS = 4;
constexpr int32_t DEMUX_MAX_SAMPLES = 16384;
constexpr int32_t DEMUX_BUFFER_WORDS[DEMUX_MAX_ROWS] = {
    DEMUX_MAX_SAMPLES * 4, // HF 1, HF 1 & 2
    DEMUX_MAX_SAMPLES * 2, // HF 2
    DEMUX_MAX_SAMPLES * 4, // VHF 1, VHF 1 & 2
    DEMUX_MAX_SAMPLES * 2, // VHF 2
};

// One row of the demultiplexing table. The user is replaced by the GUI thread
// while the sample thread reads the row, hence atomic; every other field is
// written only while no sample thread runs.
struct DemuxEntry {
    int32_t logch = -1;                      // LogicalChannel, -1 for an unused row
    std::atomic<CDspChannel*> user{nullptr}; // the registered channel, or null
    int32_t* outBuffer = nullptr;            // one of the four demultiplexing buffers
    int32_t wordOffset = 0;                  // first word of the channel within one time step
    int32_t wordsPerSample = 0;              // 2 single, 4 pair
    int32_t wordsPerStep = 0;                // packet stride: 2 x streamed down-converters
    int32_t samplesPerPacket = 0;            // 2048 << srchanidx
    int32_t outBufferWords = 0;              // capacity of outBuffer in words

    void Clear();
};

// Initial callback: prints the block's arguments and does nothing else. Only
// the first DUMMYCB_PRINT_BLOCKS blocks are printed, so that a stream started
// before the users' callback was installed does not flood the console.
constexpr uint32_t DUMMYCB_PRINT_BLOCKS = 8;
void DummyCB(CDspChannel* pUsr, int32_t* pData, uint32_t nSamplesPerCh, uint32_t nChannels);

// Hands one block to its channel: enters the channel lock, calls
// ProcessInputData, leaves the lock. An exception thrown by the channel is
// printed and goes no further, so the sample thread keeps running.
void UserCallback(CDspChannel* pUsr, int32_t* pData, uint32_t nSamplesPerCh, uint32_t nChannels);

// Splits one packet (packetBytes long) by the rows of the table and calls the
// callback once per row that has a user, in table order; a row's callback
// returns before the next row is copied. A row whose geometry does not fit
// the packet or its output buffer is skipped with a console message. Runs on
// the acquisition or playback thread; allocates nothing.
void __DemuxUser(const uint8_t* packet, uint32_t packetBytes, DemuxEntry* table, int32_t rowCount,
                 DemuxUserCB callback);

class CDataSourceOrvane {
public:
    explicit CDataSourceOrvane(GuiStatus* pGuiStatus);
    virtual ~CDataSourceOrvane();

    CDataSourceOrvane(const CDataSourceOrvane&) = delete;
    CDataSourceOrvane& operator=(const CDataSourceOrvane&) = delete;

    // Makes user the user of the logical channel: Start on the new user, then
    // it is stored; when an acquisition block exists the table row of the
    // channel is updated too and the previous user gets Stop afterwards.
    // Start and Stop run under the channel's lock. Returns false (and changes
    // nothing) for a logical channel outside 0..5 or a null user.
    bool _DemuxSetUser(int32_t logch, CDspChannel* user);

    // Rebuilds the acquisition block's demultiplexing table from GuiStatus and
    // returns the number of rows (0 when nothing is enabled, no block exists
    // or the rate index is out of range). Must not run while a sample thread
    // uses the table.
    int32_t _DemuxSetup();

    // The demultiplexing part of the acquisition block: creates the block when
    // there is none and allocates its four demultiplexing buffers. Returns 0,
    // -10002 when the block cannot be allocated, -10007 when a buffer cannot
    // (nothing allocated by the failing call stays allocated).
    int _AllocDemuxBuffers();
    // Frees the demultiplexing buffers and the block.
    void _FreeDemuxBuffers();

    // 1. the live status record, fixed at construction
    GuiStatus* _pGuiStatus;
    // 2. the board's USB device object (owned; null while closed); opened by the board start-up
    void* _pUsbDevice = nullptr;
    // 3. opened; firmware was downloaded at open; board without EEPROM; streaming
    bool _bOpened = false;
    bool _bFwDownloaded = false;
    bool _bNoEeprom = false;
    bool _bStreaming = false;
    // 4. ADC clock in Hz for which the FPGA image is loaded (0 before the first load)
    int32_t _nFpgaAdcClock = 0;
    // 5. the DDC control word last written
    uint32_t uCtlReg = 0;
    // 6. preselector or filter id last set per DDC, -1 = not set
    int32_t _nPreselId[4] = {-1, -1, -1, -1};
    // 7. channel scales by DDC; written by the GUI thread, read by the sample
    //    thread on every block
    std::atomic<float> _fChannelScale[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // 8. the acquisition thread object; provided with the streaming operations
    CAppThread* _pAcqThread = nullptr;
    // 9. the user callback copied into the table at each start
    DemuxUserCB _pUserCB = DummyCB;
    // 10. the acquisition block (owned)
    AcquisitionBlock* _pAcqBlock = nullptr;
    // 11. recording active, recording start time (seconds since 1970); set by the recorder
    bool _bRecording = false;
    int64_t _tRecStartTime = 0;
    // 12. playback active, opened recording's information, playback thread;
    //     provided with the playback operations
    bool _bPlayback = false;
    PlaybackFileInfo* _pPlaybackInfo = nullptr;
    CAppPlaybackThread* _pPlaybackThread = nullptr;
    // 13. set when a recording with a different path is opened; cleared by the player window
    bool bNewFile = true;
    // 14. VHF band index of the FPGA image in use
    int32_t _nFpgaVhfBandIdx = 0;
    // 15. display name of the opened recording
    char _szRecDisplayName[256] = {};
    // 16. registered user per logical channel
    std::atomic<CDspChannel*> _pUsers[LOGCH_COUNT] = {};
    // 17. frequency calibration factor saved while a recording plays
    double _dSavedFreqCalFactor = 0.0;
    // 18. serial number, firmware version and hardware version texts
    char _szSerialNumber[64] = {};
    char _szFwVersion[9] = {};
    char _szHwVersion[64] = {};
    // 19. USB vendor and product id of the opened board
    uint16_t _usbVendorId = 0;
    uint16_t _usbProductId = 0;
};

// The one data source, bound to the live guiStatus.
extern CDataSourceOrvane dataSourceOrvane;
