/*
 * Shows at most one modal message box at a time, owned by the caller whose open flag opened it.
 * gOwner holds the owner's flag, the box's id and the frame of its latest call. AppGuiPopup takes
 * ownership on a caller's first call, draws the box and records what it showed in gShown.
 * AppGuiPopupEndFrame must run after all callers in each frame: it releases a box whose caller
 * skipped the frame and clears gShown when nothing was drawn. The state-dump section registered
 * here writes gShown.
 */
#include "app/core/AppGuiPopup.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/style/AppGuiStyle.h"
#include "app/testaids/AppStateDump.h"

// Follows whether gOwner.flag is set. It is set when ownership is taken and cleared wherever
// ownership is dropped: Release, a pressed button, or the modal closing elsewhere.
bool bPopupOpened = false;

namespace {

// The caller whose box is open: its flag and the box's id (title and flag
// in the window the caller draws in).
struct Owner {
    const bool* flag = nullptr;
    ImGuiID id = 0;
    // The frame count at the owner's latest call. AppGuiPopupEndFrame compares it with the current
    // frame.
    int lastFrame = -1;
};
Owner gOwner;
AppGuiPopupShown gShown;
// The frame in which gShown was last filled. In any other frame, AppGuiPopupEndFrame resets
// gShown.
int gShownFrame = -1;

// Finds the popup in the open-popup stack and closes it together with every popup above it, which
// is what ClosePopupToLevel at its index does. If the popup is not open, nothing happens.
void ClosePopupById(ImGuiID id)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int n = 0; n < g.OpenPopupStack.Size; ++n) {
        if (g.OpenPopupStack[n].PopupId == id) {
            ImGui::ClosePopupToLevel(n, true);
            return;
        }
    }
}

// Closes the owner's box only while a GUI context still exists, then forgets the owner so that
// another caller's box can open.
void Release()
{
    if (gOwner.flag != nullptr && ImGui::GetCurrentContext() != nullptr)
        ClosePopupById(gOwner.id);
    gOwner = Owner{};
    bPopupOpened = false;
}

// Also reports "title/label", for example "Save/Ok", as an item to the state dump.
bool Button(const char* title, const char* label)
{
    const bool pressed = ImGui::Button(label, ImVec2(kAppPopupButtonWidth, 0));
    std::string item = std::string(title) + "/" + label;
    AppStateItem(item.c_str());
    return pressed;
}

}  // namespace

int AppGuiPopup(const char* title, const char* message, bool* open, int buttons, bool showExtra, const char* extraText)
{
    if (open == nullptr || title == nullptr)
        return 0;
    // The visible title stays the caller's; the id adds the flag's address.
    char label[256];
    // Only the text before "##" is displayed. The flag's address after it gives each flag its own
    // id. Titles are cut to fit the 256-byte label.
    std::snprintf(label, sizeof label, "%s##popup%p", title, static_cast<const void*>(open));
    const ImGuiID id = ImGui::GetID(label);

    // Both must match. The same flag used with another title counts as another caller.
    const bool mine = gOwner.flag == open && gOwner.id == id;
    if (!*open) {
        if (mine)
            Release();
        return 0;
    }
    if (gOwner.flag != nullptr && !mine)
        return 0;  // another caller's box is on screen
    // OpenPopup runs only when ownership is taken, not on every frame.
    if (!mine) {
        ImGui::OpenPopup(label);
        gOwner.flag = open;
        gOwner.id = id;
        bPopupOpened = true;
    }
    gOwner.lastFrame = ImGui::GetFrameCount();

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centres the box on the main viewport only when it appears, so it can be moved afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(label, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Closed behind our back: open it again on the next call.
        gOwner = Owner{};
        bPopupOpened = false;
        return 0;
    }
    ImGui::SetWindowFocus();
    ImGui::TextUnformatted(message != nullptr ? message : "");
    if (showExtra) {
        ImGui::NewLine();
        ImGui::PushStyleColor(ImGuiCol_Text, AppGuiGetColorU32(AppGuiCol_NotifyText));
        ImGui::TextUnformatted(extraText != nullptr ? extraText : "");
        ImGui::PopStyleColor();
        ImGui::NewLine();
    }
    ImGui::Separator();

    // Refilled in every frame the box is drawn.
    gShown.shown = true;
    gShown.title = title;
    gShown.message = message != nullptr ? message : "";
    gShown.extra = showExtra && extraText != nullptr ? extraText : "";
    gShown.buttons = buttons;
    gShownFrame = ImGui::GetFrameCount();

    // A single "Ok" sits in the middle; pairs are centred as a whole.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float half = ImGui::GetWindowWidth() * 0.5f;
    // Example: with a window width of 300 and spacing of 8, half is 150 and pairLeft is 150 - (8 +
    // 150) / 2 = 71. Ok then spans 71 to 146 and the second button 154 to 229, centred on 150. A
    // single button starts at 112.5.
    const float pairLeft = half - (spacing + 2 * kAppPopupButtonWidth) * 0.5f;
    // Keeps a button from starting left of the window padding when the window is narrow.
    const float minX = ImGui::GetStyle().WindowPadding.x;
    int pressed = 0;
    if (buttons & kAppPopupOk) {
        ImGui::SetCursorPosX(std::max(minX, (buttons & kAppPopupCancel) ? pairLeft : half - kAppPopupButtonWidth * 0.5f));
        if (Button(title, "Ok"))
            pressed = kAppPopupOk;
    }
    if (buttons & kAppPopupCancel) {
        if (buttons & kAppPopupOk)
            ImGui::SameLine();
        else
            ImGui::SetCursorPosX(std::max(minX, half - kAppPopupButtonWidth * 0.5f));
        if (Button(title, "Cancel"))
            pressed = kAppPopupCancel;
    }
    if (buttons & kAppPopupYes) {
        ImGui::SetCursorPosX(std::max(minX, pairLeft));
        if (Button(title, "Yes"))
            pressed = kAppPopupYes;
    }
    if (buttons & kAppPopupNo) {
        if (buttons & kAppPopupYes)
            ImGui::SameLine();
        else
            ImGui::SetCursorPosX(std::max(minX, half - kAppPopupButtonWidth * 0.5f));
        if (Button(title, "No"))
            pressed = kAppPopupNo;
    }
    // The last pressed bit checked wins. Ownership is dropped here at once, so the next caller's
    // box can open at its next call.
    if (pressed != 0) {
        ImGui::CloseCurrentPopup();
        *open = false;
        gOwner = Owner{};
        bPopupOpened = false;
    }
    ImGui::EndPopup();
    return pressed;
}

void AppGuiPopupEndFrame()
{
    // Catches a caller that stopped calling without clearing its flag.
    if (gOwner.flag != nullptr && gOwner.lastFrame != ImGui::GetFrameCount())
        Release();
    if (gShownFrame != ImGui::GetFrameCount())
        gShown = AppGuiPopupShown{};
}

const AppGuiPopupShown& AppGuiPopupLastShown() { return gShown; }

void AppGuiPopupRegisterState()
{
    // Writes null while nothing is shown. Otherwise it writes an object whose buttons array lists
    // the names in bit order: Ok, Cancel, Yes, No.
    AppStateAddSection("popup", [](AppJsonWriter& j) {
        const AppGuiPopupShown& s = gShown;
        if (!s.shown) {
            j.Null(nullptr);
            return;
        }
        j.BeginObject();
        j.String("title", s.title);
        j.String("message", s.message);
        j.String("extra", s.extra);
        j.BeginArray("buttons");
        const struct {
            int bit;
            const char* name;
        } names[] = {{kAppPopupOk, "Ok"}, {kAppPopupCancel, "Cancel"}, {kAppPopupYes, "Yes"}, {kAppPopupNo, "No"}};
        for (const auto& n : names)
            if (s.buttons & n.bit)
                j.String(nullptr, n.name);
        j.EndArray();
        j.EndObject();
    });
}
