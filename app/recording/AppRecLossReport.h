// What the Recording/Playback panel says about packets missing from a
// recording (the board could not hand them over because the program did not
// take them in time): the count while the recording runs and after it, until
// the next one starts; a recording started by the scheduler also gets one
// line in its log companion when it ends with packets missing. A whole
// recording says nothing.
#pragma once

#include <cstdint>
#include <string>

struct RecLossState {
    uint32_t nRecording = 0;   // the data source's recording count when the followed one began
    bool bFollowing = false;   // a recording has been followed since the program began
    bool bActive = false;      // it ran at the last frame
    bool bScheduled = false;   // the scheduler started it
    std::string path;          // its file
    uint64_t nLost = 0;        // packets missing from it, as last seen
};

// The log line of a scheduled recording that ended with packets missing.
std::string RecLossLogText(uint64_t lost);

// One frame: whether a recording runs, the data source's count of
// recordings started, the packets missing from the current (or last) one,
// and whether the scheduler runs it with its file. Appends the log line when
// a scheduled recording with missing packets has ended; returns true then.
bool RecLossUpdate(RecLossState& s, bool recording, uint32_t recordingsStarted, uint64_t lost, bool scheduled,
                   const char* path);

// The panel's line: "Packets lost: %llu" while the recording runs, "Last
// recording: %llu packets lost" after it; "" when nothing is missing.
std::string RecLossText(const RecLossState& s);
