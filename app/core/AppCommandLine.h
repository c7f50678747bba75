// The command line of the receiver program: "-f" (start in file mode without
// touching the receiver), "--kx4-debug-features" and "--kx4-testing-features".
#pragma once

struct AppCommandLine {
    bool fileMode = false;         // "-f"
    bool debugFeatures = false;    // "--kx4-debug-features"
    bool testingFeatures = false;  // "--kx4-testing-features"
};

// Scans the arguments after the program name, stopping at the first null
// one. Each argument is compared exactly with the options in the order
// above, skipping options already set, and counts for the first one it
// equals; anything else is ignored.
AppCommandLine AppGuiParseCommandLine(int argc, const char* const* argv);
