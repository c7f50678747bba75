// The player of recordings without its drawing: the transport state
// (stopped, playing, paused, loop, saving), the cursor and the markers A and
// B on the playback thread's marker grid, the step of BACKWARD and FORWARD,
// the seeks handed to the playback thread, the end of the A-B range, and the
// export of the A-B segment with the transport state restored afterwards.
// AppGuiPlayer.h draws it.
//
// A frame of the player runs, in this order: BeginFrame (start request, new
// file, clamp between the markers), the actions of the controls the user
// used, Resolve (seek or follow the thread), then, for the export,
// SaveDialogResult while the save dialog is open, AfterSave, and EndOfRange.
#pragma once

#include <cstdint>
#include <string>

#include "source/DataSourceOrvane.h"

// PlayerModel::nFlags bits.
enum : int32_t {
    PLAYER_STOPPED = 0x1,
    PLAYER_PLAYING = 0x2,
    PLAYER_PAUSED = 0x4,
    PLAYER_LOOP = 0x8,
    PLAYER_SAVING = 0x10,
};

// A position on the marker grid: its index, payload byte offset, time and
// texts (FormatDurationMs).
struct PlayerMark {
    int32_t index = 0;
    int64_t offset = 0;
    int64_t ms = 0;
    char text[64] = {};
    char unit[64] = {};
};

// The step of BACKWARD and FORWARD: 50 marker units on the grid, its length
// in seconds, and k, the parts of the file one step is (500 on the grid / s;
// 0 when s rounded to 0, as for recordings of one to five packets).
struct PlayerStep {
    int32_t units = 0;
    double seconds = 0.0;
    int32_t k = 0;
};

class PlayerModel {
public:
    // --- kept between frames
    bool bFrontRequest = false;         // bring the window to the front
    int32_t nFlags = PLAYER_LOOP;
    PlayerMark pos;                     // the cursor
    PlayerMark markA;
    PlayerMark markB;
    bool bWasPaused = false, bWasStopped = false;  // transport state when an export began
    bool bErrorOpen = false;
    std::string errorText;
    bool bSaveDialogOpen = false;

    // --- this frame only
    bool changed = false;               // the cursor index was set
    bool force = false;                 // the seek was forced (clamped or STOP)
    bool clamped = false;               // the cursor was brought between the markers

    PlayerModel() { markB.index = 500; }

    bool Stopped() const { return (nFlags & PLAYER_STOPPED) != 0; }
    bool Playing() const { return (nFlags & PLAYER_PLAYING) != 0; }
    bool Paused() const { return (nFlags & PLAYER_PAUSED) != 0; }
    bool Looping() const { return (nFlags & PLAYER_LOOP) != 0; }
    bool Saving() const { return (nFlags & PLAYER_SAVING) != 0; }

    // Start of a frame: with startRequest (a file was just opened) the
    // cursor goes to marker A and playback starts; a new file resets the
    // markers to the thread's whole range; the cursor is clamped between
    // the markers. Clears the one-frame flags first.
    void BeginFrame(CDataSourceOrvane& ds, bool startRequest);

    // The step of BACKWARD and FORWARD for the opened recording.
    PlayerStep Step(CDataSourceOrvane& ds) const;

    // --- the controls
    void Backward(CDataSourceOrvane& ds);
    void Forward(CDataSourceOrvane& ds);
    // PLAY/PAUSE: resumes when paused, pauses when playing; when stopped
    // opens the last file again and starts it (a failure opens the error
    // box with the open-error text).
    void PlayPause(CDataSourceOrvane& ds);
    void Stop(CDataSourceOrvane& ds);
    void ToggleLoop(CDataSourceOrvane& ds);
    // SAVE: pauses the thread and opens the save dialog, remembering the
    // transport state.
    void Save(CDataSourceOrvane& ds);
    // MARKER A / MARKER B: left click puts the marker on the cursor; right
    // click resets both markers to the thread's whole range.
    void SetMarker(bool markerB);
    void ResetMarkers(CDataSourceOrvane& ds);
    // A marker rounded to the grid, with its offset, time and texts.
    void RoundMarker(CDataSourceOrvane& ds, PlayerMark& m) const;
    // The seek bar gave the value v.
    void SeekBar(int32_t v);

    // After the controls: a set cursor is clamped and sought; otherwise,
    // while playing, the cursor follows the thread's position. The cursor's
    // offset, time and texts are brought up to date.
    void Resolve(CDataSourceOrvane& ds);

    // The save dialog's outcome this frame: cancelled, or a path to export
    // the A-B segment into (a failure opens the error box).
    void SaveDialogResult(CDataSourceOrvane& ds, const char* path, bool cancelled);
    // Once the export ended (or was cancelled or refused): the remembered
    // transport state comes back.
    void AfterSave(CDataSourceOrvane& ds);
    // Without loop, reaching marker B stops playback; the next frame's
    // clamp brings the cursor back to marker A.
    void EndOfRange(CDataSourceOrvane& ds);

private:
    void _ClampCursor(int32_t* index, bool setForce);
};

// The program's player.
extern PlayerModel appPlayer;
