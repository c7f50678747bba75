// The Memories Manager's form and rules without drawing: the edit texts,
// reading frequency and position from them, the mode choice, the search
// conditions taken from the form, which buttons are enabled, the warning
// line, and filling the form from a memory or from the tuning.
#pragma once

#include <cstdint>
#include <string>

#include "db/AppMemoryRecord.h"

// Manager warning bits; the line under the buttons shows a message only when
// exactly one bit is set.
enum : int32_t {
    kMemWarnBackupFailed = 1,   // a backup before a bank delete or clear failed
    kMemWarnNoMode = 2,         // Add or Save without a mode
    kMemWarnNoTrevask = 4,      // Import while the importer is missing
    kMemWarnBankFull = 8,       // Add while the bank is full
};

// Rows a bank may hold; Add is offered only below it.
inline constexpr int32_t kMemBankRowsMax = 50000;

// Edit texts of the form (each holds up to size - 1 bytes).
struct MemManagerForm {
    char freqText[64] = {};     // kHz in the user's number format
    char name[64] = {};
    char channelText[64] = {};  // DAB channel / ensemble text
    char latDeg[16] = {}, latMin[16] = {}, latSec[16] = {};
    char lonDeg[16] = {}, lonMin[16] = {}, lonSec[16] = {};
    int32_t latHemisphere = 'N';
    int32_t lonHemisphere = 'E';

    // Empties every text; hemispheres 'N' and 'E'.
    void Clear();
};

// The search conditions the memory table's queries carry in Search mode.
struct MemSearchConditions {
    int32_t mode = 0;           // idModo, 0 any
    int32_t freqHz = 0;         // 0 none
    char name[64] = {};         // empty none
    char channelText[64] = {};  // empty none
};

// A position read from the form; both MEMORY_NO_POSITION when none.
struct MemFormPosition {
    float latitude = MEMORY_NO_POSITION;
    float longitude = MEMORY_NO_POSITION;
};

// Frequency text in kHz in the user's number format; false when it is not
// one whole number.
bool MemFormReadFrequencyKHz(const char* text, double* kHz);

// Degrees, minutes, seconds and hemispheres read without the locale ("%f"
// style: leading blanks, an optional sign, then the number; later characters
// are ignored). Degrees and minutes are cut to whole numbers, seconds stay
// fractional. Latitude degrees are held to 0..90, longitude degrees to
// 0..180; at exactly 90 (180) minutes and seconds are 0; minutes outside
// 0..59 and seconds outside 0..below 60 count as 0; an empty or non-numeric
// minute or second field counts as 0. An empty or non-numeric degree field
// leaves that coordinate MEMORY_NO_POSITION; the other coordinate is read
// all the same.
MemFormPosition MemFormReadPosition(const MemManagerForm& form);

// The mode the form stands for: the code of the chosen list entry (index 1..
// count, into modes[]), else "-" (index 0 or out of range): 1 in Edit mode,
// 0 (any) in Search mode. DAB+ (11) in Search mode also gives 0: DAB
// memories are searched by their texts.
int32_t MemFormModeTarget(bool searchMode, int32_t modeIndex, const int32_t* modes, int32_t count);

// Position of code in the mode list plus 1 (0 when the code is not there).
int32_t MemFormModeIndex(int32_t code, const int32_t* modes, int32_t count);

// New search conditions from the form (Search mode): mode value, frequency
// (the frequency text times 1000, cut to whole Hz; 0 when it does not read),
// name and channel text. Returns true when any of them changed; the caller
// then refreshes the table.
bool MemFormUpdateSearch(MemSearchConditions* conditions, int32_t modeValue, const MemManagerForm& form);

// The six buttons: Search mode, Clear, Add, Save, Delete, Import.
enum MemManagerButton : int32_t {
    kMemBtnSearch = 0,
    kMemBtnClear,
    kMemBtnAdd,
    kMemBtnSave,
    kMemBtnDelete,
    kMemBtnImport,
    kMemBtnCount
};
struct MemManagerButtonStates {
    bool enabled[kMemBtnCount] = {};
    bool highlighted[kMemBtnCount] = {};
    bool bankFull = false;   // Add is disabled because the bank is full
};
MemManagerButtonStates MemManagerButtons(bool searchMode, int32_t total, int32_t selectedRow, bool importerRunning);

// Label and tooltip of a button.
const char* MemManagerButtonLabel(int32_t button);
const char* MemManagerButtonTooltip(int32_t button);

// The warning line: the message of the one bit set, empty otherwise.
std::string MemManagerWarningText(int32_t bits);

// The line of a failed Add or Save: "Warning! Memory not saved: <SQLite's
// message>."
std::string MemManagerWriteErrorText(const std::string& sqliteMessage);

// Fills the form from a memory: frequency in kHz with three decimals in the
// user's number format, name, channel text and each coordinate that has a
// value in degrees, minutes ("%d") and seconds ("%0.0f") with its
// hemisphere. Null record: the form is only emptied.
void MemFormFillFromRecord(MemManagerForm* form, const AppMemoryRecord* record);

// The frequency text from Hz (kHz, three decimals, the user's number format).
void MemFormSetFrequency(MemManagerForm* form, double hz);

// Cuts the trailing blanks of a 16-byte DAB label (not necessarily
// terminated; the buffer must hold 17 bytes) by writing a terminator after
// its last non-blank character. Returns the new length.
int32_t TrimDabLabel(char* label);
