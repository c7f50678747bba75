#include "shell/AppGuiManageFrame.h"

#include <algorithm>

#include "shell/AppGuiManageGeo.h"

namespace {

bool InFocusList(int32_t id)
{
    const auto& v = AppGuiFocusList.ids;
    return std::find(v.begin(), v.end(), id) != v.end();
}

}  // namespace

void AppGuiManageFrame(GuiStatus& status)
{
    if (AppGuiChannelWindowsFrame != nullptr)
        AppGuiChannelWindowsFrame(status);
    // Focus upkeep: a disabled window leaves the focus list (window order
    // HF 1, HF 2, HF 1 & 2, VHF 1, VHF 2, VHF 1 & 2 with their focus ids).
    const struct {
        uint8_t GuiStatus::*enable;
        int32_t focusId;
    } windows[] = {
        {&GuiStatus::hf1Enable, 0},  {&GuiStatus::hf2Enable, 1},  {&GuiStatus::hf12Enable, 4},
        {&GuiStatus::vhf1Enable, 2}, {&GuiStatus::vhf2Enable, 3}, {&GuiStatus::vhf12Enable, 5},
    };
    for (const auto& w : windows)
        if (status.*w.enable == 0 && InFocusList(w.focusId))
            AppGuiRemoveFocusChannel(w.focusId);

    AppGuiManageGeoServices(status);
}
