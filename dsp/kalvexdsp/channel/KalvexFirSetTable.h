// Sub-channel filter rows ("FIR sets"): for each demodulation code and
// channel-rate index (0..3 for 250 kHz, 500 kHz, 1 MHz, 2 MHz) seven rows,
// one per IF-bandwidth row of the demodulator record. A row fixes the
// sub-channel rate, the sub-spectrum geometry and the IF filter of the
// demodulator.
//
// Code 1 (AM) has the default set, which also serves every code outside
// 2..11; codes 2..11 have sets of their own. The rows are the same for the
// four rate indices except for WFM and DAB+. The IF bandwidth and offset of
// each row are user settings (written through SetFirSetEntry and saved with
// the demodulator settings); the other columns never change.
//
// The sets are process-wide: every channel reads the same rows. Writers
// hold the lock of the channel on whose behalf they write.
//
// Also here: the demodulation codes each receiver channel accepts.
#pragma once

#include <cstdint>

inline constexpr int32_t FIRSET_RATES = 4;       // channel-rate indices 0..3
inline constexpr int32_t FIRSET_ROWS = 7;        // IF-bandwidth rows 0..6
inline constexpr int32_t FIRSET_TABLES = 11;     // default set, then codes 2..11
inline constexpr int32_t FIRSET_MAX_CODES = 10;  // length of a channel's code list

struct FirSetRow {
    int32_t fftSize;       // sub-spectrum FFT size (256); 0 marks an empty row
    int32_t shownBins;     // sub-spectrum bins shown
    float subRate;         // sub-channel rate in Hz; 0 for an empty row
    float shownFraction;   // shown (pass-band) fraction of the sub-channel rate
    float ifBandwidth;     // IF filter bandwidth in Hz (user setting)
    float ifOffset;        // IF filter centre offset in Hz (user setting)
    int32_t overlap;       // sub-spectrum overlap factor
};

// A row is valid when it has a sub-channel rate.
inline bool FirSetRowValid(const FirSetRow& row) { return row.subRate != 0.0f; }

// The seven rows of (rate index, code): codes 2..11 their own set, every
// other code the default set; nullptr for a rate index outside 0..3.
FirSetRow* GetFirSetTable(int32_t rateIdx, int32_t code);

// The set index of a code: code - 1 for 2..11, 0 for any other code.
int32_t FirSetTableIndex(int32_t code);

// The nearest valid row to row (row - 1, row + 1, row - 2, row + 2, ...
// within 0..6, the lower one first at equal distance); 0 when there is none
// or rows is null. The row itself is not considered.
int32_t FirSetNearestValidRow(int32_t row, const FirSetRow* rows);

// The row itself when it is within 0..6 and valid, else its nearest valid
// row; -1 when the set has no valid row at all (or rows is null).
int32_t FirSetUsableRow(int32_t row, const FirSetRow* rows);

// Writes the IF bandwidth and offset of one row (any code but 11, whose row
// is fixed). False for an index out of range or code 11.
bool FirSetWriteEntry(int32_t rateIdx, int32_t code, int32_t row, float bandwidth, float offset);

// Puts every row back to its built-in values.
void FirSetTableRestoreDefaults();

// The codes a receiver channel accepts (channels 0, 1: HF; 2, 3: VHF), in
// order, ending at the first 0; nullptr for another channel.
const int32_t* GetChannelDemodCodes(int32_t channel);

// True when the code is in the channel's list.
bool ChannelAcceptsDemodCode(int32_t channel, int32_t code);

// Channel-rate index of a rate in Hz (250000 -> 0 ... 2000000 -> 3), -1 for
// any other rate.
int32_t ChannelRateIndex(double channelRate);

// Channel rate in Hz of a rate index, 0 for an index outside 0..3.
int32_t ChannelRateOfIndex(int32_t rateIdx);
