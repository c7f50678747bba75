/*
 * Keeps each WSJT-X UDP channel's listener and forwarder in line with the settings, one pass per
 * call of GeoUdpManageFrame. Init creates the message readers and each slot's input and output
 * objects once. The frame pass restarts a listener whose receive thread ended, starts or stops
 * listeners and forwarders as their blocks enable them, and mirrors what runs into statusBits. A
 * failed start is retried quietly after retryBackoff unless its settings change, and a forwarder
 * aimed at a local address is refused at any configured listening port. Shutdown stops every
 * listener before deleting the readers.
 */
#include "geo/udp/GeoUdpManager.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>

#include "app/settings/AppSettings.h"
#include "geo/udp/JvUdpInput.h"
#include "geo/udp/JvUdpOutput.h"
#include "geo/udp/WsjtxCallerTable.h"
#include "geo/udp/WsjtxMessage.h"
#include "platform/net/NetUdp.h"

// Starts null, and GeoUdpManageFrame does nothing for a null manager.
GeoUdpManager* geoUdpManager = nullptr;

namespace {

// Per-channel printf formats: the start lines take the port, or the address and the port; the
// error lines take none.
struct ChannelLines {
    const char* listenerStart;
    const char* listenerError;
    const char* forwarderStart;
    const char* forwarderError;
};

constexpr ChannelLines kLines[GeoUdpManager::kChannels] = {
    {"UDP CH1 client. Listening to port %d\n", "Error in UDP CH1 start\n",
     "UDP fwd client CH1. Forwarding to %s port %d\n", "Error in UDP CH1 start\n"},
    {"UDP client. Listening to port %d\n", "Error in UDP start\n", "UDP fwd client CH2. Forwarding to %s port %d\n",
     "Error in UDP CH2 start\n"},
    {"UDP CH3 client. Listening to port %d\n", "Error in UDP CH3 start\n",
     "UDP fwd client CH3. Forwarding to %s port %d\n", "Error in UDP CH3 start\n"},
    {"UDP CH4 client. Listening to port %d\n", "Error in UDP CH4 start\n",
     "UDP fwd client CH4. Forwarding to %s port %d\n", "Error in UDP CH4 start\n"},
};

// None skips the start this frame, Reported logs before and after the start, and Quiet logs only a
// success.
enum class Attempt { None, Reported, Quiet };

// Whether a start with the settings `tried` is made in this frame, and
// whether it is reported: a first attempt or new settings are; the same
// settings that failed before are tried again quietly after the back-off.
Attempt NextAttempt(const UdpStartFailure& f, const std::string& tried, std::chrono::steady_clock::time_point now,
                    std::chrono::milliseconds backoff)
{
    // New settings need no waiting: a failure on port 2237 followed by a change to 2238 is tried,
    // and reported, at once.
    if (!f.failed || f.tried != tried)
        return Attempt::Reported;
    // The same failed settings wait retryBackoff from the recorded failure time and are then
    // retried quietly.
    return now - f.at >= backoff ? Attempt::Quiet : Attempt::None;
}

void Failed(UdpStartFailure& f, const std::string& tried, std::chrono::steady_clock::time_point now)
{
    f.failed = true;
    f.tried = tried;
    f.at = now;
}

// Everything a forwarder's start depends on: its destination and, through
// the refusal of loops, the four listening ports.
std::string ForwarderSettings(const AppGuiWsjtxUdp& block, const AppGuiSettings& settings)
{
    // strnlen bounds the copy when the address buffer has no terminator. The key reads
    // address:port,p0,p1,...
    std::string key(block.szForwardAddr, strnlen(block.szForwardAddr, sizeof block.szForwardAddr));
    key += ':' + std::to_string(block.nForwardPort);
    for (int ch = 0; ch < GeoUdpManager::kChannels; ++ch)
        if (const AppGuiWsjtxUdp* b = AppGuiWsjtxBlock(&settings, ch))
            key += ',' + std::to_string(b->nPort);
    return key;
}

}  // namespace

// Shutdown returns at once when Init never ran.
GeoUdpManager::~GeoUdpManager() { Shutdown(); }

void GeoUdpManager::Init()
{
    // Repeated calls do nothing. Listeners and forwarders are created here but only
    // GeoUdpManageFrame starts them.
    if (_initialised)
        return;
    _initialised = true;
    std::printf("CAppGuiGEOShape start Thread for Noaa file... \n");
    for (int i = 0; i < kChannels; ++i)
        wsjtxMessageReaders[i] = new WsjtxMessage();
    std::printf("start UDP. JvTcpIpSuiteInit rc = %d\n", net::NetStartup() ? 1 : 0);
    for (UdpChannelSlot& s : slots) {
        s.inputRunning = false;
        s.forwarderOpen = false;
        s.input = new CJvUdpInput();
        s.forwarder = new CJvUdpOutput();
    }
}

void GeoUdpManager::Shutdown()
{
    if (!_initialised)
        return;
    _initialised = false;
    for (UdpChannelSlot& s : slots) {
        if (s.input != nullptr) {
            // Each listener is stopped before it is deleted, and a running one with a table has
            // its dialFrequency zeroed.
            s.input->Stop();
            if (s.inputRunning && s.context.callerTable != nullptr)
                s.context.callerTable->dialFrequency = 0;
            s.inputRunning = false;
            delete s.input;
            s.input = nullptr;
        }
        if (s.forwarder != nullptr) {
            // The channel index comes from the slot's position in slots, and its sender entry is
            // cleared before the forwarder closes.
            ownSenders.Set(static_cast<int>(&s - slots), 0);
            s.forwarder->Close();
            s.forwarderOpen = false;
            delete s.forwarder;
            s.forwarder = nullptr;
        }
    }
    // Every receive thread has ended: nothing reads the readers any more.
    for (WsjtxMessage*& r : wsjtxMessageReaders) {
        delete r;
        r = nullptr;
    }
}

// Returns null for an acceptable destination, otherwise the reason: an address that is not dotted,
// the any-address, a port outside 1..65535, or a local address at the port of any channel's block,
// whether or not that channel listens. A remote address is accepted at any port.
const char* GeoForwardRefusal(const char* address, int32_t port, const AppGuiSettings& settings,
                              const std::vector<in_addr>& localAddresses)
{
    in_addr a{};
    if (!net::ParseDottedIpv4(address, &a))
        return "the address is not a dotted IPv4 address";
    if (a.s_addr == htonl(INADDR_ANY))
        return "0.0.0.0 would reach this computer's own listeners";
    if (port < 1 || port > 65535)
        return "the port is outside 1..65535";
    if (net::IsLocalIpv4(a, localAddresses)) {
        for (int ch = 0; ch < GeoUdpManager::kChannels; ++ch) {
            const AppGuiWsjtxUdp* block = AppGuiWsjtxBlock(&settings, ch);
            if (block != nullptr && block->nPort == port)
                return "an address of this computer at one of the WSJT-X listening ports would loop";
        }
    }
    return nullptr;
}

const char* GeoForwardRefusal(const char* address, int32_t port, const AppGuiSettings& settings)
{
    // The local addresses are fetched again on each call.
    return GeoForwardRefusal(address, port, settings, net::LocalIpv4Addresses());
}

void GeoUdpManageFrame(GeoUdpManager* manager, const AppGuiSettings& settings, WsjtxCallerTable* tables,
                       uint16_t* statusBits)
{
    if (manager == nullptr || statusBits == nullptr)
        return;
    // One time point serves the back-off of every channel.
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < GeoUdpManager::kChannels; ++i) {
        UdpChannelSlot& slot = manager->slots[i];
        const AppGuiWsjtxUdp* block = AppGuiWsjtxBlock(&settings, i);
        // Slots without objects, before Init or after Shutdown, are skipped.
        if (block == nullptr || slot.input == nullptr || slot.forwarder == nullptr)
            continue;
        WsjtxCallerTable* table = tables != nullptr ? &tables[i] : nullptr;
        // Channel i owns status bit i for its listener and bit i + 4 for its forwarder.
        const uint16_t listenBit = static_cast<uint16_t>(1u << i);
        const uint16_t forwardBit = static_cast<uint16_t>(1u << (i + 4));

        // A listener whose receive thread ended on a socket error counts as
        // stopped, so that it is started again while it stays enabled.
        if (slot.inputRunning && !slot.input->IsOpen()) {
            std::printf("UDP listener of channel %d ended on an error\n", i + 1);
            slot.input->Stop();
            if (table != nullptr)
                table->dialFrequency = 0;
            slot.inputRunning = false;
            *statusBits = static_cast<uint16_t>(*statusBits & ~listenBit);
        }

        // The listener's settings are its port alone, so only a port change counts as new
        // settings.
        const std::string listenTried = std::to_string(block->nPort);
        const Attempt listenAttempt = block->bListen && !slot.inputRunning && (*statusBits & listenBit) == 0
                                          ? NextAttempt(slot.inputFailure, listenTried, now, manager->retryBackoff)
                                          : Attempt::None;
        if (listenAttempt != Attempt::None) {
            const bool report = listenAttempt == Attempt::Reported;
            if (report)
                std::printf(kLines[i].listenerStart, block->nPort);
            // The context is filled before Start, which is handed &slot.context for the callback;
            // the dropped counter restarts at zero.
            slot.context.callerTable = table;
            slot.context.forwardingOpen = &slot.forwarderOpen;
            slot.context.forwarder = slot.forwarder;
            slot.context.ownSenders = &manager->ownSenders;
            slot.context.ownDropped = 0;
            if (slot.input->Start(block->nPort, WsjtxReceiveCallbackFor(i), &slot.context) == 1) {
                slot.inputRunning = true;
                slot.inputFailure.failed = false;
                // A quiet retry that succeeds is still logged.
                if (!report)
                    std::printf(kLines[i].listenerStart, block->nPort);
            } else {
                Failed(slot.inputFailure, listenTried, now);
                if (report)
                    std::printf("%s", kLines[i].listenerError);
            }
        } else if (!block->bListen) {
            slot.inputFailure.failed = false;   // ticked again: tried at once
            if (slot.inputRunning) {
                slot.input->Stop();
                if (table != nullptr)
                    table->dialFrequency = 0;
                *statusBits = static_cast<uint16_t>(*statusBits & ~listenBit);
                slot.inputRunning = false;
            }
        }
        // The bit is set again on each frame while the listener runs.
        if (slot.inputRunning)
            *statusBits = static_cast<uint16_t>(*statusBits | listenBit);

        const bool forwarding = slot.forwarderOpen.load();
        const bool wantForwarder = block->bForward && !forwarding && (*statusBits & forwardBit) == 0;
        // The key is built only when a start is wanted, since building it walks every channel's
        // block.
        const std::string forwardTried = wantForwarder ? ForwarderSettings(*block, settings) : std::string();
        const Attempt forwardAttempt = wantForwarder
                                           ? NextAttempt(slot.forwarderFailure, forwardTried, now, manager->retryBackoff)
                                           : Attempt::None;
        if (forwardAttempt != Attempt::None) {
            const std::string address(block->szForwardAddr, strnlen(block->szForwardAddr, sizeof block->szForwardAddr));
            const bool report = forwardAttempt == Attempt::Reported;
            if (report)
                std::printf(kLines[i].forwarderStart, address.c_str(), block->nForwardPort);
            // A refusal counts as a failed start with the same back-off. Because the key holds the
            // listening ports, changing one of them retries at once.
            const char* refusal = GeoForwardRefusal(address.c_str(), block->nForwardPort, settings);
            if (refusal == nullptr && slot.forwarder->Init(address.c_str(), block->nForwardPort) == 1) {
                // The forwarder's source port is recorded for channel i in ownSenders and is
                // zeroed when the forwarder closes.
                manager->ownSenders.Set(i, slot.forwarder->SourcePort());
                slot.forwarderOpen = true;
                slot.forwarderFailure.failed = false;
                if (!report)
                    std::printf(kLines[i].forwarderStart, address.c_str(), block->nForwardPort);
            } else {
                Failed(slot.forwarderFailure, forwardTried, now);
                if (report) {
                    if (refusal != nullptr)
                        std::printf("UDP forwarding of channel %d refused: %s\n", i + 1, refusal);
                    std::printf("%s", kLines[i].forwarderError);
                }
            }
        } else if (!block->bForward) {
            slot.forwarderFailure.failed = false;
            if (forwarding) {
                slot.forwarderOpen = false;
                slot.forwarder->Close();
                manager->ownSenders.Set(i, 0);
                *statusBits = static_cast<uint16_t>(*statusBits & ~forwardBit);
            }
        }
        if (slot.forwarderOpen.load())
            *statusBits = static_cast<uint16_t>(*statusBits | forwardBit);
    }
}
