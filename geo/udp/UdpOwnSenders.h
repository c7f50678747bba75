// The source ports of this program's own WSJT-X forwarders. A listener that
// receives a datagram from one of them (sent from an address of this
// computer) is fed by a forwarding loop and drops it: otherwise two channels
// forwarding to each other, or a forwarder pointed at its own listener,
// would pass the same datagrams round for ever.
#pragma once

#include <atomic>
#include <cstdint>

#include <netinet/in.h>

class UdpOwnSenders {
public:
    static constexpr int kSlots = 4;

    // The source port of forwarder `slot` (0 = none).
    void Set(int slot, uint16_t port);

    // True when `from` is one of the ports above on an address of this
    // computer. Runs on the receive threads; looks at the interfaces only
    // when the port matches.
    bool IsOwn(const sockaddr_in& from) const;

private:
    std::atomic<uint16_t> _ports[kSlots] = {};
};
