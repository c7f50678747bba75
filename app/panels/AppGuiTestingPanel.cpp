/*
 * Draws the "Testing Features" panel, but only while a receiver is present. Its check boxes toggle
 * the LED test and the two VHF bias tests, all held in one file-local test record. Every frame it
 * calls AppLedTestFrame with the front-end block and a send callback, whether the panel is folded
 * or not. The record and the block are also written to the "testing" state-dump section.
 */
#include "app/panels/AppGuiTestingPanel.h"

#include <cstdio>

#include "app/panels/AppGuiColumnLayout.h"
#include "app/panels/AppGuiLedTest.h"
#include "app/testaids/AppStateDump.h"
#include "ui/ImGuiCompat.h"
#include "source/FrontEndBlock.h"

namespace {

AppLedTest gLed;
bool gTestingOpen = true;

}  // namespace

void AppGuiTestingPanel(GuiStatus& s, CDataSourceOrvane* source)
{
    // Without a receiver nothing is drawn and the LED test does not advance.
    if (!s.bDevicePresent)
        return;
    ImGui::SetNextItemOpen(gTestingOpen, ImGuiCond_Once);
    gTestingOpen = AppGuiColumnHeader("Testing Features");
    AppStateItem("General Settings/Testing Features");
    if (gTestingOpen) {
        if (ImGui::Checkbox("LEDs Test", &gLed.enabled))
            AppLedTestToggled(gLed, s);
        AppStateItem("General Settings/LEDs Test");
        ImGui::Checkbox("VHF1 Bias Test", &gLed.biasTest[0]);
        AppStateItem("General Settings/VHF1 Bias Test");
        ImGui::Checkbox("VHF2 Bias Test", &gLed.biasTest[1]);
        AppStateItem("General Settings/VHF2 Bias Test");
    }
    // The sends do not examine the transfer result.
    AppLedTestFrame(gLed, s, FrontEndBlock, [source] {
        if (source != nullptr)
            source->_FrontEndSend();
    });
}

void AppGuiTestingPanelRegisterState()
{
    // Phase, step and counter expose how far the LED sequence has run; the front-end bytes are
    // written as plain integers.
    AppStateAddSection("testing", [](AppJsonWriter& j) {
        j.BeginObject();
        j.Bool("ledsTest", gLed.enabled);
        j.Int("phase", gLed.phase);
        j.Int("step", gLed.step);
        j.Int("counter", gLed.counter);
        j.Bool("vhf1BiasTest", gLed.biasTest[0]);
        j.Bool("vhf2BiasTest", gLed.biasTest[1]);
        j.BeginArray("frontEndBlock");
        for (uint8_t b : FrontEndBlock)
            j.Int(nullptr, b);
        j.EndArray();
        j.EndObject();
    });
}
