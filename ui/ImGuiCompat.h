// The program is written against the 1.89 docking series of Dear ImGui; the
// library it is built with is Debian's 1.86 (no docking, the old keyboard
// interface). This header supplies, in one place, what the program uses of
// the newer interface:
//
// - docking: ImGuiWindowClass, SetNextWindowClass, DockSpace,
//   DockSpaceOverViewport and the docking flags. They are accepted and do
//   nothing, so every window stays an ordinary floating window;
//   ImGuiConfigFlags_DockingEnable and ImGuiWindowFlags_NoDocking are 0.
// - keys: 1.86's IsKeyPressed(ImGuiKey_Enter) compiles, but takes the enum
//   value as a native key index and so tests another key. Keys are always
//   tested through ImGuiCompat::IsKeyPressed/IsKeyDown/IsKeyReleased, which
//   map the ImGuiKey_ value through GetKeyIndex. A source test rejects direct
//   calls with an ImGuiKey_ argument.
// - style fields that 1.86 lacks (separator text, hover delays, the two
//   docking colours): ImGuiStyleExt, reached through ImGui::GetStyleExt().
// - SeparatorText, SetItemTooltip/BeginItemTooltip (shown after the hover
//   delay), ImGuiCompat::ClaimMouseWheel, ImGuiCompat::TextInputActive and
//   the 1.89 names of the "allow overlap" flags.
// - the wheel read by controls, ImGuiCompat::ItemMouseWheel: a notch that
//   scrolled a window in NewFrame is not also taken by the item that the
//   scroll brings under the pointer.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstdarg>

//-----------------------------------------------------------------------------
// Docking
//-----------------------------------------------------------------------------

typedef int ImGuiDockNodeFlags;

// Public and internal dock-node flags of the docking series; accepted, ignored.
enum ImGuiDockNodeFlags_ {
    ImGuiDockNodeFlags_None = 0,
    ImGuiDockNodeFlags_KeepAliveOnly = 1 << 0,
    ImGuiDockNodeFlags_NoDockingInCentralNode = 1 << 2,
    ImGuiDockNodeFlags_PassthruCentralNode = 1 << 3,
    ImGuiDockNodeFlags_NoSplit = 1 << 4,
    ImGuiDockNodeFlags_NoResize = 1 << 5,
    ImGuiDockNodeFlags_AutoHideTabBar = 1 << 6,
    ImGuiDockNodeFlags_DockSpace = 1 << 10,
    ImGuiDockNodeFlags_CentralNode = 1 << 11,
    ImGuiDockNodeFlags_NoTabBar = 1 << 12,
    ImGuiDockNodeFlags_HiddenTabBar = 1 << 13,
    ImGuiDockNodeFlags_NoWindowMenuButton = 1 << 14,
    ImGuiDockNodeFlags_NoCloseButton = 1 << 15,
    ImGuiDockNodeFlags_NoDocking = 1 << 16,
    ImGuiDockNodeFlags_NoDockingSplitMe = 1 << 17,
    ImGuiDockNodeFlags_NoDockingSplitOther = 1 << 18,
    ImGuiDockNodeFlags_NoDockingOverMe = 1 << 19,
    ImGuiDockNodeFlags_NoDockingOverOther = 1 << 20,
    ImGuiDockNodeFlags_NoDockingOverEmpty = 1 << 21,
    ImGuiDockNodeFlags_NoResizeX = 1 << 22,
    ImGuiDockNodeFlags_NoResizeY = 1 << 23,
};

// Docking and multi-viewports do not exist here: the configuration flags are
// 0, so setting them changes nothing.
inline constexpr ImGuiConfigFlags ImGuiConfigFlags_DockingEnable = 0;
inline constexpr ImGuiConfigFlags ImGuiConfigFlags_ViewportsEnable = 0;
inline constexpr ImGuiWindowFlags ImGuiWindowFlags_NoDocking = 0;

struct ImGuiWindowClass {
    ImGuiID ClassId = 0;
    ImGuiID ParentViewportId = static_cast<ImGuiID>(-1);
    ImGuiViewportFlags ViewportFlagsOverrideSet = 0;
    ImGuiViewportFlags ViewportFlagsOverrideClear = 0;
    ImGuiTabItemFlags TabItemFlagsOverrideSet = 0;
    ImGuiDockNodeFlags DockNodeFlagsOverrideSet = 0;
    bool DockingAlwaysTabBar = false;
    bool DockingAllowUnclassed = true;
};

namespace ImGui {

inline void SetNextWindowClass(const ImGuiWindowClass* /*window_class*/) {}

// Returns the id, as the docking series does; submits nothing.
inline ImGuiID DockSpace(ImGuiID id, const ImVec2& /*size*/ = ImVec2(0, 0), ImGuiDockNodeFlags /*flags*/ = 0,
                         const ImGuiWindowClass* /*window_class*/ = nullptr)
{
    return id;
}

inline ImGuiID DockSpaceOverViewport(const ImGuiViewport* /*viewport*/ = nullptr, ImGuiDockNodeFlags /*flags*/ = 0,
                                     const ImGuiWindowClass* /*window_class*/ = nullptr)
{
    return 0;
}

inline ImGuiID GetWindowDockID() { return 0; }
inline bool IsWindowDocked() { return false; }

}  // namespace ImGui

//-----------------------------------------------------------------------------
// Style fields of the 1.89 series that 1.86's ImGuiStyle lacks
//-----------------------------------------------------------------------------

// Hover flags of the 1.89 series, stored in the style and otherwise unused.
inline constexpr int ImGuiCompatHoveredFlags_Stationary = 1 << 13;
inline constexpr int ImGuiCompatHoveredFlags_DelayShort = 1 << 15;
inline constexpr int ImGuiCompatHoveredFlags_DelayNormal = 1 << 16;
inline constexpr int ImGuiCompatHoveredFlags_NoSharedDelay = 1 << 17;

struct ImGuiStyleExt {
    ImVec4 DockingPreview = ImVec4(0.26f, 0.59f, 0.98f, 0.70f);
    ImVec4 DockingEmptyBg = ImVec4(0.20f, 0.20f, 0.20f, 1.00f);
    float SeparatorTextBorderSize = 3.0f;            // thickness of the lines of SeparatorText
    ImVec2 SeparatorTextAlign = ImVec2(0.0f, 0.5f);  // where the text sits between the lines
    ImVec2 SeparatorTextPadding = ImVec2(20.0f, 3.0f);
    float HoverStationaryDelay = 0.15f;
    float HoverDelayShort = 0.15f;
    float HoverDelayNormal = 0.40f;                  // delay of SetItemTooltip
    int HoverFlagsForTooltipMouse = ImGuiCompatHoveredFlags_Stationary | ImGuiCompatHoveredFlags_DelayShort;
    int HoverFlagsForTooltipNav = ImGuiCompatHoveredFlags_NoSharedDelay | ImGuiCompatHoveredFlags_DelayNormal;
};

namespace ImGuiCompat {
// The record GetStyleExt returns: the program points this at its live style
// extension; null means the built-in defaults.
inline ImGuiStyleExt* gStyleExt = nullptr;
inline ImGuiStyleExt gStyleExtDefault{};
}  // namespace ImGuiCompat

namespace ImGui {
inline ImGuiStyleExt& GetStyleExt()
{
    return ImGuiCompat::gStyleExt != nullptr ? *ImGuiCompat::gStyleExt : ImGuiCompat::gStyleExtDefault;
}
}  // namespace ImGui

//-----------------------------------------------------------------------------
// Renamed flags
//-----------------------------------------------------------------------------

inline constexpr ImGuiButtonFlags ImGuiButtonFlags_AllowOverlap = ImGuiButtonFlags_AllowItemOverlap;
inline constexpr ImGuiTreeNodeFlags ImGuiTreeNodeFlags_AllowOverlap = ImGuiTreeNodeFlags_AllowItemOverlap;
inline constexpr ImGuiSelectableFlags ImGuiSelectableFlags_AllowOverlap = ImGuiSelectableFlags_AllowItemOverlap;
inline constexpr ImGuiKey ImGuiKey_KeypadEnter = ImGuiKey_KeyPadEnter;

//-----------------------------------------------------------------------------
// Keys, hover delay, mouse wheel
//-----------------------------------------------------------------------------

namespace ImGuiCompat {

// The native index of an ImGuiKey_ value, -1 when the key is not mapped or
// the value is not a key.
inline int KeyIndex(ImGuiKey key)
{
    if (key < 0 || key >= ImGuiKey_COUNT)
        return -1;
    const int index = ImGui::GetKeyIndex(key);
    return (index >= 0 && index < IM_ARRAYSIZE(ImGui::GetIO().KeysDown)) ? index : -1;
}

inline bool IsKeyPressed(ImGuiKey key, bool repeat = true)
{
    const int index = KeyIndex(key);
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}

inline bool IsKeyDown(ImGuiKey key)
{
    const int index = KeyIndex(key);
    return index >= 0 && ImGui::IsKeyDown(index);
}

inline bool IsKeyReleased(ImGuiKey key)
{
    const int index = KeyIndex(key);
    return index >= 0 && ImGui::IsKeyReleased(index);
}

// Enter on the main keyboard or the keypad.
inline bool IsEnterPressed(bool repeat = false)
{
    return IsKeyPressed(ImGuiKey_Enter, repeat) || IsKeyPressed(ImGuiKey_KeyPadEnter, repeat);
}

// Continuous hover time of the last item. The item is identified by its id,
// or by its rectangle in its window for items without one; the time starts
// again when another item is hovered or a frame passes without a query.
struct HoverTimer {
    ImGuiID key = 0;
    int lastFrame = -1;
    double start = 0.0;
};
inline HoverTimer gHoverTimer{};

inline float LastItemHoverTime()
{
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    ImGuiID key = g.LastItemData.ID;
    if (key == 0 && window != nullptr)
        key = ImHashData(&g.LastItemData.Rect, sizeof(ImRect), window->ID);
    HoverTimer& t = gHoverTimer;
    if (key != t.key || t.lastFrame < g.FrameCount - 1) {
        t.key = key;
        t.start = g.Time;
    }
    t.lastFrame = g.FrameCount;
    return static_cast<float>(g.Time - t.start);
}

// True while the last item is hovered and has been for at least `delay`
// seconds.
inline bool IsItemHoveredDelayed(float delay, ImGuiHoveredFlags flags = 0)
{
    if (!ImGui::IsItemHovered(flags))
        return false;
    return LastItemHoverTime() >= delay;
}

// Lets the last item take the mouse wheel while it is hovered or active, so
// that the wheel changes the item instead of scrolling its window.
inline void ClaimMouseWheel() { ImGui::SetItemUsingMouseWheel(); }

// One wheel notch does one thing. The library scrolls the window under the
// pointer in NewFrame, unless the item hovered in the previous frame (or the
// active item) claimed the wheel; the window then moves before its items are
// laid out, and an item that takes the wheel may arrive under the pointer
// and see the same notch. The context's NewFrame hooks therefore note
// whether NewFrame set a scroll target that moves a window; the items read
// the wheel through ItemMouseWheel, which gives them nothing in that frame.

// True when a scroll target set during NewFrame (`after`, where `before`
// was the target beforehand; FLT_MAX means none) moves the scroll position
// `scroll` of a window that scrolls as far as `scrollMax`: the window's next
// Begin takes the target, whole pixels, within 0 ... scrollMax.
inline bool ScrollTargetMoves(float scroll, float scrollMax, float before, float after)
{
    if (after == before || after >= FLT_MAX)
        return false;
    const float next = ImMin(IM_FLOOR(ImMax(after, 0.0f)), ImMax(scrollMax, 0.0f));
    return next != scroll;
}

// The note of one context, kept in its hooks' user data.
struct WheelScrollNote {
    ImVector<ImGuiWindow*> windows;  // every window at the start of NewFrame ...
    ImVector<ImVec2> targets;        // ... and its scroll target then
    int frame = -1;                  // the frame the flag belongs to
    bool scrolled = false;           // that frame's wheel moved a window
};

inline void WheelNoteBeforeNewFrame(ImGuiContext* ctx, ImGuiContextHook* hook)
{
    auto* note = static_cast<WheelScrollNote*>(hook->UserData);
    note->windows.resize(0);
    note->targets.resize(0);
    for (ImGuiWindow* w : ctx->Windows) {
        note->windows.push_back(w);
        note->targets.push_back(w->ScrollTarget);
    }
}

inline void WheelNoteAfterNewFrame(ImGuiContext* ctx, ImGuiContextHook* hook)
{
    auto* note = static_cast<WheelScrollNote*>(hook->UserData);
    note->frame = ctx->FrameCount;
    note->scrolled = false;
    if (ctx->IO.MouseWheel == 0.0f && ctx->IO.MouseWheelH == 0.0f)
        return;
    for (int i = 0; i < note->windows.Size; ++i) {
        const ImGuiWindow* w = note->windows[i];
        if (ScrollTargetMoves(w->Scroll.x, w->ScrollMax.x, note->targets[i].x, w->ScrollTarget.x) ||
            ScrollTargetMoves(w->Scroll.y, w->ScrollMax.y, note->targets[i].y, w->ScrollTarget.y))
            note->scrolled = true;
    }
}

inline void WheelNoteShutdown(ImGuiContext* /*ctx*/, ImGuiContextHook* hook)
{
    IM_DELETE(static_cast<WheelScrollNote*>(hook->UserData));
}

// The note of the current context; the hooks are installed on first use
// (so a context gets its first note at its next NewFrame).
inline WheelScrollNote& WheelNote()
{
    ImGuiContext& g = *GImGui;
    for (const ImGuiContextHook& h : g.Hooks)
        if (h.Callback == &WheelNoteAfterNewFrame && h.Type == ImGuiContextHookType_NewFramePost)
            return *static_cast<WheelScrollNote*>(h.UserData);
    auto* note = IM_NEW(WheelScrollNote)();
    const struct {
        ImGuiContextHookType type;
        ImGuiContextHookCallback callback;
    } hooks[] = {{ImGuiContextHookType_NewFramePre, &WheelNoteBeforeNewFrame},
                 {ImGuiContextHookType_NewFramePost, &WheelNoteAfterNewFrame},
                 {ImGuiContextHookType_Shutdown, &WheelNoteShutdown}};
    for (const auto& k : hooks) {
        ImGuiContextHook h;
        h.Type = k.type;
        h.Callback = k.callback;
        h.UserData = note;
        ImGui::AddContextHook(&g, &h);
    }
    return *note;
}

// Installs the note in the current context; call once after creating it.
inline void InstallWheelNote() { WheelNote(); }

// True when NewFrame used this frame's wheel to scroll a window.
inline bool WheelScrolledWindow()
{
    const WheelScrollNote& note = WheelNote();
    return note.scrolled && note.frame == GImGui->FrameCount;
}

// The wheel for the item under the pointer: this frame's vertical notches
// (up positive, reversed when `invert`), or 0 when NewFrame already scrolled
// a window with them. Every control that the wheel steps reads it here (and
// claims it with ClaimMouseWheel while hovered).
inline float ItemMouseWheel(bool invert = false)
{
    if (WheelScrolledWindow())
        return 0.0f;
    const float w = ImGui::GetIO().MouseWheel;
    return invert ? -w : w;
}

// True while a text field of any window takes the typed characters: one was
// being edited in the last frame (io.WantTextInput), or one is the active
// item now (made active earlier in this frame). Typing meant for it must not
// also act as a keyboard shortcut elsewhere.
inline bool TextInputActive()
{
    const ImGuiContext& g = *GImGui;
    if (g.IO.WantTextInput)
        return true;
    return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

}  // namespace ImGuiCompat

//-----------------------------------------------------------------------------
// Widgets of the 1.89 series
//-----------------------------------------------------------------------------

namespace ImGui {

// Tooltip of the last item, after the normal hover delay. Returns true (and
// has begun the tooltip) when it is to be shown; end it with EndTooltip.
inline bool BeginItemTooltip()
{
    if (!ImGuiCompat::IsItemHoveredDelayed(GetStyleExt().HoverDelayNormal, ImGuiHoveredFlags_AllowWhenDisabled))
        return false;
    BeginTooltip();
    return true;
}

inline void SetItemTooltipV(const char* fmt, va_list args)
{
    if (!ImGuiCompat::IsItemHoveredDelayed(GetStyleExt().HoverDelayNormal, ImGuiHoveredFlags_AllowWhenDisabled))
        return;
    SetTooltipV(fmt, args);
}

inline void SetItemTooltip(const char* fmt, ...) IM_FMTARGS(1);
inline void SetItemTooltip(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SetItemTooltipV(fmt, args);
    va_end(args);
}

// A horizontal separator with a text in it: lines of
// SeparatorTextBorderSize on both sides of the text, which is placed by
// SeparatorTextAlign inside SeparatorTextPadding.
inline void SeparatorText(const char* label)
{
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems)
        return;
    const ImGuiStyle& style = GetStyle();
    const ImGuiStyleExt& ext = GetStyleExt();
    const char* label_end = FindRenderedTextEnd(label);
    const ImVec2 label_size = CalcTextSize(label, label_end, false);
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 padding = ext.SeparatorTextPadding;
    const float thickness = ext.SeparatorTextBorderSize;

    const ImVec2 min_size(label_size.x + padding.x * 2.0f, ImMax(label_size.y + padding.y * 2.0f, thickness));
    const ImRect bb(pos, ImVec2(ImMax(window->WorkRect.Max.x, pos.x + min_size.x), pos.y + min_size.y));
    const float baseline = ImFloor((bb.GetHeight() - label_size.y) * ext.SeparatorTextAlign.y + 0.99999f);
    ItemSize(min_size, baseline);
    if (!ItemAdd(bb, 0))
        return;

    const float avail = ImMax(0.0f, bb.GetWidth() - padding.x * 2.0f - label_size.x);
    const ImVec2 label_pos(pos.x + padding.x + ImFloor(avail * ImClamp(ext.SeparatorTextAlign.x, 0.0f, 1.0f)),
                           pos.y + baseline);
    const float line_y = ImFloor(label_pos.y + label_size.y * 0.5f - thickness * 0.5f + 0.5f);
    const ImU32 col = GetColorU32(ImGuiCol_Separator);
    const float gap = ImMax(style.ItemSpacing.x, 0.0f);
    if (thickness > 0.0f) {
        const float left_end = label_size.x > 0.0f ? label_pos.x - gap : bb.Max.x;
        if (left_end > bb.Min.x)
            window->DrawList->AddRectFilled(ImVec2(bb.Min.x, line_y), ImVec2(left_end, line_y + thickness), col);
        const float right_start = label_pos.x + label_size.x + gap;
        if (label_size.x > 0.0f && right_start < bb.Max.x)
            window->DrawList->AddRectFilled(ImVec2(right_start, line_y), ImVec2(bb.Max.x, line_y + thickness),
                                            col);
    }
    if (label_size.x > 0.0f)
        RenderTextEllipsis(window->DrawList, label_pos, ImVec2(bb.Max.x, bb.Max.y), bb.Max.x, bb.Max.x, label,
                           label_end, &label_size);
}

}  // namespace ImGui
