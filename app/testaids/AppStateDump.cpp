#include "app/testaids/AppStateDump.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <imgui_internal.h>

#include "base/AppJsonRead.h"


namespace {

struct Section {
    std::string name;
    AppStateSectionWriter writer;
};

struct ItemRect {
    std::string name;
    ImVec2 min;
    ImVec2 max;
};

std::vector<Section>& Sections()
{
    static std::vector<Section> sections;
    return sections;
}

bool gItemsEnabled = false;

std::vector<ItemRect>& Items()
{
    static std::vector<ItemRect> items;
    return items;
}

bool ReservedName(const std::string& name)
{
    return name == "frame" || name == "final" || name == "windows" || name == "tooltips" || name == "items";
}

// The close button in the title bar of a drawn window, where the GUI
// library places it: a square of the font size plus the frame padding, at
// the right end of the title bar. False for a window without one.
bool CloseButtonRect(ImGuiWindow* w, ImVec2* min, ImVec2* max)
{
    if (!w->HasCloseButton || (w->Flags & ImGuiWindowFlags_NoTitleBar) != 0)
        return false;
    const ImVec2 pad = GImGui->Style.FramePadding;
    const float size = w->CalcFontSize();
    const ImRect bar = w->TitleBarRect();
    const ImVec2 a(bar.Max.x - 2.0f * pad.x - size, bar.Min.y);
    if (min != nullptr)
        *min = a;
    if (max != nullptr)
        *max = ImVec2(a.x + size + 2.0f * pad.x, a.y + size + 2.0f * pad.y);
    return true;
}

void WriteWindows(AppJsonWriter& j)
{
    j.BeginArray("windows");
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g != nullptr) {
        ImGuiWindow* focused = g->NavWindow != nullptr ? g->NavWindow->RootWindow : nullptr;
        for (ImGuiWindow* w : g->Windows) {
            // Windows submitted in the last frame; child windows and
            // tooltips belong to their parents.
            if (!w->Active || w->Hidden || (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip)))
                continue;
            if (std::strncmp(w->Name, "Debug##Default", 14) == 0)
                continue;
            j.BeginObject();
            j.String("name", w->Name);
            // The visible title: the name up to "##".
            const char* hash = std::strstr(w->Name, "##");
            j.String("title", hash != nullptr ? std::string(w->Name, static_cast<std::size_t>(hash - w->Name)) : std::string(w->Name));
            const float pos[2] = {w->Pos.x, w->Pos.y};
            const float size[2] = {w->Size.x, w->Size.y};
            j.Floats("pos", pos, 2);
            j.Floats("size", size, 2);
            // What the content needs against the room inside the window's
            // padding: a wider need means lines cut at the right edge (the
            // windows have no horizontal scrollbar), a taller one scrolling.
            const float content[2] = {w->ContentSizeIdeal.x, w->ContentSizeIdeal.y};
            const float room[2] = {w->InnerRect.GetWidth() - 2.0f * w->WindowPadding.x,
                                   w->InnerRect.GetHeight() - 2.0f * w->WindowPadding.y};
            j.Floats("content", content, 2);
            j.Floats("room", room, 2);
            const float scroll[2] = {w->Scroll.x, w->Scroll.y};
            j.Floats("scroll", scroll, 2);
            const float scrollMax[2] = {w->ScrollMax.x, w->ScrollMax.y};
            j.Floats("scrollMax", scrollMax, 2);
            j.Bool("focused", w == focused);
            j.Bool("collapsed", w->Collapsed);
            j.Bool("popup", (w->Flags & ImGuiWindowFlags_Popup) != 0);
            // Scroll bars shown: the content does not fit the window.
            j.BeginArray("scrollbars");
            j.Bool(nullptr, w->ScrollbarX);
            j.Bool(nullptr, w->ScrollbarY);
            j.EndArray();
            // Where a pointer closes it (null without a close box).
            ImVec2 closeMin, closeMax;
            if (CloseButtonRect(w, &closeMin, &closeMax))
                AppStateWriteRect(j, "closeBox", closeMin, closeMax);
            else
                j.Null("closeBox");
            j.EndObject();
        }
    }
    j.EndArray();
}

// The tooltips drawn in the last frame (left out of the window list), each
// with its place and size: a check that a tooltip shows, or does not, with
// the pointer on an item.
void WriteTooltips(AppJsonWriter& j)
{
    j.BeginArray("tooltips");
    if (ImGuiContext* g = ImGui::GetCurrentContext()) {
        for (ImGuiWindow* w : g->Windows) {
            if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_Tooltip) == 0)
                continue;
            j.BeginObject();
            j.String("name", w->Name);
            const float pos[2] = {w->Pos.x, w->Pos.y};
            const float size[2] = {w->Size.x, w->Size.y};
            j.Floats("pos", pos, 2);
            j.Floats("size", size, 2);
            j.EndObject();
        }
    }
    j.EndArray();
}

// The close button of the drawn window whose title (its name up to "##") is
// `title`.
bool FindCloseButton(const std::string& title, ImVec2* min, ImVec2* max)
{
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr)
        return false;
    for (ImGuiWindow* w : g->Windows) {
        if (!w->Active || w->Hidden || !w->HasCloseButton || (w->Flags & ImGuiWindowFlags_NoTitleBar) != 0)
            continue;
        // The shown title (before "##"), or the identity after "###" that
        // stays while the shown title changes.
        const char* hash = std::strstr(w->Name, "##");
        const std::string t = hash != nullptr ? std::string(w->Name, static_cast<std::size_t>(hash - w->Name)) : w->Name;
        const char* identity = std::strstr(w->Name, "###");
        if (t != title && (identity == nullptr || title != identity + 3))
            continue;
        return CloseButtonRect(w, min, max);
    }
    return false;
}

}  // namespace

bool AppStateAddSection(const std::string& name, AppStateSectionWriter writer)
{
    if (name.empty() || ReservedName(name) || !writer)
        return false;
    for (Section& s : Sections()) {
        if (s.name == name) {
            s.writer = std::move(writer);
            return true;
        }
    }
    Sections().push_back({name, std::move(writer)});
    return true;
}

void AppStateRemoveSection(const std::string& name)
{
    auto& v = Sections();
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->name == name) {
            v.erase(it);
            return;
        }
    }
}

bool AppStateHasSection(const std::string& name)
{
    for (const Section& s : Sections())
        if (s.name == name)
            return true;
    return false;
}

void AppStateEnableItems(bool enable) { gItemsEnabled = enable; }
bool AppStateItemsEnabled() { return gItemsEnabled; }
void AppStateClearItems() { Items().clear(); }

void AppStateItem(const char* name)
{
    if (!gItemsEnabled)
        return;
    // A window on its first frame is laid out hidden (auto-fit) and may
    // still move: its items are not where a click would hit them
    // (AppStateItemRect leaves them out).
    AppStateItemRect(name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void AppStateItemIn(const char* window, const char* what)
{
    if (gItemsEnabled)
        AppStateItem((std::string(window) + "/" + what).c_str());
}

void AppStateItemRect(const char* name, const ImVec2& min, const ImVec2& max)
{
    if (!gItemsEnabled || name == nullptr)
        return;
    // Where the item is drawn, scrolled with its window; an item scrolled
    // or clipped wholly out of view is not there to be hit and gets none.
    // One partly in view keeps its whole rectangle, so that a test sees
    // that it is cut.
    const ImGuiWindow* w = ImGui::GetCurrentWindowRead();
    if (w != nullptr && !w->IsFallbackWindow) {
        if (w->Hidden || w->SkipItems)
            return;
        const ImRect& clip = w->ClipRect;
        if (max.x < clip.Min.x || min.x > clip.Max.x || max.y < clip.Min.y || min.y > clip.Max.y)
            return;
    }
    // A name drawn twice in one frame keeps its last rectangle.
    for (ItemRect& r : Items()) {
        if (r.name == name) {
            r.min = min;
            r.max = max;
            return;
        }
    }
    Items().push_back({name, min, max});
}

void AppStateWriteRect(AppJsonWriter& j, const char* key, ImVec2 min, ImVec2 max)
{
    const float v[4] = {min.x, min.y, max.x, max.y};
    j.Floats(key, v, 4);
}

void AppStateWriteRect(AppJsonWriter& j, const char* key, const ImVec4& rect)
{
    AppStateWriteRect(j, key, ImVec2(rect.x, rect.y), ImVec2(rect.z, rect.w));
}

bool AppStateFindItem(const std::string& name, ImVec2* min, ImVec2* max)
{
    for (const ItemRect& r : Items()) {
        if (r.name == name) {
            if (min != nullptr)
                *min = r.min;
            if (max != nullptr)
                *max = r.max;
            return true;
        }
    }
    static const std::string kClose = "/#close";
    if (name.size() > kClose.size() && name.compare(name.size() - kClose.size(), kClose.size(), kClose) == 0)
        return FindCloseButton(name.substr(0, name.size() - kClose.size()), min, max);
    return false;
}

namespace {

// The document, or with a name only its top-level member of that name (the
// object around it kept, so that a path reads it as in the whole dump).
std::string BuildDump(int frame, bool final, const std::string& only)
{
    const auto wanted = [&](const char* name) { return only.empty() || only == name; };
    AppJsonWriter j;
    j.BeginObject();
    if (wanted("frame"))
        j.Int("frame", frame);
    if (wanted("final"))
        j.Bool("final", final);
    if (wanted("windows"))
        WriteWindows(j);
    if (wanted("tooltips"))
        WriteTooltips(j);
    if (wanted("items")) {
        j.BeginObject("items");
        for (const ItemRect& r : Items())
            AppStateWriteRect(j, r.name.c_str(), r.min, r.max);
        j.EndObject();
    }
    for (const Section& s : Sections()) {
        if (!wanted(s.name.c_str()))
            continue;
        AppJsonWriter part;
        s.writer(part);
        // A writer that wrote nothing still leaves valid JSON.
        if (part.Str().empty())
            j.Null(s.name.c_str());
        else
            j.Raw(s.name.c_str(), part.Str());
    }
    j.EndObject();
    return j.Str();
}

}  // namespace

std::string AppStateBuildDump(int frame, bool final)
{
    return BuildDump(frame, final, std::string());
}

bool AppStateFindValue(int frame, const std::string& path, json_read::Value* out)
{
    const std::string first = path.substr(0, path.find_first_of(".["));
    if (first.empty())
        return false;
    json_read::Value doc;
    if (!json_read::Parse(BuildDump(frame, false, first), &doc))
        return false;
    const json_read::Value* v = doc.Select(path);
    if (v == nullptr)
        return false;
    if (out != nullptr)
        *out = *v;
    return true;
}

bool AppStateWriteDump(const std::string& path, int frame, bool final)
{
    const std::string text = AppStateBuildDump(frame, final);
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "State dump %s not written\n", path.c_str());
    }
    return ok;
}
