#include "geo/GeoServices.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/RegularFile.h"

namespace {

std::mutex g_lock;
bool g_loaded = false;
GeoServiceConfig g_config;

std::string Trim(const std::string& s)
{
    const char* blanks = " \t\r\n";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

// "http://host[:port]" or "https://host[:port]" without path, query or
// blanks; a trailing '/' is dropped.
bool BaseUrl(std::string value, std::string& out)
{
    while (!value.empty() && value.back() == '/')
        value.pop_back();
    size_t hostStart = 0;
    if (value.rfind("https://", 0) == 0)
        hostStart = 8;
    else if (value.rfind("http://", 0) == 0)
        hostStart = 7;
    else
        return false;
    if (value.size() == hostStart || value.size() > 200)
        return false;
    for (size_t i = hostStart; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c <= ' ' || c >= 0x7F || std::strchr("/?#@;\"'<>\\", c) != nullptr)
            return false;
    }
    out = value;
    return true;
}

bool Token(const std::string& value, std::string& out)
{
    if (value.size() != 32)
        return false;
    for (const char c : value)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    out = value;
    return true;
}

} // namespace

GeoServiceConfig GeoServicesRead(const char* path)
{
    GeoServiceConfig cfg;
    std::string text;
    if (!ReadRegularFile(path, &text))
        return cfg;
    std::istringstream in(std::move(text));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        if (Trim(line).empty())
            continue;
        const size_t eq = line.find('=');
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
        bool ok = eq != std::string::npos;
        if (ok && key == "forecast_url")
            ok = BaseUrl(value, cfg.forecastUrl);
        else if (ok && key == "callsign_url")
            ok = BaseUrl(value, cfg.callsignUrl);
        else if (ok && key == "stationlist_url")
            ok = BaseUrl(value, cfg.stationListUrl);
        else if (ok && key == "stationlist_token")
            ok = Token(value, cfg.stationListToken);
        else
            ok = false;
        if (!ok)
            std::printf("services.conf line %d ignored\n", number);
    }
    return cfg;
}

GeoServiceConfig GeoServicesGet()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_loaded) {
        g_config = GeoServicesRead(GEO_SERVICES_FILE);
        g_loaded = true;
    }
    return g_config;
}

void GeoServicesSet(const GeoServiceConfig& config)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_config = config;
    g_loaded = true;
}
