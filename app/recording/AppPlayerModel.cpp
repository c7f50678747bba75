/*
 * Keeps the player's transport flags, cursor and A/B markers in step with the playback thread that
 * the data source owns; each call reads or writes the thread's pause, loop, seek and saved-segment
 * fields. Positions are indices on the thread's marker grid. MarkerToOffset takes an index by
 * pointer, may round it to the grid, and returns its payload offset; Describe turns that offset
 * into milliseconds and texts. The one-frame flags changed, force and clamped carry a cursor
 * change from the controls to Resolve, which seeks only when changed is set.
 */
#include "app/recording/AppPlayerModel.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "source/AppPlaybackThread.h"
#include "source/Kx4File.h"

PlayerModel appPlayer;

namespace {

CAppPlaybackThread& Thread(CDataSourceOrvane& ds) { return *ds._pPlaybackThread; }

const PlaybackFileInfo& Info(CDataSourceOrvane& ds) { return *ds._pPlaybackInfo; }

// Offset, time and texts of a mark whose index is on the grid already.
void Describe(CDataSourceOrvane& ds, PlayerMark& m)
{
    CAppPlaybackThread& th = Thread(ds);
    int32_t index = m.index;
    // A copy is passed so the mark's own index is left as it is.
    m.offset = static_cast<int64_t>(th.MarkerToOffset(&index, Info(ds)));
    m.ms = static_cast<int64_t>(PayloadBytesToUs(static_cast<uint64_t>(m.offset), Info(ds)) / 1000);
    FormatDurationMs(static_cast<uint64_t>(m.ms), m.text, sizeof m.text, m.unit, sizeof m.unit);
}

}  // namespace

// Below A the index goes to A. Above B it goes to B when paused and to A otherwise, so playing
// past B starts again at A. Inside the range nothing is flagged. Example: with A=100 and B=400, an
// index of 450 becomes 100 while playing and 400 while paused.
void PlayerModel::_ClampCursor(int32_t* index, bool setForce)
{
    if (*index < markA.index) {
        *index = markA.index;
    } else if (*index > markB.index) {
        *index = Paused() ? markB.index : markA.index;
    } else {
        return;
    }
    if (setForce)
        force = true;
}

void PlayerModel::BeginFrame(CDataSourceOrvane& ds, bool startRequest)
{
    // Cleared first, so any flag seen later in this frame was set in this frame.
    changed = force = clamped = false;
    CAppPlaybackThread& th = Thread(ds);
    if (startRequest) {
        pos.index = markA.index;
        th.bPause = false;
        bFrontRequest = true;
        // Only the stopped and paused bits are replaced; loop and saving are kept.
        nFlags = (nFlags & ~(PLAYER_STOPPED | PLAYER_PAUSED)) | PLAYER_PLAYING;
        th.Start();
    }
    // The flag is consumed, so the markers are reset only once per opened file.
    if (ds.bNewFile) {
        markA.index = th.nMkFirst;
        markB.index = th.nMkLast;
        ds.bNewFile = false;
    }
    const int32_t before = pos.index;
    _ClampCursor(&pos.index, false);
    // A clamp here counts as a cursor change, so Resolve seeks to the new place.
    if (pos.index != before)
        changed = force = clamped = true;
}

PlayerStep PlayerModel::Step(CDataSourceOrvane& ds) const
{
    CAppPlaybackThread& th = Thread(ds);
    PlayerStep s;
    // Without a started recording there is no grid to step on.
    if (Info(ds).uPacketBytes == 0 || Info(ds).ulPayloadBytes == 0)
        return s;
    // The grid may round the 50 units. The offset of the rounded value gives the step's seconds.
    s.units = 50;
    const uint64_t offset = th.MarkerToOffset(&s.units, Info(ds));
    s.seconds = static_cast<double>(PayloadBytesToUs(offset, Info(ds))) / 1e6;
    // Only the rounded index of 500 is used; its offset is dropped. Example: if 50 and 500 both
    // stay as they are, k is 500 / 50 = 10.
    int32_t whole = 500;
    th.MarkerToOffset(&whole, Info(ds));
    // A grid coarser than the step (one to five packets) rounds it to 0.
    if (s.units > 0)
        s.k = whole / s.units;
    return s;
}

void PlayerModel::Backward(CDataSourceOrvane& ds)
{
    // No clamp here: changed makes Resolve clamp and seek.
    pos.index -= Step(ds).units;
    changed = true;
}

void PlayerModel::Forward(CDataSourceOrvane& ds)
{
    pos.index += Step(ds).units;
    changed = true;
}

void PlayerModel::PlayPause(CDataSourceOrvane& ds)
{
    CAppPlaybackThread& th = Thread(ds);
    if (Paused()) {
        th.bPause = false;
        nFlags = (nFlags & ~(PLAYER_STOPPED | PLAYER_PAUSED)) | PLAYER_PLAYING;
        bWasPaused = bWasStopped = false;
    } else if (Stopped()) {
        th.bPause = false;
        nFlags = (nFlags & ~(PLAYER_STOPPED | PLAYER_PAUSED)) | PLAYER_PLAYING;
        const int rc = ds.OpenPlaybackFile(nullptr);
        if (rc == 0) {
            th.Start();
            bWasPaused = bWasStopped = false;
        } else {
            char text[100];
            std::snprintf(text, sizeof text, "\nError opening file (%s).\n\n", Kx4OpenErrorText(rc));
            errorText = text;
            bErrorOpen = true;
        }
    } else {
        // The playing bit stays set, so Paused() decides the next press.
        nFlags |= PLAYER_PAUSED;
        th.bPause = true;
    }
}

void PlayerModel::Stop(CDataSourceOrvane& ds)
{
    // The thread is paused rather than stopped. All three flags are set, so Resolve seeks to A
    // without clamping again.
    Thread(ds).bPause = true;
    nFlags = (nFlags & ~(PLAYER_PLAYING | PLAYER_PAUSED)) | PLAYER_STOPPED;
    pos.index = markA.index;
    changed = force = clamped = true;
    bWasPaused = bWasStopped = false;
}

void PlayerModel::ToggleLoop(CDataSourceOrvane& ds)
{
    // XOR flips the bit, and the thread's loop flag is copied from the result.
    nFlags ^= PLAYER_LOOP;
    Thread(ds).bLoop = Looping();
}

void PlayerModel::Save(CDataSourceOrvane& ds)
{
    // A second press during an export is ignored, so the remembered state is not overwritten with
    // the paused state set below.
    if (Saving())
        return;
    Thread(ds).bPause = true;
    bSaveDialogOpen = true;
    // The state is read before the PAUSED bit is added on the next line.
    bWasPaused = Paused();
    bWasStopped = Stopped();
    nFlags |= PLAYER_SAVING | PLAYER_PAUSED;
}

void PlayerModel::SetMarker(bool markerB)
{
    (markerB ? markB : markA).index = pos.index;
    changed = true;
}

void PlayerModel::ResetMarkers(CDataSourceOrvane& ds)
{
    markA.index = Thread(ds).nMkFirst;
    markB.index = Thread(ds).nMkLast;
    changed = true;
}

void PlayerModel::RoundMarker(CDataSourceOrvane& ds, PlayerMark& m) const
{
    Thread(ds).MarkerToOffset(&m.index, Info(ds));
    Describe(ds, m);
}

void PlayerModel::SeekBar(int32_t v)
{
    // An unchanged value does nothing, so a seek bar left alone does not seek on every frame.
    if (v == pos.index)
        return;
    // The clamp forces the seek, and clamped stops Resolve from clamping a second time.
    _ClampCursor(&v, true);
    pos.index = v;
    changed = clamped = true;
}

void PlayerModel::Resolve(CDataSourceOrvane& ds)
{
    CAppPlaybackThread& th = Thread(ds);
    if (changed) {
        if (!clamped)
            _ClampCursor(&pos.index, true);
        if (th.IsActive()) {
            // Every seek carries the request flag: a seek to payload offset 0
            // (the cursor on marker A at the start) is carried out too.
            const uint64_t offset = th.MarkerToOffset(&pos.index, Info(ds));
            th.RequestSeek(offset);
        }
    } else if (!Stopped() && !Paused()) {
        if (th.IsActive()) {
            th.LockSettings();
            const uint64_t position = th.GetPosition();
            th.UnlockSettings();
            // The thread's byte position is scaled by the grid span (last minus first) and by
            // dInvPayload; adding 0.5 rounds to the nearest index. Example: a product of 249.7
            // gives 250.2, and the cast makes it 250.
            const double v = static_cast<double>(position) * static_cast<double>(th.nMkLast - th.nMkFirst) *
                                 th.dInvPayload +
                             0.5;
            // No non-finite or out-of-range value becomes an index.
            if (std::isfinite(v) && v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX))
                pos.index = static_cast<int32_t>(v);
        } else {
            // While playing without an active thread, the cursor is set to -1 before it is rounded
            // below.
            pos.index = -1;
        }
    }
    // The cursor is rounded and described on every frame, whether it changed or not.
    th.MarkerToOffset(&pos.index, Info(ds));
    Describe(ds, pos);
}

void PlayerModel::SaveDialogResult(CDataSourceOrvane& ds, const char* path, bool cancelled)
{
    CAppPlaybackThread& th = Thread(ds);
    // A cancel marks the segment as done, so AfterSave can restore the state once the dialog
    // closes.
    if (cancelled)
        th.bSegmentSaved = true;
    if (path == nullptr)
        return;
    const int r = ds.SaveSegmentFile(path, markA.index, markB.index);
    // Results below 1 are failures. They also mark the segment as done, so the transport state
    // still comes back.
    if (r < 1) {
        th.bSegmentSaved = true;
        char text[100];
        std::snprintf(text, sizeof text, "\nError saving file segment (%s).\n\n", Kx4SaveSegmentErrorText(r));
        errorText = text;
        bErrorOpen = true;
    }
}

void PlayerModel::AfterSave(CDataSourceOrvane& ds)
{
    CAppPlaybackThread& th = Thread(ds);
    // This waits until the dialog is closed and the segment is marked done by the thread, a cancel
    // or a failure.
    if (bSaveDialogOpen || !th.bSegmentSaved)
        return;
    th.bSegmentSaved = false;
    nFlags &= ~PLAYER_SAVING;
    // An export begun while stopped leaves the thread paused, one begun while paused stays paused,
    // and one begun while playing resumes.
    if (bWasStopped) {
        nFlags &= ~PLAYER_PAUSED;  // stays stopped, the thread stays paused
    } else if (!bWasPaused) {
        th.bPause = false;
        nFlags &= ~PLAYER_PAUSED;  // playing again
    }
}

void PlayerModel::EndOfRange(CDataSourceOrvane& ds)
{
    if (Looping() || Paused() || pos.index < markB.index)
        return;
    Thread(ds).bPause = true;
    nFlags = (nFlags & ~(PLAYER_PLAYING | PLAYER_PAUSED)) | PLAYER_STOPPED;
    // The cursor is pushed one past B. Stopped is not paused, so the next BeginFrame clamp sends
    // it back to A.
    pos.index += 1;
}
