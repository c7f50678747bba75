// The texts of the About and Help windows, apart from their drawing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

inline constexpr std::size_t kAppAboutInfoBuffer = 1024;

// The five-line information text that "Copy Info" puts on the clipboard:
// "Sw Version:       %i.%i\nDatabase Version: %i\nSerial Number:    %s\n
// Fw Version:       %s\nHw Version:       %s" with the program version, the
// database version and the receiver's identification (null counts as
// empty). Lines are separated by line feeds, with none after the last one;
// at most 1023 bytes are kept.
std::string AppAboutInfoText(int32_t dbVersion, const char* serial, const char* firmware, const char* hardware);

// The bullet lines naming the libraries the program uses and their licences.
std::span<const char* const> AppAboutLicenceLines();

// The two closing lines.
inline constexpr char kAppAboutUpdatesLine[] = "Updates and source code: see README.md in the orvane repository.";
inline constexpr char kAppAboutCopyrightLine[] =
    "Copyright the orvane developers. Free software under the GNU General Public License, version 3 or later.";

// One line of the Help window: its indent level (0 group heading, 1 item,
// 2 sub-item) and text; a null text separates two groups.
struct AppHelpLine {
    int level;
    const char* text;
};
std::span<const AppHelpLine> AppHelpLines();
