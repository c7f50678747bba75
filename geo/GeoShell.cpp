#include "geo/GeoShell.h"

#include <algorithm>
#include <cstdio>

#include <arpa/inet.h>

#include "app/core/AppGuiFrameShared.h"
#include "base/AppJsonWriter.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "geo/downloads/GeoDownloads.h"
#include "geo/udp/GeoUdpManager.h"
#include "geo/udp/JvUdpInput.h"
#include "geo/udp/JvUdpOutput.h"
#include "geo/udp/WsjtxCallerTable.h"

void GeoShellStartup()
{
    if (geoUdpManager == nullptr) {
        geoUdpManager = new GeoUdpManager();
        geoUdpManager->Init();
    }
    // Forecast downloaders, world-map loader, station-list worker.
    GeoDownloadsStartup();
    AppStateAddSection("geo", GeoShellWriteState);
}

void GeoShellManageFrame(const AppGuiSettings& settings)
{
    if (geoUdpManager == nullptr)
        return;
    GeoDownloadsManageFrame(settings);
    GeoUdpManageFrame(geoUdpManager, settings, wsjtxCallerTables, &UdpStateBits);
}

void GeoShellShutdown()
{
    // The loader may still be reading the map: it goes first.
    GeoDownloadsWaitForLoader();
    if (geoUdpManager != nullptr) {
        geoUdpManager->Shutdown();
        delete geoUdpManager;
        geoUdpManager = nullptr;
        UdpStateBits = 0;
    }
    GeoDownloadsShutdown();
}

namespace {

void WriteTime(AppJsonWriter& j, const char* key, const WsjtxCallTime& t)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", t.hour, t.minute, t.second);
    j.String(key, text);
}

void WriteCallers(AppJsonWriter& j, WsjtxCallerTable& table)
{
    if (WaitWithTimeout(&table) != 0) {
        j.Bool("callersBusy", true);
        return;
    }
    j.Int("callerCount", static_cast<int64_t>(table.callers.size()));
    j.BeginArray("callers");
    const std::size_t n = std::min<std::size_t>(table.callers.size(), kGeoStateMaxCallers);
    for (std::size_t i = 0; i < n; ++i) {
        const WsjtxCallerRecord& r = table.callers[i];
        j.BeginObject();
        j.Int("id", r.id);
        j.Int("type", r.type);
        j.Text("caller", r.caller, sizeof(r.caller));
        j.Text("locator", r.locator, sizeof(r.locator));
        j.Text("called", r.called, sizeof(r.called));
        j.Uint("dialFrequency", r.dialFrequency);
        j.Double("longitude", r.longitude);
        j.Double("latitude", r.latitude);
        j.Double("deltaTime", r.deltaTime);
        j.Int("snr", r.snr);
        j.Int("deltaFrequency", r.deltaFrequency);
        j.Int("wsprFrequency", r.wsprFrequency);
        j.Int("power", r.power);
        WriteTime(j, "firstCall", r.firstCall);
        WriteTime(j, "lastCall", r.lastCall);
        j.Int("count", r.count);
        j.EndObject();
    }
    j.EndArray();
    WsjtxReleaseTable(&table);
}

}  // namespace

void GeoShellWriteState(AppJsonWriter& j)
{
    j.BeginObject();
    j.Uint("UdpStateBits", UdpStateBits);
    j.Int("GeoErrorFlags", GeoErrorFlags);
    j.Bool("serviceObject", geoUdpManager != nullptr);
    j.BeginArray("channels");
    for (int i = 0; i < GeoUdpManager::kChannels; ++i) {
        j.BeginObject();
        j.Int("index", i);
        if (geoUdpManager != nullptr) {
            const UdpChannelSlot& s = geoUdpManager->slots[i];
            j.Bool("listening", s.inputRunning);
            j.Int("listenPort", s.input != nullptr ? s.input->Port() : 0);
            j.Int("droppedOversize", s.input != nullptr ? s.input->DroppedOversize() : 0);
            j.Bool("forwarding", s.forwarderOpen.load());
            if (s.forwarder != nullptr) {
                const sockaddr_in to = s.forwarder->Destination();
                char address[INET_ADDRSTRLEN] = "";
                inet_ntop(AF_INET, &to.sin_addr, address, sizeof(address));
                j.String("forwardAddress", address);
                j.Int("forwardPort", ntohs(to.sin_port));
                j.Uint("forwardedBytes", s.forwarder->BytesSent());
            }
        }
        WsjtxCallerTable& table = wsjtxCallerTables[i];
        j.Uint("dialFrequency", table.dialFrequency.load());
        WriteCallers(j, table);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}
