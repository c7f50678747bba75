// orvane_iqdemod: demodulates a raw I/Q file through one receiver channel
// graph and writes the audio to a WAV file (see KalvexIqDemod.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dsp/kalvexdsp/channel/KalvexIqDemod.h"

int main(int argc, char** argv)
{
    IqDemodOptions options;
    std::string error;
    const int parsed = ParseIqDemodArgs(argc, argv, options, error);
    if (parsed == 1) {
        std::fputs(IqDemodUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    if (parsed < 0) {
        std::fprintf(stderr, "orvane_iqdemod: %s\n%s", error.c_str(), IqDemodUsage(argv[0]).c_str());
        return IQDEMOD_BAD_ARGS;
    }
    // The audio goes to the file only: the graph's sound-card output gets
    // the silent back end unless the caller chose one.
    setenv("ORVANE_AUDIO", "null", 0);
    IqDemodResult result;
    return RunIqDemod(options, result, stdout);
}
