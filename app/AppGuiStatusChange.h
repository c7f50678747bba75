// The shadow copy of the receiver status that the frame loop compares the
// live status with after every frame, and the step run after each frame.
#pragma once

#include "source/GuiStatus.h"

extern GuiStatus guiStatusShadow;
// Set to make the next comparison count as a change.
extern bool bForceStatusChange;

// Copies all 90 bytes of the live status into the shadow.
void AppGuiCopyStatusShadow();

// The live status differs from the shadow (byte comparison) or a change is
// forced.
bool AppGuiStatusChanged();

// Run by the frame loop after each presented frame. Until panels and channel
// windows edit the status, a change only renews the shadow copy and clears
// the forced flag.
void AppGuiOnStatusChange();
