// What the DAB panels of a channel window show, worked out without drawing:
// the DAB character set of labels (EN 300 401 annex C, complete EBU Latin
// based repertoire) to UTF-8, programme-type and code-rate names, the
// statistics page's cumulative distribution of the carrier levels, the
// data-symbol spectrum range, the TII rows, the nearest DAB channel and
// the texts of the information area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dab/DabTypes.h"

// Code point of each DAB character code; 0 ends a label.
extern const uint16_t kDabCharTable[256];

// At most 16 label bytes through kDabCharTable into UTF-8 (dest of destSize
// bytes, at least 1), stopping at the first byte that maps to 0 or when the
// next character does not fit; always terminated. Returns dest.
char* DabLabelToUtf8(const char* label, char* dest, size_t destSize);
std::string DabLabelToUtf8(const char* label);

// Programme-type name of index 0..31 ("" outside), code-rate name of index
// 0..7 ("" outside).
const char* DabProgrammeTypeName(int index);
const char* DabCodeRateName(int index);

// The statistics page: (S+N)/N of the carriers as a cumulative histogram.
struct DabSnrStats {
    int n = 0;
    float mean = 0.0f;
    int top = 10;              // int(greatest + 0.5) - 1, at least 0, else 10
    float xMax = 20.0f;        // the multiple of 10 above top
    float binWidth = 0.0f;
    float lo = 0.0f, hi = 0.0f; // value range after the first value became xMax
    std::vector<float> values;   // the n values, the first one replaced by xMax
    std::vector<float> binLeft;  // 64 left edges
    std::vector<float> cumulative; // count of values up to and including each bin
};
// values: the carrier levels in dB (count n); the first value is replaced
// by xMax before the histogram, so the range always reaches it.
DabSnrStats DabComputeSnrStats(const float* values, int n);

// The data-symbol spectrum page: count G and first index of the points
// taken from the middle of shown points.
void DabSpectrumRange(float shownPoints, int* first, int* count);

// One row of the TII page.
struct DabTiiRowText {
    char main[8];  // "%02d%c", '*' when more than four groups were seen
    char sub[8];
    char pattern[8];
    char snr[24];
    char delay[16];
    const char* note;
};
DabTiiRowText DabTiiRow(const DABTiiEntry& e);

// The label of the list popup: leading and trailing white space trimmed,
// cut at the first "##".
std::string DabPopupLabel(const std::string& label);

// "%s heAACv2 %s" / "%s heAACv1 %s" of the audio state: SBR flag,
// sample-rate flag (1 = 48 kHz), channel mode (2 = parametric stereo).
std::string DabAudioModeText(uint8_t sbr, uint8_t dacRate, uint8_t channelMode);

// The information area's numbers, with the user's number format where the
// texts call for it: "%s dB" of the SNR (1 decimal), "(%s kHz)" of a channel
// frequency in Hz (3 decimals), "Volume %sdBFs" of the DAB volume (2
// decimals), "%5.0f Hz" of the frequency error and "%2d/12" of the FIB count.
std::string DabSnrText(float snrDb);
std::string DabChannelFreqText(double hz);
// The channel line of the information area: "CH:<label> " and the channel's
// "(<kHz> kHz)" for the DAB channel at `index` of kDabChannelTable; for -1
// (the window is not on the channel it is to be tuned to) "CH:- - - " and
// the tuned frequency, so that the line never names a channel the receiver
// is not on.
struct DabChannelLineText {
    std::string line, freq;
};
DabChannelLineText DabChannelLine(int index, double tunedHz);
std::string DabVolumeText(float volumeDb);
std::string DabFreqErrorText(float hz);
std::string DabFibText(int fibCount);

// The impulse response shown by the CIR page and the spectrum view's "CIR"
// graph: points 273 ... 1774 of the decoder's 2048 (time offsets -751 ...
// 750 samples), in dB.
constexpr int kDabCirFirstPoint = 273;
constexpr int kDabCirPoints = 1502;
// The waterfall line of the "CIR" graph is the response times this factor,
// so that -40 ... +5 dB spans most of the waterfall's colour range.
constexpr float kDabCirWaterfallGain = 3.75f;

// Level axis of the impulse response: -40 dB at the bottom, 5 dB per
// division; the top is 0 dB, or the multiple of 5 dB at or above the
// strongest point when that lies above 0 dB (the smoothing of the response
// lifts an isolated path to about +2 dB, several close paths higher).
struct DabCirAxis {
    double bottom = -40.0;
    double top = 0.0;
    int ticks = 9;
};
DabCirAxis DabCirAxisFor(const float* values, int count);
