/*
 * Draws the player strip, a fixed, titleless window along the bottom of the work area. It shows
 * the file line, date and time, a seek bar with A and B markers, transport buttons, marker buttons
 * and the A-B segment size. All player state lives in the shared player model: the window reads
 * the playback thread and file info from the data source and hands every click to a model method.
 * Each frame follows a fixed order: BeginFrame, Step, drawing, the deferred seek, Resolve, the
 * save dialog, AfterSave and EndOfRange. AppGuiCustomButton draws the shadowed button face, and
 * AppGuiPlayerRegisterState dumps the model and thread.
 */
#include "app/recording/AppGuiPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/dialogs/AppFileBrowserDialog.h"
#include "app/style/AppGuiTooltip.h"
#include "base/AppFormat.h"
#include "app/panels/AppGuiChannelPanelModel.h"
#include "app/style/AppGuiFonts.h"
#include "app/core/AppGuiPopup.h"
#include "app/core/AppGuiStatusChange.h"
#include "app/style/AppGuiStyle.h"
#include "base/AppLocaleFormat.h"
#include "app/recording/AppPlayerModel.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"
#include "source/AppPlaybackThread.h"

namespace {

// Codes are turned into glyph text by AppGuiPlayerIconText.
enum : int {
    kIconPlay = 1,
    kIconPause = 2,
    kIconStop = 3,
    kIconForward = 4,
    kIconBackward = 5,
    kIconSave = 6,
    kIconLoop = 7,
    kIconMarkerA = 10,
    kIconMarkerB = 11,
};

// The window's title; the test aids name its items "Player/<label>".
constexpr const char* kPlayerTitle = "Player";

// A transport button with a stable id: the glyph before "##", the id after.
bool Transport(int code, const char* id, const ImVec2& size, bool marked, ImFont* font = nullptr)
{
    char label[64];
    // The glyph comes before "##" and the id after it, so PLAY keeps one ImGui id when its glyph
    // switches between play and pause.
    std::snprintf(label, sizeof label, "%s##%s", AppGuiPlayerIconText(code), id);
    // AppGuiPlayerButton reads the global icon font, so it is swapped for the call and restored
    // straight after so later buttons get the usual font.
    ImFont* saved = AppGuiFonts.fontPlayerIcons;
    if (font != nullptr)
        AppGuiFonts.fontPlayerIcons = font;
    const bool pressed =
        AppGuiPlayerButton(label, size, appGuiSettings.nPlaybackButtonShadow, marked ? 1 : 0, 3.0f);
    AppGuiFonts.fontPlayerIcons = saved;
    AppStateItemIn(kPlayerTitle, id);
    return pressed;
}

// The path after its last '\\', else after its last '/', else the whole.
const char* FileName(const char* path)
{
    // The backslash is searched first: "dir/file.kx4" gives "file.kx4", and "a/b\c" gives "c".
    const char* b = std::strrchr(path, '\\');
    if (b != nullptr)
        return b + 1;
    const char* s = std::strrchr(path, '/');
    return s != nullptr ? s + 1 : path;
}

// Text lowered to sit beside the 20-pixel buttons of the row whose top is
// rowY (window coordinates): measured from the row, not from the item
// before, so that texts and buttons after it stay on the row.
void LoweredText(const char* text, float rowY)
{
    ImGui::SameLine();
    // With a 13-pixel line height the text sits (20 - 13) * 0.8 = 5.6 pixels below the row top.
    const float dy = (20.0f - ImGui::GetTextLineHeight()) * 0.8f;
    ImGui::SetCursorPosY(rowY + dy);
    ImGui::TextUnformatted(text);
}

void MarkerButton(CDataSourceOrvane& ds, PlayerModel& p, bool markerB, float rowY)
{
    // While saving, both the left-click and the right-click reset are blocked.
    const bool saving = p.Saving();
    ImGui::SameLine();
    ImGui::SetCursorPosY(rowY);
    ImGui::BeginDisabled(saving);
    const char* id = markerB ? "MARKER B" : "MARKER A";
    if (Transport(markerB ? kIconMarkerB : kIconMarkerA, id, ImVec2(30, 20), false, AppGuiFonts.fontIcons12))
        p.SetMarker(markerB);
    if (!saving && ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
        p.ResetMarkers(ds);
    if (markerB)
        AppGuiTooltip(
            "MARKER B\nLeft-click to set cursor position to marker B. Right-click to reset marker B to the end.");
    else
        AppGuiTooltip("MARKER A\nLeft-click to set cursor position to marker A. Right-click to reset marker A to the "
                      "beginning.");
    ImGui::EndDisabled();
    // The marker is rounded every frame before its text is formatted, so the label always shows
    // the rounded value.
    PlayerMark& m = markerB ? p.markB : p.markA;
    p.RoundMarker(ds, m);
    char text[80];
    std::snprintf(text, sizeof text, " %s ", m.text);
    LoweredText(text, rowY);
    // The tooltip gives the unit of the value shown beside the button.
    AppGuiTooltip(m.unit);
}

}  // namespace

bool AppGuiCustomButton(const char* label, const ImVec2& sizeArg, bool marked, int shadow)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A skipped window (collapsed or clipped) adds no item and reports no press.
    if (window->SkipItems)
        return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const ImVec2 pos = window->DC.CursorPos;
    // A zero component of sizeArg takes the label size plus padding on that axis.
    const ImVec2 size = ImGui::CalcItemSize(sizeArg, labelSize.x + style.FramePadding.x * 2.0f,
                                            labelSize.y + style.FramePadding.y * 2.0f);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id))
        return false;
    ImGuiButtonFlags flags = ImGuiButtonFlags_None;
    // Honours an enclosing button-repeat setting, so a held button can fire on several frames.
    if ((GImGui->CurrentItemFlags & ImGuiItemFlags_ButtonRepeat) != 0)
        flags |= ImGuiButtonFlags_Repeat;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags);

    const float alpha = style.Alpha;
    ImU32 face;
    // Marked buttons use the playback palette scaled by the style alpha; unmarked ones use the
    // standard button colours.
    if (marked)
        face = AppGuiGetColorU32((held && hovered) ? AppGuiCol_PlaybackButtonMarkedActive
                                 : hovered         ? AppGuiCol_PlaybackButtonMarkedHovered
                                                   : AppGuiCol_PlaybackButtonMarked,
                                 alpha);
    else
        face = ImGui::GetColorU32((held && hovered) ? ImGuiCol_ButtonActive
                                  : hovered         ? ImGuiCol_ButtonHovered
                                                    : ImGuiCol_Button);
    const ImU32 labelColour = AppGuiGetColorU32(AppGuiCol_PlaybackButtonIcons, alpha);

    // Without a border the offset is 2 pixels; with one it is twice the border size clamped to [0,
    // 1], so a border of 1 gives 1 and a border of 0.3 gives 0.6.
    float d = style.FrameBorderSize > 0.0f ? ImClamp(2.0f * style.FrameBorderSize, 0.0f, 1.0f) : 2.0f;
    const float rounding = ImClamp(style.FrameRounding, 0.0f, 4.0f);
    // Offsets of the face colour and of the cover over it, by the shadow side.
    ImVec2 colourOff(0, d), coverOff(d, 0);  // 0 "Bottom Left"
    switch (shadow) {
    case 1: colourOff = ImVec2(d, d); coverOff = ImVec2(0, 0); break;   // "Bottom Right"
    case 2: colourOff = ImVec2(0, 0); coverOff = ImVec2(d, d); break;   // "Top Left"
    case 3: colourOff = ImVec2(d, 0); coverOff = ImVec2(0, d); break;   // "Top Right"
    default: break;
    }
    ImDrawList* dl = window->DrawList;
    dl->AddRectFilled(ImVec2(bb.Min.x + colourOff.x, bb.Min.y + colourOff.y),
                      ImVec2(bb.Max.x + colourOff.x, bb.Max.y + colourOff.y), face, rounding);
    const ImVec2 coverMin(bb.Min.x + coverOff.x, bb.Min.y + coverOff.y);
    const ImVec2 coverMax(bb.Max.x + coverOff.x, bb.Max.y + coverOff.y);
    dl->AddRectFilled(coverMin, coverMax, ImGui::GetColorU32(ImGuiCol_WindowBg), rounding);
    if (style.FrameBorderSize > 0.0f)
        dl->AddRect(coverMin, coverMax, ImGui::GetColorU32(ImGuiCol_TitleBg), rounding, 0, style.FrameBorderSize);
    ImGui::PushStyleColor(ImGuiCol_Text, labelColour);
    // The label is clipped to the frame minus its padding and drawn over the cover.
    ImGui::RenderTextClipped(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y),
                             ImVec2(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y), label, nullptr,
                             &labelSize, style.ButtonTextAlign, &bb);
    ImGui::PopStyleColor();
    return pressed;
}

bool AppGuiPlayerButton(const char* label, const ImVec2& size, int shadow, int marked, float rounding)
{
    // The icon font is pushed only when it is loaded; otherwise the current font is used.
    ImFont* font = AppGuiFonts.fontPlayerIcons;
    if (font != nullptr)
        ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
    // Only the value 1 counts as marked.
    const bool pressed = AppGuiCustomButton(label, size, marked == 1, shadow);
    ImGui::PopStyleVar(2);
    if (font != nullptr)
        ImGui::PopFont();
    return pressed;
}

bool AppGuiPlayerSeekBar(int32_t* value, int32_t first, int32_t last, const int32_t* markerA,
                         const int32_t* markerB, float markerWidth)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A null value draws nothing and reports no change.
    if (window->SkipItems || value == nullptr)
        return false;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID("##player");
    const float w = ImGui::CalcItemWidth();
    const ImRect frame(window->DC.CursorPos,
                       ImVec2(window->DC.CursorPos.x + w, window->DC.CursorPos.y + g.FontSize +
                                                               style.FramePadding.y * 2.0f));
    ImGui::ItemSize(frame, style.FramePadding.y);
    if (!ImGui::ItemAdd(frame, id, &frame))
        return false;
    const bool hovered = ImGui::ItemHoverable(frame, id);
    // A click makes this id active and focused so SliderBehavior drags it from the first frame.
    if (hovered && g.IO.MouseClicked[0]) {
        ImGui::SetActiveID(id, window);
        ImGui::SetFocusID(id, window);
        ImGui::FocusWindow(window);
    }
    const ImU32 frameColour = ImGui::GetColorU32(g.ActiveId == id ? ImGuiCol_FrameBgActive
                                                 : hovered        ? ImGuiCol_FrameBgHovered
                                                                  : ImGuiCol_FrameBg);
    ImGui::RenderNavHighlight(frame, id);
    ImGui::RenderFrame(frame.Min, frame.Max, frameColour, true, style.FrameRounding);
    ImRect grab;
    bool changed = false;
    // With last <= first there is no slider behaviour, grab or markers; the value stays untouched
    // and false is returned.
    if (last > first) {
        // The empty format string keeps the slider from drawing its value text.
        changed = ImGui::SliderBehavior(frame, id, ImGuiDataType_S32, value, &first, &last, "", 0, &grab);
        if (changed)
            ImGui::MarkItemEdited(id);
        if (grab.Max.x > grab.Min.x)
            window->DrawList->AddRectFilled(grab.Min, grab.Max,
                                            ImGui::GetColorU32(g.ActiveId == id ? ImGuiCol_SliderGrabActive
                                                                                : ImGuiCol_SliderGrab),
                                            style.GrabRounding);
        // The markers; none for an empty range (no finite position).
        const float span = static_cast<float>(last - first);
        const ImU32 mk = AppGuiGetColorU32(g.ActiveId == id ? AppGuiCol_PlaybackButtonMarkedActive
                                                            : AppGuiCol_PlaybackButtonMarked);
        if (markerA != nullptr) {
            // With a 400-pixel frame and a span of 1000, a marker at 250 lands 100 pixels from the
            // left edge.
            const float x = frame.Min.x + static_cast<float>(*markerA) * frame.GetWidth() / span;
            if (std::isfinite(x))
                window->DrawList->AddRectFilled(ImVec2(x, frame.Min.y), ImVec2(x + markerWidth, frame.Max.y), mk,
                                                style.GrabRounding);
        }
        if (markerB != nullptr) {
            const float x = frame.Min.x + static_cast<float>(*markerB) * frame.GetWidth() / span;
            if (std::isfinite(x))
                window->DrawList->AddRectFilled(ImVec2(x - markerWidth, frame.Min.y), ImVec2(x, frame.Max.y), mk,
                                                style.GrabRounding);
        }
    }
    return changed;
}

void AppGuiShowPlayer(CDataSourceOrvane& ds)
{
    PlayerModel& p = appPlayer;
    // The playback thread and file info are dereferenced without checks, so the data source must
    // have both when the player is shown.
    CAppPlaybackThread& th = *ds._pPlaybackThread;
    const PlaybackFileInfo& info = *ds._pPlaybackInfo;

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The window is placed 199 pixels from the left and 85 pixels tall at the bottom; the top is
    // truncated to a whole pixel, so a work height of 768.5 gives 683.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 199.0f, vp->WorkPos.y + static_cast<float>(
                                                                             static_cast<int>(vp->WorkSize.y - 85.0f))));
    ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x - 199.0f, 85.0f));
    ImGuiWindowClass wc;
    wc.DockNodeFlagsOverrideSet = ImGuiDockNodeFlags_NoSplit | ImGuiDockNodeFlags_NoDockingOverMe |
                                  ImGuiDockNodeFlags_NoResizeY;
    ImGui::SetNextWindowClass(&wc);
    const bool visible = ImGui::Begin(kPlayerTitle, &bAppGuiPlayerOpen,
                                      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove);
    // Focus is requested each frame while the thread reports fresh data, and the request ends on
    // the first frame it does not.
    if (p.bFrontRequest) {
        ImGui::SetWindowFocus();
        p.bFrontRequest = th.bFresh.load();
    }
    appGuiSettings.bPanelPlayerOpen = true;

    // BeginFrame must run before anything below reads the model this frame.
    p.BeginFrame(ds, bForceStatusChange);
    const PlayerStep step = p.Step(ds);
    // Read once, so every control this frame is disabled by the same state.
    const bool saving = p.Saving();

    if (visible) {
        // File line.
        char kb[48], total[48];
        // Integer division: 1536 bytes show as 1 kB.
        FormatU64WithGrouping(info.ulPayloadBytes / 1024, kb, sizeof kb);
        FormatMilliseconds(info.ulTotalMs, total, sizeof total);
        ImGui::Text("File: '%s' (%s kB, %s)", FileName(info.szPath), kb, total);
        AppStateItemIn(kPlayerTitle, "file");
        // The tooltips of the read-outs (the file's whole path, the formats
        // of the date and the time, the seek bar's use, the unit of the
        // durations) complete what the strip shows and show whatever the
        // "Show Tooltips" setting says; only the buttons' follow it.
        char path[sizeof info.szPath + 16];
        std::snprintf(path, sizeof path, "Path: '%s'", info.szPath);
        AppGuiReadoutTooltip(path);
        // Integer division of the position: 2500 ms adds 2 seconds to the start time.
        const time_t at = static_cast<time_t>(info.llStartTime + p.pos.ms / 1000);
        struct tm local {};
        char date[32] = "", clock[32] = "";
        // If the conversion fails, the date and time stay empty strings.
        if (localtime_r(&at, &local) != nullptr) {
            std::strftime(date, sizeof date, "%d/%m/%Y", &local);
            std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        }
        ImGui::SameLine();
        ImGui::Text("  Date: %s", date);
        AppStateItemIn(kPlayerTitle, "date");
        AppGuiReadoutTooltip("(dd/mm/yyyy)");
        ImGui::SameLine();
        ImGui::Text("  Time: %s Local", clock);
        AppStateItemIn(kPlayerTitle, "time");
        AppGuiReadoutTooltip("(hh:mm:ss)");

        // Seek bar.
        int32_t v = p.pos.index;
        ImGui::BeginDisabled(saving);
        ImGui::PushItemWidth(ImGui::GetWindowWidth() * 0.8f);
        const bool moved = AppGuiPlayerSeekBar(&v, th.nMkFirst, th.nMkLast, &p.markA.index, &p.markB.index, 2.0f);
        ImGui::PopItemWidth();
        AppStateItemIn(kPlayerTitle, "seek");
        AppGuiReadoutTooltip("Drag the cursor (within the markers) to move where you want to play the file.");
        ImGui::EndDisabled();
        char totalText[64] = "", totalUnit[64] = "";
        FormatDurationMs(info.ulTotalMs, totalText, sizeof totalText, totalUnit, sizeof totalUnit);
        ImGui::SameLine();
        ImGui::Text(" %s/%s", p.pos.text, totalText);
        AppStateItemIn(kPlayerTitle, "total");
        AppGuiReadoutTooltip(totalUnit);

        // Buttons.
        const float rowY = ImGui::GetCursorPosY();
        ImGui::BeginDisabled(saving);
        if (Transport(kIconBackward, "BACKWARD", ImVec2(50, 20), false))
            p.Backward(ds);
        AppGuiTooltipF("BACKWARD\nMove the cursor position %.3f sec backward (1/%i of the file).", step.seconds,
                       step.k);
        ImGui::SameLine();
        // The play glyph shows when stopped, the pause glyph while playing or paused, and the
        // button is marked only while paused.
        const int playCode = p.Paused() || p.Playing() ? kIconPause : kIconPlay;
        if (Transport(p.Stopped() ? kIconPlay : playCode, "PLAY", ImVec2(50, 20), p.Paused()))
            p.PlayPause(ds);
        AppGuiTooltip("PLAY/PAUSE\nToggle the button to play or pause the file.");
        ImGui::SameLine();
        if (Transport(kIconStop, "STOP", ImVec2(50, 20), false))
            p.Stop(ds);
        AppGuiTooltip("STOP\nStop playing the file.");
        ImGui::SameLine();
        if (Transport(kIconForward, "FORWARD", ImVec2(50, 20), false))
            p.Forward(ds);
        AppGuiTooltipF("FORWARD\nMove the cursor position %.3f sec forward (1/%i of the file).", step.seconds, step.k);
        ImGui::EndDisabled();
        // LOOP stays enabled during a save.
        ImGui::SameLine();
        if (Transport(kIconLoop, "LOOP", ImVec2(50, 20), p.Looping()))
            p.ToggleLoop(ds);
        AppGuiTooltip("LOOP\nToggle the loop-function. When the loop-function is enable file is never-ending played.");
        ImGui::SameLine();
        ImGui::TextUnformatted("           ");
        ImGui::SameLine();
        ImGui::BeginDisabled(saving);
        // SAVE is marked while a save runs and is disabled at the same time.
        if (Transport(kIconSave, "SAVE", ImVec2(30, 20), saving))
            p.Save(ds);
        AppGuiTooltipF("SAVE\nSave to file from marker A (%.3f sec) to marker B (%.3f sec).",
                       static_cast<double>(p.markA.ms) / 1000.0, static_cast<double>(p.markB.ms) / 1000.0);
        ImGui::EndDisabled();
        MarkerButton(ds, p, false, rowY);
        MarkerButton(ds, p, true, rowY);
        char seg[48], segTime[48], text[120];
        // When marker B lies before A, the negative size and time are clamped to zero.
        const int64_t bytes = p.markB.offset - p.markA.offset;
        const int64_t ms = p.markB.ms - p.markA.ms;
        FormatU64WithGrouping(static_cast<uint64_t>(bytes > 0 ? bytes : 0) / 1024, seg, sizeof seg);
        FormatMilliseconds(static_cast<uint64_t>(ms > 0 ? ms : 0), segTime, sizeof segTime);
        std::snprintf(text, sizeof text, "(%s kB, %s)", seg, segTime);
        LoweredText(text, rowY);

        // The seek bar's value is applied only when the bar reported a change.
        if (moved)
            p.SeekBar(v);
    } else {
        // When the window is hidden, the markers are still rounded so the model stays current.
        p.RoundMarker(ds, p.markA);
        p.RoundMarker(ds, p.markB);
    }
    p.Resolve(ds);

    // Export of the A-B segment.
    if (p.bSaveDialogOpen) {
        const char* path = AppGuiFileDialog(&p.bSaveDialogOpen, ".kx4", true);
        // A null path with the dialog closed is passed as a cancel; a null path while the dialog
        // is still open is not.
        p.SaveDialogResult(ds, path, path == nullptr && !p.bSaveDialogOpen);
    }
    // These run every frame, whether or not the window or the dialog is shown.
    p.AfterSave(ds);
    p.EndOfRange(ds);

    if (p.bErrorOpen)
        AppGuiPopup("Error!", p.errorText.c_str(), &p.bErrorOpen, kAppPopupOk);
    // The dock space is submitted on every frame, even when the window is hidden.
    ImGui::DockSpace(ImGui::GetID("dockSpacePlayer"), ImVec2(0, 0), ImGuiDockNodeFlags_PassthruCentralNode);
    ImGui::End();
}

void AppGuiPlayerRegisterState(CDataSourceOrvane* ds)
{
    // The lambda keeps the data-source pointer; thread fields are written only when the source and
    // its thread are present.
    AppStateAddSection("player", [ds](AppJsonWriter& j) {
        const PlayerModel& p = appPlayer;
        auto mark = [&j](const char* name, const PlayerMark& m) {
            j.BeginObject(name);
            j.Int("index", m.index);
            j.Int("offset", m.offset);
            j.Int("ms", m.ms);
            j.String("text", m.text);
            j.EndObject();
        };
        j.BeginObject();
        j.Bool("open", bAppGuiPlayerOpen);
        j.Int("flags", p.nFlags);
        j.Bool("stopped", p.Stopped());
        j.Bool("playing", p.Playing());
        j.Bool("paused", p.Paused());
        j.Bool("loop", p.Looping());
        j.Bool("saving", p.Saving());
        j.Bool("saveDialogOpen", p.bSaveDialogOpen);
        j.Bool("error", p.bErrorOpen);
        j.String("errorText", p.errorText);
        mark("position", p.pos);
        mark("markerA", p.markA);
        mark("markerB", p.markB);
        if (ds != nullptr && ds->_pPlaybackThread != nullptr) {
            const CAppPlaybackThread& th = *ds->_pPlaybackThread;
            j.Int("rangeFirst", th.nMkFirst);
            j.Int("rangeLast", th.nMkLast);
            j.Int("step", th.nMkStep);
            j.Bool("threadActive", th.IsActive());
            j.Bool("threadPause", th.bPause.load());
            j.Bool("threadLoop", th.bLoop.load());
            j.Int("threadPosition", static_cast<int64_t>(th.GetPosition()));
            j.Int("payloadBytes", static_cast<int64_t>(ds->_pPlaybackInfo->ulPayloadBytes));
            j.Int("packetBytes", static_cast<int64_t>(ds->_pPlaybackInfo->uPacketBytes));
        }
        j.EndObject();
    });
}
