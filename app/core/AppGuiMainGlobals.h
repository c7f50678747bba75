// State of the program's start-up that the rest of the program reads: the
// command-line flags, start-up results shown by the start-up popup, the
// closing flag, the window title, the logo texture and the receiver's
// identification texts.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr char kAppProductName[] = "Orvane";
inline constexpr int kAppVersionMajor = 1;
inline constexpr int kAppVersionMinor = 4;

inline constexpr int32_t kAppFontErrorConsolaMissing = 2;  // bit of nFontErrorFlags

extern bool bOptFileMode;           // "-f" was given
extern bool bOptDebugFeatures;      // "--kx4-debug-features"
extern bool bOptTestingFeatures;    // "--kx4-testing-features"; cleared in file mode
extern int32_t nDeviceOpenResult;   // result of opening the receiver (not set with "-f")
extern int32_t nFontErrorFlags;     // kAppFontErrorConsolaMissing
extern uint32_t nDbErrorFlags;      // result bits of the database update
extern bool bRunFolderReadOnly;     // no file can be made in the run folder: nothing will be kept
// Set when the frame loop has ended. Read without a lock by worker threads
// (downloads give up when they see it).
extern std::atomic<bool> bAppClosing;

extern char AppGuiWindowTitle[64];  // "Orvane v1.4"

// An OpenGL texture with its size in pixels; texture 0 when there is none.
struct AppGuiTexture {
    unsigned int texture = 0;
    float width = 0.0f;
    float height = 0.0f;
};
extern AppGuiTexture AppGuiLogo;    // drawn by the About window

// The receiver's identification, empty unless it was opened.
extern char rxSerialNumber[64];
extern char rxFirmwareVersion[9];
extern char rxHardwareVersion[64];

// Writes "%s v%i.%i" with the product name and version into the title.
void AppGuiFormatWindowTitle();
