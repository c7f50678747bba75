/*
 * Keeps the list of focused channel windows in step with the window enable flags once per frame.
 * AppGuiFocusList holds the ids of focused windows, the current and requested focus and whether
 * focus changed. The two focus functions edit that list. AppGuiManageFrame runs the channel window
 * hook first, then drops the focus ids of disabled windows, then runs the geo services.
 */
#include "app/shell/AppGuiManageFrame.h"

#include <algorithm>

#include "app/shell/AppGuiManageGeo.h"

AppGuiFocusListState AppGuiFocusList;
uint16_t UdpStateBits = 0;
bool bWrthApply = true;
int16_t GeoErrorFlags = 0;
// Optional per-frame hook for the channel windows; when it is null, AppGuiManageFrame skips it.
void (*AppGuiChannelWindowsFrame)(GuiStatus& status) = nullptr;

namespace {

bool InList(int32_t id)
{
    const auto& v = AppGuiFocusList.ids;
    return std::find(v.begin(), v.end(), id) != v.end();
}

void Erase(int32_t id)
{
    auto& v = AppGuiFocusList.ids;
    v.erase(std::remove(v.begin(), v.end(), id), v.end());
}

}  // namespace

// Example: with current 2 and ids {0,2}, id 3 makes current 3, sets changed and appends 3. A
// second call with 3 only clears changed. A negative id first erases the current id from the list.
void AppGuiSetFocusedChannel(int32_t id)
{
    AppGuiFocusListState& f = AppGuiFocusList;
    f.requested = id;
    if (id < 0)
        Erase(f.current);
    if (id == f.current) {
        f.changed = false;
        return;
    }
    f.current = id;
    f.changed = true;
    if (!InList(id))
        f.ids.push_back(id);
}

// Focus only moves when the requested id is no longer listed; it then goes to the oldest remaining
// entry. An empty list resets current and requested to -1.
void AppGuiRemoveFocusChannel(int32_t id)
{
    AppGuiFocusListState& f = AppGuiFocusList;
    Erase(id);
    if (f.ids.empty()) {
        f.current = -1;
        f.requested = -1;
    } else if (!InList(f.requested)) {
        f.current = f.ids.front();
        f.requested = f.ids.front();
    }
}

void AppGuiManageFrame(GuiStatus& status)
{
    // The hook runs before the upkeep, so enable flags it clears in this frame are already seen
    // below.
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
    // The InList check avoids calling AppGuiRemoveFocusChannel for windows that were never
    // focused, since that call can move the focus.
    for (const auto& w : windows)
        if (status.*w.enable == 0 && InList(w.focusId))
            AppGuiRemoveFocusChannel(w.focusId);

    AppGuiManageGeoServices(status);
}
