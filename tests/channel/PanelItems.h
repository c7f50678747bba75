// The sub-channel panel's items as the state dump gives them: rectangles by
// name, and the visible part of the panel that holds each control.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "base/AppJsonRead.h"

namespace channel_test {

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

using Items = std::map<std::string, Box>;

// The dump's items whose names start with `prefix`, by the rest of the name.
inline Items ItemsOf(const json_read::Value& d, const std::string& prefix)
{
    Items out;
    for (const auto& [name, v] : d["items"].members)
        if (name.compare(0, prefix.size(), prefix) == 0 && v.items.size() == 4)
            out[name.substr(prefix.size())] = {v[0].Num(), v[1].Num(), v[2].Num(), v[3].Num()};
    return out;
}

// Rectangles meet edge to edge within half a pixel.
constexpr double kBoxTolerance = 0.5;

// The visible part of the panel that holds a control ("" for the mode row,
// which only the window holds).
inline std::string PanelPartOf(const std::string& item)
{
    auto starts = [&](const char* p) { return item.compare(0, std::strlen(p), p) == 0; };
    if (starts("ifbw/") || item == "rds" || item == "mlist")
        return "panel/BW";
    if (item == "pk" || item == "rms")
        return "panel/SMETERBTN";
    if (starts("tab/") || starts("agc/") || item == "allParams" || item == "nr" || item == "notch" || item == "nb")
        return "panel/PARAM";
    if (item == "L" || item == "R" || item == "mute" || item == "stereo" || item == "volume")
        return "panel/VOL";
    if (item == "rdsPi")
        return "panel/RDS";
    if (item == "smeter")
        return "panel/DEM1";
    return "";
}

}  // namespace channel_test
