#include "platform/net/NetUdp.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

int WaitFor(int socket, short events, int microseconds)
{
    if (socket < 0)
        return -1;
    pollfd p{};
    p.fd = socket;
    p.events = events;
    // poll counts in milliseconds; round a positive wait up so that a short
    // wait never becomes a busy spin.
    const int ms = microseconds <= 0 ? 0 : (microseconds + 999) / 1000;
    for (;;) {
        const int rc = ::poll(&p, 1, ms);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
        if (rc == 0)
            return 0;
        if ((p.revents & (POLLERR | POLLNVAL)) != 0)
            return -1;
        return 1;
    }
}

}  // namespace

bool NetStartup() { return true; }

int UdpSocket()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return s >= 0 ? s : kInvalidSocket;
}

bool SetNonBlocking(int socket)
{
    if (socket < 0)
        return false;
    const int flags = ::fcntl(socket, F_GETFL, 0);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool BindAnyIpv4(int socket, uint16_t port)
{
    if (socket < 0)
        return false;
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    const sockaddr_in a = MakeIpv4Address(any, port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
}

uint16_t LocalPort(int socket)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    if (socket < 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
        return 0;
    return ntohs(a.sin_port);
}

int WaitReadable(int socket, int microseconds) { return WaitFor(socket, POLLIN, microseconds); }

int WaitWritable(int socket, int microseconds) { return WaitFor(socket, POLLOUT, microseconds); }

int WakeCreate()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd >= 0 ? fd : kInvalidSocket;
}

void WakeSignal(int wake)
{
    if (wake < 0)
        return;
    const uint64_t one = 1;
    // A full counter (never reached here) already wakes the waiter.
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof(one));
}

int WaitReadableOrWake(int socket, int wake, int microseconds)
{
    if (socket < 0 || wake < 0)
        return -1;
    pollfd p[2] = {};
    p[0].fd = wake;
    p[0].events = POLLIN;
    p[1].fd = socket;
    p[1].events = POLLIN;
    const int ms = microseconds < 0 ? -1 : microseconds == 0 ? 0 : (microseconds + 999) / 1000;
    for (;;) {
        const int rc = ::poll(p, 2, ms);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
        if (rc == 0)
            return 0;
        if ((p[0].revents & POLLIN) != 0)
            return 2;
        if (((p[0].revents | p[1].revents) & (POLLERR | POLLNVAL)) != 0)
            return -1;
        return 1;
    }
}

long ReceiveFrom(int socket, void* buffer, std::size_t capacity, sockaddr_in* from, bool* truncated)
{
    if (truncated != nullptr)
        *truncated = false;
    sockaddr_in sender{};
    iovec iov{buffer, capacity};
    msghdr msg{};
    msg.msg_name = &sender;
    msg.msg_namelen = sizeof(sender);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &msg, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
    if (truncated != nullptr)
        *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    if (from != nullptr)
        *from = sender;
    return static_cast<long>(n);
}

bool SendTo(int socket, const void* data, std::size_t length, const sockaddr_in& to)
{
    if (socket < 0)
        return false;
    ssize_t n;
    do {
        n = ::sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    } while (n < 0 && errno == EINTR);
    return n >= 0 && static_cast<std::size_t>(n) == length;
}

void CloseSocket(int socket)
{
    if (socket >= 0)
        ::close(socket);
}

bool ParseDottedIpv4(const char* text, in_addr* out)
{
    if (text == nullptr || out == nullptr)
        return false;
    // inet_pton takes exactly four decimal parts of 0..255 (no octal, hex,
    // short forms or trailing text), unlike inet_addr.
    in_addr a{};
    if (::inet_pton(AF_INET, text, &a) != 1)
        return false;
    *out = a;
    return true;
}

sockaddr_in MakeIpv4Address(in_addr address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr = address;
    return a;
}

bool IsLoopbackIpv4(in_addr address) { return (ntohl(address.s_addr) >> 24) == 127; }

std::vector<in_addr> LocalIpv4Addresses()
{
    std::vector<in_addr> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0)
            continue;
        out.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
    }
    ::freeifaddrs(list);
    return out;
}

bool IsLocalIpv4(in_addr address, const std::vector<in_addr>& localAddresses)
{
    if (IsLoopbackIpv4(address))
        return true;
    for (const in_addr& a : localAddresses)
        if (a.s_addr == address.s_addr)
            return true;
    return false;
}

}  // namespace net
