// Text and field conversions shared by the schedule importers: trimming,
// quoting, character sets, splitting, times, dates, frequencies, mode and day
// names, and the small file helpers. Free functions on byte strings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The trim set: tab, line feed, vertical tab, form feed, carriage return, blank.
std::string Text_Trim(std::string text);
// Blanks only, as SQLite's TRIM(X) removes them (code-table keys).
std::string Text_TrimBlanks(std::string text);
// Every single quote doubled (an SQL text literal).
std::string Text_EscapeQuotes(std::string text);
// True when the bytes are well-formed UTF-8 (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF).
bool Text_IsUtf8(const std::string& text);
// Latin-1 (ISO 8859-1) to UTF-8: every byte 0x80 and above becomes two bytes.
// A text that is already well-formed UTF-8 is returned unchanged, so a file
// saved in UTF-8 is not encoded twice.
std::string Text_Latin1ToUtf8(std::string text);
// The characters before the first line feed.
std::string Text_FromLine(std::string text);
// "HHMM-HHMM" to "HH:MM-HH:MM" after trimming; throws std::out_of_range for
// a text shorter than 7 characters.
std::string Text_FormatTimeRange(std::string text);
// Removes the run of dots that starts at the first pair of adjacent dots.
std::string Text_EraseDots(std::string text);
// The text before its first dot (at most 99 characters are looked at).
std::string Text_CutAtDot(std::string text);
bool Text_IsAllDigits(const std::string& text);
// Pieces between every occurrence of the delimiter; empty pieces count and
// the text after the last delimiter is always the last piece. An empty
// delimiter gives an empty list.
std::vector<std::string> Text_Split(const std::string& delimiter, const std::string& text);
// Comma-separated fields; commas inside double quotes stay in the field, and
// the quotes themselves are kept.
std::vector<std::string> Csv_Split(const std::string& line);
// The text after the last '/' or '\'.
std::string Path_FileName(const std::string& path);
// Opens an import file for reading, never waiting on a pipe or device at
// its name. Throws std::runtime_error("<path> not found") when it does not
// open, "<path>: not a regular file" when it is no regular file.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> File_OpenRead(const std::string& path);
// The whole file; a carriage return before a line feed is dropped. Throws
// as File_OpenRead.
std::string File_ReadAll(const std::string& path);
// True when the path is a regular file that opens for reading.
bool File_Exists(const std::string& path);
// Reads a line ending at a line feed; a carriage return before it is dropped.
// Returns false at the end of the file.
bool File_ReadLine(std::FILE* f, std::string& line);
// The file type decides the unit: every type's figure is in kHz and is
// multiplied by 1000 (commas are thousands separators for "KALVEX").
// The value is rounded to the nearest Hz; anything unreadable, negative or
// above 2147483647 Hz gives 0.
int32_t Freq_ToHz(std::string text, const std::string& typeName);
// ddmmyy to 20yy-mm-dd; an empty or shorter-than-4 text gives "".
std::string Date_DdMmYyToIso(std::string text);
// Demodulation code of a mode name (exact, case-sensitive); 1 (AM) otherwise.
int Mode_FromName(const std::string& text);
// "Mo" 1 ... "Su" 7; anything else 0.
int Day_FromName(const std::string& text);
// Day names of the digits 1-7 present in the text, comma-separated, in digit
// order; the week starts on Monday (digit 1 = "Mo") or on Sunday (1 = "Su").
std::string Days_FromDigits(const std::string& text, bool weekStartsSunday);
// Integer read as the C library's strtol does (leading white space, sign,
// decimal digits) from the start of the text; false when there is no digit
// or the value does not fit 32 bits.
bool Text_ToInt(const std::string& text, int32_t& value);
// As Text_ToInt for 64 bits.
bool Text_ToInt64(const std::string& text, int64_t& value);
// The substring [pos, pos+len); throws std::out_of_range when pos lies
// beyond the end (pos equal to the size gives the empty text).
std::string Text_Cut(const std::string& text, size_t pos, size_t len = std::string::npos);
