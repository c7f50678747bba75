/*
 * Builds the process-wide list and its front object once. It then runs the start-up steps in
 * order: enumerate, attach the list, read the default name, test each device and mark the
 * defaults, which needs the name read first.
 */
#include "dsp/kalvexdsp/audio/KalvexAudioEnumerators.h"

#include <cstdio>

void InitAudioEnumerators(CKalvexXAudio2Enum& list, CKalvexAudioEnumMux& mux)
{
    list.Enumerate();
    mux.SetInner(&list);
    list.GetDefaultAudioDesc();
    for (int32_t i = 0; i < list.GetDevCount(); ++i) {
        // A failed test is only printed, and the device stays in the list.
        if (list.CheckDev(i) < 1)
            std::printf("CKalvexAudioEnumMux ERROR: CheckDev() failed, audio device[%i] not available\n", i);
    }
    list.MarkDefaultDevs();
}

namespace {

struct AudioEnumerators {
    CKalvexXAudio2Enum list{62500};
    CKalvexAudioEnumMux mux{nullptr, 62500};
    AudioEnumerators() { InitAudioEnumerators(list, mux); }
};

AudioEnumerators& Enumerators()
{
    // The function-local static is built once, on the first call.
    static AudioEnumerators enumerators;
    return enumerators;
}

}  // namespace

CKalvexAudioEnumMux& GetAudioEnumMux()
{
    return Enumerators().mux;
}
