// A forecast service on the tests' local HTTP server, for the program tests
// whose Geo Plotter downloads forecasts.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "geo/downloads/AppGuiGEOShape.h"
#include "platform/net/LocalHttpServer.h"

namespace geotest {

// Serves `forecast` as every forecast file from ten minutes before now to
// fifteen minutes after (the program asks for the one of its five-minute step,
// wherever in that span the run falls) and points the run folder's
// "GeoFiles/services.conf" at the server.
inline void ServeForecastAroundNow(LocalHttpServer& http, const std::string& forecast,
                                   const std::filesystem::path& runDir)
{
    constexpr int64_t kStepSeconds = 300, kBeforeSeconds = 600, kAfterSeconds = 900;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (int64_t t = now - kBeforeSeconds; t <= now + kAfterSeconds; t += kStepSeconds)
        http.Route(NoaaForecastNames(t, false, 0).path, LocalHttpServer::Response(200, forecast));
    std::ofstream conf(runDir / "GeoFiles" / "services.conf");
    conf << "forecast_url = http://127.0.0.1:" << http.port() << "\n";
}

}  // namespace geotest
