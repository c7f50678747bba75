// Names the calling thread (at most 15 characters are kept), so that tools
// reading /proc/<pid>/task/*/comm can tell the program's threads apart.
#pragma once

#include <pthread.h>

#include <cstring>

inline void PlatformSetThreadName(const char* name)
{
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}
