// The process's audio device list: one CKalvexXAudio2Enum that holds the
// list and one CKalvexAudioEnumMux through which the program queries it.
//
// Both are built on the first call of GetAudioEnumMux (the start-up code
// makes that call before it starts any other thread) and destroyed at exit.
// Building them runs InitAudioEnumerators, which enumerates the devices,
// reads the default device's name, tests every device and marks the default
// ones.
#pragma once

#include "dsp/kalvexdsp/audio/KalvexAudioEnumMux.h"
#include "dsp/kalvexdsp/audio/KalvexXAudio2Enum.h"

// The steps of building a device list, on the given objects.
void InitAudioEnumerators(CKalvexXAudio2Enum& list, CKalvexAudioEnumMux& mux);

CKalvexAudioEnumMux& GetAudioEnumMux();
