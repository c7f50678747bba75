// WSJT-X UDP forwarder: sends datagrams to one configured IPv4 address and
// port. Send runs on a listener's receive thread while the GUI thread may
// open or close the forwarder; a lock keeps the socket valid during a send.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <netinet/in.h>

class CJvUdpOutput {
public:
    static constexpr int32_t kDefaultWaitMicroseconds = 1000000;

    explicit CJvUdpOutput(int32_t waitMicroseconds = kDefaultWaitMicroseconds);
    // Closes the socket when it is open.
    virtual ~CJvUdpOutput();

    CJvUdpOutput(const CJvUdpOutput&) = delete;
    CJvUdpOutput& operator=(const CJvUdpOutput&) = delete;

    // Opens a non-blocking socket towards the address (strict dotted IPv4
    // text) and port: 1 ready, 0 failure. Refused (0, nothing opened): a
    // null or non-dotted address, 0.0.0.0 (which reaches this host's own
    // listeners), a port outside 1..65535. On an open forwarder it returns 1
    // and changes nothing: a new destination takes effect after Close.
    int32_t Init(const char* address, int32_t port);

    // Sends one datagram unchanged: 1 when handed to the network, else 0
    // (closed, not writable within the wait time, or a send error). The
    // length is counted in BytesSent whenever the forwarder is open.
    int32_t Send(const void* data, int32_t length);

    // Closes the socket when it is open.
    void Close();

    bool IsOpen() const;
    uint32_t BytesSent() const { return _bytesSent.load(); }
    // The local port the datagrams leave from while open, else 0.
    uint16_t SourcePort() const { return _sourcePort.load(); }
    sockaddr_in Destination() const;

private:
    mutable std::mutex _lock;   // socket and destination
    int _socket = -1;
    sockaddr_in _destination{};
    int32_t _waitMicroseconds;
    std::atomic<uint32_t> _bytesSent{0};
    std::atomic<uint16_t> _sourcePort{0};
};
