/*
 * Drives a timed LED sequence over the front-end block. AppLedTestToggled arms it, and
 * AppLedTestFrame runs once per frame. That function applies the lead-in table all at once, waits
 * out the lead-in, then walks the step table one step per frame count. It also mirrors the two
 * bias check boxes into byte 0.
 */
#include "app/panels/AppGuiLedTest.h"

// Lead-in: every LED output to its resting state, one change at a time.
const AppLedStep kAppLedLeadIn[kAppLedLeadInCount] = {
    {0, 0x01, 0x00, 0}, {4, 0x20, 0x00, 0}, {5, 0x03, 0xFF, 0}, {0, 0x02, 0x00, 0}, {2, 0x08, 0x00, 0},
    {4, 0xC0, 0xFF, 0}, {0, 0x04, 0x00, 0}, {1, 0x02, 0x00, 0}, {1, 0x01, 0x00, 0}, {2, 0x30, 0xFF, 0},
    {0, 0x08, 0x00, 0}, {1, 0x20, 0x00, 0}, {1, 0x10, 0x00, 0}, {2, 0xC0, 0xFF, 0},
};

// The steps last 500 frames in all: ten of 5 frames and six of 75.
const AppLedStep kAppLedSteps[kAppLedStepCount] = {
    {0, 0x01, 0xFF, 5},  {4, 0x20, 0xFF, 5},  {5, 0x03, 0x00, 5},  {0, 0x02, 0xFF, 5},
    {2, 0x08, 0xFF, 5},  {4, 0xC0, 0x00, 5},  {0, 0x04, 0xFF, 75}, {1, 0x02, 0xFF, 75},
    {1, 0x01, 0xFF, 75}, {1, 0x02, 0x00, 5},  {2, 0x30, 0x00, 5},  {0, 0x08, 0xFF, 75},
    {1, 0x20, 0xFF, 75}, {1, 0x10, 0xFF, 75}, {1, 0x20, 0x00, 5},  {2, 0xC0, 0x00, 5},
};

namespace {

void Apply(const AppLedStep& s, uint8_t* block)
{
    // Example: byte 0x0F, mask 0x03, value 0x00 gives 0x0C; value 0xFF gives 0x0F again.
    block[s.byte] = static_cast<uint8_t>((block[s.byte] & ~s.mask) | (s.value & s.mask));
}

}  // namespace

void AppLedTestToggled(AppLedTest& t, GuiStatus& status)
{
    if (!t.enabled) {
        t.phase = 0;
        return;
    }
    // A test already running is not restarted.
    if (t.phase != 0)
        return;
    status.hf1Enable = status.hf2Enable = status.hf12Enable = 0;
    status.vhf1Enable = status.vhf2Enable = status.vhf12Enable = 0;
    t.counter = kAppLedLeadInFrames;
    t.phase = 1;
    t.firstFrame = true;
}

void AppLedTestFrame(AppLedTest& t, const GuiStatus& status, uint8_t* block, const AppLedSend& send)
{
    const bool receiver = status.nFileSource == 0;
    if (t.phase == 1) {
        if (t.firstFrame) {
            t.firstFrame = false;
            // Nothing is sent, and the sequence stops, once a file is the source.
            for (const AppLedStep& s : kAppLedLeadIn) {
                // With a file as the source, the rest of the lead-in is neither applied nor sent.
                if (!receiver)
                    break;
                Apply(s, block);
                send();
            }
        }
        // The counter also counts the frame that applied the lead-in, so the steps start 75 frames
        // after arming.
        if (--t.counter <= 0) {
            t.step = 0;
            t.counter = kAppLedSteps[0].frames;
            t.stepStarted = false;
            t.phase = 2;
        }
    } else if (t.phase == 2) {
        if (!t.stepStarted) {
            t.stepStarted = true;
            // A step still changes the block in file mode; only the send is skipped.
            Apply(kAppLedSteps[t.step], block);
            if (receiver)
                send();
        }
        if (--t.counter <= 0) {
            ++t.step;
            t.stepStarted = false;
            if (t.step >= kAppLedStepCount) {
                t.counter = kAppLedLeadInFrames;
                t.phase = 0;
                // After the last step the test switches itself off, clearing the check box.
                t.enabled = false;
            } else {
                t.counter = kAppLedSteps[t.step].frames;
            }
        }
    }

    // Bias outputs of VHF 1 and VHF 2: byte 0 bits 0x10 and 0x20.
    for (int i = 0; i < 2; ++i) {
        const uint8_t bit = i == 0 ? 0x10 : 0x20;
        // A bias bit is written only when its check box differs from what was last applied. The
        // applied state follows even when nothing is sent, so a change made in file mode is not
        // sent later.
        if (t.biasTest[i] != t.biasApplied[i]) {
            block[0] = t.biasTest[i] ? static_cast<uint8_t>(block[0] | bit) : static_cast<uint8_t>(block[0] & ~bit);
            if (receiver)
                send();
            t.biasApplied[i] = t.biasTest[i];
        }
    }
}
