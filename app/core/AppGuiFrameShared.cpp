#include "app/core/AppGuiFrameShared.h"

#include <algorithm>

AppGuiFocusListState AppGuiFocusList;
uint16_t UdpStateBits = 0;
bool bWrthApply = true;
int16_t GeoErrorFlags = 0;
void (*AppGuiChannelWindowsFrame)(GuiStatus& status) = nullptr;
void (*AppGuiChannelWindowsDelete)() = nullptr;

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
