// Tuning and front end: frequency rules, VHF band, NCO registers, DDC
// control word, front-end block with its change-only preselector logic, and
// the channel scales.
#include <cmath>
#include <cstdio>

#include "source/DataSourceOrvane.h"
#include "source/FrontEndBlock.h"

namespace {

// Closed range, so 112 MHz and 162 MHz both count as inside it. A VHF channel tuned here moves the
// board to band index 1, and two enabled VHF channels must agree on being inside or outside it.
bool inVhfSharedZone(double f) { return f >= 112e6 && f <= 162e6; }

// The calibration factor scales the ADC clock; beyond 1000 ppm it is not a
// calibration and no word is made from it.
bool validCalFactor(double k) { return std::isfinite(k) && std::fabs(k - 1.0) <= 1e-3; }

}  // namespace

// HF channels accept 0 to 70 MHz inclusive. A VHF channel alone accepts 70 to 240 MHz inclusive.
// With both VHF channels enabled, the other channel's current frequency picks the side: if the
// other is at 150 MHz, 100 MHz is refused and 130 MHz is accepted. An unknown channel index gives
// false.
bool CDataSourceOrvane::CheckFrequency(int32_t ddc, double f)
{
    if (!std::isfinite(f))
        return false;
    const GuiStatus& gs = *_pGuiStatus;
    switch (ddc) {
    case KX4CH_HF1:
    case KX4CH_HF2:
        return f >= 0.0 && f <= 70e6;
    case KX4CH_VHF1:
    case KX4CH_VHF2:
        // Only the two separate enable flags lead here; vhf12Enable alone keeps the plain 70 to
        // 240 MHz rule.
        if (gs.vhf1Enable && gs.vhf2Enable) {
            // Both VHF channels run on one ADC clock.
            const double g = gs.dDDCFreq[ddc == KX4CH_VHF1 ? KX4CH_VHF2 : KX4CH_VHF1];
            if (inVhfSharedZone(g))
                return inVhfSharedZone(f);
            // Unlike the single-channel rule, 240 MHz itself is refused here.
            return (f >= 70e6 && f < 112e6) || (f > 162e6 && f < 240e6);
        }
        return f >= 70e6 && f <= 240e6;
    default:
        return false;
    }
}

// With a file source nothing is written and 0 comes back. Otherwise the result is that of
// _FrontEndSend (6 or -1), and the NCO result is not checked.
int CDataSourceOrvane::SetChannelFrequency(int32_t ddc)
{
    GuiStatus& gs = *_pGuiStatus;
    if (gs.nFileSource != 0)
        return 0;
    if (ddc < 0 || ddc > 3)
        return -1;
    // The last VHF channel tuned decides the band index for both. The FPGA image for a changed
    // band is loaded only at the next _StartStream, which compares the index with
    // _nFpgaVhfBandIdx.
    if (ddc == KX4CH_VHF1 || ddc == KX4CH_VHF2) {
        const int32_t was = gs.nVHFBandIdx;
        if (inVhfSharedZone(gs.dDDCFreq[ddc])) {
            gs.nVHFBandIdx = 1;
            if (was != 1)
                printf("nVHFBandIdx set to 1 (was %d)\n", was);
        } else {
            gs.nVHFBandIdx = 0;
            if (was != 0)
                printf("nVHFBandIdx set to 0 (was %d)\n", was);
        }
    }
    // The preselector bits this changes in FrontEndBlock reach the board only through the send on
    // the next line.
    _SetNCOFreg(ddc);
    return _FrontEndSend();
}

// The preselector is updated before the checks below, so FrontEndBlock changes even when the
// frequency is refused. The NCO word is made from the nominal ADC clock of the current band times
// the calibration factor. A failed register write is only printed and still returns 0.
int CDataSourceOrvane::_SetNCOFreg(int32_t ddc)
{
    if (ddc < 0 || ddc > 3)
        return -1;
    _SetPreselector(ddc);
    const GuiStatus& gs = *_pGuiStatus;
    const double f = gs.dDDCFreq[ddc];
    const int32_t nominal = AdcClockOf(gs.nVHFBandIdx);
    const double factor = gs.dFreqCalFactor;
    printf("CDataSourceOrvane::_SetNCOFreg(%d) dDDCFreq=%.0lf\n", ddc, f);
    // A nominal clock of 0 means AdcClockOf gave no clock for this band index.
    if (nominal == 0 || !validCalFactor(factor)) {
        printf("CDataSourceOrvane::_SetNCOFreg(%d) ERROR: nVHFBandIdx=%d dFreqCalFactor=%g not usable\n", ddc,
               gs.nVHFBandIdx, factor);
        return -1;
    }
    int32_t word = 0;
    if (!NcoWord(f, nominal * factor, &word)) {
        printf("CDataSourceOrvane::_SetNCOFreg(%d) ERROR: frequency not usable\n", ddc);
        return -1;
    }
    // Channels 0 to 3 map to FPGA registers 3 to 6; register 7 holds the control word written by
    // _DDCInit.
    if (!_WriteFpgaReg(static_cast<uint8_t>(3 + ddc), static_cast<uint32_t>(word)))
        printf("Errore scrittura registro FPGA");
    return 0;
}

uint32_t CDataSourceOrvane::_CalcDDCConfig()
{
    // The two sync bits are only logged here; the word is returned unchanged.
    const uint32_t w = DdcControlWord(*_pGuiStatus);
    if (w & 0x100)
        printf("CDataSourceOrvane::_CalcDDCConfig : KX4DDC_NCO_SYNC_AB set\n");
    if (w & 0x200)
        printf("CDataSourceOrvane::_CalcDDCConfig : KX4DDC_NCO_SYNC_CD set\n");
    return w;
}

int CDataSourceOrvane::_DDCInit()
{
    // uCtlReg keeps the computed word even when the write fails, and _StartStream reads it
    // afterwards to size the transfers. Success returns 5, failure returns -1, and callers test
    // only for a negative value.
    uCtlReg = _CalcDDCConfig();
    if (_WriteFpgaReg(7, uCtlReg)) {
        printf("CDataSourceOrvane::_DDCInit. Written REG07 DDC. uCtlReg=0x%04x\n", uCtlReg);
        return 5;
    }
    printf("Errore scrittura registro FPGA");
    printf("CDataSourceOrvane::_DDCInit. Written REG07 DDC. uCtlReg=0x%04x\n", uCtlReg);
    printf("Errore di configurazione registro DDC (rc=%d)\n", -1);
    return -1;
}

// FrontEndBlock is edited in place for each path. hf12Enable turns on both HF paths and
// vhf12Enable both VHF paths. With write false, the caller sends the block itself, as _DDCStart
// does.
int CDataSourceOrvane::_FrontEndInit(bool write)
{
    const GuiStatus& gs = *_pGuiStatus;
    uint8_t* b = FrontEndBlock;

    if (gs.hf1Enable || gs.hf12Enable) {
        b[0] |= 0x01;
        _SetAttenuator(KX4CH_HF1);
        _SetPreselector(KX4CH_HF1);
    } else {
        b[0] &= static_cast<uint8_t>(~0x01);
        b[5] = 0;
        b[4] &= 0xC0;
        // The cleared bytes no longer hold the preselector, so the cached id is reset. Re-enabling
        // the channel then rewrites its bits unless the new id is itself -1.
        _nPreselId[KX4CH_HF1] = -1;
    }

    if (gs.hf2Enable || gs.hf12Enable) {
        b[0] |= 0x02;
        _SetAttenuator(KX4CH_HF2);
        _SetPreselector(KX4CH_HF2);
    } else {
        b[0] &= static_cast<uint8_t>(~0x02);
        b[3] = 0;
        b[2] &= 0xF0;
        b[4] &= 0x3F;
        _nPreselId[KX4CH_HF2] = -1;
    }

    // A disabled VHF channel gets filter code 3 in its nibble of byte 1: the low nibble for VHF1,
    // the high nibble for VHF2.
    const uint8_t filter3 = static_cast<uint8_t>(VhfFilterCode(3));
    if (gs.vhf1Enable || gs.vhf12Enable) {
        b[0] |= 0x04;
        // A value above 1 leaves bit 6 as it was; otherwise the value is shifted into bit 6 (bit 7
        // for VHF2 below).
        if (gs.vhf1PreampOn <= 1)
            b[0] = static_cast<uint8_t>((b[0] & ~0x40) | (gs.vhf1PreampOn << 6));
        _SetAttenuator(KX4CH_VHF1);
        b[0] &= static_cast<uint8_t>(~0x10);
        _SetPreselector(KX4CH_VHF1);
    } else {
        b[0] &= static_cast<uint8_t>(~(0x04 | 0x10 | 0x40));
        b[2] &= 0xCF;
        b[1] = static_cast<uint8_t>((b[1] & 0xF0) | filter3);
        _nPreselId[KX4CH_VHF1] = -1;
    }

    if (gs.vhf2Enable || gs.vhf12Enable) {
        b[0] |= 0x08;
        if (gs.vhf2PreampOn <= 1)
            b[0] = static_cast<uint8_t>((b[0] & ~0x80) | (gs.vhf2PreampOn << 7));
        _SetAttenuator(KX4CH_VHF2);
        b[0] &= static_cast<uint8_t>(~0x20);
        _SetPreselector(KX4CH_VHF2);
    } else {
        b[0] &= static_cast<uint8_t>(~(0x08 | 0x20 | 0x80));
        b[2] &= 0x3F;
        b[1] = static_cast<uint8_t>((b[1] & 0x0F) | (filter3 << 4));
        _nPreselId[KX4CH_VHF2] = -1;
    }

    // Returns 0 when nothing is sent, otherwise 6 or -1 from the send.
    return write ? _FrontEndSend() : 0;
}

// The whole block goes out in one vendor request (0xC8), whichever channel changed.
int CDataSourceOrvane::_FrontEndSend()
{
    return UsbVendorOut(_pUsbDevice.get(), 0xC8, 0, 0, FrontEndBlock, FRONTEND_BLOCK_BYTES) ? 6 : -1;
}

// The register number comes first, then the value most significant byte first. For example,
// register 7 with 0x12345678 sends 07 12 34 56 78.
bool CDataSourceOrvane::_WriteFpgaReg(uint8_t reg, uint32_t value)
{
    const uint8_t b[5] = {reg, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return UsbVendorOut(_pUsbDevice.get(), 0xC4, 0, 0, b, 5);
}

bool CDataSourceOrvane::_SetAttenuator(int32_t ddc)
{
    if (ddc < 0 || ddc > 3)
        return false;
    const GuiStatus& gs = *_pGuiStatus;
    const int32_t idx[4] = {gs.nHf1AttIdx, gs.nHf2AttIdx, gs.nVhf1AttIdx, gs.nVhf2AttIdx};
    SetAttenuatorBits(ddc, idx[ddc]);  // an index outside 0..3 leaves the bits as they are
    return true;
}

// Bits are written only when the computed id differs from the one cached in _nPreselId. Coupled HF
// or VHF mode takes the first channel's frequency for both channels, whichever channel is asked
// for.
bool CDataSourceOrvane::_SetPreselector(int32_t ddc)
{
    const GuiStatus& gs = *_pGuiStatus;
    switch (ddc) {
    case KX4CH_HF1:
    case KX4CH_HF2:
        if (gs.hf12Enable) {
            // In coupled mode hf2PreselOn is ignored; HF2 follows HF1's switch.
            const int32_t id = HfPreselectorId(gs.dDDCFreq[KX4CH_HF1], gs.hf1PreselOn != 0);
            if (id != _nPreselId[KX4CH_HF1]) {
                SetHfPreselectorBits(0, id);
                _nPreselId[KX4CH_HF1] = id;
                printf("CDataSourceOrvane::_SetPreselector(%d) id=%d\n", 0, id);
            } else {
                printf("CDataSourceOrvane::_SetPreselector(%d) id=%d Already up to date\n", 0, id);
            }
            if (id != _nPreselId[KX4CH_HF2]) {
                printf("CDataSourceOrvane::_SetPreselector(HF2) Syncing with HF1 (%d)\n", id);
                SetHfPreselectorBits(1, id);
            } else {
                printf("CDataSourceOrvane::_SetPreselector(HF2) id=%d Already up to date\n", id);
            }
            // HF2's cache is set even when its bits were already current, keeping it equal to
            // HF1's.
            _nPreselId[KX4CH_HF2] = id;
        } else {
            const bool on = (ddc == KX4CH_HF1 ? gs.hf1PreselOn : gs.hf2PreselOn) != 0;
            const int32_t id = HfPreselectorId(gs.dDDCFreq[ddc], on);
            if (id != _nPreselId[ddc]) {
                SetHfPreselectorBits(ddc, id);
                _nPreselId[ddc] = id;
                printf("CDataSourceOrvane::_SetPreselector(%d) id=%d\n", ddc, id);
            } else {
                printf("CDataSourceOrvane::_SetPreselector(%d) id=%d Already up to date\n", ddc, id);
            }
        }
        return true;
    case KX4CH_VHF1:
    case KX4CH_VHF2:
        if (gs.vhf12Enable) {
            // vhfFilterSplit is shared by both VHF channels in every mode; only the frequency
            // source differs.
            const int32_t id = VhfFilterId(gs.dDDCFreq[KX4CH_VHF1], gs.vhfFilterSplit != 0);
            if (id != _nPreselId[KX4CH_VHF1]) {
                SetVhfFilterBits(KX4CH_VHF1, id);
                _nPreselId[KX4CH_VHF1] = id;
                printf("CDataSourceOrvane::_SetPreselector(%d) id=%d\n", 2, id);
            } else {
                printf("CDataSourceOrvane::_SetPreselector(%d) id=%d Already up to date\n", 2, id);
            }
            if (id != _nPreselId[KX4CH_VHF2]) {
                printf("CDataSourceOrvane::_SetPreselector(VHF2) Syncing with VHF1 (%d)\n", id);
                SetVhfFilterBits(KX4CH_VHF2, id);
                _nPreselId[KX4CH_VHF2] = id;
            } else {
                printf("CDataSourceOrvane::_SetPreselector(VHF2) id=%d Already up to date\n", id);
            }
        } else {
            const int32_t id = VhfFilterId(gs.dDDCFreq[ddc], gs.vhfFilterSplit != 0);
            if (id != _nPreselId[ddc]) {
                SetVhfFilterBits(ddc, id);
                _nPreselId[ddc] = id;
                printf("CDataSourceOrvane::_SetPreselector(%d) id=%d\n", ddc, id);
            } else {
                printf("CDataSourceOrvane::_SetPreselector(%d) id=%d Already up to date\n", ddc, id);
            }
        }
        return true;
    default:
        return false;
    }
}

// The cached scale is atomic because other threads may read it while this one stores it. An index
// outside 0 to 3 returns 0 and touches no cache.
float CDataSourceOrvane::GetChannelScale(int32_t ddc)
{
    if (ddc < 0 || ddc > 3)
        return 0.0f;
    const float s = ChannelScaleOf(*_pGuiStatus, ddc);
    // An attenuator index outside 0..3 keeps the scale last computed.
    if (s > 0.0f)
        _fChannelScale[ddc].store(s, std::memory_order_relaxed);
    return _fChannelScale[ddc].load(std::memory_order_relaxed);
}

// Refreshes all four cached scales; _DDCStart calls this before starting the acquisition thread.
void CDataSourceOrvane::_CalcChannelScales()
{
    for (int32_t d = 0; d < 4; ++d)
        GetChannelScale(d);
}
