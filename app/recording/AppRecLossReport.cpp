/*
 * Follows one recording at a time across frames, telling recordings apart by the data source's
 * count of recordings started. A change in that count, or the end of recording, ends the followed
 * one. Ended stores its final loss and appends a log line only for scheduled recordings that lost
 * packets. RecLossText reads the stored state for the panel.
 */
#include "app/recording/AppRecLossReport.h"

#include <cstdio>

#include "source/Kx4File.h"

std::string RecLossLogText(uint64_t lost)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "Packets lost! %llu packets of the receiver's stream are missing from the recording.",
                  static_cast<unsigned long long>(lost));
    return text;
}

namespace {

// The followed recording has ended with `lost` packets missing.
bool Ended(RecLossState& s, uint64_t lost)
{
    s.bActive = false;
    s.nLost = lost;
    if (!s.bScheduled || lost == 0)
        return false;
    if (!Kx4AppendLog(s.path.c_str(), RecLossLogText(lost).c_str()))
        std::printf("RecLossUpdate: the log of %s cannot be written\n", s.path.c_str());
    return true;
}

}  // namespace

bool RecLossUpdate(RecLossState& s, bool recording, uint32_t recordingsStarted, uint64_t lost, bool scheduled,
                   const char* path)
{
    bool logged = false;
    // A recording is fresh when none has been followed yet or when the started count has moved.
    const bool fresh = !s.bFollowing || recordingsStarted != s.nRecording;
    if (fresh && s.bActive)
        logged = Ended(s, s.nLost);  // a new one began in the same frame: the last count seen is its own
    if (!recording) {
        if (s.bActive)
            logged = Ended(s, lost) || logged;
        return logged;
    }
    if (fresh) {
        s.bFollowing = true;
        s.nRecording = recordingsStarted;
        s.bScheduled = scheduled;
        s.path = path != nullptr ? path : "";
        s.nLost = 0;
    }
    s.bActive = true;
    s.nLost = lost;
    return logged;
}

std::string RecLossText(const RecLossState& s)
{
    // A recording with no missing packets gets an empty line.
    if (s.nLost == 0)
        return {};
    char text[96];
    if (s.bActive)
        std::snprintf(text, sizeof text, "Packets lost: %llu", static_cast<unsigned long long>(s.nLost));
    else
        std::snprintf(text, sizeof text, "Last recording: %llu packets lost", static_cast<unsigned long long>(s.nLost));
    return text;
}
