// The board test of the Testing Features panel, apart from its drawing: the
// LED walk over the front-end block, run frame by frame, and the two VHF
// bias outputs. Every change of the block is sent at once, and only while
// the receiver is the source.
#pragma once

#include <cstdint>
#include <functional>

#include "base/GuiStatus.h"

// One change of the front-end block: the masked bits of the byte take the
// value's bits, the others keep their state.
struct AppLedStep {
    int byte;
    uint8_t mask;
    uint8_t value;
    int frames;  // duration of the step (phase 2 only)
};

inline constexpr int kAppLedLeadInFrames = 75;
inline constexpr int kAppLedLeadInCount = 14;
inline constexpr int kAppLedStepCount = 16;
extern const AppLedStep kAppLedLeadIn[kAppLedLeadInCount];
extern const AppLedStep kAppLedSteps[kAppLedStepCount];

struct AppLedTest {
    bool enabled = false;    // the "LEDs Test" check box
    int phase = 0;           // 0 idle, 1 lead-in, 2 steps
    int step = 0;
    int counter = kAppLedLeadInFrames;
    bool firstFrame = false;
    bool stepStarted = false;
    bool biasTest[2] = {false, false};  // "VHF1 Bias Test", "VHF2 Bias Test"
    bool biasApplied[2] = {false, false};
};

// Sends the front-end block (the data source's front-end request).
using AppLedSend = std::function<void()>;

// The check box changed: on clears the six channel enables (the
// status-change handling then restarts streaming without channels) and
// starts the lead-in; off stops at once, the block keeping its bytes.
void AppLedTestToggled(AppLedTest& t, GuiStatus& status);

// One frame of the test, run after the check boxes were drawn.
void AppLedTestFrame(AppLedTest& t, const GuiStatus& status, uint8_t* block, const AppLedSend& send);
