/*
 * Opens, sends through and closes one UDP forwarder socket. Every method that touches the socket
 * or destination takes the mutex, so a Close on the GUI thread waits for a Send running on a
 * receive thread. Init binds the socket at once, so SourcePort is known before the first datagram
 * leaves.
 */
#include "geo/udp/JvUdpOutput.h"

#include <arpa/inet.h>

#include "platform/net/NetUdp.h"

CJvUdpOutput::CJvUdpOutput(int32_t waitMicroseconds) : _waitMicroseconds(waitMicroseconds > 0 ? waitMicroseconds : 0) {}

CJvUdpOutput::~CJvUdpOutput() { Close(); }

int32_t CJvUdpOutput::Init(const char* address, int32_t port)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (_socket >= 0)
        return 1;
    in_addr to{};
    if (!net::ParseDottedIpv4(address, &to) || to.s_addr == htonl(INADDR_ANY) || port < 1 || port > 65535)
        return 0;
    const int s = net::UdpSocket();
    if (s == net::kInvalidSocket)
        return 0;
    // Bound at once (to a free port) rather than at the first send, so that
    // the listeners can tell this forwarder's datagrams by their source port.
    if (!net::SetNonBlocking(s) || !net::BindAnyIpv4(s, 0)) {
        net::CloseSocket(s);
        return 0;
    }
    _socket = s;
    _sourcePort = net::LocalPort(s);
    _destination = net::MakeIpv4Address(to, static_cast<uint16_t>(port));
    _bytesSent = 0;
    return 1;
}

int32_t CJvUdpOutput::Send(const void* data, int32_t length)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (_socket < 0 || data == nullptr || length < 0)
        return 0;
    // The length is added before the wait and the send, so BytesSent also counts datagrams that
    // then time out or fail.
    _bytesSent.fetch_add(static_cast<uint32_t>(length));
    if (net::WaitWritable(_socket, _waitMicroseconds) != 1)
        return 0;
    return net::SendTo(_socket, data, static_cast<std::size_t>(length), _destination) ? 1 : 0;
}

void CJvUdpOutput::Close()
{
    std::lock_guard<std::mutex> guard(_lock);
    if (_socket >= 0) {
        net::CloseSocket(_socket);
        _socket = -1;
        // A closed forwarder reports source port 0, the value UdpOwnSenders reads as no forwarder.
        _sourcePort = 0;
    }
}

bool CJvUdpOutput::IsOpen() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _socket >= 0;
}

sockaddr_in CJvUdpOutput::Destination() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _destination;
}
