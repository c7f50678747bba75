// Board start-up over USB: finding the board, controller firmware download,
// version and EEPROM texts, clock synthesizer, ADC and FPGA bitstream.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "source/AcquisitionBlock.h"
#include "source/BoardFiles.h"
#include "source/DataSourceOrvane.h"
#include "source/FrontEndBlock.h"
#include "platform/RegularFile.h"

namespace {

// One USB identity the board may show. firmwareNeeded marks a controller that must first receive
// firmware through LoadFirmwareImage. noEeprom marks one with no EEPROM texts, for which Open
// skips the version, serial and hardware reads.
struct UsbIdentity {
    uint16_t vid, pid;
    bool firmwareNeeded, noEeprom;
};

// Tried in this order.
constexpr UsbIdentity kIdentities[4] = {
    {0x1721, 0x0822, false, false},
    {0x1721, 0x0B22, true, false},
    {0x04B4, 0x00F1, false, true},
    {0x04B4, 0x00F3, true, true},
};

// 0x80000 four-byte words are exactly 2 MiB, so any record that passes the kFirmwareMaxWords check
// fits the staging buffer.
constexpr size_t kFirmwareStaging = 2u * 1024u * 1024u;
constexpr uint32_t kFirmwareMaxWords = 0x80000;
// Firmware records go out in 4096-byte vendor requests, and the bitstream in 512-byte requests.
constexpr uint32_t kFirmwareChunk = 4096;
constexpr uint32_t kBitstreamChunk = 512;

// Clock synthesizer tables: byte 0 is not sent, bytes 1..18 go to registers 1..18.
constexpr uint8_t kSynth250[19] = {0x00, 0xFA, 0x00, 0x7A, 0xB1, 0x04, 0x32, 0x42, 0x20, 0x13,
                                   0x00, 0x30, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00};
// Used by _FpgaLoad when the band's clock is 200000000. kSynth250 is used for 250000000.
constexpr uint8_t kSynth200[19] = {0x00, 0xFA, 0x00, 0x7A, 0xB1, 0x04, 0x30, 0x42, 0x00, 0x14,
                                   0x00, 0x30, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00};

// ADS4449 programming sequence after its software reset.
constexpr uint8_t kAdcSequence[31][2] = {
    {0x01, 0x3C}, {0x25, 0x08}, {0x2B, 0x08}, {0x31, 0x08}, {0x37, 0x08}, {0x3D, 0x20}, {0x3F, 0x00},
    {0x40, 0x00}, {0x42, 0x08}, {0x45, 0x10}, {0x4A, 0x01}, {0x62, 0x01}, {0x7A, 0x01}, {0x92, 0x01},
    {0xA9, 0x02}, {0xAC, 0x31}, {0xC3, 0xE6}, {0xC4, 0x80}, {0xCF, 0x08}, {0xD6, 0x80}, {0xD7, 0x0C},
    {0xF1, 0x03}, {0x58, 0x20}, {0x59, 0x80}, {0x70, 0x20}, {0x71, 0x80}, {0x88, 0x20}, {0x89, 0x80},
    {0xA0, 0x20}, {0xA1, 0x80}, {0xFE, 0x00},
};

// Little-endian, so bytes 01 02 03 04 give 0x04030201. A short read returns false and leaves *v
// untouched.
bool readU32(FILE* f, uint32_t* v)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    *v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f != nullptr)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Anything but the emulated board counts as a real one.
bool isRealBoard(const CUsbDevice* device)
{
    // A null device also counts as real, so the placeholder refusal still applies when no device
    // object is given.
    return device == nullptr || !device->Emulated();
}

}  // namespace

// Opens the first identity that answers, skipping download identities unless allowDownload is set.
// It records the match in _bFwDownloaded, _bNoEeprom and the VID/PID fields, which Open reads
// next. If none opens it returns null, and those fields keep their earlier values.
std::unique_ptr<CUsbDevice> CDataSourceOrvane::_FindDevice(bool allowDownload)
{
    for (const UsbIdentity& id : kIdentities) {
        if (id.firmwareNeeded && !allowDownload)
            continue;
        std::unique_ptr<CUsbDevice> dev = UsbOpenDevice(id.vid, id.pid);
        if (!dev)
            continue;
        _bFwDownloaded = id.firmwareNeeded;
        _bNoEeprom = id.noEeprom;
        _usbVendorId = id.vid;
        _usbProductId = id.pid;
        printf("Trovato dispositivo USB con VID/PID %04X-%04X\n", id.vid, id.pid);
        return dev;
    }
    return nullptr;
}

// Reads "CY", two control bytes, then records. Each record is a little-endian word count and
// address followed by that many 32-bit words, sent with request 0xA0. A zero-count record ends the
// image: its address alone goes out in a final 0xA0 request. Returns 0, or -1 for no file or a
// placeholder, -2 for a bad signature, -3 or -7 for a failed transfer, -9 when memory is short,
// -10 for a short read, -11 for an oversized record.
int CDataSourceOrvane::LoadFirmwareImage(CUsbDevice* device, const char* fileName)
{
    FilePtr f(FopenRegularFile(fileName, "rb"));
    if (!f)
        return -1;
    if (isRealBoard(device) && BoardFileIsPlaceholder(f.get())) {
        printf("%s is the emulated board's placeholder, not the board maker's firmware: not sent to the board\n",
               fileName);
        return -1;
    }
    std::unique_ptr<uint8_t[]> staging(new (std::nothrow) uint8_t[kFirmwareStaging]);
    if (!staging)
        return -9;

    char sig[2];
    if (std::fread(sig, 1, 2, f.get()) != 2 || sig[0] != 'C' || sig[1] != 'Y')
        return -2;
    uint8_t control[2];
    uint32_t words = 0;
    if (std::fread(control, 1, 2, f.get()) != 2 || !readU32(f.get(), &words))
        return -10;
    for (;;) {
        // One word more than the limit would need 4 bytes beyond the staging buffer.
        if (words > kFirmwareMaxWords)
            return -11;
        uint32_t address = 0;
        if (!readU32(f.get(), &address))
            return -10;
        // The address is split into wValue and wIndex. For example, 0x00012345 gives lo 0x2345 and
        // hi 0x0001.
        const uint16_t lo = static_cast<uint16_t>(address & 0xFFFF);
        const uint16_t hi = static_cast<uint16_t>(address >> 16);
        if (words == 0) {
            uint32_t checksum = 0;
            (void)readU32(f.get(), &checksum);  // read, not verified
            if (!UsbVendorOut(device, 0xA0, lo, hi, nullptr, 0))
                return -7;
            Sleep(1000);  // the controller re-enumerates with its firmware
            return 0;
        }
        const uint32_t bytes = words * 4;
        if (std::fread(staging.get(), 1, bytes, f.get()) != bytes)
            return -10;
        for (uint32_t done = 0; done < bytes;) {
            // The target address advances with done. For example, 10000 bytes at 0x1000 go out as
            // 4096 at 0x1000, 4096 at 0x2000 and 1808 at 0x3000.
            const uint32_t n = std::min(bytes - done, kFirmwareChunk);
            const uint32_t a = address + done;
            if (!UsbVendorOut(device, 0xA0, static_cast<uint16_t>(a & 0xFFFF), static_cast<uint16_t>(a >> 16),
                              staging.get() + done, n))
                return -3;
            done += n;
        }
        // This reads the next record's word count. The loop ends only at a zero-count record or an
        // error.
        if (!readU32(f.get(), &words))
            return -10;
    }
}

// Reads three bytes with request 0xB0 and formats them as in "01_02_30" for the bytes 1, 2, 30.
// Returns -71 when there is no device or the transfer fails, and -5 on a short reply.
int CDataSourceOrvane::_FwVersionRead()
{
    uint8_t v[3] = {};
    uint32_t len = 3;
    CUsbDevice* dev = _pUsbDevice.get();
    if (dev == nullptr || !dev->ControlTransfer(USB_VENDOR_IN, 0xB0, 0, 0, v, &len)) {
        printf("CDataSourceOrvane::_FwVersionRead() ERROR: JvUsbEP0In() transfer failed\n");
        return -71;
    }
    if (len != 3)
        return -5;
    // Eight characters and the terminator; numbers above 99 are cut.
    char text[16];
    std::snprintf(text, sizeof text, "%02u_%02u_%02u", v[0], v[1], v[2]);
    std::memcpy(_szFwVersion, text, sizeof _szFwVersion - 1);
    _szFwVersion[sizeof _szFwVersion - 1] = '\0';
    return 0;
}

// Reads 64 bytes at address with request 0xA2 into text, which must hold 64 bytes. An all-0xFF
// block counts as unwritten: text is emptied and 0 is returned before the transfer result is
// looked at. Otherwise a failed transfer gives -71, and success forces a terminator at byte 63.
int CDataSourceOrvane::_EepromRead(uint16_t address, char* text)
{
    // Zeroing first means a failed transfer that writes nothing does not look like an erased
    // block.
    std::memset(text, 0, 64);
    const bool ok = UsbVendorIn(_pUsbDevice.get(), 0xA2, address, 0x01A2, text, 64);
    if (!ok)
        printf("CDataSourceOrvane::_EepromRead() ERROR: JvUsbEP0In() transfer failed\n");
    bool erased = true;
    for (int i = 0; i < 64; ++i)
        erased = erased && static_cast<uint8_t>(text[i]) == 0xFF;
    if (erased) {
        std::memset(text, 0, 64);
        return 0;
    }
    if (!ok)
        return -71;
    text[63] = '\0';
    return 0;
}

// The steps run in this order: close, find the device with download allowed, download firmware and
// reopen if needed, read the EEPROM texts, initialise the front end, load the FPGA, allocate
// buffers. Firmware errors are shifted by -20, so -10 becomes -30. Returns -10 when there is no
// device and -20 when no device is found again after the download.
int CDataSourceOrvane::Open()
{
    Close();
    _nFpgaVhfBandIdx = _pGuiStatus->nVHFBandIdx;
    // What the FPGA holds is unknown until it is loaded by this open: the
    // board may have been unplugged or power-cycled since the last one.
    _nFpgaAdcClock = 0;

    std::unique_ptr<CUsbDevice> dev = _FindDevice(true);
    if (!dev)
        return -10;

    if (_bFwDownloaded) {
        const char* file = _bNoEeprom ? kBoardFirmwareNoEeprom : kBoardFirmwareEeprom;
        const int r = LoadFirmwareImage(dev.get(), file);
        printf("Caricamento firmware %s ...", file);
        const bool real = isRealBoard(dev.get());
        // After the download the controller comes back under another identity, so the old handle
        // is dropped. real is taken first because dev is gone after the reset.
        dev.reset();
        if (r < 0) {
            printf("Error %d\n", r);
            if (r == -1 && real)
                printf("%s\n", BoardFilesHint().c_str());
            return r - 20;
        }
        printf("ok\n");
        // The EEPROM identity is tried first. Finding the no-EEPROM identity instead sets
        // _bNoEeprom, so the EEPROM reads below are skipped.
        dev = UsbOpenDevice(0x1721, 0x0822);
        if (dev) {
            _usbVendorId = 0x1721;
            _usbProductId = 0x0822;
        } else {
            dev = UsbOpenDevice(0x04B4, 0x00F1);
            if (!dev)
                return -20;
            _bNoEeprom = true;
            _usbVendorId = 0x04B4;
            _usbProductId = 0x00F1;
        }
        printf("Trovato dispositivo USB con VID/PID %04X-%04X\n", _usbVendorId, _usbProductId);
    }
    _pUsbDevice = std::move(dev);

    if (!_bNoEeprom) {
        int r = _FwVersionRead();
        if (r < 0)
            return r;
        r = _EepromRead(0x0040, _szSerialNumber);
        if (r < 0)
            return r;
        r = _EepromRead(0x0080, _szHwVersion);
        if (r < 0)
            return r;
    }

    _FrontEndInit(true);

    const int fr = _FpgaLoad();
    if (fr != 0) {
        // Status 1 at the end of the load is a failed configuration: the
        // board would not stream, so it is not reported as opened.
        _pUsbDevice.reset();
        return fr < 0 ? fr : -6;
    }

    // _bOpened is set before allocation, so an allocation error is returned with the board already
    // marked opened.
    _bOpened = true;
    const int ar = _AllocBuffers();
    return ar < 0 ? ar : 0;
}

// Returns the low bit of the 0xC1 reply, or -1 when the transfer fails. LoadFpga requires 1.
int CDataSourceOrvane::FpgaReset()
{
    uint8_t b = 0;
    if (!UsbVendorIn(_pUsbDevice.get(), 0xC1, 0, 0, &b, 1))
        return -1;
    return b & 1;
}

// Returns the low bit of the 0xC3 reply, or -1 when the transfer fails. LoadFpga needs 0 before
// sending the bitstream and returns this value after it.
int CDataSourceOrvane::FpgaStatus()
{
    uint8_t b = 0;
    if (!UsbVendorIn(_pUsbDevice.get(), 0xC3, 0, 0, &b, 1))
        return -1;
    return b & 1;
}

// Returns -2 when the file is missing, refused or a placeholder, -1 when the reset or status
// fails, -4 when the status is 1 before sending, -5 when a transfer fails, -3 for an empty file.
// Otherwise it returns the final status.
int CDataSourceOrvane::LoadFpga(const char* fileName)
{
    std::string refusal;
    FilePtr f(FopenRegularFile(fileName, "rb", &refusal));
    if (!f) {
        // With errno EINVAL the refusal text is printed. Any other failure is reported as not
        // found.
        if (errno == EINVAL)
            printf("FPGA configuration file %s\n", refusal.c_str());
        else
            printf("FPGA configuration file %s not found\n", fileName);
        return -2;
    }
    if (isRealBoard(_pUsbDevice.get()) && BoardFileIsPlaceholder(f.get())) {
        printf("FPGA configuration file %s is the emulated board's placeholder, not the board maker's bitstream: "
               "not sent to the board\n",
               fileName);
        return -2;
    }
    if (FpgaReset() != 1) {
        printf("FPGA reset error\n");
        return -1;
    }
    const int st = FpgaStatus();
    if (st == 1)
        return -4;
    if (st < 0)
        return -1;  // status unreadable
    uint8_t chunk[kBitstreamChunk];
    uint64_t sent = 0;
    for (;;) {
        // A short last read is sent as it is. For example, a 1000-byte file goes out as 512 and
        // then 488.
        const size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        if (n == 0)
            break;
        if (!UsbVendorOut(_pUsbDevice.get(), 0xC2, 0, 0, chunk, static_cast<uint32_t>(n)))
            return -5;
        sent += n;
    }
    // Nothing sent leaves the FPGA unconfigured, whatever its status says.
    if (sent == 0)
        return -3;
    return FpgaStatus();
}

// A status byte is read first with request 0xC6, and its value is not checked. Then each of table
// bytes 1..18 is written, with the byte in wValue and the register number in wIndex. Returns -1
// when the read fails and -3 when a write fails.
int CDataSourceOrvane::ProgramClockSynth(const uint8_t* table19)
{
    uint8_t status = 0;
    if (!UsbVendorIn(_pUsbDevice.get(), 0xC6, 0, 0x13, &status, 1))
        return -1;
    for (uint16_t r = 1; r <= 18; ++r)
        if (!UsbVendorOut(_pUsbDevice.get(), 0xC6, table19[r], r, nullptr, 0))
            return -3;
    return 0;
}

// Transfer results are not checked here. A readback that fails leaves 0xFF, which shows as a
// mismatch unless 0xFF was the value written.
void CDataSourceOrvane::AdcWriteReg(uint8_t reg, uint8_t value)
{
    CUsbDevice* dev = _pUsbDevice.get();
    UsbVendorOut(dev, 0xC7, value, reg, nullptr, 0);
    if (reg == 0x00)
        return;
    UsbVendorOut(dev, 0xC7, 1, 0, nullptr, 0);
    uint8_t back = 0xFF;
    UsbVendorIn(dev, 0xC7, 0, reg, &back, 1);
    if (back != value)
        printf("Errore readout registro 0x%02hX. Scritto 0x%02X - Letto 0x%02X\n", static_cast<unsigned short>(reg),
               value, back);
    UsbVendorOut(dev, 0xC7, 0, 0, nullptr, 0);
}

// Sends 2 through request 0xC7 before the 31 register pairs, and always returns 0. The line
// printed at i == 13 shows constants, not values read from the board.
int CDataSourceOrvane::ProgramAdc()
{
    printf("Programmazione ADC\n");
    UsbVendorOut(_pUsbDevice.get(), 0xC7, 2, 0, nullptr, 0);
    for (int i = 0; i < 31; ++i) {
        AdcWriteReg(kAdcSequence[i][0], kAdcSequence[i][1]);
        if (i == 13)
            printf("ADS4449 clkdly_ab= %d ps (0x%02X)      clkdly_cd= %d ps (0x%02X)\n", 60, 0x02, -60, 0x31);
    }
    return 0;
}

// Returns 0 at once when the FPGA already holds the band's clock. Otherwise it programs the
// synthesizer, the ADC and the matching bitstream, then records the clock, runs _DDCInit and
// restarts streaming. Errors: -30 for a bad band, synthesizer codes shifted by -50 (-3 becomes
// -53), ADC codes shifted by -60, -40 for another clock, or LoadFpga's result, which may be 1.
int CDataSourceOrvane::_FpgaLoad()
{
    const int32_t band = _pGuiStatus->nVHFBandIdx;
    if (band != 0 && band != 1)
        return -30;
    const int32_t clock = AdcClockTable[band];
    // Open zeroes _nFpgaAdcClock, so each open loads the FPGA. Later calls with the same band skip
    // everything.
    if (clock == _nFpgaAdcClock)
        return 0;

    // No bulk transfer may be in flight while the FPGA is reset.
    const bool wasStreaming = _bStreaming && _acqThread.IsRunning();
    if (wasStreaming)
        _acqThread.Stop();

    // The reset result is ignored here because LoadFpga resets again and checks that reset.
    FpgaReset();
    // From here the FPGA holds no configuration until a load succeeds.
    _nFpgaAdcClock = 0;

    const char* file;
    int r;
    if (clock == 200000000) {
        r = ProgramClockSynth(kSynth200);
        if (r < 0)
            return r - 50;
        r = ProgramAdc();
        if (r < 0)
            return r - 60;
        file = kBoardBitstream200;
    } else if (clock == 250000000) {
        r = ProgramClockSynth(kSynth250);
        if (r < 0)
            return r - 50;
        r = ProgramAdc();
        if (r < 0)
            return r - 60;
        file = kBoardBitstream250;
    } else {
        printf("Error %d\n", -40);
        return -40;
    }

    printf("Caricamento bitstream %s ...", file);
    r = LoadFpga(file);
    if (r != 0) {
        printf("Error %d\n", r);
        if (r == -2 && isRealBoard(_pUsbDevice.get()))
            printf("%s\n", BoardFilesHint().c_str());
        if (wasStreaming)
            _bStreaming = false;  // the thread is stopped and nothing can stream
        return r;
    }
    printf("Ok\n");
    _nFpgaAdcClock = clock;
    _DDCInit();
    // If streaming was on and _DDCStart fails, the stream is marked off.
    if (wasStreaming && _DDCStart() != 0)
        _bStreaming = false;
    return 0;
}
