/*
 * Keeps the forwarders' source ports in atomics that the GUI thread sets and the receive threads
 * match senders against.
 */
#include "geo/udp/UdpOwnSenders.h"

#include <arpa/inet.h>

#include "platform/net/NetUdp.h"

void UdpOwnSenders::Set(int slot, uint16_t port)
{
    if (slot >= 0 && slot < kSlots)
        _ports[slot].store(port, std::memory_order_release);
}

bool UdpOwnSenders::IsOwn(const sockaddr_in& from) const
{
    if (from.sin_family != AF_INET)
        return false;
    const uint16_t port = ntohs(from.sin_port);
    if (port == 0)
        return false;
    bool match = false;
    // Once a port matched, the remaining loads are skipped, and only a match leads to the
    // interface lookup below.
    for (const std::atomic<uint16_t>& p : _ports)
        match = match || p.load(std::memory_order_acquire) == port;
    return match && net::IsLocalIpv4(from.sin_addr, net::LocalIpv4Addresses());
}
