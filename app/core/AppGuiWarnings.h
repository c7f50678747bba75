// Texts of the warning message box: the start-up problems (receiver, fonts,
// geo files, database, feature options), a stream that failed, and later geo
// download problems.
// Pure text building, so that every code and bit is tested without a
// window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kAppWarningMessageSize = 1536;  // bytes, terminator included

// Geo error bits (GeoErrorFlags).
enum : int16_t {
    kGeoErrMapFile = 0x1,
    kGeoErrUrl = 0x2,
    kGeoErrReadWeb = 0x4,
    kGeoErrAlloc = 0x8,
    kGeoErrWrthList = 0x20,
    kGeoErrNullArg = 0x40,
    kGeoErrNoInternet = 0x100,
    kGeoErrDataInvalid = 0x200,
};

// The receiver text: file mode by option, or the open result's text.
const char* AppGuiReceiverTextFormat(bool fileModeOption, int32_t openResult);

// A message buffer of kAppWarningMessageSize bytes: appends are cut at the
// buffer's end (one byte is kept for the terminator).
class AppWarningMessage {
public:
    void Append(const char* text);
    void AppendFormat(const char* format, int value);
    const std::string& Text() const { return _text; }
    bool Empty() const { return _text.empty(); }

private:
    std::string _text;
};

// The run folder (the working directory) cannot be written: what the
// program would keep there is lost at exit.
inline constexpr char kAppRunFolderReadOnlyText[] =
    "\nThe run folder cannot be written.\nSettings, the station database and recordings made there will not be "
    "kept.\n";

struct AppStartupState {
    bool runFolderReadOnly = false;
    bool devicePresent = false;
    bool fileModeOption = false;
    int32_t deviceOpenResult = 0;
    int32_t fontErrorFlags = 0;
    int16_t geoErrorFlags = 0;
    uint32_t dbErrorFlags = 0;
    bool debugFeatures = false;
    bool testingFeatures = false;
};

// The start-up message, final line feed included; empty when there is
// nothing to say.
std::string AppGuiStartupMessage(const AppStartupState& state);

// The message after the acquisition ended on an error (code as the data
// source reports it), or after the start that followed such an error failed
// (atStart; code as CDataSourceOrvane::StartError): the source has been set
// to file mode.
std::string AppGuiStreamErrorMessage(int32_t code, bool atStart = false);

// The later geo message: only the bits 0x1, 0x4, 0x20, 0x100, 0x200 have a
// text; empty otherwise.
std::string AppGuiGeoMessage(int16_t geoErrorFlags);
