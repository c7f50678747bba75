// Receive callbacks of the four WSJT-X listeners: each forwards the datagram
// unchanged (while its forwarder is open), lets its channel's reader parse
// it, copies WSJT-X's dial frequency into the channel's caller table and
// merges an accepted decode or WSPR spot into the table.
#pragma once

#include <atomic>
#include <cstdint>

#include <netinet/in.h>

class CJvUdpInput;
class CJvUdpOutput;
class UdpOwnSenders;
class WsjtxMessage;
struct WsjtxCallerTable;

// The user data handed to a listener's callback; filled by the GUI thread
// only while the listener is stopped.
struct UdpReceiveContext {
    WsjtxCallerTable* callerTable = nullptr;        // the channel's caller table
    std::atomic<bool>* forwardingOpen = nullptr;    // forward only while it reads true
    CJvUdpOutput* forwarder = nullptr;              // the channel's forwarder
    const UdpOwnSenders* ownSenders = nullptr;      // datagrams from these are dropped
    std::atomic<uint32_t> ownDropped{0};            // datagrams dropped as our own since the start
};

// The channel readers, one per channel index; null until the geo service
// object creates them. Each is used only by its channel's receive thread.
extern WsjtxMessage* wsjtxMessageReaders[4];

// Callbacks of channel indices 0..3 (data has one writable byte after the
// datagram).
void onReceiveCb_CH1(void* userData, CJvUdpInput* listener, char* data, int32_t length);
void onReceiveCb_CH2(void* userData, CJvUdpInput* listener, char* data, int32_t length);
void onReceiveCb_CH3(void* userData, CJvUdpInput* listener, char* data, int32_t length);
void onReceiveCb_CH4(void* userData, CJvUdpInput* listener, char* data, int32_t length);

// The callback of channel index 0..3 (null for another index).
using WsjtxReceiveCallback = void (*)(void*, CJvUdpInput*, char*, int32_t);
WsjtxReceiveCallback WsjtxReceiveCallbackFor(int channel);

// What the four callbacks do: a datagram that one of this program's own
// forwarders sent (context->ownSenders) is dropped, the first one of a
// listener's run with a console line; any other goes to
// WsjtxReceiveDatagram with the channel's reader.
void WsjtxReceiveFrom(int channel, UdpReceiveContext* context, const sockaddr_in& from, char* data, int32_t length);

// The shared body of the four callbacks, with the channel's reader.
void WsjtxReceiveDatagram(int channel, WsjtxMessage* reader, UdpReceiveContext* context, char* data, int32_t length);
