#include "app/style/AppGuiStyleSave.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

namespace {

// ImVector's own copy passes null to memcpy for an empty vector.
template <typename T>
void CopyStack(ImVector<T>& to, const ImVector<T>& from)
{
    to.resize(from.Size);
    if (from.Size > 0)
        std::memcpy(to.Data, from.Data, static_cast<std::size_t>(from.Size) * sizeof(T));
}

}  // namespace

ImGuiStyle AppGuiStyleAsChosen()
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.StyleVarStack.Size == 0 && g.ColorStack.Size == 0)
        return g.Style;
    // Popping restores each pushed value from its backup, newest first; the
    // live style and both stacks are then put back as they were.
    const ImGuiStyle pushed = g.Style;
    ImVector<ImGuiStyleMod> vars;
    ImVector<ImGuiColorMod> colors;
    CopyStack(vars, g.StyleVarStack);
    CopyStack(colors, g.ColorStack);
    if (vars.Size > 0)
        ImGui::PopStyleVar(vars.Size);
    if (colors.Size > 0)
        ImGui::PopStyleColor(colors.Size);
    const ImGuiStyle chosen = g.Style;
    g.Style = pushed;
    CopyStack(g.StyleVarStack, vars);
    CopyStack(g.ColorStack, colors);
    return chosen;
}

namespace {

// Where each of the library's style variables lies in its style record, in
// the order of its ImGuiStyleVar_ values, and how many floats it holds.
struct StyleVarField {
    int floats;
    std::size_t offset;
};
constexpr StyleVarField kStyleVars[] = {
    {1, offsetof(ImGuiStyle, Alpha)},
    {1, offsetof(ImGuiStyle, DisabledAlpha)},
    {2, offsetof(ImGuiStyle, WindowPadding)},
    {1, offsetof(ImGuiStyle, WindowRounding)},
    {1, offsetof(ImGuiStyle, WindowBorderSize)},
    {2, offsetof(ImGuiStyle, WindowMinSize)},
    {2, offsetof(ImGuiStyle, WindowTitleAlign)},
    {1, offsetof(ImGuiStyle, ChildRounding)},
    {1, offsetof(ImGuiStyle, ChildBorderSize)},
    {1, offsetof(ImGuiStyle, PopupRounding)},
    {1, offsetof(ImGuiStyle, PopupBorderSize)},
    {2, offsetof(ImGuiStyle, FramePadding)},
    {1, offsetof(ImGuiStyle, FrameRounding)},
    {1, offsetof(ImGuiStyle, FrameBorderSize)},
    {2, offsetof(ImGuiStyle, ItemSpacing)},
    {2, offsetof(ImGuiStyle, ItemInnerSpacing)},
    {1, offsetof(ImGuiStyle, IndentSpacing)},
    {2, offsetof(ImGuiStyle, CellPadding)},
    {1, offsetof(ImGuiStyle, ScrollbarSize)},
    {1, offsetof(ImGuiStyle, ScrollbarRounding)},
    {1, offsetof(ImGuiStyle, GrabMinSize)},
    {1, offsetof(ImGuiStyle, GrabRounding)},
    {1, offsetof(ImGuiStyle, TabRounding)},
    {2, offsetof(ImGuiStyle, ButtonTextAlign)},
    {2, offsetof(ImGuiStyle, SelectableTextAlign)},
};
static_assert(sizeof kStyleVars / sizeof kStyleVars[0] == ImGuiStyleVar_COUNT,
              "one entry per style variable of the library");

float* VarField(ImGuiStyle& style, int idx)
{
    return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&style) + kStyleVars[idx].offset);
}

}  // namespace

void AppGuiStyleSetChosen(const ImGuiStyle& chosen)
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiStyle live = chosen;
    ImGuiStyle chosenCopy = chosen;
    // The first push of a variable or colour holds the chosen value as its
    // backup; later pushes of the same one hold pushed values, which stay.
    bool varSeen[ImGuiStyleVar_COUNT] = {};
    for (ImGuiStyleMod& mod : g.StyleVarStack) {
        const int idx = mod.VarIdx;
        if (idx < 0 || idx >= ImGuiStyleVar_COUNT)
            continue;
        const float* from = VarField(chosenCopy, idx);
        float* to = VarField(live, idx);
        if (!varSeen[idx]) {
            varSeen[idx] = true;
            for (int k = 0; k < kStyleVars[idx].floats; ++k)
                mod.BackupFloat[k] = from[k];
        }
        const float* inForce = VarField(g.Style, idx);
        for (int k = 0; k < kStyleVars[idx].floats; ++k)
            to[k] = inForce[k];
    }
    bool colorSeen[ImGuiCol_COUNT] = {};
    for (ImGuiColorMod& mod : g.ColorStack) {
        const int col = mod.Col;
        if (col < 0 || col >= ImGuiCol_COUNT)
            continue;
        if (!colorSeen[col]) {
            colorSeen[col] = true;
            mod.BackupValue = chosen.Colors[col];
        }
        live.Colors[col] = g.Style.Colors[col];
    }
    g.Style = live;
}

int32_t AppGuiChooseStyle(int32_t index, const std::filesystem::path& folder, const AppGuiStyleRefs& live,
                          int32_t* current)
{
    const int32_t inForce = AppGuiLoadStyle(index, folder, live);
    if (current != nullptr)
        *current = inForce;
    return inForce;
}

namespace {

// After a save of style `target` was tried: on failure a line on stderr,
// on success the target becomes current when asked. Returns `written`.
bool StyleSaveOutcome(bool written, int32_t target, bool makeCurrent, int32_t* current)
{
    const char* name = AppGuiStyleDisplayName(target);
    if (!written) {
        const char* kept = current != nullptr ? AppGuiStyleDisplayName(*current) : nullptr;
        std::fprintf(stderr, "Style not saved as %s: %s could not be written; style %s stays in force\n",
                     name != nullptr ? name : "(no such style)",
                     name != nullptr ? AppGuiStyleFileName(target).c_str() : "no file",
                     kept != nullptr ? kept : "?");
        return false;
    }
    if (makeCurrent && current != nullptr)
        *current = target;
    return true;
}

}  // namespace

bool AppGuiSaveStyleTo(int32_t target, bool makeCurrent, const std::filesystem::path& folder,
                       const AppGuiStyleRefs& records, int32_t* current)
{
    return StyleSaveOutcome(AppGuiSaveStyle(target, folder, records), target, makeCurrent, current);
}

int AppGuiLoadStyle(int index)
{
    // The file goes into a copy of the GUI style first, so that the variables
    // pushed in this frame are not overwritten; it then comes in as chosen.
    const AppGuiStyleRefs live = AppGuiLiveStyleRefs();
    ImGuiStyle gui = AppGuiStyleAsChosen();
    const int inForce = AppGuiLoadStyle(index, {}, {&gui, live.ext, live.plot});
    AppGuiStyleSetChosen(gui);
    return inForce;
}

bool AppGuiSaveStyle(int index)
{
    ImGuiStyle chosen = AppGuiStyleAsChosen();
    const AppGuiStyleRefs live = AppGuiLiveStyleRefs();
    return AppGuiSaveStyle(index, {}, {&chosen, live.ext, live.plot});
}

bool AppGuiSaveLiveStyleTo(int32_t target, bool makeCurrent, int32_t* current)
{
    return StyleSaveOutcome(AppGuiSaveStyle(target), target, makeCurrent, current);
}
