// The emulated receiver board: one per process, standing where the real
// board hangs on the bus. It answers the board's vendor requests (boot
// loader, EEPROM, firmware version, FPGA reset/status/bitstream, clock
// synthesizer, ADC registers with read-back, FPGA registers, front-end
// block), changes identity after a firmware start request, and streams
// bulk packets paced in real time (one packet of 2048 << rate index samples
// per streamed down-converter every 8.192 ms).
//
// Tests configure it (identity, faults, data) with Reset and read back what
// the host did: the ordered trace of control transfers, the registers, and
// the packet counters. A packet that finds no room in the queued transfers
// is dropped whole and counted, as the board's FIFO would overflow. Packets
// are numbered from the start of each stream, dropped ones included; each
// finished transfer tells the number of the packet it holds.
//
// The board's parts: its control requests and registers (UsbEmuRequests.h),
// its packet numbering and drops (UsbEmuPackets.h) and its fault switch
// (UsbEmuFaults.h).
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/usb/UsbDevice.h"
#include "platform/usb/UsbEmuFaults.h"
#include "platform/usb/UsbEmuPackets.h"
#include "platform/usb/UsbEmuRequests.h"
#include "platform/usb/UsbEmuSignal.h"

// The board's four identities.
constexpr uint16_t EMU_VID_EEPROM = 0x1721;
constexpr uint16_t EMU_PID_EEPROM_FW = 0x0822;
constexpr uint16_t EMU_PID_EEPROM_BOOT = 0x0B22;
constexpr uint16_t EMU_VID_NOEEPROM = 0x04B4;
constexpr uint16_t EMU_PID_NOEEPROM_FW = 0x00F1;
constexpr uint16_t EMU_PID_NOEEPROM_BOOT = 0x00F3;

constexpr double EMU_PACKET_PERIOD_US = 8192.0;

enum class EmuPacing {
    RealTime,   // one packet every 8.192 ms; no room: the packet is dropped
    HostPaced,  // a packet as soon as the host has room for it; none dropped
};

struct EmuBoardConfig {
    bool present = true;            // on the bus at all
    bool hasEeprom = true;          // 0x1721 identities, else 0x04B4
    bool firmwareRunning = true;    // false: comes up with the boot loader
    bool reenumerate = true;        // comes back after the firmware start
    uint32_t reenumerateDelayMs = 100;
    bool eepromErased = false;
    std::string serial = "KX4-EMU-000001";
    std::string hardware = "QD310 emulated board rev 1";
    std::array<uint8_t, 3> firmwareVersion{13, 0, 0};
    uint8_t fpgaResetAnswer = 1;    // byte answered to 0xC1
    uint8_t fpgaStatusAfterReset = 0;
    uint8_t fpgaStatusAfterLoad = 0;
    uint8_t synthStatus = 0x01;
    int adcMismatchRegister = -1;   // this ADC register reads back adcMismatchValue
    uint8_t adcMismatchValue = 0;
    std::vector<EmuFault> faults;

    EmuDataMode dataMode = EmuDataMode::Tagged;
    std::string iqFile;             // IqFile mode: raw int32 I/Q at 2 MS/s, looped
    // Test seam of the IqFile mode: called on the board's thread before each
    // packet's samples are read from the file (see CEmuSignal::SetIqReadHook).
    std::function<void()> iqReadHook;
    EmuPacing pacing = EmuPacing::RealTime;
    std::vector<EmuCarrier> carriers = DefaultScene();
    double noiseAmplitude = 3e-5;
    // Bulk faults, counted over the transfers queued since Reset (0-based):
    // transfers failBulkFrom .. failBulkFrom + failBulkCount - 1 come back
    // with an error and no data; from rejectSubmitFrom on the host's
    // submissions are refused.
    int64_t failBulkFrom = -1;
    int64_t failBulkCount = 0;
    int64_t rejectSubmitFrom = -1;
    // The stream fault, fired once the board has sent streamFaultAfter
    // packets since power-up (over all streams).
    EmuStreamFault streamFault = EmuStreamFault::None;
    uint64_t streamFaultAfter = 0;
    uint64_t streamFaultDrops = 0;  // Drop: packets dropped each time

    static std::vector<EmuCarrier> DefaultScene();
};

// One control transfer as the board saw it.
struct EmuControlRecord {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint32_t length = 0;          // bytes asked for
    uint32_t moved = 0;           // bytes moved
    bool ok = false;
    std::vector<uint8_t> data;    // the first bytes sent or returned (at most 16)
};

// The trace as text, one line per control transfer, in hexadecimal except
// the two lengths:
//   "<bmRequestType> <bRequest> <wValue> <wIndex> <length> <moved> ok|fail <data>"
// e.g. "40 c8 0000 0000 6 6 ok 0102030405ff". data is what was sent (OUT) or
// returned (IN), at most its first 16 bytes, "-" when none.
std::string EmuTraceText(const std::vector<EmuControlRecord>& trace);

// Test aid ORVANE_USB_EMU_TRACE=<file>: the host's handle on the board is
// closed, so the whole trace since power-up is written to the file (through
// a temporary file and a rename). Nothing when the variable is not set.
void EmuWriteTraceOnClose();

class CEmuBoard {
public:
    static CEmuBoard& Instance();

    // Power-cycles the board with the configuration: stops any stream, drops
    // the host's handles, clears registers, trace and counters.
    void Reset(const EmuBoardConfig& config);
    void Reset() { Reset(EmuBoardConfig{}); }
    EmuBoardConfig Config();

    // --- what the host side (the emulated device) uses
    // Current identity; false while the board is off the bus.
    bool Identity(uint16_t* vid, uint16_t* pid);
    // Connects a host handle: returns its generation, 0 when no board with
    // that identity is present. A handle is dead once the generation moved
    // on (re-enumeration or power cycle).
    uint32_t Attach(uint16_t vid, uint16_t pid);
    bool Alive(uint32_t generation);
    bool Control(uint32_t generation, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                 uint8_t* data, uint32_t* length);
    bool SetAltInterface(uint32_t generation, uint8_t alt);
    bool ClearHalt(uint32_t generation, uint8_t endpoint);
    bool BulkSetSlots(uint32_t generation, int count);
    int BulkSlots();
    bool BulkSubmit(uint32_t generation, int slot, uint8_t* buffer, uint32_t length);
    bool BulkWait(int slot, uint32_t timeoutMs);
    // *firstPacket, when given, gets the number of the packet the transfer
    // began with (counted from the stream's start).
    UsbXferStatus BulkFinish(int slot, uint32_t* length, uint64_t* firstPacket = nullptr);
    // Cancels what the handle of that generation queued (a dead handle's
    // transfers already came back failed).
    void BulkAbort(uint32_t generation);
    int BulkOutstanding();

    // --- what tests read back
    std::vector<EmuControlRecord> Trace();
    void ClearTrace();
    uint32_t FpgaRegister(int n);
    std::array<uint8_t, 6> FrontEnd();
    uint8_t AdcRegister(int n);
    uint8_t SynthRegister(int n);
    double AdcClockHz();
    bool FpgaConfigured();
    int FpgaLoads();                  // completed bitstream loads
    uint32_t FirmwareBytes();         // bytes written by the firmware download
    bool Streaming();                 // REG00 says run and the chain is up
    uint64_t PacketsSent();
    uint64_t PacketsDropped();
    // Packets a host-paced board kept for the host's next transfers because
    // the host cancelled its transfers while they were made.
    uint64_t PacketsHeld();
    // The number of the last packet the board handed over in the current
    // stream (false when it has handed over none yet).
    bool LastSentPacket(uint64_t* number);
    // The runs of dropped packets of the current stream, oldest first (the
    // first kMaxDropRuns runs; the count above goes on past them).
    std::vector<EmuDropRun> DropRuns();
    static constexpr size_t kMaxDropRuns = CEmuPacketCounter::kMaxDropRuns;
    uint64_t TransfersFailed();
    bool StreamFaultFired();
    uint32_t StreamStarts();
    // On the bus now (as the host's next search would find it).
    bool OnBus();
    // Connections the host asked for while the board was off the bus (or
    // under another identity).
    uint32_t MissedConnects();
    // Waits until at least n packets were produced since the stream start;
    // false on time-out.
    bool WaitPackets(uint64_t n, uint32_t timeoutMs);
    // Waits until packets held and dropped since power-up number at least n
    // together; false on time-out.
    bool WaitPacketsHeldOrDropped(uint64_t n, uint32_t timeoutMs);

    ~CEmuBoard();

private:
    CEmuBoard();
    CEmuBoard(const CEmuBoard&) = delete;
    CEmuBoard& operator=(const CEmuBoard&) = delete;

    struct Slot {
        UsbXferStatus status = UsbXferStatus::Idle;
        uint8_t* buffer = nullptr;
        uint32_t length = 0;
        uint32_t filled = 0;
        bool failing = false;
        uint64_t firstPacket = 0;       // the packet its first byte came from
    };

    void PowerUp();                                // under _m
    void Disconnect();                             // under _m
    void UpdatePresence();                         // under _m
    void Apply(EmuRequestEffect effect);           // under _m
    bool ChainUp() const;                          // under _m
    void CompleteSlot(int slot, UsbXferStatus status);
    void FailAllSlots(UsbXferStatus status);
    uint64_t Room() const;
    void Deliver(const uint8_t* bytes, uint32_t count);
    void DropPacket();                             // under _m: the packet due next finds no room
    void FireStreamFault();                        // under _m
    EmuStreamParams Params() const;
    void Engine();

    std::mutex _m;
    std::condition_variable _xferCv;    // a transfer came back
    std::condition_variable _engineCv;  // something the engine waits for changed
    std::condition_variable _packetCv;  // a packet was produced
    std::thread _engine;
    bool _quit = false;

    EmuBoardConfig _cfg;
    uint32_t _generation = 1;
    bool _present = false;
    bool _firmware = false;
    std::chrono::steady_clock::time_point _reappearAt{};
    bool _reappearing = false;
    bool _heldOff = false;              // unplugged until the host misses it
    uint32_t _missedConnects = 0;
    CEmuControlFaults _controlFaults;
    std::vector<EmuControlRecord> _trace;
    CEmuRequests _requests;

    std::vector<Slot> _slots;
    std::vector<int> _queue;            // queued slots in submission order
    int64_t _submitted = 0;
    bool _streamOn = false;             // REG00 = run
    std::chrono::steady_clock::time_point _t0{};
    CEmuPacketCounter _packets;
    uint64_t _transfersFailed = 0;
    uint32_t _streamStarts = 0;
    uint32_t _streamEpoch = 0;
    CEmuStreamFaultSwitch _streamFault;
    CEmuSignal _signal;
    std::vector<int32_t> _staging;
};
