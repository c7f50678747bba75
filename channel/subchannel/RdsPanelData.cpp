#include <cstdio>
#include <cstring>

#include "channel/subchannel/RdsPanel.h"
#include "channel/subchannel/RdsText.h"

namespace {

// The copy's byte 64 always ends the text, whatever the decoder left there.
std::string Convert(const char* text)
{
    char copy[65];
    std::memcpy(copy, text, sizeof copy);
    copy[64] = 0;
    return RdsToUtf8(copy, std::strlen(copy));
}

}  // namespace

std::string RdsPanelData::PsUtf8() const
{
    return Convert(ps);
}

std::string RdsPanelData::RtUtf8() const
{
    return Convert(rt);
}

std::string RdsPanelData::PiText() const
{
    char text[32];
    std::snprintf(text, sizeof text, "RDS PI Code: %04X", pi);
    return text;
}

void RdsPanelData::Clear()
{
    *this = RdsPanelData{};
}
