#include "geo/udp/WsjtxReceive.h"

#include <cstdio>

#include "geo/udp/JvUdpInput.h"
#include "geo/udp/JvUdpOutput.h"
#include "geo/udp/UdpOwnSenders.h"
#include "geo/udp/WsjtxCallerTable.h"
#include "geo/udp/WsjtxMessage.h"

WsjtxMessage* wsjtxMessageReaders[4] = {nullptr, nullptr, nullptr, nullptr};

namespace {

constexpr const char* kTimeoutLines[4] = {
    "onReceiveCb_CH1. Wait Semaphoro timeout error.\n",
    "onReceiveCb_CH2. Wait Semaphoro timeout error.\n",
    "onReceiveCb_CH3. Wait Semaphoro timeout error.\n",
    "onReceiveCb_CH4. Wait Semaphoro timeout error.\n",
};

sockaddr_in SenderOf(const CJvUdpInput* listener) { return listener != nullptr ? listener->FromAddress() : sockaddr_in{}; }

}  // namespace

void WsjtxReceiveDatagram(int channel, WsjtxMessage* reader, UdpReceiveContext* context, char* data, int32_t length)
{
    if (data == nullptr || length < 0)
        return;
    // The listener leaves one byte after the datagram for this terminator.
    data[length] = '\0';
    if (context == nullptr)
        return;
    if (context->forwardingOpen != nullptr && context->forwardingOpen->load(std::memory_order_acquire) &&
        context->forwarder != nullptr)
        context->forwarder->Send(data, length);
    if (reader == nullptr)
        return;

    reader->Parse(data, length);
    const WsjtxCallerRecord record = reader->callerRecord;
    WsjtxCallerTable* table = context->callerTable;
    if (table != nullptr)
        table->dialFrequency.store(static_cast<uint32_t>(reader->status.dialFrequency), std::memory_order_release);
    if (record.caller[0] != '\0' && table != nullptr) {
        if (WaitWithTimeout(table) != 0) {
            std::printf("%s", kTimeoutLines[channel & 3]);
        } else {
            WsjtxMergeCaller(table, record);
            WsjtxReleaseTable(table);
        }
    }
    // The next datagram yields a caller only when it is itself one.
    reader->callerRecord.caller[0] = '\0';
}

void WsjtxReceiveFrom(int channel, UdpReceiveContext* context, const sockaddr_in& from, char* data, int32_t length)
{
    if (context != nullptr && context->ownSenders != nullptr && context->ownSenders->IsOwn(from)) {
        if (context->ownDropped.fetch_add(1) == 0)
            std::printf("UDP CH%d: datagrams forwarded by this program itself are dropped (forwarding loop)\n",
                        (channel & 3) + 1);
        return;
    }
    WsjtxReceiveDatagram(channel, wsjtxMessageReaders[channel & 3], context, data, length);
}

void onReceiveCb_CH1(void* userData, CJvUdpInput* listener, char* data, int32_t length)
{
    WsjtxReceiveFrom(0, static_cast<UdpReceiveContext*>(userData), SenderOf(listener), data, length);
}

void onReceiveCb_CH2(void* userData, CJvUdpInput* listener, char* data, int32_t length)
{
    WsjtxReceiveFrom(1, static_cast<UdpReceiveContext*>(userData), SenderOf(listener), data, length);
}

void onReceiveCb_CH3(void* userData, CJvUdpInput* listener, char* data, int32_t length)
{
    WsjtxReceiveFrom(2, static_cast<UdpReceiveContext*>(userData), SenderOf(listener), data, length);
}

void onReceiveCb_CH4(void* userData, CJvUdpInput* listener, char* data, int32_t length)
{
    WsjtxReceiveFrom(3, static_cast<UdpReceiveContext*>(userData), SenderOf(listener), data, length);
}

WsjtxReceiveCallback WsjtxReceiveCallbackFor(int channel)
{
    switch (channel) {
    case 0: return &onReceiveCb_CH1;
    case 1: return &onReceiveCb_CH2;
    case 2: return &onReceiveCb_CH3;
    case 3: return &onReceiveCb_CH4;
    default: return nullptr;
    }
}
