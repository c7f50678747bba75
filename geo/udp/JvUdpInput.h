// WSJT-X UDP listener: listens on one UDP port on every local IPv4 address
// and hands each datagram to a callback on a receive thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <netinet/in.h>

class CJvUdpInput;

// Receive callback: user data, the listener, the datagram bytes and their
// length. One writable byte follows the datagram (room for a terminator).
using JvUdpReceiveCallback = void (*)(void* userData, CJvUdpInput* listener, char* data, int32_t length);

class CJvUdpInput {
public:
    // Every datagram fits (IPv4 payloads are below 64 KiB), plus the byte
    // the callback may write after it.
    static constexpr int32_t kDefaultBufferSize = 65536 + 1;
    // Upper bound of one wait for a datagram. A stop request wakes the
    // receive thread at once, so the wait only bounds how long a lost
    // wake-up could go unseen; a long one keeps an idle listener asleep.
    static constexpr int32_t kDefaultWaitMicroseconds = 500000;

    // The buffer size counts the terminator byte: the longest datagram taken
    // is bufferSize - 1 bytes; a longer one is dropped with a message.
    explicit CJvUdpInput(int32_t bufferSize = kDefaultBufferSize, int32_t waitMicroseconds = kDefaultWaitMicroseconds);
    // Stops the receive thread (as Stop) and closes the socket.
    virtual ~CJvUdpInput();

    CJvUdpInput(const CJvUdpInput&) = delete;
    CJvUdpInput& operator=(const CJvUdpInput&) = delete;

    // Opens the socket on the port (0: a free port the system picks) and
    // starts the receive thread: 1 when listening, 0 on failure (the socket
    // stays closed). On a listener that is still open it stops the running
    // receive thread and returns 0 without opening a new socket.
    int32_t Start(int32_t port, JvUdpReceiveCallback callback, void* userData);

    // Asks the receive thread to end and joins it; the socket is closed
    // afterwards. At once when the listener is not open. A callback that
    // runs meanwhile finishes first.
    void Stop();

    // True from a successful Start until the receive thread has ended (on a
    // stop request or on a socket error).
    bool IsOpen() const { return _open.load(std::memory_order_acquire); }

    // The port the socket is bound to (useful after Start with port 0).
    uint16_t BoundPort() const { return _boundPort.load(); }

    // Datagrams dropped because they did not fit the buffer.
    uint32_t DroppedOversize() const { return _droppedOversize.load(); }

    // Sender of the last datagram (written by the receive thread only; read
    // it from the callback).
    const sockaddr_in& FromAddress() const { return _fromAddress; }

    int32_t Port() const { return _port; }

private:
    void Receive();
    void JoinThread();

    std::atomic<int> _socket{-1};
    int _wake = -1;   // signalled by Stop
    int32_t _port = 0;
    int32_t _bufferSize;
    int32_t _waitMicroseconds;
    sockaddr_in _fromAddress{};
    std::atomic<int32_t> _stopFlag{0};
    std::atomic<bool> _open{false};
    std::atomic<uint16_t> _boundPort{0};
    std::atomic<uint32_t> _droppedOversize{0};
    JvUdpReceiveCallback _callback = nullptr;
    void* _userData = nullptr;
    std::vector<char> _buffer;
    std::thread _thread;
};
