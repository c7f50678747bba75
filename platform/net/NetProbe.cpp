#include "platform/net/NetProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/RegularFile.h"

namespace {

// Route flags of <linux/route.h> and <linux/ipv6_route.h>.
constexpr unsigned long kRtfUp = 0x0001;
constexpr unsigned long kRtfReject = 0x0200;

enum class Table { Unreadable, NoDefault, Default };

// /proc/net/route: a header line, then "Iface Destination Gateway Flags
// RefCnt Use Metric Mask ..." with hexadecimal destination, flags and mask.
Table ReadIpv4(const char* path)
{
    FILE* f = path != nullptr ? FopenRegularFile(path, "r") : nullptr;
    if (f == nullptr)
        return Table::Unreadable;
    Table result = Table::NoDefault;
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (header) {
            header = false;
            continue;
        }
        char iface[64];
        unsigned long dest = 0, gateway = 0, flags = 0, refcnt = 0, use = 0, metric = 0, mask = 0;
        if (std::sscanf(line, "%63s %lx %lx %lx %lu %lu %lu %lx", iface, &dest, &gateway, &flags, &refcnt, &use,
                        &metric, &mask) != 8)
            continue;
        if (dest == 0 && mask == 0 && (flags & kRtfUp) != 0 && (flags & kRtfReject) == 0) {
            result = Table::Default;
            break;
        }
    }
    std::fclose(f);
    return result;
}

// /proc/net/ipv6_route: "dest destlen src srclen nexthop metric refcnt use
// flags iface", addresses as 32 hexadecimal digits. The loopback device
// carries default "unreachable" entries (reject flag), which do not count.
Table ReadIpv6(const char* path)
{
    FILE* f = path != nullptr ? FopenRegularFile(path, "r") : nullptr;
    if (f == nullptr)
        return Table::Unreadable;
    Table result = Table::NoDefault;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        char dest[40], src[40], nexthop[40], iface[64];
        unsigned long destLen = 0, srcLen = 0, metric = 0, refcnt = 0, use = 0, flags = 0;
        if (std::sscanf(line, "%39s %lx %39s %lx %39s %lx %lx %lx %lx %63s", dest, &destLen, src, &srcLen, nexthop,
                        &metric, &refcnt, &use, &flags, iface) != 10)
            continue;
        if (destLen == 0 && std::strspn(dest, "0") == std::strlen(dest) && (flags & kRtfUp) != 0 &&
            (flags & kRtfReject) == 0 && std::strcmp(iface, "lo") != 0) {
            result = Table::Default;
            break;
        }
    }
    std::fclose(f);
    return result;
}

} // namespace

int32_t NetProbeRouteFiles(const char* ipv4RouteFile, const char* ipv6RouteFile)
{
    const Table v4 = ReadIpv4(ipv4RouteFile);
    if (v4 == Table::Default)
        return NET_PROBE_CONNECTED;
    const Table v6 = ReadIpv6(ipv6RouteFile);
    if (v6 == Table::Default)
        return NET_PROBE_CONNECTED;
    if (v4 == Table::Unreadable && v6 == Table::Unreadable)
        return NET_PROBE_FAILED;
    return NET_PROBE_NOT_CONNECTED;
}

int32_t NetCheckInternet()
{
    if (const char* forced = std::getenv("ORVANE_NET_PROBE")) {
        if (std::strcmp(forced, "up") == 0)
            return NET_PROBE_CONNECTED;
        if (std::strcmp(forced, "down") == 0)
            return NET_PROBE_NOT_CONNECTED;
    }
    return NetProbeRouteFiles("/proc/net/route", "/proc/net/ipv6_route");
}
