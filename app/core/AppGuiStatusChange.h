// The shadow copy of the receiver status that the frame loop compares the
// live status with after every frame, and the step that turns the
// differences into data-source operations: source switch, stream restart
// for new channel enables or rate, retunes, and the restart a VHF band
// change (another ADC clock) needs.
#pragma once

#include <cstdint>

#include "source/DataSourceOrvane.h"
#include "base/GuiStatus.h"

extern GuiStatus guiStatusShadow;
// Set to make the next comparison count as a change.
extern bool bForceStatusChange;

// Copies all 90 bytes of the live status into the shadow.
void AppGuiCopyStatusShadow();

// The live status differs from the shadow (byte comparison) or a change is
// forced.
bool AppGuiStatusChanged();

// What the handling did since start-up (read by the state dump).
struct AppGuiStatusChangeCounts {
    uint32_t handled = 0;  // changes handled
    uint32_t stops = 0;    // streaming stops issued
    uint32_t starts = 0;   // streaming starts issued
};
extern AppGuiStatusChangeCounts appGuiStatusChangeCounts;

// Streams that ended on an error, and starts that failed after one (read by
// the warning popup and the state dump).
struct AppGuiStreamFailure {
    uint32_t count = 0;          // acquisitions that ended on an error
    int32_t lastError = 0;       // the error of the last report: the acquisition's
                                 // (-1, -2, -3) or the failed start's (StartError)
    bool reportPending = false;  // its warning is still to be shown
    bool lastAtStart = false;    // the last report is of a failed start
    uint32_t startFailures = 0;  // starts that failed while awaitingRestart
    bool awaitingRestart = false;  // a stream failed and no start has succeeded since
};
extern AppGuiStreamFailure appGuiStreamFailure;

// The first step of every frame's handling: an acquisition thread that has
// ended on an error while the receiver is the source is noticed (once: the
// stop clears it). The source becomes file mode with the channel enables
// kept, so the comparison that follows stops the stream like any source
// change (a recording is closed with every packet received), the warning
// is asked for, and choosing the receiver again starts the same channels.
// Should that start fail too (the board is not back on the bus yet), it is
// reported the same way and the source goes back to file mode, so that
// choosing the receiver once more tries again.
void AppGuiCheckStreamFailure(CDataSourceOrvane* source = &dataSourceOrvane);

// Called for each channel window whose enable byte changed (slot by
// ChannelWindowSlot: 0 HF 1, 1 HF 2, 2 VHF 1, 3 VHF 2, 4 HF 1 & 2, 5 VHF 1 &
// 2) with the new enable value and the source; null while there are no
// channel windows.
using AppGuiChannelEnableFn = void (*)(int slot, uint8_t enable, int32_t fileSource);
extern AppGuiChannelEnableFn AppGuiChannelEnableHandler;

// Run by the frame loop after each presented frame (source: the data source
// to drive, the live status is guiStatus). First AppGuiCheckStreamFailure;
// then, when the status changed:
// - a source change stops playback (unless the new source is a file) and
//   stops or starts streaming;
// - with the receiver as source, new channel enables or a new rate stop
//   streaming;
// - the channel windows hear of their enables and the changed DDC
//   frequencies are retuned (AppGuiApplyChannelStatus);
// - a VHF band change restarts streaming (the FPGA image for the other
//   clock is loaded on start), but only while the receiver is the source:
//   a recording of the other band opened in file mode never starts the
//   board; otherwise a stop for new enables or a new rate is followed by a
//   start;
// - after a stream failure, until a start succeeds, a failed start is
//   reported with its code and the source set back to file mode with the
//   channel enables kept (any other failed start only leaves the receiver
//   stopped until the next change);
// - last, the shadow is renewed and the forced flag cleared.
void AppGuiOnStatusChange(CDataSourceOrvane* source = &dataSourceOrvane);

// Enables and retunes: each enabled DDC whose frequency differs from the
// shadow's (an unordered comparison counts as different) is retuned through
// the source (nothing in file mode). Returns whether nVHFBandIdx of status
// now differs from the shadow's.
bool AppGuiApplyChannelStatus(const GuiStatus& shadow, GuiStatus& status, CDataSourceOrvane* source = &dataSourceOrvane);

// The Settings window's calibration: ignored in file mode (not even
// stored); otherwise stores the factor and rewrites the NCO register of
// every enabled DDC. The front-end block is not sent.
void AppGuiSetFreqCalibration(double factor, CDataSourceOrvane* source = &dataSourceOrvane);
