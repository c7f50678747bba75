// The geo and WSJT-X service object: for each of the four receiver
// channels (0 HF 1, 1 HF 2, 2 VHF 1, 3 VHF 2) a WSJT-X UDP listener with its
// forwarder, the channel's message reader, and the four forecast
// downloaders. Built once at start-up, shut down once at exit; the shell
// opens and closes the listeners and forwarders each frame from the
// settings (GeoUdpManageFrame).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "geo/udp/UdpOwnSenders.h"
#include "geo/udp/WsjtxReceive.h"

class CJvUdpInput;
class CJvUdpOutput;
struct AppGuiSettings;
struct WsjtxCallerTable;

// The last failed start of a listener or forwarder: what was tried (the
// settings it depended on) and when. A failure is reported once; the same
// settings are tried again, quietly, only after the manager's back-off.
struct UdpStartFailure {
    bool failed = false;
    std::string tried;
    std::chrono::steady_clock::time_point at{};
};

struct UdpChannelSlot {
    CJvUdpInput* input = nullptr;             // owned; created by Init
    bool inputRunning = false;                // started and not stopped
    CJvUdpOutput* forwarder = nullptr;        // owned; created by Init
    std::atomic<bool> forwarderOpen{false};   // read by the receive thread
    UdpReceiveContext context;                // handed to the listener's callback
    UdpStartFailure inputFailure;             // of the listener's last start
    UdpStartFailure forwarderFailure;         // of the forwarder's last start
};

class GeoUdpManager {
public:
    static constexpr int kChannels = 4;

    GeoUdpManager() = default;
    // Shuts down when Shutdown has not run.
    ~GeoUdpManager();

    GeoUdpManager(const GeoUdpManager&) = delete;
    GeoUdpManager& operator=(const GeoUdpManager&) = delete;

    // Creates the four message readers and, per slot, a closed listener and
    // a closed forwarder. Nothing is opened.
    void Init();

    // Per channel: stops the listener (clearing the caller table's dial
    // frequency when it ran), closes the forwarder, frees both; then frees
    // the readers. Safe to call twice.
    void Shutdown();

    UdpChannelSlot slots[kChannels];
    // The source ports of the open forwarders: every listener drops what
    // they send to it.
    UdpOwnSenders ownSenders;
    // How long a start that failed waits before the same settings are tried
    // again.
    std::chrono::milliseconds retryBackoff{30000};

private:
    bool _initialised = false;
};

// The one service object; null until start-up built it.
extern GeoUdpManager* geoUdpManager;

// Why a forward destination is refused, or null when it is allowed: it
// must be dotted IPv4 text other than 0.0.0.0, its port 1..65535, and an
// address of this computer (loopback or one of `localAddresses`) may not
// name one of the four listening ports (either would feed the forwarded
// datagrams back into a listener of ours).
const char* GeoForwardRefusal(const char* address, int32_t port, const AppGuiSettings& settings,
                              const std::vector<in_addr>& localAddresses);
// The same with the addresses of this computer's interfaces as they are now.
const char* GeoForwardRefusal(const char* address, int32_t port, const AppGuiSettings& settings);

// The shell's per-frame management of the listeners and forwarders, for
// channel indices 0..3 in turn, listener first: opens or closes them to
// follow the channel's WSJT-X block; a failed start is reported once and
// tried again at once when the settings it depended on change (switching
// it off and on included), else quietly after the manager's back-off;
// notices a listener whose receive thread ended on an error (it counts as
// stopped and is started again), and keeps the status word: bit i while
// listener i runs, bit i + 4 while forwarder i is open.
// tables are the four channels' caller tables.
void GeoUdpManageFrame(GeoUdpManager* manager, const AppGuiSettings& settings, WsjtxCallerTable* tables,
                       uint16_t* statusBits);
