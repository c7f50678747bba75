// The left control column of a channel window: frequency block, front end,
// tuning options, channel spectrum and waterfall settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <imgui.h>

#include "app/panels/AppGuiColumnLayout.h"
#include "app/style/AppGuiFonts.h"
#include "app/style/AppGuiStyle.h"
#include "app/settings/AppSettings.h"
#include "app/style/AppGuiTooltip.h"
#include "app/testaids/AppStateDump.h"
#include "base/AppFormat.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle2.h"
#include "dsp/kalvexdsp/channel/ZoomTable.h"
#include "app/core/AppGuiFrameShared.h"
#include "ui/ImGuiCompat.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/window/TuningTables.h"
#include "source/DataSourceOrvane.h"
#include "source/FrontEndBlock.h"

namespace {

// Steps of the dB/div box, index 0 to 5. A setting that matches none of them shows as 1, and on
// the next frame it is replaced by 1 if the reference level is in range.
constexpr float kDbPerDiv[] = {1, 2, 5, 10, 15, 20};
// Indices into set.headerOpen, which remembers whether each collapsing header is open.
constexpr int kHeaderFrontEnd = 0, kHeaderTuning = 1, kHeaderSpectrum = 2, kHeaderWaterfall = 3;
// (4 is the Geo Plotter's.)
constexpr int kHeaderDabGraphs = 5;
// Height of the row of the step buttons, "Mem" and "C" under the read-out.
constexpr float kFrequencyRowHeight = 20.0f;

// The wheel over the last item: one step per frame the wheel turns (up
// positive, inverted by the setting), 0 when it is not hovered. The wheel is
// claimed while the item is hovered: the library leaves the window
// unscrolled when the wheel turns over it in the next frame.
int WheelStep()
{
    // Returns at once when the item is not hovered, so the wheel is left to scroll the window.
    if (!ImGui::IsItemHovered())
        return 0;
    ImGuiCompat::ClaimMouseWheel();
    // Only the sign is used, so a fast turn still moves one step per frame.
    const float wv = ImGuiCompat::ItemMouseWheel(appGuiSettings.bInvertMouseWheel);
    // For example, a reading of 2.5 gives 1, -0.3 gives -1 and 0 gives 0.
    return wv > 0 ? 1 : wv < 0 ? -1 : 0;
}

// A read-only value box that the wheel steps; returns the wheel's step.
int ValueBox(const char* id, const char* text, float width)
{
    ImGui::SetNextItemWidth(width);
    // InputText needs a writable buffer, so the text is copied. Text longer than 63 characters is
    // cut by snprintf. Read-only means typing never changes the shown value.
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s", text);
    ImGui::InputText(id, buf, sizeof(buf), ImGuiInputTextFlags_ReadOnly);
    return WheelStep();
}

// A slider of whole numbers lo ... hi, 120 pixels wide, that the wheel steps
// by one within lo ... hi; recorded as the item `item`. True when the value
// changed. (A disabled slider is not hovered and leaves the wheel alone.)
bool WheelSlider(const char* id, int* value, int lo, int hi, const char* format, ImGuiSliderFlags flags,
                 const std::string& item)
{
    ImGui::SetNextItemWidth(120.0f);
    // The old value is taken before the slider, so a drag and a wheel step in the same frame both
    // count towards the result.
    const int old = *value;
    ImGui::SliderInt(id, value, lo, hi, format, flags);
    AppStateItem(item.c_str());
    *value = std::clamp(*value + WheelStep(), lo, hi);
    return *value != old;
}

// Opens or closes a collapsing header and records it as "window/label". ImGuiCond_Once applies the
// stored state only the first time the header is seen. After that, `open` is overwritten every
// frame with the header's current state, so the setting follows the user's clicks.
bool Header(const std::string& window, const char* label, bool& open)
{
    ImGui::SetNextItemOpen(open, ImGuiCond_Once);
    open = ImGui::CollapsingHeader(label);
    AppStateItem((window + "/" + label).c_str());
    return open;
}

}  // namespace

// Stores the limits in the settings and rebuilds the waterfall image's colour scale. The palette
// is clamped to 0 to 2, so 5 becomes 2. Limits and keys are all assigned before Build, which then
// works from the new values.
void CAppGuiChannelSingle::SetWaterfallPalette(float minimum, float maximum, int32_t pal)
{
    set.waterfallMin = minimum;
    set.waterfallMax = maximum;
    palette = std::clamp(pal, 0, 2);
    ColorScale& s = view.image.Scale();
    s.maximum = maximum;
    s.minimum = minimum;
    const WaterfallPaletteDef& p = WaterfallPalette(palette);
    s.keyCount = p.keyCount;
    s.keys = p.keys;
    s.Build();
}

// Brings the bias bit of a VHF input in FrontEndBlock[0] into line with st->biasOn. It acts only
// for inputs 2 and 3, only with a live source, and only for values 0 or 1. Example: biasOn[3] = 1
// with byte 0x00 sets bit 0x20, giving 0x20. It sends only if the source is open, but the send
// counter rises either way. It returns true only when the bit flipped.
bool CAppGuiChannelSingle::SyncBias(GuiStatus* st, int input)
{
    if (input < 2 || input > 3 || st->nFileSource != 0 || st->biasOn[input] > 1)
        return false;
    const uint8_t bit = input == 2 ? 0x10 : 0x20;
    const bool isOn = (FrontEndBlock[0] & bit) != 0;
    if (isOn == (st->biasOn[input] != 0))
        return false;
    FrontEndBlock[0] = static_cast<uint8_t>(st->biasOn[input] ? (FrontEndBlock[0] | bit) : (FrontEndBlock[0] & ~bit));
    if (ChannelDataSource != nullptr && ChannelDataSource->_bOpened)
        ChannelDataSource->_FrontEndSend();
    ++frontEndSends;
    return true;
}

void CAppGuiChannelSingle::GuiShowFrontEnd(GuiStatus* st, int input)
{
    CDataSourceOrvane* src = ChannelDataSource;
    // With a file as the source, every control here is drawn disabled. Changes reach hardware only
    // when a source is open.
    const bool file = st->nFileSource != 0;
    const bool board = !file && src != nullptr && src->_bOpened;
    // Both inputs of a pair window use the same labels ("On##Bias" and so on), so the input number
    // keeps their IDs apart.
    ImGui::PushID(input);
    if (file)
        ImGui::BeginDisabled();
    // Pushes the attenuator and/or preselector of this input to the source, then sends the
    // front-end block. Without an open board it does nothing, but the status record has still been
    // changed by the caller.
    const auto send = [&](bool att, bool presel) {
        if (board) {
            if (att)
                src->_SetAttenuator(input);
            if (presel)
                src->_SetPreselector(input);
            src->_FrontEndSend();
            ++frontEndSends;
            std::printf("CAppGuiChannelSingle::GuiShowFrontEnd. FullScaleAmp[%d]=%10.4f\n", input,
                        src->GetChannelScale(input));
        }
    };
    // A pair window shows both inputs in columns of 80 pixels: there each
    // check box's text goes on the line below it and the attenuator steps
    // two to a line, so that every control shows whole and takes clicks.
    // Its items are named by input ("HF 1 & 2/HF2/Att 20").
    static const char* const inputNames[] = {"HF1", "HF2", "VHF1", "VHF2"};
    const bool narrow = dualInput;
    // For example, window "HF 1 & 2" and input 1 give the prefix "HF 1 & 2/HF2/". `input & 3`
    // keeps the index inside the four names.
    std::string prefix = name + "/" + (narrow ? std::string(inputNames[input & 3]) + "/" : std::string());
    // In narrow columns nothing is put on the same line, so a check box's text drops to the next
    // line.
    const auto afterBox = [narrow] {
        if (!narrow)
            ImGui::SameLine();
    };
    // The three pushes must match the PopStyleVar(3) at the end of this method.
    if (narrow) {
        // Smaller boxes and gaps: "20" and "30" side by side in 72 pixels.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 1.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(2.0f, ImGui::GetStyle().ItemInnerSpacing.y));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
    }
    // Bias exists only on the VHF inputs, 2 and 3.
    if (input >= 2) {
        bool bias = st->biasOn[input] != 0;
        // The visible text flips between On and Off, while "##Bias" keeps the widget's ID the same
        // across the flip.
        if (ImGui::Checkbox(bias ? "On##Bias" : "Off##Bias", &bias))
            st->biasOn[input] = bias ? 1 : 0;
        AppStateItem((prefix + "Bias").c_str());
        afterBox();
        ImGui::TextUnformatted("Bias");
        // Called right after the check box, so a click reaches the front end in the same frame.
        SyncBias(st, input);
    }
    ImGui::TextUnformatted("Att(dB)");
    // The status record is packed: its fields are read and written by
    // value, never through a pointer.
    int32_t attIdx = input == 0 ? st->nHf1AttIdx : input == 1 ? st->nHf2AttIdx : input == 2 ? st->nVhf1AttIdx
                                                                                             : st->nVhf2AttIdx;
    // Writes the index back into the field that matches the input; input 3 falls to the default
    // case.
    const auto setAtt = [&](int32_t v) {
        switch (input) {
        case 0: st->nHf1AttIdx = v; break;
        case 1: st->nHf2AttIdx = v; break;
        case 2: st->nVhf1AttIdx = v; break;
        default: st->nVhf2AttIdx = v; break;
        }
    };
    // The stored value is the index i, not the dB figure. HF steps are 0/10/20/30 dB and VHF steps
    // are 0/6/12/18 dB.
    static const char* const hfAtt[] = {"0", "10", "20", "30"};
    static const char* const vhfAtt[] = {"0", "6", "12", "18"};
    for (int i = 0; i < 4; ++i) {
        // In narrow mode, button 2 starts a new line, giving two rows: "0 10" and "20 30".
        if (i > 0 && !(narrow && i == 2))
            ImGui::SameLine();
        const char* label = input < 2 ? hfAtt[i] : vhfAtt[i];
        // A radio button reports a click even when it is already selected. The second test keeps
        // that click from resending an unchanged attenuator.
        if (ImGui::RadioButton(label, attIdx == i) && attIdx != i) {
            attIdx = i;
            setAtt(i);
            send(true, false);
        }
        AppStateItem((prefix + "Att " + label).c_str());
    }
    if (input < 2) {
        // HF inputs have a preselector; turning it off shows "Wideband" in the notify colour.
        uint8_t* p = input == 0 ? &st->hf1PreselOn : &st->hf2PreselOn;
        bool on = *p != 0;
        if (ImGui::Checkbox(on ? "On##presel" : "Off##presel", &on)) {
            *p = on ? 1 : 0;
            send(false, true);
        }
        AppStateItem((prefix + "Presel").c_str());
        afterBox();
        if (on)
            ImGui::TextUnformatted("Presel");
        else
            ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(AppGuiGetColorU32(AppGuiCol_NotifyText)), "Wideband");
    } else {
        uint8_t* p = input == 2 ? &st->vhf1PreampOn : &st->vhf2PreampOn;
        bool on = *p != 0;
        if (ImGui::Checkbox(on ? "On##preamp" : "Off##preamp", &on)) {
            *p = on ? 1 : 0;
            // Preamp bits in FrontEndBlock[0] are 0x40 for VHF1 and 0x80 for VHF2. They are set
            // here directly, so the send adds neither attenuator nor preselector.
            const uint8_t bit = input == 2 ? 0x40 : 0x80;
            FrontEndBlock[0] = static_cast<uint8_t>(on ? (FrontEndBlock[0] | bit) : (FrontEndBlock[0] & ~bit));
            send(false, false);
        }
        AppStateItem((prefix + "Preamp").c_str());
        afterBox();
        ImGui::TextUnformatted("Preamp");
    }
    if (narrow)
        ImGui::PopStyleVar(3);
    if (file)
        ImGui::EndDisabled();
    ImGui::PopID();
}

void CAppGuiChannelSingle::GuiShowFrontEndSection(GuiStatus* st)
{
    // A single-input window shows only its own channel's controls.
    if (!dualInput) {
        GuiShowFrontEnd(st, channel);
        return;
    }
    // The first column loses one item spacing so that both columns, with the gap between them, fit
    // in 160 pixels.
    const float w = 80.0f - ImGui::GetStyle().ItemSpacing.x;
    if (ImGui::BeginTable("tab1", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed, w);
        ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthFixed, 80.0f);
        static const char* const names[] = {"HF1", "HF2", "VHF1", "VHF2"};
        for (int k = 0; k < 2; ++k) {
            // Picks the two inputs of the channel's pair: channel 3 gives 2 and 3, channel 0 gives
            // 0 and 1.
            const int input = (channel & ~1) | k;
            ImGui::TableNextColumn();
            // Both tab bars are named "FrontEndTabBar", so the column number keeps their IDs
            // apart.
            ImGui::PushID(k);
            if (ImGui::BeginTabBar("FrontEndTabBar")) {
                if (ImGui::BeginTabItem(names[input])) {
                    GuiShowFrontEnd(st, input);
                    ImGui::EndTabItem();
                }
                ImGui::EndTabBar();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
}

void CAppGuiChannelSingle::DrawFrequencyBlock(float width)
{
    // k is the number of Hz per display unit; every value below is in display units.
    const double k = DisplayUnitHz(displayUnit);
    // Tuned frequency rounded through its text.
    char text[64];
    // Printing and reading back makes `tuned` equal to the shown read-out. For example, with k =
    // 1000, 7100123.4 Hz becomes "7100.123".
    std::snprintf(text, sizeof(text), displayUnit == 0 ? "%.0f" : "%.3f", TunedHz() / k);
    double tuned = std::atof(text);
    // Step in the display unit.
    double step = GetStepHz() / k;
    // In DAB mode with snap on, the step is fixed at 2000 display units whatever the step setting.
    if (IsDabCode() && set.snap)
        step = 2000.0;
    // The frequency selector.
    bool hovered = false;
    double value = tuned;
    const bool isFocus = AppGuiFocusList.requested == Slot();
    // Draw returns true when the user entered or stepped a value, and reports hover through
    // `hovered`.
    if (freqSel.Draw(ImVec2(width, 25.0f), value, displayUnit, step, isFocus, MemoriesManagerOpen(), hovered)) {
        // The selector returns kHz.
        const double v = value * 1000.0 / k;
        // Every tuning path here is gated by CheckFrequency, with the same Center flag passed to
        // TuneFrequency.
        if (CheckFrequency(v, set.center))
            TuneFrequency(v, set.center, set.tracking);
    }
    AppStateItem((name + "/digits").c_str());
    // The per-digit rectangles are recorded only when state items are enabled, which avoids
    // building a string per digit every frame.
    if (AppStateItemsEnabled())
        for (int d = 0; d < FrequencyDigits::kCount; ++d)
            AppStateItemRect((name + "/digit" + std::to_string(d)).c_str(), freqSel.Rect(d).upperMin,
                             freqSel.Rect(d).lowerMax);
    digitsHovered = hovered;
    AppGuiTooltipIf(hovered, "Left-Click on top/bottom for every\ndigit to change single value.\nEdit a single digit "
                                "with keyboard\nwhen it is focused.\n\nIf digits are not focused, set the\nnew "
                                "channel frequency in kHz using\nthe keyboard.\nCanc key: cancel the last entry.\n"
                                "Backspace key: delete the last digit.\nEnter key: confirm the new frequency.\n\n"
                                "Right-Click to edit frequency\nwith the Set Frequency window.\n");
    // Step buttons.
    for (int dir = -1; dir <= 1; dir += 2) {
        // With button repeat on, holding an arrow repeats the press and steps the frequency again
        // each repeat.
        ImGui::PushButtonRepeat(true);
        const bool pressed = ImGui::ArrowButton(dir < 0 ? "##Down" : "##Up", dir < 0 ? ImGuiDir_Down : ImGuiDir_Up);
        ImGui::PopButtonRepeat();
        AppStateItem((name + (dir < 0 ? "/Down" : "/Up")).c_str());
        if (pressed) {
            const double nv = tuned + dir * step;
            // Compares in whole Hz, so a step too small to change the rounded Hz value does
            // nothing. For example, 7100.123 kHz plus 0.0001 rounds to the same Hz and is ignored.
            if (std::llround(nv * k) != std::llround(tuned * k)) {
                std::printf("frq changed from step buttons %.3f -> %.3f!!!!\n", tuned, nv);
                if (CheckFrequency(nv, set.center))
                    TuneFrequency(nv, set.center, set.tracking);
                _columnChanged = true;
            }
        }
        // Keeps the next button on the same row, so Mem follows the arrows.
        ImGui::SameLine();
    }
    // The memories button.
    DrawMemButton();
    AppStateItem((name + "/Mem").c_str());
    ImGui::SameLine();
    // Copy the partner's frequency.
    if (!dualInput) {
        // The partner is the other channel of the pair (0↔1, 2↔3). The C button appears only while
        // the partner is in the focus list.
        const int partner = channel ^ 1;
        const auto& ids = AppGuiFocusList.ids;
        if (std::find(ids.begin(), ids.end(), partner) != ids.end()) {
            if (ImGui::Button("C", ImVec2(20, 20))) {
                // The partner's frequency is its DDC frequency plus its last offset, converted to
                // display units.
                const double f = (status->dDDCFreq[partner] + ChannelLastOffset[partner]) / k;
                if (CheckFrequency(f, set.center))
                    TuneFrequency(f, set.center, set.tracking);
            }
            AppStateItem((name + "/C").c_str());
            // Channel 0 names "HF 2", 1 names "HF 1", 2 names "VHF 2" and 3 names "VHF 1".
            AppGuiTooltipF("Copy and paste the %sHF %d frequency.\n", channel >= 2 ? "V" : "",
                           (channel & 1) == 0 ? 2 : 1);
            ImGui::SameLine();
        }
    }
    DrawUnitLabel();
}

void CAppGuiChannelSingle::DrawUnitLabel()
{
    // The unit of the read-out, in the small font, ending at the column's
    // right edge, on the baseline of the labels of the buttons before it
    // (a label is centred on the row in the normal font).
    const ImFont* normal = ImGui::GetFont();
    // For example, on a 20-pixel row with a 14-pixel line height, the baseline is 3 pixels plus
    // the normal font's ascent.
    const float baseline = (kFrequencyRowHeight - ImGui::GetTextLineHeight()) * 0.5f + normal->Ascent;
    // If the small font is not loaded, the label uses the current font instead.
    ImFont* smallFont = AppGuiFonts.fontConsola13;
    if (smallFont != nullptr)
        ImGui::PushFont(smallFont);
    const float rowY = ImGui::GetCursorPosY();
    const float width = ImGui::CalcTextSize("kHz").x;
    // Moves right by the free width minus the text width, never by a negative amount, so the text
    // ends at the column's edge.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - width));
    // Lowers the text by the difference in ascent, so the small font sits on the same baseline as
    // the buttons' labels.
    ImGui::SetCursorPosY(rowY + std::max(0.0f, baseline - ImGui::GetFont()->Ascent));
    ImGui::TextUnformatted("kHz");
    AppStateItem((name + "/kHz").c_str());
    // Records whichever font actually drew the label.
    unitLabelFont = ImGui::GetFont();
    if (smallFont != nullptr)
        ImGui::PopFont();
}

void CAppGuiChannelSingle::DrawTuningOptions()
{
    // In DAB mode with snap on, the step controls are disabled, since the step is fixed there.
    const bool dabSnap = IsDabCode() && set.snap;
    ImGui::SeparatorText("Step");
    if (dabSnap)
        ImGui::BeginDisabled();
    static const char* const units[] = {"Hz", "kHz", "MHz"};
    // A stored unit outside 0 to 2 is clamped before it is used as an array index.
    const int unit = std::clamp(set.stepUnit, 0, 2);
    ImGui::SetNextItemWidth(80.0f);
    if (ImGui::BeginCombo("Unit", units[unit])) {
        for (int u = 0; u < 3; ++u)
            if (ImGui::Selectable(units[u], u == unit) && u != unit) {
                std::printf("unit measure  changed %s -> %s!!!!\n", units[unit], units[u]);
                const double v = set.stepValue;
                set.stepUnit = u;
                // Looks in the new unit's table for an entry with the same number, or falls back
                // to index 0. The table ends at the first negative value. Numbers, not Hz, are
                // compared, so "5 kHz" becomes "5 Hz" if that entry exists.
                set.stepIndex = 0;
                const StepEntry* t = StepTable(u);
                for (int i = 0; t[i].value >= 0; ++i)
                    if (t[i].value == v)
                        set.stepIndex = i;
                set.stepValue = t[set.stepIndex].value;
                // Retunes at the current frequency after the step changes, under the same check as
                // every other tuning path.
                const double f = TunedHz() / DisplayUnitHz(displayUnit);
                if (CheckFrequency(f, set.center))
                    TuneFrequency(f, set.center, set.tracking);
            }
        ImGui::EndCombo();
    }
    const StepEntry* t = StepTable(set.stepUnit);
    // Clamped so a stale index cannot read past the current table.
    const int idx = std::clamp(set.stepIndex, 0, StepTableSize(set.stepUnit) - 1);
    ImGui::SetNextItemWidth(80.0f);
    if (ImGui::BeginCombo("Value##step", t[idx].label)) {
        for (int i = 0; t[i].value >= 0; ++i)
            if (ImGui::Selectable(t[i].label, i == idx) && i != idx) {
                set.stepIndex = i;
                set.stepValue = t[i].value;
                std::printf("update freq from STEP\n");
                const double f = TunedHz() / DisplayUnitHz(displayUnit);
                if (CheckFrequency(f, set.center))
                    TuneFrequency(f, set.center, set.tracking);
            }
        ImGui::EndCombo();
    }
    if (dabSnap)
        ImGui::EndDisabled();

    ImGui::SeparatorText("Tuning Mode");
    const bool dabCode = IsDabCode();
    bool c = set.center;
    // DAB forces Center on in the settings every frame, not just in the check box.
    if (dabCode)
        set.center = c = true;  // in DAB mode Center is on, checked and disabled
    ImGui::BeginDisabled(dabCode || IsRecording());
    if (ImGui::Checkbox("Center", &c)) {
        set.center = c;
        // Center and Tracking are exclusive: turning either one on turns the other off.
        if (c)
            set.tracking = false;
        const double f = TunedHz() / DisplayUnitHz(displayUnit);
        if (CheckFrequency(f, c))
            TuneFrequency(f, c, set.tracking);
        std::printf("update freq from CF\n");
        _columnChanged = true;
    }
    AppStateItem((name + "/Center").c_str());
    AppGuiTooltip("Moves tuning to the center of the spectrum.\n\nWhen enabled, the tuning frequency is\nalways at the "
                  "center of the spectrum.\n");
    ImGui::EndDisabled();
    ImGui::SameLine();
    bool tr = set.tracking;
    ImGui::BeginDisabled(dabCode);
    if (ImGui::Checkbox("Tracking", &tr)) {
        set.tracking = tr;
        if (tr)
            set.center = false;
        const double f = TunedHz() / DisplayUnitHz(displayUnit);
        if (CheckFrequency(f, set.center))
            TuneFrequency(f, set.center, tr);
        std::printf("update freq from trak\n");
        _columnChanged = true;
    }
    AppStateItem((name + "/Tracking").c_str());
    AppGuiTooltip("When enabled, keeps still the tuning frequency even over dragging.\n");
    ImGui::EndDisabled();

    const double tuned = TunedHz();
    // The title reads "Airband" only when the frequency is between 117.965 and 137.01 MHz and the
    // step is exactly 8300 Hz.
    const char* snapTitle = dabCode ? "Snap (DAB)"
                            : (tuned >= 117965000.0 && tuned <= 137010000.0 && GetStepHz() == 8300) ? "Snap (Airband)"
                                                                                                    : "Snap";
    ImGui::SeparatorText(snapTitle);
    bool sn = set.snap;
    if (ImGui::Checkbox(sn ? "On##snap" : "Off##snap", &sn)) {
        const double f = tuned / DisplayUnitHz(displayUnit);
        // The snap setting is stored only when the frequency passes the check; otherwise the check
        // box shows the old state on the next frame.
        if (CheckFrequency(f, set.center)) {
            set.snap = sn;
            TuneFrequency(f, set.center, set.tracking);
            std::printf("update freq from snap\n");
            _columnChanged = true;
        }
    }
    AppStateItem((name + "/Snap").c_str());
    AppGuiTooltip(
        "Rounds continuously the tuning frequency to the nearest step value.\nUseful when tuning with the mouse "
        "on channel spectrum and waterfall.\n");
    ImGui::SameLine();
    ImGui::BeginDisabled(dabCode && set.snap);
    if (ImGui::Button("Snap", ImVec2(40, 20))) {
        // A one-off snap: snap is forced on and the suspension cleared for a single TuneFrequency,
        // then both are restored, so the stored settings stay as they were.
        const bool s0 = set.snap, s1 = snapSuspended;
        set.snap = true;
        snapSuspended = false;
        const double f = tuned / DisplayUnitHz(displayUnit);
        TuneFrequency(f, set.center, set.tracking);
        set.snap = s0;
        snapSuspended = s1;
        std::printf("update snap step\n");
    }
    AppGuiTooltip(
        "Rounds once the tuning frequency to the nearest step value.\nUseful to perform single snap when doing "
        "fine tuning from the IF spectrum.\n");
    ImGui::EndDisabled();
    ImGui::SeparatorText("Tuning Range");
    // The other VHF channel's frequency: channel 2 looks at 3, and any other channel looks at 2.
    const double other = status->dDDCFreq[channel == 2 ? 3 : 2];
    ImGui::TextUnformatted(TuningRangeText(channel, status->vhf1Enable != 0, status->vhf2Enable != 0, other));
}

void CAppGuiChannelSingle::DrawChannelSpectrumSection()
{
    const bool dabCode = IsDabCode();
    ImGui::SeparatorText("General");
    ImGui::BeginDisabled(dabCode);
    // Averaging is stored as a float but edited as whole numbers from 1 to 20.
    int avg = static_cast<int>(set.channelSpectrumAveraging);
    if (WheelSlider("AVG##avgmain", &avg, 1, 20, "%d", ImGuiSliderFlags_NoInput, name + "/Channel Spectrum/AVG"))
        set.channelSpectrumAveraging = static_cast<float>(avg);
    // The blanker level can be changed only while the blanker is on.
    ImGui::BeginDisabled(!channelNbOn);
    int nb = set.noiseBlankerLevel;
    if (WheelSlider("##noiseb", &nb, 8, 40, "Noise Blanker %d", 0, name + "/Channel Spectrum/Noise Blanker"))
        set.noiseBlankerLevel = nb;
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Toggle colours while the noise blanker is on.
    const bool nbOn = channelNbOn;
    if (nbOn) {
        ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, AppGuiGetColorU32(AppGuiCol_CustomButtonHovered));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, AppGuiGetColorU32(AppGuiCol_CustomButtonActive));
    }
    if (ImGui::Button("NB", ImVec2(40, 20)))
        channelNbOn = !channelNbOn;
    if (nbOn)
        ImGui::PopStyleColor(3);
    AppStateItem((name + "/Channel Spectrum/NB").c_str());
    // Closes the DAB disable that covers the whole General group.
    ImGui::EndDisabled();

    // Span/NBW: the zoom rows after the full-span one.
    ImGui::SeparatorText("Span/NBW (Hz)");
    const int32_t rateIdx = RateIndex();
    // A negative rate index falls back to table 3.
    const ZoomTableRow* zt = ZoomTable(rateIdx < 0 ? 3 : rateIdx, dabCode);
    int rows = 0;
    // Counts the rows up to the terminating row with zoom 0. A null table gives 0 rows, and the
    // span control is then not drawn.
    while (zt != nullptr && zt[rows].zoom != 0)
        ++rows;
    // Row 0 is the full span and is never offered. With no matching row, row 1 is shown.
    int cur = 1;
    for (int r = 1; r < rows; ++r)
        if (zt[r].zoom == zoomFactor && zt[r].fraction == spanFraction) {
            cur = r;
            break;
        }
    if (rows > 1) {
        char label[64];
        const ZoomTableRow& e = zt[cur];
        // Span in kHz and NBW (bin width times nbwFactor), each to one decimal. For example, span
        // 16000 gives 0.01*16000+0.5 = 160.5, cut to 160, shown as "16.0k". Bin width 3.90625 with
        // factor 1 gives 39.56, cut to 39, shown as "3.9".
        std::snprintf(label, sizeof(label), "%.1fk/%.1f", 0.1 * static_cast<int>(0.01 * e.span + 0.5),
                      0.1 * static_cast<int>(10.0 * e.binWidth * nbwFactor + 0.5));
        // An entry is chosen only by the user: a span set elsewhere (the
        // zoom rectangle) that is no entry of the list shows the first one
        // but stays.
        int sel = cur;
        bool chosen = false;
        // The left arrow moves to a higher row, up to rows-1. The right arrow and a wheel turn up
        // move towards row 1.
        if (ImGui::ArrowButton("_zDown", ImGuiDir_Left)) {
            sel = std::min(rows - 1, sel + 1);
            chosen = true;
        }
        ImGui::SameLine();
        // The column's width less the right arrow: "1600.0k/1958.2" fits.
        spanLabelWidth = ImGui::CalcTextSize(label).x + 2.0f * ImGui::GetStyle().FramePadding.x;
        // The box takes the remaining width less one arrow button and one spacing.
        const int wheel = ValueBox("##zoombtn", label,
                                   ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() -
                                       ImGui::GetStyle().ItemSpacing.x);
        AppStateItem((name + "/Span").c_str());
        if (wheel > 0)
            sel = std::max(1, sel - 1);
        else if (wheel < 0)
            sel = std::min(rows - 1, sel + 1);
        chosen = chosen || wheel != 0;
        ImGui::SameLine();
        if (ImGui::ArrowButton("_zUp", ImGuiDir_Right)) {
            sel = std::max(1, sel - 1);
            chosen = true;
        }
        if (chosen) {
            // The chosen row is recorded even when unchanged. The change flag rises only when zoom
            // or fraction differ, and the row is applied at the end of GuiShowControls.
            _columnZoomRow = sel;
            if (zt[sel].fraction != spanFraction) {
                std::printf("span changed %.2f -> %.2f!!!!\n", spanFraction, zt[sel].fraction);
                _columnChanged = true;
            }
            if (zt[sel].zoom != zoomFactor) {
                std::printf("zoom changed x%i -> x%i!!!!\n", zoomFactor, zt[sel].zoom);
                _columnChanged = true;
            }
        }
    }
    bool ac = set.autoCenter;
    // Auto Center cannot be changed while Center is on.
    ImGui::BeginDisabled(set.center);
    if (ImGui::Checkbox("Auto Center", &ac)) {
        set.autoCenter = ac;
        _columnChanged = true;
    }
    AppGuiTooltip("Moves tuning to the center of the spectrum when changing span.\n\nWhen enabled and changing span, "
                  "the tuning frequency\nis always put back at the center of the spectrum.\n");
    ImGui::EndDisabled();

    ImGui::SeparatorText("Graphics");
    // Height.
    {
        // Maps a height fraction of 0.1 to 1.0 to an index from 0 to 9. For example, 0.5 gives 4
        // and the label "50%". A fraction of 0.55 rounds to 6, giving index 5 and "60%", and is
        // written back only once the index changes.
        int hi = std::clamp(static_cast<int>(std::lround(set.heightFraction * 10.0f)) - 1, 0, 9);
        char label[16];
        std::snprintf(label, sizeof(label), "%d%%", (hi + 1) * 10);
        const int old = hi;
        if (ImGui::ArrowButton("_pDown", ImGuiDir_Left))
            hi = std::max(0, hi - 1);
        ImGui::SameLine();
        hi = std::clamp(hi + ValueBox("##heightbtn", label, 50.0f), 0, 9);
        AppStateItem((name + "/Height").c_str());
        ImGui::SameLine();
        if (ImGui::ArrowButton("_pUp", ImGuiDir_Right))
            hi = std::min(9, hi + 1);
        ImGui::SameLine();
        ImGui::TextUnformatted("Height");
        if (hi != old) {
            set.heightFraction = (hi + 1) * 0.1f;
            _columnChanged = true;
        }
    }
    // Reference level and scale.
    {
        float ref = set.refLevel;
        char label[16];
        std::snprintf(label, sizeof(label), "%.0f", ref);
        // The reference level moves in 10 dB steps from either the arrows or the wheel.
        if (ImGui::ArrowButton("Down", ImGuiDir_Left))
            ref -= 10.0f;
        ImGui::SameLine();
        ref += 10.0f * ValueBox("##reflev", label, 50.0f);
        AppStateItem((name + "/Ref(dBm)").c_str());
        ImGui::SameLine();
        if (ImGui::ArrowButton("Up", ImGuiDir_Right))
            ref += 10.0f;
        ImGui::SameLine();
        ImGui::TextUnformatted("Ref(dBm)");
        int si = 0;
        bool found = false;
        // The list has no repeated values, so at most one entry matches.
        for (int i = 0; i < 6; ++i)
            if (kDbPerDiv[i] == set.dbPerDiv) {
                si = i;
                found = true;
            }
        float scale = found ? set.dbPerDiv : 1.0f;
        std::snprintf(label, sizeof(label), "%.0f", scale);
        if (ImGui::ArrowButton("_Down", ImGuiDir_Left))
            si = std::max(0, si - 1);
        ImGui::SameLine();
        si = std::clamp(si + ValueBox("##scale", label, 50.0f), 0, 5);
        AppStateItem((name + "/dB/div").c_str());
        ImGui::SameLine();
        if (ImGui::ArrowButton("_Up", ImGuiDir_Right))
            si = std::min(5, si + 1);
        ImGui::SameLine();
        ImGui::TextUnformatted("dB/div");
        if (found)
            scale = kDbPerDiv[si];
        if (ref != set.refLevel || scale != set.dbPerDiv) {
            std::printf("Ref level/scale changed. RefLev %.1f -> %.1f , Scale %.1f -> %.1f\n", set.refLevel, ref,
                        set.dbPerDiv, scale);
            // Values outside -160 to 20 dBm, or a scale outside 1 to 20, are not stored, but the
            // change flag still rises. For example, Up at 20 dBm gives 30, which is dropped.
            if (ref >= -160.0f && ref <= 20.0f && scale >= 1.0f && scale <= 20.0f) {
                set.refLevel = ref;
                set.dbPerDiv = scale;
            }
            _columnChanged = true;
        }
    }
    bool ya = set.yAxis;
    if (ImGui::Checkbox("Y Axis", &ya)) {
        set.yAxis = ya;
        _columnChanged = true;
    }
}

void CAppGuiChannelSingle::DrawWaterfallSection()
{
    ImGui::SeparatorText("General");
    ImGui::BeginDisabled(IsDabCode());
    int avg = static_cast<int>(set.waterfallAveraging);
    if (WheelSlider("AVG##avgwaterfall", &avg, 1, 20, "%d", ImGuiSliderFlags_NoInput, name + "/Waterfall/AVG"))
        set.waterfallAveraging = static_cast<float>(avg);
    ImGui::EndDisabled();
    // Scroll direction is stored as the float 1 (up) or 0 (down).
    bool up = set.scroll != 0.0f;
    if (ImGui::Checkbox(up ? "Scroll Up##scroll" : "Scroll Down##scroll", &up))
        set.scroll = up ? 1.0f : 0.0f;

    ImGui::SeparatorText("Levels");
    // The limits and palette are edited as copies and applied together at the end.
    float mx = set.waterfallMax, mn = set.waterfallMin;
    int pal = palette;
    char label[16];
    std::snprintf(label, sizeof(label), "%.0f", mx);
    if (ImGui::ArrowButton("_D", ImGuiDir_Left))
        mx -= 10.0f;
    ImGui::SameLine();
    mx += 10.0f * ValueBox("##max_palette", label, 50.0f);
    AppStateItem((name + "/Max(dBm)").c_str());
    ImGui::SameLine();
    if (ImGui::ArrowButton("_U", ImGuiDir_Right))
        mx += 10.0f;
    ImGui::SameLine();
    ImGui::TextUnformatted("Max(dBm)");
    std::snprintf(label, sizeof(label), "%.0f", mn);
    if (ImGui::ArrowButton("D", ImGuiDir_Left))
        mn -= 10.0f;
    ImGui::SameLine();
    mn += 10.0f * ValueBox("##min_palette", label, 50.0f);
    AppStateItem((name + "/Min(dBm)").c_str());
    ImGui::SameLine();
    if (ImGui::ArrowButton("U", ImGuiDir_Right))
        mn += 10.0f;
    ImGui::SameLine();
    ImGui::TextUnformatted("Min(dBm)");
    ImGui::SeparatorText("Color");
    for (int p = 0; p < 3; ++p)
        if (ImGui::RadioButton(WaterfallPalette(p).name, pal == p))
            pal = p;
    // The new values are applied only if one changed, both limits lie within -160 to 20, and max
    // exceeds min. For example, max -40 with min -50 stepped up twice to -30 is rejected.
    if ((mx != set.waterfallMax || mn != set.waterfallMin || pal != palette) && mn >= -160.0f && mn <= 20.0f &&
        mx >= -160.0f && mx <= 20.0f && mx > mn)
        SetWaterfallPalette(mn, mx, pal);
}

void CAppGuiChannelSingle::DrawDabGraphsSection()
{
    static const struct {
        const char* label;
        // The graph codes are not in label order: FFT is 0, TII is 3 and CIR is 1.
        int32_t graph;
    } kGraphs[] = {{"Data Symbols FFT", 0}, {"TII Symbol FFT", 3}, {"CIR", 1}};
    for (const auto& g : kGraphs) {
        // SetDabGraph is called on every click of a button, including one already selected.
        if (ImGui::RadioButton(g.label, dabGraph == g.graph))
            SetDabGraph(g.graph);
        AppStateItem((name + "/graph/" + g.label).c_str());
    }
}

void CAppGuiChannelSingle::GuiShowControls(ImVec2 size, GuiStatus* st)
{
    // The sections below set these two values while drawing, and the end of this method reads
    // them. They must be reset first, or an earlier frame's change would be applied again.
    _columnChanged = false;
    _columnZoomRow = -1;
    AppGuiFixedHeader("Frequency", false);
    AppStateItem((name + "/Frequency").c_str());
    DrawFrequencyBlock(size.x);
    DrawMemoriesWindows();
    if (Header(name, "Front End", set.headerOpen[kHeaderFrontEnd]))
        GuiShowFrontEndSection(st);
    else if (channel >= 2)
        SyncBias(st, channel);  // the bias follows its setting with the section closed too
    if (Header(name, "Tuning Options", set.headerOpen[kHeaderTuning]))
        DrawTuningOptions();
    if (Header(name, "Channel Spectrum", set.headerOpen[kHeaderSpectrum]))
        DrawChannelSpectrumSection();
    if (Header(name, "Waterfall", set.headerOpen[kHeaderWaterfall]))
        DrawWaterfallSection();
    if (dabMode && Header(name, "DAB+ Graphs", set.headerOpen[kHeaderDabGraphs]))
        DrawDabGraphsSection();
    DrawGeoPlotterSection();

    // Into or out of DAB mode: the averages are pushed again and the zoom
    // and span come from the other zoom table.
    if (dabModeMirror != IsDabCode()) {
        lastChAvg = lastWfAvg = lastSubAvg = -1;
        const ZoomTableRow* zt = ZoomTable(RateIndex() < 0 ? 3 : RateIndex(), IsDabCode());
        // A zoom that the new table lacks is reset to 1, and the span takes row 1's fraction when
        // that row exists.
        if (FindZoomIndex(RateIndex(), zoomFactor, IsDabCode()) < 0)
            zoomFactor = 1;
        if (zt != nullptr)
            spanFraction = zt[1].zoom != 0 ? zt[1].fraction : spanFraction;
    }
    // End of the column: apply a changed span entry.
    // (The impulse response keeps its own 1502 points whatever the span.)
    if (_columnChanged && _columnZoomRow > 0 && !IsCirGraph()) {
        const ZoomTableRow* zt = ZoomTable(RateIndex() < 0 ? 3 : RateIndex(), IsDabCode());
        const ZoomTableRow& e = zt[_columnZoomRow];
        // The entry is compared with the last applied fraction, not with spanFraction, which the
        // guard below may leave unchanged.
        if (e.fraction != appliedSpanFraction || e.zoom != zoomFactor) {
            // With Auto Center on, the tuning is recentred before the zoom changes.
            if (set.autoCenter) {
                const double f = TunedHz() / DisplayUnitHz(displayUnit);
                if (CheckFrequency(f, true))
                    TuneFrequency(f, true, set.tracking);
            }
            zoomFactor = e.zoom;
            // The view span moves only for fractions above 0.5 and up to 1, and a centre point
            // from 64 to 2048. For example, 0.75 gives a span of 1536, and with view.n at 2048 the
            // first point is 256.
            if (e.fraction != spanFraction && e.fraction > 0.5f && e.fraction <= 1.0f && view.centrePoint >= 64 &&
                view.centrePoint <= 2048) {
                spanFraction = e.fraction;
                view.span = 2048.0f * e.fraction;
                view.first = (view.n - view.span) / 2.0f;
                view.UpdateFreqAxis();
            }
            // Recorded even when the guard skipped the span, so the same entry is not retried
            // every frame.
            appliedSpanFraction = e.fraction;
            redraw = true;
        }
    }
    // Updated last, so the DAB switch check above sees each change exactly once.
    dabModeMirror = IsDabCode();
}
