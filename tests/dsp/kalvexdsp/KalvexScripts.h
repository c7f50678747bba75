// The Python references and signal generators of the signal-processing
// tests lie in this folder, shared by the tests of every sub-folder: the
// command that runs one of them (its arguments appended by the caller).
#pragma once

#include <string>

inline std::string KalvexScript(const std::string& script)
{
    return std::string(ORVANE_SOURCE_DIR) + "/tests/dsp/kalvexdsp/" + script;
}

inline std::string KalvexScriptCommand(const std::string& script)
{
    return std::string(ORVANE_PYTHON) + " " + KalvexScript(script);
}
