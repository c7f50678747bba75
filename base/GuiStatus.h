// The receiver status record: what the receiver is doing (channels, rate,
// frequencies, front end, source). Stored byte for byte in "orvane.gst" and
// in every recording header, so its layout is a file format.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
    KX4CH_HF1 = 0,
    KX4CH_HF2 = 1,
    KX4CH_VHF1 = 2,
    KX4CH_VHF2 = 3,
};

#pragma pack(push, 1)
struct GuiStatus {
    int16_t reserved;         // always 1
    uint8_t bDevicePresent;   // board opened at start-up
    int32_t nHf1AttIdx;       // 0..3: 0, 10, 20, 30 dB
    int32_t nHf2AttIdx;
    int32_t nVhf1AttIdx;      // 0..3: 0, 6, 12, 18 dB
    int32_t nVhf2AttIdx;
    uint8_t hf1PreselOn;
    uint8_t hf2PreselOn;
    uint8_t vhf1PreampOn;
    uint8_t vhf2PreampOn;
    uint8_t vhfFilterSplit;   // split 136-174 MHz at 150 MHz
    int32_t nVHFBandIdx;      // ADC clock: 0 = 250 MHz, 1 = 200 MHz
    uint8_t hf1Enable;
    uint8_t hf2Enable;
    uint8_t hf12Enable;
    uint8_t vhf1Enable;
    uint8_t vhf2Enable;
    uint8_t vhf12Enable;
    int32_t srchanidx;        // 0..3: 250k, 500k, 1M, 2M samples/s per channel
    double dDDCFreq[4];       // Hz, by KX4CH_*
    int32_t nFileSource;      // 0 receiver, 1 recording
    float fCalCleared;
    double dFreqCalFactor;
    uint8_t biasOn[4];        // by KX4CH_*
};
#pragma pack(pop)

static_assert(sizeof(GuiStatus) == 90, "GuiStatus is a 90-byte file record");
static_assert(offsetof(GuiStatus, bDevicePresent) == 2);
static_assert(offsetof(GuiStatus, nHf1AttIdx) == 3);
static_assert(offsetof(GuiStatus, hf1PreselOn) == 19);
static_assert(offsetof(GuiStatus, nVHFBandIdx) == 24);
static_assert(offsetof(GuiStatus, hf1Enable) == 28);
static_assert(offsetof(GuiStatus, srchanidx) == 34);
static_assert(offsetof(GuiStatus, dDDCFreq) == 38);
static_assert(offsetof(GuiStatus, nFileSource) == 70);
static_assert(offsetof(GuiStatus, fCalCleared) == 74);
static_assert(offsetof(GuiStatus, dFreqCalFactor) == 78);
static_assert(offsetof(GuiStatus, biasOn) == 86);

// The built-in defaults.
GuiStatus GuiStatusDefaults();

// The one live record.
extern GuiStatus guiStatus;

// Loads a stored copy: defaults first, then at most 90 bytes of the stored
// copy over them, then validation; the result replaces *dest.
void GuiStatusLoadStored(GuiStatus* dest, const void* stored, std::size_t storedLen);

// Puts every field that is out of its range (index, flag, NaN or impossible
// frequency, calibration factor) back to its default; returns the number of
// fields replaced. A bad stored record never reaches the tables it indexes.
int GuiStatusValidate(GuiStatus* status);

// Sample-rate index to samples per second per channel (0 for a bad index).
int32_t GuiStatusSampleRate(int32_t srchanidx);
