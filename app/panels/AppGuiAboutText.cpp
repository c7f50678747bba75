/*
 * Supplies the About and Help windows with their text, separate from the code that draws them.
 * AppAboutInfoText fills a stack buffer with the version and the receiver's identification and
 * returns it as a string. The licence list and the help list are static tables in an unnamed
 * namespace, and read-only spans expose them. Because of that, a window can walk them every frame
 * without copying anything. Each help entry has its own indent level, and an entry whose text is
 * null marks a break between groups.
 */
#include "app/panels/AppGuiAboutText.h"

#include <cstdio>

#include "app/core/AppGuiMainGlobals.h"

std::string AppAboutInfoText(int32_t dbVersion, const char* serial, const char* firmware, const char* hardware)
{
    // The buffer holds kAppAboutInfoBuffer (1024) bytes. snprintf cuts off longer output and
    // always writes the terminator, so at most 1023 bytes reach the result.
    char text[kAppAboutInfoBuffer];
    // Each null identification pointer is swapped for "" because passing null to %s is undefined,
    // and dbVersion is cast to int to match %i. For example, a null serial gives the line "Serial
    // Number:    " with nothing after it.
    std::snprintf(text, sizeof text,
                  "Sw Version:       %i.%i\nDatabase Version: %i\nSerial Number:    %s\nFw Version:       %s\n"
                  "Hw Version:       %s",
                  kAppVersionMajor, kAppVersionMinor, static_cast<int>(dbVersion), serial != nullptr ? serial : "",
                  firmware != nullptr ? firmware : "", hardware != nullptr ? hardware : "");
    // The string is built by reading up to the terminator, so truncated output keeps exactly the
    // bytes snprintf wrote.
    return text;
}

namespace {

// Every library the program is linked with, with the licence its Debian
// copyright file names for the library itself. Our plotting module, the
// Maidenhead locator code and the rest of the program are our own.
constexpr const char* kLicenceLines[] = {
    "Dear ImGui MIT License",
    "SQLlite Public Domain",
    "RapidXml Boost Software License 1.0 or MIT License",
    "GLFW zlib/libpng License",
    "stb Public Domain or MIT License",
    "FFTW GNU General Public License, version 2 or later",
    "RtAudio MIT-style License",
    "libsamplerate BSD 2-Clause License",
    "libusb GNU Lesser General Public License, version 2.1 or later",
    "libglvnd (OpenGL) MIT License",
    "FAAD2 GNU General Public License, version 2 or later",
    "libcurl curl License (MIT-style)",
    "Cairo GNU Lesser General Public License, version 2.1 or Mozilla Public License, version 1.1",
    "netCDF BSD 3-Clause License",
};

// The Help drawer steps its indent one level at a time up or down to each entry's level, and it
// draws a null text as an empty line. Because the table ends at level 1, the drawer's closing loop
// unindents once.
constexpr AppHelpLine kHelpLines[] = {
    {0, "User interface tips and tricks."},
    {1, "Double-click on title bar to collapse window (when not docked)."},
    {1, "Click and drag on lower corner to resize window."},
    {1, "Double-click on lower corner to auto fit window to its contents (not always available)."},
    {1, "TAB or SHIFT+TAB to cycle through keyboard editable fields."},
    {1, "CTRL+TAB to select a window."},
    {1, "While inputing text (e.g. memory name)."},
    {2, "CTRL+ArrowLeft/ArrowRight to word jump."},
    {2, "CTRL+A or double-click to select all."},
    {2, "CTRL+X/C/V to use clipboard cut/copy/paste."},
    {2, "CTRL+Z,CTRL+Y to undo/redo."},
    {2, "ESC to revert."},
    {1, "Using widgets (textbox, checkbox, ...) with keyboard."},
    {2, "Arrow keys to navigate."},
    {2, "SPACE to activate a widget."},
    {2, "ENTER to input text into a widget."},
    {2, "ESC to deactivate a widget."},
    {1, "Right-click on a widget (checkbox, button) related to an open window allows to bring it back to front."},
    {1, "Use SHIFT together with the mouse wheel to scroll horizontally (e.g. in memory tables)."},
    {0, nullptr},
    {0, "Mouse functions on channel spectrum and waterfall."},
    {1, "Left-click to tune to the selected frequency."},
    {1, "Left-click and drag (outside BW) to change the frequency."},
    {1, "Left-click and drag (inside BW) to change the frequency of the demodulator."},
    {1, "Use the mouse wheel to change the frequency of the demodulator."},
    {1, "Right-click (only for spectrum) to open the context menu to manage memories and markers."},
    {0, nullptr},
    {0, "Mouse functions on IF spectrum (demodulator part)."},
    {1, "Left-click to tune to the selected frequency."},
    {1, "Left-click and drag to change the frequency of the demodulator."},
    {1, "Right-click and drag to change the position of the filter."},
    {1, "Use the mouse wheel to increase/decrease the filter width."},
    {1, "Use the mouse wheel with SHIFT to increase/decrease the filter width bringing the filter back to the "
        "center."},
    {0, nullptr},
    {0, "Mouse functions on the Geo Plotter window."},
    {1, "Use the mouse wheel to zoom in/out."},
    {1, "Left-click and drag to move the view."},
    {1, "Right-click to reset the zoom."},
    {1, "Use SHIFT and left/right-click to zoom in/out."},
    {1, "Use SHIFT and left-click to highlight the area to zoom in."},
};

}  // namespace

// The array converts to a span whose length is the array's extent, fourteen entries. The storage
// is static, so the span stays valid for the whole run.
std::span<const char* const> AppAboutLicenceLines() { return kLicenceLines; }

// Like the licence span, this one covers the whole static help table, separators included.
std::span<const AppHelpLine> AppHelpLines() { return kHelpLines; }
