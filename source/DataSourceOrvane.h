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
#include <memory>

#include "dsp/kalvexdsp/channel/DspChannel.h"
#include "platform/usb/UsbDevice.h"
#include "source/AppThread.h"
#include "base/GuiStatus.h"

struct AcquisitionBlock;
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

// Why the last Start returned false (CDataSourceOrvane::StartError). A board
// that had left the bus and could not be opened again gives the code its
// open returned instead (-10: not on the bus), a FPGA image that could not
// be loaded the code of the load.
enum : int32_t {
    DS_START_ERR_PLAYBACK = -101,     // a recording is playing
    DS_START_ERR_STATUS = -102,       // rate or band index out of range
    DS_START_ERR_NOT_OPEN = -103,     // the receiver is not open
    DS_START_ERR_CONTROL = -104,      // the channel control word was not written
    DS_START_ERR_BUFFERS = -105,      // no acquisition block
    DS_START_ERR_INTERFACE = -106,    // alternate interface 0 not selected
    DS_START_ERR_ENDPOINT = -107,     // no bulk-in endpoint
    DS_START_ERR_SLOTS = -108,        // the transfer slots were refused
    DS_START_ERR_THREAD = -109,       // the acquisition thread was not created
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

    // --- Board start-up over USB (DataSourceOrvaneUsb.cpp). GUI thread.
    // Finds the board, loads its controller firmware when it came up without,
    // reads versions and EEPROM texts, sends the front-end block, loads the
    // FPGA image for the VHF band's clock and allocates the acquisition
    // block. 0, or the negative code of the failing step: -10 no board; -20
    // the board did not come back after the firmware download; loader code
    // - 20 (-21 file missing, -22 bad signature, -23 chunk failed, -27 start
    // request failed, -29 no memory, -30 truncated record list, -31 record
    // too long); -71 version or EEPROM read failed; -5 short version answer;
    // -30 bad nVHFBandIdx; -40 no bitstream for the clock; -51/-53 clock
    // synthesizer; -1 FPGA reset refused or status unreadable, -2 bitstream
    // missing, -3 bitstream empty, -4 FPGA still configured after the reset,
    // -5 bitstream chunk failed, -6 FPGA configuration ended with error
    // status; -10002..-10007 acquisition block allocation.
    int Open();
    // The first board found among the four identities (the two without
    // firmware only when download is allowed); sets the firmware-needed and
    // no-EEPROM flags and the ids. Null when none is there.
    std::unique_ptr<CUsbDevice> _FindDevice(bool allowDownload);
    // Downloads a "CY" firmware image into the controller and starts it.
    // 0; -1 file missing (for a real board, the emulated board's placeholder
    // counts as missing), -2 bad signature, -3 chunk transfer failed, -7
    // start request failed, -9 no memory, -10 truncated, -11 record too long.
    int LoadFirmwareImage(CUsbDevice* device, const char* fileName);
    int _FwVersionRead();
    // Reads the 64-byte EEPROM text block at the address into text (64
    // bytes, always terminated). An erased block gives an empty text.
    int _EepromRead(uint16_t address, char* text);
    // 0 when the clock is loaded already or the load ended with status 0; 1
    // when it ended with status 1; negative on failure.
    int _FpgaLoad();
    int ProgramClockSynth(const uint8_t* table19);
    int ProgramAdc();
    void AdcWriteReg(uint8_t reg, uint8_t value);
    // Bit 0 of the byte read, or -1 when the transfer failed.
    int FpgaReset();
    int FpgaStatus();
    // The final FPGA status; -2 file missing (or, on a real board, the
    // emulated board's placeholder), -1 reset refused or status unreadable,
    // -3 empty file, -4 still configured after the reset, -5 chunk failed.
    int LoadFpga(const char* fileName);

    // --- Tuning and front end (DataSourceOrvaneTuning.cpp). GUI thread.
    bool CheckFrequency(int32_t ddc, double freqHz);
    // 0 in file mode, 6 when the front-end block was sent, -1 when that
    // failed (or the DDC index is not 0..3).
    int SetChannelFrequency(int32_t ddc);
    // Preselector of the channel, then its NCO register. 0, or -1 when a
    // status value (band, calibration factor, frequency) cannot make a word.
    int _SetNCOFreg(int32_t ddc);
    uint32_t _CalcDDCConfig();
    // Writes REG07 = _CalcDDCConfig(): 5, or -1 on failure.
    int _DDCInit();
    // Rebuilds the front-end block from GuiStatus; with write sends it (6 /
    // -1), without returns 0.
    int _FrontEndInit(bool write);
    bool _SetAttenuator(int32_t ddc);
    bool _SetPreselector(int32_t ddc);
    float GetChannelScale(int32_t ddc);
    void _CalcChannelScales();
    // Sends the front-end block: 6, or -1.
    int _FrontEndSend();
    // Writes an FPGA register (request 0xC4, value big-endian).
    bool _WriteFpgaReg(uint8_t reg, uint32_t value);

    // --- Acquisition and streaming (DataSourceOrvaneStream.cpp). GUI thread.
    // True when streaming runs or nothing is to be streamed; false when the
    // board is not open, a status value is out of range, the FPGA image for
    // the band cannot be loaded, the control word cannot be written, no
    // endpoint can be selected or the thread cannot be started. A board that
    // no longer answers on its handle (it left the bus, and may be back as a
    // new connection) is opened again first; when it is not found, the data
    // source stays closed and every later Start looks for it again.
    bool Start();
    // 0 after a Start that returned true; otherwise why it returned false
    // (DS_START_ERR_*, or the code of the open or FPGA load that failed).
    int32_t StartError() const { return _nStartError; }
    // Start's work: 0, or the code StartError reports.
    int32_t _StartStream();
    // Open again for Start: 0 when the board was opened; else the code of
    // the open, and the lost flag stays set.
    int32_t _ReopenLostBoard();
    // Stops the acquisition thread (every queued transfer is cancelled and
    // back before it ends) and switches the inputs off. Returns true.
    bool Stop();
    // Stop, then frees the acquisition block and the device. Returns true.
    bool Close();
    // Acquisition block with its transfer area: 0 or -10002..-10007.
    int _AllocBuffers();
    // Frees everything _AllocBuffers allocated.
    void _FreeBuffers();
    // Front-end block, NCO registers, channel scales, then the acquisition
    // thread. 0, or -1 when the thread cannot be created.
    int _DDCStart();
    // The acquisition thread procedure.
    static void _UsbThreadProc(CAppThread* thread);
    // True while the acquisition thread delivers packets: the streaming flag
    // is set and the thread has not ended on an error.
    bool IsStreaming() const;
    // The error the acquisition thread ended with while the streaming flag
    // is still set (-1 queueing failed at the start, -2 a transfer could not
    // be queued again, -3 transfers kept failing or timing out); 0 while it
    // runs or when nothing streams. The ended thread waits for Stop: the
    // shell reads this once per frame and, when it is not 0, shows a warning
    // and stops the stream (which clears it) by switching to file mode.
    int32_t StreamingError() const;

    // --- Recording, playback and segment export (DataSourceOrvaneRecord.cpp).
    // GUI thread.
    // Starts a recording of the stream into the file: the 128-byte header
    // with the live status, then the acquisition thread appends every
    // packet. 0; -1 already recording; -2 the file cannot be created; -4 the
    // header cannot be written; -5 the receiver is not streaming.
    int StartRecFile(const char* path);
    // Ends the recording: detaches the file (waiting for a packet being
    // appended), closes it, clears the flag. 0, or minus the errno of a
    // failed append or close; 0 when no recording is active.
    int StopRecFile();
    // Stops a recording whose appends failed (full disk). 0 while all is
    // well, else minus the errno of the failure (the recording is then
    // stopped). Call once per frame.
    int RecPoll();
    // The failure of the last recording's appends (errno), 0 none.
    int32_t RecWriteError() const;
    // The error of the acquisition whose end closed the last recording (the
    // stream failed under it and was stopped: -1, -2, -3 as StreamingError);
    // 0 while it runs, when it was stopped otherwise, or when none was made.
    int32_t RecStreamError() const { return _nRecStreamError; }
    // Bytes appended to the current (or last) recording.
    uint64_t RecBytesWritten() const;
    // Packets missing from the current (or last) recording: the board
    // counted them between two packets of the file but could not hand them
    // over (the host had no transfer queued). 0 when the board does not
    // number its packets.
    uint64_t RecPacketsLost() const;
    // The same over the current (or last) stream.
    uint64_t PacketsLost() const;
    // Which of the board's packets the current (or last) recording covers,
    // by the board's packet numbers: the last packet handed over before its
    // file was attached (-1: none of this stream yet) and the last one
    // handed over before it was detached (-1 while it runs or when the board
    // does not number its packets). Every packet the board handed over in
    // between is in the file.
    int64_t RecPacketBefore() const { return _nRecPacketBefore; }
    int64_t RecPacketAtStop() const { return _nRecPacketAtStop; }
    // Recordings started since the program began (tells a new one apart).
    uint32_t RecordingsStarted() const { return _nRecStarts; }
    // Opens a recording for playback (null: the last opened path) and makes
    // its status the live one. 0; -1 open failed (or the receiver streams);
    // -2 the last path cannot be opened again; -3 header short or its start
    // time outside the years 1970 to 9999; -4 unknown magic; -5 status
    // length outside 0..90; -6 status length 0 or status short; -7 padding
    // short; -8 file size unreadable.
    int OpenPlaybackFile(const char* path);
    // Gives the user's calibration (factor and cleared flag, kept aside when
    // the first file was opened) back to the live status, whether or not
    // the file was played; then, when playback runs, stops the playback
    // thread and closes the opened file. Returns 0.
    int StopPlayback();
    // The calibration kept aside by OpenPlaybackFile back into the live
    // status (nothing when none is kept).
    void _RestoreUserCalibration();
    // Stops playback and closes an opened file even when it was never
    // played (program end, close).
    void _ClosePlaybackFile();
    // Exports the packets between two marker indexes of the opened file into
    // a new file, with the opened file's own status in its header. 1 when
    // the copy was handed to the playback thread; -1 allocation; -2 no file,
    // bad arguments, or the thread cannot take the request; -3 an export is
    // still running; -4 the file cannot be created; -5 the header cannot be
    // written. A refused export leaves no file behind.
    int SaveSegmentFile(const char* path, int32_t startIdx, int32_t endIdx);
    // Fills the display name of the opened recording.
    void _SetFileDisplayName(const char* path);
    // Acquisition thread: appends one packet to the attached recording;
    // `number` is the board's number of the packet, null when unknown.
    static void _RecAppendPacket(AcquisitionBlock* blk, const uint8_t* packet, uint32_t len,
                                 const uint32_t* number = nullptr);
    // A recording has ended (its file detached, so the count is final):
    // when packets are missing from it, one console line gives their total,
    // after the line that said where the first ones went missing.
    static void _RecSayTotalLoss(const AcquisitionBlock* blk);

    // The live status record, fixed at construction
    GuiStatus* _pGuiStatus;
    // The board's USB device object (owned; null while closed)
    std::unique_ptr<CUsbDevice> _pUsbDevice;
    // Opened; firmware was downloaded at open; board without EEPROM; streaming
    bool _bOpened = false;
    bool _bFwDownloaded = false;
    bool _bNoEeprom = false;
    bool _bStreaming = false;
    // ADC clock in Hz for which the FPGA image is loaded (0 before the first load)
    int32_t _nFpgaAdcClock = 0;
    // The DDC control word last written
    uint32_t uCtlReg = 0;
    // Preselector or filter id last set per DDC, -1 = not set
    int32_t _nPreselId[4] = {-1, -1, -1, -1};
    // Channel scales by DDC; written by the GUI thread, read by the sample
    // thread on every block
    std::atomic<float> _fChannelScale[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The acquisition thread object; its block pointer designates the acquisition block
    CAppThread _acqThread;
    // The user callback copied into the table at each start
    DemuxUserCB _pUserCB = DummyCB;
    // The acquisition block (owned)
    AcquisitionBlock* _pAcqBlock = nullptr;
    // Recording active, recording start time (seconds since 1970); set by the recorder
    bool _bRecording = false;
    int64_t _tRecStartTime = 0;
    uint32_t _nRecStarts = 0;
    int64_t _nRecPacketBefore = -1;
    int64_t _nRecPacketAtStop = -1;
    // Playback active, opened recording's information, playback thread
    // (both owned, built with the object)
    bool _bPlayback = false;
    PlaybackFileInfo* _pPlaybackInfo = nullptr;
    CAppPlaybackThread* _pPlaybackThread = nullptr;
    // Set when a recording with a different path is opened; cleared by the player window
    bool bNewFile = true;
    // VHF band index of the FPGA image in use
    int32_t _nFpgaVhfBandIdx = 0;
    // Display name of the opened recording
    char _szRecDisplayName[256] = {};
    // Registered user per logical channel
    std::atomic<CDspChannel*> _pUsers[LOGCH_COUNT] = {};
    // The user's frequency calibration (factor and cleared flag), kept
    // aside from the opening of a recording until playback stops
    double _dSavedFreqCalFactor = 0.0;
    float _fSavedCalCleared = 1.0f;
    bool _bUserCalSaved = false;
    // Serial number, firmware version and hardware version texts
    char _szSerialNumber[64] = {};
    char _szFwVersion[9] = {};
    char _szHwVersion[64] = {};
    // USB vendor and product id of the opened board
    uint16_t _usbVendorId = 0;
    uint16_t _usbProductId = 0;
    // The board stopped answering and was not found again: Start looks
    // for it
    bool _bBoardLost = false;
    // Why the last Start failed (StartError)
    int32_t _nStartError = 0;
    // The acquisition error that closed the last recording (RecStreamError)
    int32_t _nRecStreamError = 0;
};

// The one data source, bound to the live guiStatus.
extern CDataSourceOrvane dataSourceOrvane;
