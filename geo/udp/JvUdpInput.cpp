#include "geo/udp/JvUdpInput.h"

#include <cerrno>
#include <cstdio>

#include "platform/net/NetUdp.h"

CJvUdpInput::CJvUdpInput(int32_t bufferSize, int32_t waitMicroseconds)
    : _bufferSize(bufferSize > 1 ? bufferSize : 2), _waitMicroseconds(waitMicroseconds > 0 ? waitMicroseconds : 1)
{
}

CJvUdpInput::~CJvUdpInput() { Stop(); }

int32_t CJvUdpInput::Start(int32_t port, JvUdpReceiveCallback callback, void* userData)
{
    if (_thread.joinable()) {
        // Still open (or ended but not yet joined): end it, open nothing.
        Stop();
        return 0;
    }
    if (port < 0 || port > 65535)
        return 0;
    const int s = net::UdpSocket();
    if (s == net::kInvalidSocket)
        return 0;
    // No exclusive-address option is needed: without address reuse a port
    // bound by another socket already makes bind fail.
    _port = port;
    if (!net::BindAnyIpv4(s, static_cast<uint16_t>(port)) || !net::SetNonBlocking(s)) {
        net::CloseSocket(s);
        return 0;
    }
    try {
        _buffer.assign(static_cast<std::size_t>(_bufferSize), 0);
    } catch (...) {
        net::CloseSocket(s);
        return 0;
    }
    _wake = net::WakeCreate();
    if (_wake == net::kInvalidSocket) {
        net::CloseSocket(s);
        return 0;
    }
    _boundPort = net::LocalPort(s);
    _callback = callback;
    _userData = userData;
    _stopFlag = 0;
    _socket = s;
    _open.store(true, std::memory_order_release);
    try {
        _thread = std::thread(&CJvUdpInput::Receive, this);
    } catch (...) {
        _open = false;
        _socket = -1;
        net::CloseSocket(s);
        net::CloseSocket(_wake);
        _wake = -1;
        return 0;
    }
    return 1;
}

void CJvUdpInput::Stop()
{
    if (!_thread.joinable())
        return;
    _stopFlag = 1;
    net::WakeSignal(_wake);
    JoinThread();
    net::CloseSocket(_wake);
    _wake = -1;
}

void CJvUdpInput::JoinThread()
{
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
        _thread.join();
}

void CJvUdpInput::Receive()
{
    const int s = _socket.load();
    // The last byte stays free for the callback's terminator.
    const std::size_t capacity = _buffer.size() - 1;
    while (_stopFlag.load() == 0) {
        const int ready = net::WaitReadableOrWake(s, _wake, _waitMicroseconds);
        if (ready < 0)
            break;
        if (ready != 1)
            continue;   // time-out, or a stop request: check the flag
        bool truncated = false;
        const long n = net::ReceiveFrom(s, _buffer.data(), capacity, &_fromAddress, &truncated);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            break;
        }
        if (truncated) {
            // The tail is lost: a cut datagram would be forwarded and read
            // as if it were whole.
            _droppedOversize.fetch_add(1);
            std::fprintf(stderr, "UDP port %d: datagram longer than %zu bytes dropped\n", static_cast<int>(_boundPort.load()), capacity);
            continue;
        }
        if (_callback != nullptr)
            _callback(_userData, this, _buffer.data(), static_cast<int32_t>(n));
    }
    _socket = -1;
    net::CloseSocket(s);
    _open.store(false, std::memory_order_release);
    _stopFlag = 0;
}
