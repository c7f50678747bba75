/*
 * Rejects typed characters outside a fixed ASCII set through ImGui's input-filter callback, where
 * 1 discards the character.
 */
#include "app/recording/AppRecLabelFilter.h"

#include <cstring>

#include <imgui.h>

int AppGuiRecLabelFilter(ImGuiInputTextCallbackData* data)
{
    static const char kAllowed[] = "0123456789-qwertyuiopasdfghjklzxcvbnm_QWERTYUIOPASDFGHJKLZXCVBNM ";
    if (data == nullptr) {
        return 1;
    }
    const unsigned int c = data->EventChar;
    // A code of 0 is rejected first, because strchr would match it against the terminator.
    if (c == 0 || c >= 256) {
        return 1;
    }
    return strchr(kAllowed, static_cast<int>(c)) != nullptr ? 0 : 1;
}
