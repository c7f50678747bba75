// What the Settings window decides without drawing: how each typed value is
// read and checked, the calibration formulas, the low-disk-limit steps, the
// audio side buttons and the example recording file name.
//
// Every Enter rule returns the value to store, or nothing when the text is
// not a number, the value lies outside its range or equals the current one
// (the field then stays as it was; no message).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/AppDateTime.h"
#include "base/DmsPosition.h"
#include "base/GuiStatus.h"

// Byte limits of the texts the window stores.
inline constexpr std::size_t kAppChannelNameMaxBytes = 63;
inline constexpr std::size_t kAppLoginMaxBytes = 31;        // QRZ and WRTH user names and passwords
inline constexpr std::size_t kAppRecLabelMaxChars = 22;

// Frequency calibration.
inline constexpr double kAppPpmLimit = 100.0;               // accepted -100..100 ppm
inline constexpr double kAppRefFreqMinHz = 1000000.0;       // exclusive
inline constexpr double kAppRefFreqMaxHz = 225000000.0;     // exclusive
inline constexpr double kAppRefFreqDefaultHz = 10000000.0;
inline constexpr double kAppSignalAtFreqSpanHz = 20000.0;

// (factor - 1) x 1,000,000.
double AppCalFactorToPpm(double factor);
// The ppm input on Enter: a number in the locale, within -100..100, that
// differs from the value shown (the factor's ppm with 3 decimals) gives the
// factor value x 0.000001 + 1.
std::optional<double> AppPpmEntry(const char* text, double currentFactor);
// The reference frequency input on Enter: a number in the locale above
// 1,000,000 and below 225,000,000 Hz.
std::optional<double> AppRefFreqEntry(const char* text);
// "Use Signal at Freq.": with the reference R and the measured M, R / M when
// M lies within 20,000 Hz of R and differs from it.
std::optional<double> AppSignalAtFreqFactor(double reference, double measured);
// "Use DAB+ Mux on VHF1": (F - E) / F with the down-converter frequency F
// and the DAB frequency error E, both in Hz; nothing for F = 0.
std::optional<double> AppDabMuxFactor(double ddcFreq, double freqError);
// The VHF 1 window's DAB reading for "Use DAB+ Mux on VHF1": true while the
// window demodulates DAB+ and shows DAB synchronisation, with the frequency
// error it shows (Hz). Installed by the channel windows; null without them.
extern bool (*AppVhf1DabReading)(double* freqErrorHz);
// The down-converter whose frequency a channel window shows: slots 0..3 are
// the down-converters 0..3; the pairs (4 HF 1 & 2, 5 VHF 1 & 2) use their
// first input, 0 and 2. -1 for any other slot.
int32_t AppWindowSlotDdc(int32_t slot);

// CW and RTTY pitch on Enter: a number in the locale within -3000..3000 Hz
// that differs from the current pitch, truncated to an integer.
std::optional<int32_t> AppPitchEntry(const char* text, int32_t current);

// A whole decimal integer (sign allowed, blanks around it), nothing else.
std::optional<int64_t> AppParseInteger(const char* text);
// WSJT-X listening and forwarding port on Enter: an integer in 1..65535 (the
// range the settings reader keeps) that differs from the current port.
std::optional<int32_t> AppPortEntry(const char* text, int32_t current);
// WSJT-X forward address on Enter: the text when it is a dotted IPv4 address
// (inet_pton); at most 15 characters, so it always fits the 16-byte field.
std::optional<std::string> AppForwardAddressEntry(const char* text);
// Maximum recording time on Enter: an integer in 1..60 minutes that differs
// from the current one.
std::optional<int32_t> AppMaxRecMinutesEntry(const char* text, int32_t current);

// Low disk space limit in GB.
inline constexpr int32_t kAppDiskLimitMax = 1009;
inline constexpr int32_t kAppDiskLimitStep = 10;
// The typed text, read with the standard text-to-integer conversion (atoi):
// the value when it lies in 0..1009, else current.
int32_t AppDiskLimitFromText(const char* text, int32_t current);
// "Down" (-10, not below 0) and "Up" (+10; past 1009 gives 1000), and the
// mouse wheel (+-10 per notch): the new value when it lies in 0..1009, else
// current.
int32_t AppDiskLimitDown(int32_t value);
int32_t AppDiskLimitUp(int32_t value);
int32_t AppDiskLimitWheel(int32_t value, float wheel, bool invert);

// Home position inputs: degrees of latitude (0..90), degrees of longitude
// (0..180), minutes (0..below 60, truncated) and seconds (0..below 60, kept
// as a float), read with "%f" on Enter. True when the field changed.
enum AppDmsField : int {
    AppDms_LatDegrees,
    AppDms_LatMinutes,
    AppDms_LatSeconds,
    AppDms_LonDegrees,
    AppDms_LonMinutes,
    AppDms_LonSeconds,
};
bool AppDmsEntry(const char* text, AppDmsField field, DmsPosition* pos);
// The value of a field as the input shows it (before "%0.0f").
double AppDmsFieldValue(const DmsPosition& pos, AppDmsField field);

// Audio side buttons of a receiver channel: output mask bit value 2 = left
// side silent, 1 = right side silent; mute.
struct AppAudioSides {
    int32_t mask = 0;
    bool mute = false;
};
AppAudioSides AppAudioClickLeft(AppAudioSides s);
AppAudioSides AppAudioClickRight(AppAudioSides s);
// The buttons shown highlighted: left heard, right heard.
bool AppAudioLeftHeard(const AppAudioSides& s);
bool AppAudioRightHeard(const AppAudioSides& s);
// The side code of a sub-channel's second output for these buttons: 0 both
// sides, 1 left only, 2 right only.
int32_t AppAudioAuxSide(const AppAudioSides& s);

// "%04d_%02d_%02d-%02d_%02d_%02d", "-UTC" or "-LOC", "-" and the label when
// it is not empty, ".kx4".
std::string AppRecExampleFileName(const AppDateTime& t, bool utc, const char* label);
