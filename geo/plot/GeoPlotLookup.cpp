// Callsign lookup results of the geo plot: the undocked window, the two
// forms ("Caller", "Called") and the view of one result. Every text of a
// result is shown verbatim.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/AppFormat.h"
#include "app/style/AppGuiFonts.h"
#include "app/core/AppGuiPlacement.h"
#include "app/style/AppGuiStyle.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "geo/plot/AppGuiGEOplot.h"
#include "ui/ImGuiCompat.h"

namespace {

// Draws at most size bytes, so a fixed field that fills its buffer without a terminator is not
// read past its end.
void Verbatim(const char* text, std::size_t size) { ImGui::TextUnformatted(text, text + strnlen(text, size)); }

// Shown for a section that has none of its fields filled.
void NoData() { ImGui::TextColored(AppGuiGetColorVec4(AppGuiCol_NotifyText), "%s", "No data available"); }

// First-use size of the undocked lookup window.
const ImVec2 kLookupWindowSize(380.0f, 560.0f);

void Section(const char* title) { ImGui::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), "%s", title); }

}  // namespace

// Builds the text for a lookup without data: a header with the flags in hex, then one message for
// each flag set, so several messages can follow one another. A value with only QRZ_NOT_FOUND set
// gives the header plus "Callsign not found.".
std::string AppGuiGEOplot::LookupStateText(int32_t flags)
{
    char head[48];
    std::snprintf(head, sizeof(head), "Lookup exit code 0x%x.\n", static_cast<unsigned>(flags));
    std::string text = head;
    if (flags & QRZ_NOT_FOUND)
        text += "Callsign not found.";
    if (flags & QRZ_SERVICE_ERROR)
        text += "Lookup xml key error.\n Verify connection and \n QRZ Username / Password.";
    if (flags & QRZ_FILE_ERROR)
        text += "Lookup file error.\n";
    if (flags & QRZ_DOWNLOAD_FAILED)
        text += "Lookup download file error.\n";
    if (flags & QRZ_NEW_KEY)
        text += "Lookup download new key.\n";
    return text;
}

// Shows one result in the lookup font. When data was read, it draws the NAME, ADDRESS and LOCATION
// sections, each with a no-data line when none of its fields is filled; otherwise it draws the
// state text for the flags. With a nonempty items prefix, each drawn line is also recorded for the
// test aids.
void AppGuiGEOplot::LookupResultView(const QrzLookupResult& r, const std::string& items)
{
    // Records the line just drawn for the test aids.
    const auto item = [&items](const char* what) {
        if (!items.empty())
            AppStateItem((items + what).c_str());
    };
    ImFont* font = AppGuiFonts.fontConsola13 != nullptr ? AppGuiFonts.fontConsola13 : ImGui::GetIO().Fonts->Fonts[0];
    ImGui::PushFont(font);
    if (r.flags & QRZ_DATA_READ) {
        Section("NAME");
        item("NAME");
        bool any = false;
        if (r.call[0] != '\0') {
            Verbatim(r.call, sizeof(r.call));
            item("call");
            if (r.xref[0] != '\0') {
                ImGui::SameLine();
                char x[24];
                // xref is printed in parentheses after the call; %.*s with strnlen keeps the read
                // within the field.
                std::snprintf(x, sizeof(x), "(%.*s)", static_cast<int>(strnlen(r.xref, sizeof(r.xref))), r.xref);
                ImGui::TextUnformatted(x);
                item("xref");
            }
            any = true;
        }
        if (r.name[0] != '\0') {
            Verbatim(r.name, sizeof(r.name));
            item("name");
            any = true;
        }
        if (r.fname[0] != '\0') {
            Verbatim(r.fname, sizeof(r.fname));
            item("fname");
            any = true;
        }
        if (!any)
            NoData();
        Section("ADDRESS");
        any = false;
        // Lists the three address fields. Each pointer is to a 64-char array, so sizeof(*field)
        // gives the bound for Verbatim.
        const struct {
            const char (*field)[64];
            const char* what;
        } address[] = {{&r.addr1, "addr1"}, {&r.addr2, "addr2"}, {&r.country, "country"}};
        for (const auto& a : address)
            if ((*a.field)[0] != '\0') {
                Verbatim(*a.field, sizeof(*a.field));
                item(a.what);
                any = true;
            }
        if (!any)
            NoData();
        Section("LOCATION");
        any = false;
        if (r.grid[0] != '\0') {
            Verbatim(r.grid, sizeof(r.grid));
            item("grid");
            any = true;
        }
        // The position is shown when either coordinate differs from kGeoNoPosition.
        if (r.longitude != kGeoNoPosition || r.latitude != kGeoNoPosition) {
            const DmsPosition p = LonLatToDms(r.longitude, r.latitude);
            char line[48];
            std::snprintf(line, sizeof(line), "Lat. %3d\xC2\xB0%2d'%c ", p.nLatDegrees, p.nLatMinutes, p.cLatHemisphere);
            ImGui::TextUnformatted(line);
            item("Lat");
            std::snprintf(line, sizeof(line), "Lon. %3d\xC2\xB0%2d'%c", p.nLonDegrees, p.nLonMinutes, p.cLonHemisphere);
            ImGui::TextUnformatted(line);
            item("Lon");
            any = true;
        }
        if (!any)
            NoData();
    } else {
        Section("STATE");
        ImGui::TextUnformatted(LookupStateText(r.flags).c_str());
        item("STATE");
    }
    ImGui::PopFont();
}

// Hover results (slots 4 and 5) take precedence over the selection's results (slots 2 and 3); with
// neither, only the heading is drawn. The Called form is added only when its result has any flag
// set, and the two forms then split size either stacked or side by side.
void AppGuiGEOplot::LookupForms(ImVec2 size, bool stacked, const std::string& items)
{
    const QrzLookupResult* caller = nullptr;
    const QrzLookupResult* called = nullptr;
    if (hoverActive != 0) {
        caller = &lookupResults[4];
        called = &lookupResults[5];
    } else if (selectedCallerRow >= 0) {
        caller = &lookupResults[2];
        called = &lookupResults[3];
    }
    if (caller == nullptr) {
        ImGui::BeginChild("GEOformlookup1", size, false);
        ImGui::SeparatorText("QRZ Lookup");
        ImGui::EndChild();
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // Sizes are cut to whole pixels. A size of 380 by 500, stacked, with an item spacing of 4
    // gives each form 380 by 246.
    ImVec2 form(static_cast<float>(static_cast<int>(size.x)), static_cast<float>(static_cast<int>(size.y)));
    const bool both = called->flags != 0;
    if (both) {
        if (stacked)
            form.y = form.y / 2.0f - style.ItemSpacing.y;
        else
            form.x = form.x / 2.0f - style.ItemSpacing.x / 2.0f;
    }
    ImGui::BeginChild("GEOformlookup1", size, false, ImGuiWindowFlags_HorizontalScrollbar);
    // The inner child reuses the outer child's name, but its ID is hashed inside the outer child's
    // window, so the two IDs stay distinct.
    ImGui::BeginChild("GEOformlookup1", form, true, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::SeparatorText("Caller");
    LookupResultView(*caller, items.empty() ? items : items + "Caller/");
    ImGui::EndChild();
    if (!items.empty())
        AppStateItem((items + "Caller").c_str());
    if (both) {
        if (!stacked)
            ImGui::SameLine();
        ImGui::BeginChild("GEOformlookup2", form, true, ImGuiWindowFlags_HorizontalScrollbar);
        ImGui::SeparatorText("Called");
        LookupResultView(*called, items.empty() ? items : items + "Called/");
        ImGui::EndChild();
        if (!items.empty())
            AppStateItem((items + "Called").c_str());
    }
    ImGui::EndChild();
}

// Draws the lookup window only while *open is 1, and sets *open to 0 when its close button is
// used; always returns 0. The title includes the channel name, giving one window per channel. The
// title followed by "/" prefixes the test-aid items.
int AppGuiGEOplot::LookupWindow(uint8_t* open, const char* channelName)
{
    if (open == nullptr || *open != 1)
        return 0;
    ImGuiWindowClass windowClass;
    // The window class forbids splitting or docking over this window and over other windows.
    windowClass.DockNodeFlagsOverrideSet = ImGuiDockNodeFlags_NoDockingSplitMe | ImGuiDockNodeFlags_NoDockingSplitOther |
                                           ImGuiDockNodeFlags_NoDockingOverMe | ImGuiDockNodeFlags_NoDockingOverOther;
    windowClass.DockingAllowUnclassed = true;
    windowClass.ParentViewportId = 0;
    ImGui::SetNextWindowClass(&windowClass);
    ImGui::SetNextWindowSizeConstraints(ImVec2(200, 200), ImVec2(FLT_MAX, FLT_MAX));
    // Beside the General Settings column, tall enough for both forms of a
    // found caller and called station one above the other.
    AppGuiPlaceBesideColumn(AppGuiSlotQrzLookup(windowSlot), kLookupWindowSize, kLookupWindowSize);
    char title[512];
    std::snprintf(title, sizeof(title), "QRZ Lookup - %s", channelName != nullptr ? channelName : "");
    bool isOpen = true;
    if (ImGui::Begin(title, &isOpen)) {
        const ImVec2 pos = ImGui::GetWindowPos();
        // A window left beyond the application's width or height is moved back to (100, 100).
        if (pos.x > appGuiSettings.nWindowWidth || pos.y > appGuiSettings.nWindowHeight)
            ImGui::SetWindowPos(ImVec2(100, 100));
        // SelectCaller sets this flag, so the window is focused once per selection.
        if (lookupWindowToFront != 0) {
            ImGui::SetWindowFocus();
            lookupWindowToFront = 0;
        }
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // Two item spacings are kept free below the forms.
        LookupForms(ImVec2(avail.x, avail.y - 2.0f * ImGui::GetStyle().ItemSpacing.y), true,
                    std::string(title) + "/");
        ImGui::DockSpace(ImGui::GetID("dockSpaceLookup"), ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    }
    ImGui::End();
    if (!isOpen)
        *open = 0;
    return 0;
}
