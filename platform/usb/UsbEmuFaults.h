// The emulated board's fault switch: the faults a test sets on the board's
// control transfers and on its sample stream, and the bookkeeping that
// decides when each one fires.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

enum class EmuFaultKind {
    Stall,  // the transfer fails, nothing moves
    Short,  // the transfer moves only shortLength bytes
};

// Makes one (or every) matching control transfer fail.
struct EmuFault {
    uint8_t request = 0;
    int direction = -1;   // -1 either, 0 out, 1 in
    int occurrence = 0;   // 0-based among the matching transfers; -1 every one
    EmuFaultKind kind = EmuFaultKind::Stall;
    uint32_t shortLength = 0;
};

// A fault of the sample stream, fired once per power-up when the board has
// sent a given number of packets.
enum class EmuStreamFault {
    None,
    Error,   // every transfer comes back failed without data until the host
             // cancels its transfers; the board then streams normally again
    Unplug,  // the board drops off the bus (the host's handles die, what was
             // queued comes back as gone) and is back a moment later as a new
             // connection, its FPGA unconfigured
    UnplugHeld,  // as Unplug, but the board stays off the bus until the host
                 // asks for a connection to it in vain; it is plugged in
                 // again right after that miss (so the search that missed it
                 // fails, the next one finds it): what a user does who plugs
                 // it back only once the program says it is missing
    Drop,    // repeated: after every N packets sent, the next K packets find
             // no room and are dropped, as when the host stalls
};

// Test aid ORVANE_USB_EMU_FAIL: "error:<N>", "unplug:<N>", "unplug-held:<N>"
// or "drop:<N>:<K>", N packets (at most 10^9), K dropped packets (1 to 10^6;
// *dropCount, when given, gets it; 0 for the other kinds). False, and nothing
// changed, for any other text.
bool EmuParseStreamFault(const char* text, EmuStreamFault* kind, uint64_t* afterPackets,
                         uint64_t* dropCount = nullptr);

// Which control transfer a configured fault takes: the transfers are counted
// per request and direction since power-up.
class CEmuControlFaults {
public:
    void Clear() { _counts.clear(); }
    // Counts the transfer and returns the first fault of the list that takes
    // it, nullptr when none does.
    const EmuFault* Match(const std::vector<EmuFault>& faults, uint8_t request, bool in);

private:
    std::map<int, int> _counts;  // request | 0x100 for IN -> transfers seen
};

// The stream fault of one power-up: the one-time faults (error, unplug) fire
// once the board has sent the given number of packets; the drop fault takes
// a run of packets after every that many sent.
class CEmuStreamFaultSwitch {
public:
    void Arm(EmuStreamFault kind, uint64_t afterPackets, uint64_t dropCount);
    // A one-time fault is due now.
    bool OneTimeDue(uint64_t packetsSent) const;
    void MarkFired() { _fired = true; }
    bool Fired() const { return _fired; }
    // The drop fault takes the packet about to be sent.
    bool DropDue(uint64_t packetsSent);
    // The error fault: transfers fail until the host cancels them.
    void SetFailUntilAbort(bool on) { _failUntilAbort = on; }
    bool FailUntilAbort() const { return _failUntilAbort; }

private:
    EmuStreamFault _kind = EmuStreamFault::None;
    uint64_t _after = 0;
    uint64_t _drops = 0;
    bool _fired = false;
    bool _failUntilAbort = false;
    uint64_t _dropAt = 0;    // drop fault: packets sent when the next run begins
    uint64_t _dropLeft = 0;  // drop fault: packets of the run still to drop
};
