// The pair window's own controls after the single window's column:
// "Decorrelation" (preprocessing of the two inputs and the bandwidth of the
// covariance estimate) and "Blending" (how the two are combined), with the
// manual blend's colour picker, docked or in its own window. Every write
// into the pair channel takes the channel's lock inside the channel's own
// operations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include <imgui.h>

#include "app/style/AppGuiStyle.h"
#include "app/style/AppGuiTooltip.h"
#include "base/AppLocaleFormat.h"
#include "app/settings/AppSettings.h"
#include "app/testaids/AppStateDump.h"
#include "dsp/kalvexdsp/channel/KalvexDspChannelSingle2.h"
#include "channel/window/AppGuiChannel.h"
#include "channel/window/PairBlend.h"

namespace {

// Radians to degrees; phi stays in radians everywhere and is converted only for the stdout log and
// the weights read-out.
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// Draws a plain ImGui button, recoloured with the three custom button colours while on is true.
// Exactly three colours are pushed and popped under the same condition, which keeps the style
// stack balanced.
bool CustomButton(const char* label, bool on, ImVec2 size)
{
    if (on) {
        ImGui::PushStyleColor(ImGuiCol_Button, AppGuiGetColorU32(AppGuiCol_CustomButton));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, AppGuiGetColorU32(AppGuiCol_CustomButtonHovered));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, AppGuiGetColorU32(AppGuiCol_CustomButtonActive));
    }
    const bool pressed = ImGui::Button(label, size);
    if (on)
        ImGui::PopStyleColor(3);
    return pressed;
}

// Tooltip for the None button. The Decorrelation buttons take their tips by index, in the order
// None, Noise, Signal, which is also the value stored in preprocessMode.
const char* const kNoneTip = "Reset to input signals.\n\nNo decorrelation operation performed\non input signals.\n";
const char* const kNoiseTip =
    "Decorrelate and normalize inputs.\n(aka signal orthonormalization)\n\nUseful for noise equalization.\nWhen "
    "selected the outputs are calculated so that\nthey are uncorrelated and with the same power.";
const char* const kSignalTip =
    "Decorrelate inputs only.\n(aka signal orthogonalization)\n\nForward the output with max power to channel 1\nand "
    "the output min power to channel 2.\n\nUseful to statically combine the antenna\nsignals in order to maximize "
    "the combination\npower and place the result on channel 1.\nUseful also to suppress a strong interfer and\nplace "
    "any residual signal on channel 2.";
// Tooltip of the BW combo that picks the bandwidth of the covariance estimate.
const char* const kBwTip =
    "Bandwidth used to evaluate the inputs covariance matrix.\n\nThe bandwidth should be approximatively set to "
    "match\nthe bandwidth where the signal power spectral density\nis stronger.\n\nProvided that the signal has been "
    "properly tuned,\nthis bandwidth could be 1 or 2 kHz for AM signals and\nfrom 10% to 50% of the expected "
    "signal bandwidth for\nFM modulated signals.\nInspect the inputs cross-correlation coefficient\nto set the "
    "optimal value. The higher the cross-\ncorrelation coefficient, the better the selected\nbandwidth.";
// Tooltip of the Rho read-out, which is shown only after calibration ends.
const char* const kRhoTip =
    "Cross-correlation factor\n\nIndicates how much the input signals\nare correlated.\n1 means very highly "
    "correlated.\n0 means not correlated.\n\nUseful to estimate if the correlation bandwidth\nhas been selected "
    "properly.\nThe higher the cross-correlation factor\nthe better the correlation bandwidth selected.";
const char* const kManualTip =
    "Blend signals manually.\n\nAmplitudes ratio and phase difference\nare set with the color picker.\nPhase "
    "difference is set with the hue wheel,\nAmplitudes ratio is set using the brightness/\nsaturation triangle.\n";
// Tooltip of the Dynamic Auto Max radio, which is offered only with preprocessing None or Noise.
const char* const kAutoMaxTip =
    "Dynamic Max Output Combining.\n\nCombine inputs (decorrelated or not) for max\noutput power, tracking "
    "dynamically the\namplitudes and the phase difference between\nthe input signals.\n\nIf noise decorrelation has "
    "been selected,\nmax output combining also maximizes the\noutput signal SNR (this is not generally true\nif noise "
    "from the input channels have not the\nsame rms power and/or are correlated.\n\nUseful to automatically track "
    "LEO satellites.\nDecorrelation/Signal is still the preferred tool\nfor non moving transmitters when noise from "
    "the\ninputs are sufficienly equal in amplitude and are\nnot correlated.";

// A hue wheel with HSV input and display. ManualPicker passes hue, saturation and value
// unconverted, so these flags must keep the fields in HSV.
const ImGuiColorEditFlags kPickerFlags = ImGuiColorEditFlags_PickerHueWheel | ImGuiColorEditFlags_InputHSV |
                                         ImGuiColorEditFlags_DisplayHSV | ImGuiColorEditFlags_NoSidePreview;

// Rectangles of the picker's hue, saturation and value fields (the row of
// inputs at the bottom of the picker of the given width: three fields and
// the small preview square) for the test aids' items.
void PickerFieldItems(const std::string& prefix, float width)
{
    // With test-aid items off, nothing is measured or recorded.
    if (!AppStateItemsEnabled())
        return;
    const ImVec2 gmin = ImGui::GetItemRectMin(), gmax = ImGui::GetItemRectMax();
    const ImGuiStyle& st = ImGui::GetStyle();
    const float square = ImGui::GetFrameHeight();
    const float inputs = width - (square + st.ItemInnerSpacing.x);
    // Each field is a third of the input strip after two inner gaps, with a minimum of 1 pixel.
    // For example, width 160, frame height 19 and spacing 4 give inputs = 160 - 23 = 137 and one =
    // floor(129 / 3) = 43, so the fields start at 0, 47 and 94.
    const float one = std::max(1.0f, std::floor((inputs - 2.0f * st.ItemInnerSpacing.x) / 3.0f));
    const char* const names[] = {"Picker H", "Picker S", "Picker V"};
    for (int k = 0; k < 3; ++k) {
        const float x0 = gmin.x + static_cast<float>(k) * (one + st.ItemInnerSpacing.x);
        // Each field spans the bottom frame-height band of the picker item just drawn, so this
        // must be called right after ManualPicker.
        AppStateItemRect((prefix + names[k]).c_str(), ImVec2(x0, gmax.y - square), ImVec2(x0 + one, gmax.y));
    }
}

}  // namespace

// Recomputes the three blend weights from the current hue, saturation and value, keeps them in a1,
// a2 and phi for the read-out and Null<->Max, logs both triples to stdout, and pushes them into
// the pair channel.
void CAppGuiChannelSingle2::SetManualBlend()
{
    const PairWeights w = PairManualWeights(hue, saturation, value);
    a1 = w.a1;
    a2 = w.a2;
    phi = w.phi;
    std::printf("h = %.3f   s = %.3f  v = %.3f\n", hue, saturation, value);
    std::printf("a1 = %.3f   a2 = %.3f  phi = %6.1f\n", a1, a2, phi * kRadToDeg);
    static_cast<CKalvexDspChannelSingle2*>(dsp.get())->SetBlendCoefficients(a1, a2, phi);
}

bool CAppGuiChannelSingle2::ManualPicker(float width)
{
    // The picker works on hue, saturation and value directly, so that a hue
    // set at saturation 0 (no colour) is not lost on the way through RGB.
    float hsv[3] = {hue, saturation, value};
    ImGui::SetNextItemWidth(width);
    // True only on a frame where the user edits a field. Only then are the values clamped to [0,1]
    // and the blend recomputed.
    const bool changed = ImGui::ColorPicker3("##", hsv, kPickerFlags);
    if (changed) {
        hue = std::clamp(hsv[0], 0.0f, 1.0f);
        saturation = std::clamp(hsv[1], 0.0f, 1.0f);
        value = std::clamp(hsv[2], 0.0f, 1.0f);
        SetManualBlend();
    }
    return changed;
}

void CAppGuiChannelSingle2::GuiShowControls(ImVec2 size, GuiStatus* st)
{
    // The single window's column is drawn first, so these sections appear under it.
    CAppGuiChannelSingle::GuiShowControls(size, st);
    auto* pair = static_cast<CKalvexDspChannelSingle2*>(dsp.get());
    const std::string prefix = name + "/";

    // Decorrelation.
    ImGui::SetNextItemOpen(decorrelationOpen, ImGuiCond_Once);
    // ImGuiCond_Once applies the stored state only on the first frame. After that, the header's
    // own state is written back, so the field follows the user's clicks.
    decorrelationOpen = ImGui::CollapsingHeader("Decorrelation");
    AppStateItem((prefix + "Decorrelation").c_str());
    if (decorrelationOpen) {
        static const char* const names[] = {"None", "Noise", "Signal"};
        const char* const tips[] = {kNoneTip, kNoiseTip, kSignalTip};
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                ImGui::SameLine();
            // As wide as its text: the three fit the 160-pixel column.
            const float bw = ImGui::CalcTextSize(names[i]).x + 2.0f * ImGui::GetStyle().FramePadding.x;
            // Clicking the button that is already active still calls Preprocess with the same
            // mode.
            if (CustomButton(names[i], preprocessMode == i, ImVec2(bw, 22))) {
                preprocessMode = i;
                pair->Preprocess(i);
            }
            AppStateItem((prefix + names[i]).c_str());
            AppGuiTooltip(tips[i]);
        }
    }
    // The BW combo stays visible with the header collapsed while any decorrelation is active,
    // because the bandwidth then affects the output.
    if (preprocessMode != 0 || decorrelationOpen) {
        // Only the label falls back to entry 0 when covBwIndex is out of range (for example -1).
        // The highlight below uses the raw index, so no entry is highlighted.
        const int shown = covBwIndex >= 0 && covBwIndex < kPairBandwidths ? covBwIndex : 0;
        if (ImGui::BeginCombo("BW", PairBandwidthList[shown].label)) {
            for (int i = 0; i < kPairBandwidths; ++i) {
                if (ImGui::Selectable(PairBandwidthList[i].label, i == covBwIndex)) {
                    covBwIndex = i;
                    // Converts the table index together with the source rate index into the
                    // channel's correlation value. Reselecting an entry that yields the current
                    // value leaves the channel untouched.
                    const float b = PairCorrelationBTc(i, st->srchanidx);
                    if (b != pair->GetCorrelationBTc()) {
                        pair->SetCorrelationBTc(b);
                        // A new bandwidth restarts the calibration.
                        if (preprocessMode == 1 || preprocessMode == 2)
                            pair->Preprocess(preprocessMode);
                    }
                }
                AppStateItem((prefix + "BW/" + PairBandwidthList[i].label).c_str());
            }
            ImGui::EndCombo();
        }
        AppStateItem((prefix + "BW").c_str());
        AppGuiTooltip(kBwTip);
    }
    if (preprocessMode != 0) {
        // While calibrating, "Processing..." replaces Rho, so no value from the previous
        // calibration is shown.
        if (pair->IsCalibrating()) {
            ImGui::TextUnformatted("Processing...");
        } else {
            ImGui::Text("Rho = %.3f", pair->GetRho());
            AppGuiTooltip(kRhoTip);
        }
    }
    // An unset blend mode becomes Input Channel 1 before the radios compare against it.
    if (blendMode == -1)
        blendMode = 0;

    // Blending.
    const bool blendingOpen = ImGui::CollapsingHeader("Blending");
    AppStateItem((prefix + "Blending").c_str());
    // With Blending collapsed, neither the docked picker nor the undocked window is drawn.
    if (!blendingOpen)
        return;
    // The mode reaches the channel only on the frame its radio is clicked. The test-aid item name
    // is the prefix plus the radio's label.
    const auto radio = [&](const char* label, int mode, const char* tip) {
        if (ImGui::RadioButton(label, blendMode == mode)) {
            blendMode = mode;
            pair->SetBlendMode(mode);
        }
        AppStateItem((prefix + label).c_str());
        if (tip != nullptr)
            AppGuiTooltip(tip);
    };
    radio("Input Channel 1", 0, nullptr);
    radio("Input Channel 2", 1, nullptr);
    // Which modes are offered depends on the preprocessing. None offers 0, 1, 2 and 3. Noise
    // offers 0, 1, 4, 5 and 3. Signal offers 0, 1, 4 and 5.
    if (preprocessMode == 0)
        radio("Manual", 2, kManualTip);
    if (preprocessMode == 1 || preprocessMode == 2) {
        radio("Decorrelated Max", 4, nullptr);
        radio("Decorrelated Min", 5, nullptr);
    }
    if (preprocessMode == 0 || preprocessMode == 1)
        radio("Dynamic Auto Max", 3, kAutoMaxTip);
    ImGui::Separator();
    if (blendMode != 2)
        return;

    // Manual blend: picker, undock, Null<->Max and the weights.
    ManualPicker(160.0f);
    AppStateItem((prefix + "Picker").c_str());
    PickerFieldItems(prefix, 160.0f);
    if (CustomButton("Undock", undocked, ImVec2(50, 20)))
        undocked = !undocked;
    AppStateItem((prefix + "Undock").c_str());
    if (undocked) {
        // IsItemHovered refers to the Undock button here. The request is consumed by the next
        // SetNextWindowFocus.
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
            bringToFront = true;
        AppGuiTooltip("Right-click to bring window to front.\n");
    }
    if (undocked) {
        char title[128];
        // The channel name in the title gives each pair window its own ImGui window. snprintf
        // truncates the title to 127 characters.
        std::snprintf(title, sizeof title, "Manual Blending - %s", name.c_str());
        ImGui::SetNextWindowSize(ImVec2(320, 360), ImGuiCond_FirstUseEver);
        // Size and position apply only the first time. Later ImGui keeps whatever the user sets.
        ImGui::SetNextWindowPos(ImVec2(ImGui::GetWindowPos().x + 170.0f, ImGui::GetWindowPos().y + 40.0f),
                                ImGuiCond_FirstUseEver);
        if (bringToFront) {
            ImGui::SetNextWindowFocus();
            bringToFront = false;
        }
        bool open = true;
        if (ImGui::Begin(title, &open)) {
            const ImVec2 avail = ImGui::GetContentRegionAvail();
            // A square picker fitting the smaller side minus 20, with a minimum of 20. For
            // example, 300x330 available gives 280. Both pickers edit the same hue, saturation and
            // value.
            ManualPicker(std::max(20.0f, std::min(avail.x, avail.y) - 20.0f));
        }
        // End must follow Begin whether or not Begin returned true.
        ImGui::End();
        if (!open)
            undocked = false;
    }
    if (ImGui::Checkbox("Null<->Max", &nullMax)) {
        // Each toggle swaps the current weights themselves. Hue, saturation and value are not
        // changed, so the next picker edit recomputes the weights from them.
        const PairWeights w = PairNullMaxSwap(PairWeights{a1, a2, phi});
        a1 = w.a1;
        a2 = w.a2;
        phi = w.phi;
        pair->SetBlendCoefficients(a1, a2, phi);
    }
    AppStateItem((prefix + "Null<->Max").c_str());
    // Locale-formatted weights, with phi shown in degrees to one decimal.
    ImGui::Text("A1=%s A2=%s\nPhi2=%s deg.", LocalFloatText(a1, 3, true).c_str(), LocalFloatText(a2, 3, true).c_str(),
                LocalFloatText(phi * kRadToDeg, 1, true).c_str());
}
