/*
 * Builds the warning texts by appending fixed pieces to an AppWarningMessage capped at
 * kAppWarningMessageSize. Bit tables pair each flag bit with its text in message order. The
 * start-up message checks each condition and bit in turn. The later geo message reuses the first
 * kGeoLaterCount entries of the start-up geo table. The stream message formats the error code.
 */
#include "app/core/AppGuiWarnings.h"

#include <cstdio>

namespace {

struct BitText {
    uint32_t bit;
    const char* text;
};

// In the order the message lists them.
constexpr BitText kGeoStartupTexts[] = {
    {kGeoErrMapFile, "\nGeo map file not found.\nRestore file GeoFiles\\mappe.csv to fix the error.\n\n"},
    {kGeoErrReadWeb, "\nGeo read web file error.\nSystem write error.\n\n"},
    {kGeoErrWrthList, "\nGeo WRTH list file not found.\nVerify WRTH credentials.\n\n"},
    {kGeoErrNoInternet, "\nNo internet connection.\n\n"},
    {kGeoErrDataInvalid, "\nData not valid.\n\n"},
    {kGeoErrUrl, "\nGeo wrong URL.\n\n"},
    {kGeoErrAlloc, "\nGeo bad buffer alloc.\nNot enough memory.\n\n"},
    {kGeoErrNullArg, "\nGeo argument pointer null.\n\n"},
};
constexpr int kGeoLaterCount = 5;  // the first five have a later popup

constexpr BitText kDbTexts[] = {
    {0x1, "\nScript folder not found. Restore folder db\\script to fix the error.\n"},
    {0x2, "\nExecute script error. Restore folder db\\script to fix the error.\n"},
    {0x4, "\nSoftware files access error. Restore software if error persists.\n"},
    {0x8, "\nDatabase backup error. DB restore point not available.\n"},
    {0x10, "\nDefault Database not found. Restore folder db\\default to fix the error.\n"},
    {0x4000, "\nDatabase version error. Software must be restored to fix the error.\n"},
    {0x8000, "\nDatabase not found (check for file: db\\dborvane.db).\n"},
};

}  // namespace

// The result is used as a printf format. Codes from -10 to -19 mean not found, codes from -20 to
// -29 mean configuration, and any other value (0 included) gets the generic text. The file-mode
// text has no %d, so the value passed with it is simply not printed.
const char* AppGuiReceiverTextFormat(bool fileModeOption, int32_t openResult)
{
    if (fileModeOption)
        return "\nSource Selection set to File mode.\n";
    if (openResult >= -19 && openResult <= -10)
        return "\nOrvane receiver not found (code %d).\nSource Selection set to File mode.\n";
    if (openResult >= -29 && openResult <= -20)
        return "\nOrvane configuration file not found (code %d).\nSource Selection set to File mode.\n";
    return "\nOrvane error (code %d).\nSource Selection set to File mode.\n";
}

void AppWarningMessage::Append(const char* text)
{
    // Keeps _text at no more than 1535 characters, so room never goes negative. For example, with
    // 1530 characters already stored, room is 5 and only the first 5 characters of text are added.
    const std::size_t room = kAppWarningMessageSize - 1 - _text.size();
    std::string add(text);
    if (add.size() > room)
        add.resize(room);
    _text += add;
}

void AppWarningMessage::AppendFormat(const char* format, int value)
{
    // The formatted text is limited to 255 characters before the cap applies.
    char buf[256];
    std::snprintf(buf, sizeof buf, format, value);
    Append(buf);
}

std::string AppGuiStartupMessage(const AppStartupState& s)
{
    AppWarningMessage m;
    // First: it explains the database and file errors that may follow.
    if (s.runFolderReadOnly)
        m.Append(kAppRunFolderReadOnlyText);
    if (!s.devicePresent)
        m.AppendFormat(AppGuiReceiverTextFormat(s.fileModeOption, s.deviceOpenResult), s.deviceOpenResult);
    if (s.fontErrorFlags != 0)
        m.Append("\nFont files not found.\nRestore the font folder to fix the error.\n");
    for (const BitText& t : kGeoStartupTexts)
        if (static_cast<uint16_t>(s.geoErrorFlags) & t.bit)
            m.Append(t.text);
    for (const BitText& t : kDbTexts)
        if (s.dbErrorFlags & t.bit)
            m.Append(t.text);
    if (s.debugFeatures)
        m.Append("Debug features activated.\n");
    if (s.testingFeatures)
        m.Append("\nTesting features activated.\n");
    if (m.Empty())
        return {};
    // The closing line feed is added only when some text came before it.
    m.Append("\n");
    return m.Text();
}

std::string AppGuiGeoMessage(int16_t geoErrorFlags)
{
    AppWarningMessage m;
    // For example, flags 0x104 give the map-file text followed by the read-web text, while 0x2
    // alone gives an empty string.
    for (int i = 0; i < kGeoLaterCount; ++i)
        if (static_cast<uint16_t>(geoErrorFlags) & kGeoStartupTexts[i].bit)
            m.Append(kGeoStartupTexts[i].text);
    return m.Text();
}

std::string AppGuiStreamErrorMessage(int32_t code, bool atStart)
{
    AppWarningMessage m;
    m.AppendFormat(atStart ? "\nOrvane receiver could not start streaming (code %d).\nSource Selection set to File mode.\n"
                           : "\nOrvane receiver stopped streaming (code %d).\nSource Selection set to File mode.\n",
                   code);
    // Follows either form of the message.
    m.Append("Select KX4 to start it again.\n\n");
    return m.Text();
}
