// IPv4 datagram sockets over POSIX, the small set of socket calls the
// WSJT-X listener and forwarder need (in place of Winsock). Socket handles
// are plain file descriptors; -1 means none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <netinet/in.h>

namespace net {

constexpr int kInvalidSocket = -1;

// Network start-up (the counterpart of WSAStartup). Nothing to set up on
// POSIX; true.
bool NetStartup();

// A new IPv4 UDP socket (close-on-exec), or kInvalidSocket.
int UdpSocket();

// Switches the socket to non-blocking mode; false on failure.
bool SetNonBlocking(int socket);

// Binds to every local IPv4 address at the port (0: the system picks one).
// No address-reuse option is set, so a port already bound elsewhere fails.
bool BindAnyIpv4(int socket, uint16_t port);

// The port the socket is bound to (host order), 0 when unknown.
uint16_t LocalPort(int socket);

// Waits up to the given time for the socket to become readable / writable.
// 1 ready, 0 time-out, -1 error (a closed or invalid socket included).
int WaitReadable(int socket, int microseconds);

// A wake-up handle for a thread waiting on a socket: created unsignalled,
// signalled once by WakeSignal (any number of calls), closed with
// CloseSocket. kInvalidSocket when it cannot be created.
int WakeCreate();
void WakeSignal(int wake);

// Waits up to the given time (negative: no limit) for the socket to become
// readable or the wake-up handle to be signalled: 2 woken (checked first),
// 1 readable, 0 time-out, -1 error.
int WaitReadableOrWake(int socket, int wake, int microseconds);
int WaitWritable(int socket, int microseconds);

// Receives one datagram into buffer (at most capacity bytes). Returns the
// number of bytes stored, or -1 on error (errno set; EAGAIN when nothing
// is waiting). `truncated` is set when the datagram was longer than the
// capacity and its tail was discarded. `from` (may be null) receives the
// sender.
long ReceiveFrom(int socket, void* buffer, std::size_t capacity, sockaddr_in* from, bool* truncated);

// Sends one datagram; true when the whole datagram was handed to the
// network.
bool SendTo(int socket, const void* data, std::size_t length, const sockaddr_in& to);

// Closes the socket (nothing for kInvalidSocket).
void CloseSocket(int socket);

// Reads strict dotted-decimal IPv4 text ("a.b.c.d", each 0..255, nothing
// else) into a network-order address; false for anything else, null
// included.
bool ParseDottedIpv4(const char* text, in_addr* out);

// IPv4 socket address from a network-order address and a host-order port.
sockaddr_in MakeIpv4Address(in_addr address, uint16_t port);

// 127.0.0.0/8.
bool IsLoopbackIpv4(in_addr address);

// The IPv4 addresses of this computer's interfaces as they are now (those
// that are up; the loopback address included when lo is up).
std::vector<in_addr> LocalIpv4Addresses();

// A datagram sent to this address stays on this computer: 127.0.0.0/8 or
// one of the addresses given.
bool IsLocalIpv4(in_addr address, const std::vector<in_addr>& localAddresses);

}  // namespace net
