#include "platform/usb/UsbEmuBoard.h"

#include "platform/ThreadName.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

EmuBoardConfig configFromEnvironment()
{
    // The program run against the emulator sees a scene by default; the
    // variables below change what the board looks like.
    EmuBoardConfig cfg;
    cfg.dataMode = EmuDataMode::Scene;
    if (const char* d = std::getenv("ORVANE_USB_EMU_DATA"); d && std::strcmp(d, "tagged") == 0) {
        cfg.dataMode = EmuDataMode::Tagged;
    } else if (d && std::strncmp(d, "iqfile:", 7) == 0) {
        cfg.dataMode = EmuDataMode::IqFile;
        cfg.iqFile = d + 7;
    }
    if (const char* b = std::getenv("ORVANE_USB_EMU_BOOT"); b && std::strcmp(b, "1") == 0)
        cfg.firmwareRunning = false;
    if (const char* e = std::getenv("ORVANE_USB_EMU_NOEEPROM"); e && std::strcmp(e, "1") == 0)
        cfg.hasEeprom = false;
    if (const char* f = std::getenv("ORVANE_USB_EMU_FAIL"); f && *f != '\0' &&
        !EmuParseStreamFault(f, &cfg.streamFault, &cfg.streamFaultAfter, &cfg.streamFaultDrops))
        std::fprintf(stderr,
                     "ORVANE_USB_EMU_FAIL=%s not understood: error:<N>, unplug:<N>, unplug-held:<N> or drop:<N>:<K> "
                     "expected\n",
                     f);
    return cfg;
}

}  // namespace

namespace {

// Decimal digits up to the end of the text or to `stop`, at most `limit`;
// *end gets the character after them.
bool parseCount(const char* text, char stop, uint64_t limit, uint64_t* value, const char** end)
{
    uint64_t v = 0;
    size_t digits = 0;
    const char* c = text;
    for (; *c != '\0' && *c != stop; ++c, ++digits) {
        if (*c < '0' || *c > '9' || digits >= 10)
            return false;
        v = v * 10 + static_cast<uint64_t>(*c - '0');
    }
    if (digits == 0 || v > limit)
        return false;
    *value = v;
    *end = c;
    return true;
}

}  // namespace

bool EmuParseStreamFault(const char* text, EmuStreamFault* kind, uint64_t* afterPackets, uint64_t* dropCount)
{
    if (text == nullptr)
        return false;
    const struct {
        const char* prefix;
        EmuStreamFault kind;
    } kinds[] = {{"error:", EmuStreamFault::Error},
                 {"unplug:", EmuStreamFault::Unplug},
                 {"unplug-held:", EmuStreamFault::UnplugHeld},
                 {"drop:", EmuStreamFault::Drop}};
    for (const auto& k : kinds) {
        const size_t n = std::strlen(k.prefix);
        if (std::strncmp(text, k.prefix, n) != 0)
            continue;
        const bool drop = k.kind == EmuStreamFault::Drop;
        uint64_t after = 0, drops = 0;
        const char* end = nullptr;
        if (!parseCount(text + n, drop ? ':' : '\0', 1000000000, &after, &end))
            return false;
        if (drop && (*end != ':' || !parseCount(end + 1, '\0', 1000000, &drops, &end) || drops == 0))
            return false;
        if (*end != '\0')
            return false;
        *kind = k.kind;
        *afterPackets = after;
        if (dropCount != nullptr)
            *dropCount = drops;
        return true;
    }
    return false;
}

std::vector<EmuCarrier> EmuBoardConfig::DefaultScene()
{
    return {
        {0, 14200000.0, 0.01},  {0, 7100000.0, 0.003},  {1, 10000000.0, 0.01}, {1, 14250000.0, 0.002},
        {2, 98500000.0, 0.02},  {2, 145500000.0, 0.005}, {3, 105100000.0, 0.02}, {3, 200100000.0, 0.01},
    };
}

CEmuBoard& CEmuBoard::Instance()
{
    // Never destroyed: host objects destroyed at program exit (the global
    // data source) may still talk to the board.
    static CEmuBoard* board = new CEmuBoard;
    return *board;
}

CEmuBoard::CEmuBoard()
{
    _cfg = configFromEnvironment();
    PowerUp();
    _engine = std::thread([this] { Engine(); });
}

CEmuBoard::~CEmuBoard()
{
    {
        std::lock_guard lk(_m);
        _quit = true;
        Disconnect();
    }
    _engineCv.notify_all();
    _engine.join();
}

void CEmuBoard::Reset(const EmuBoardConfig& config)
{
    {
        std::lock_guard lk(_m);
        Disconnect();
        _cfg = config;
        PowerUp();
    }
    _engineCv.notify_all();
    _packetCv.notify_all();
}

EmuBoardConfig CEmuBoard::Config()
{
    std::lock_guard lk(_m);
    return _cfg;
}

void CEmuBoard::PowerUp()
{
    _present = _cfg.present;
    _firmware = _cfg.firmwareRunning;
    _reappearing = false;
    _heldOff = false;
    _missedConnects = 0;
    _firmwareBytes = 0;
    _faultCounts.clear();
    _trace.clear();
    _fpgaPhase = 0;
    _fpgaBytes = 0;
    _fpgaConfigured = false;
    _fpgaLoads = 0;
    _synth.fill(0);
    _adc.fill(0);
    _adcReadout = false;
    _fpgaReg.fill(0);
    _frontEnd.fill(0);
    _adcClock = 0;
    _queue.clear();
    for (Slot& s : _slots)
        s = Slot{};
    _submitted = 0;
    _streamOn = false;
    _packetIndex = 0;
    _lastSentPacket = -1;
    _packetsSent = 0;
    _packetsDropped = 0;
    _dropRuns.clear();
    _faultDropAt = _cfg.streamFaultAfter;
    _faultDropLeft = 0;
    _transfersFailed = 0;
    _streamStarts = 0;
    ++_streamEpoch;
    _streamFaultFired = false;
    _failUntilAbort = false;
}

void CEmuBoard::Disconnect()
{
    // Off the bus: every handle dies and what was queued comes back failed.
    _present = false;
    ++_generation;
    FailAllSlots(UsbXferStatus::NoDevice);
    _streamOn = false;
    _xferCv.notify_all();
    _engineCv.notify_all();
}

void CEmuBoard::UpdatePresence()
{
    if (_reappearing && Clock::now() >= _reappearAt) {
        _reappearing = false;
        _present = true;
        _firmware = true;
        ++_generation;
    }
}

bool CEmuBoard::Identity(uint16_t* vid, uint16_t* pid)
{
    std::lock_guard lk(_m);
    UpdatePresence();
    if (!_present)
        return false;
    *vid = _cfg.hasEeprom ? EMU_VID_EEPROM : EMU_VID_NOEEPROM;
    if (_cfg.hasEeprom)
        *pid = _firmware ? EMU_PID_EEPROM_FW : EMU_PID_EEPROM_BOOT;
    else
        *pid = _firmware ? EMU_PID_NOEEPROM_FW : EMU_PID_NOEEPROM_BOOT;
    return true;
}

uint32_t CEmuBoard::Attach(uint16_t vid, uint16_t pid)
{
    uint16_t v = 0, p = 0;
    const bool found = Identity(&v, &p) && v == vid && p == pid;
    std::lock_guard lk(_m);
    if (found)
        return _generation;
    ++_missedConnects;
    if (_heldOff && !_present) {
        // Missed while held off the bus: plugged in again at once.
        _heldOff = false;
        _reappearing = true;
        _reappearAt = Clock::now();
    }
    return 0;
}

bool CEmuBoard::Alive(uint32_t generation)
{
    std::lock_guard lk(_m);
    UpdatePresence();
    return _present && generation == _generation;
}

bool CEmuBoard::Control(uint32_t generation, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint32_t* length)
{
    std::lock_guard lk(_m);
    UpdatePresence();
    const uint32_t asked = *length;
    if (!_present || generation != _generation) {
        *length = 0;
        return false;
    }
    EmuControlRecord rec;
    rec.requestType = requestType;
    rec.request = request;
    rec.value = value;
    rec.index = index;
    rec.length = asked;
    const bool in = (requestType & 0x80) != 0;
    if (!in && data != nullptr)
        rec.data.assign(data, data + std::min<uint32_t>(asked, 16));

    const int key = request | (in ? 0x100 : 0);
    const int occurrence = _faultCounts[key]++;
    const EmuFault* fault = nullptr;
    for (const EmuFault& f : _cfg.faults) {
        if (f.request == request && (f.direction < 0 || f.direction == (in ? 1 : 0)) &&
            (f.occurrence < 0 || f.occurrence == occurrence)) {
            fault = &f;
            break;
        }
    }

    bool ok = false;
    if (fault != nullptr && fault->kind == EmuFaultKind::Stall) {
        *length = 0;
    } else {
        ok = Handle(requestType, request, value, index, data, length);
        if (!ok)
            *length = 0;
        if (ok && fault != nullptr && fault->kind == EmuFaultKind::Short)
            *length = std::min(*length, fault->shortLength);
    }
    rec.ok = ok;
    rec.moved = *length;
    if (in && ok && data != nullptr)
        rec.data.assign(data, data + std::min<uint32_t>(*length, 16));
    _trace.push_back(std::move(rec));
    _engineCv.notify_all();
    return ok;
}

bool CEmuBoard::Handle(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                       uint32_t* length)
{
    // Standard requests the host may send in both states.
    if (requestType == USB_STD_ENDPOINT_OUT && request == USB_REQ_CLEAR_FEATURE &&
        value == USB_FEATURE_ENDPOINT_HALT) {
        *length = 0;
        return index == 0x81 && _firmware;
    }
    if (requestType == 0x01 && request == 0x0B) {  // SET_INTERFACE
        *length = 0;
        return value == 0 && index == 0;
    }
    if (requestType == USB_STD_DEVICE_IN && request == USB_REQ_GET_STATUS) {  // bus powered, no remote wake-up
        if (*length < 2 || data == nullptr || value != 0 || index != 0)
            return false;
        data[0] = data[1] = 0;
        *length = 2;
        return true;
    }
    if ((requestType & 0x7F) != USB_VENDOR_OUT)
        return false;
    if (*length > 0 && data == nullptr)
        return false;
    return _firmware ? HandleFirmware(requestType, request, value, index, data, length)
                     : HandleBoot(requestType, request, value, index, data, length);
}

bool CEmuBoard::HandleBoot(uint8_t requestType, uint8_t request, uint16_t, uint16_t, uint8_t*, uint32_t* length)
{
    // The controller's boot loader knows one request: 0xA0, RAM download,
    // or with no data, start at the address.
    if (request != 0xA0 || requestType != USB_VENDOR_OUT)
        return false;
    if (*length > 4096)
        return false;
    if (*length > 0) {
        _firmwareBytes += *length;
        return true;
    }
    if (_firmwareBytes == 0)
        return true;  // nothing loaded: the jump lands nowhere, the board stays as it is
    Disconnect();
    if (_cfg.reenumerate) {
        _reappearing = true;
        _reappearAt = Clock::now() + std::chrono::milliseconds(_cfg.reenumerateDelayMs);
    }
    return true;
}

bool CEmuBoard::HandleFirmware(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                               uint32_t* length)
{
    const bool in = (requestType & 0x80) != 0;
    const uint32_t len = *length;
    switch (request) {
    case 0xA2: {  // EEPROM text block
        if (!in || !_cfg.hasEeprom || index != 0x01A2 || (value != 0x0040 && value != 0x0080))
            return false;
        uint8_t block[64];
        if (_cfg.eepromErased) {
            std::memset(block, 0xFF, sizeof block);
        } else {
            std::memset(block, 0, sizeof block);
            const std::string& text = value == 0x0040 ? _cfg.serial : _cfg.hardware;
            std::memcpy(block, text.data(), std::min<size_t>(text.size(), 63));
        }
        *length = std::min<uint32_t>(len, 64);
        std::memcpy(data, block, *length);
        return true;
    }
    case 0xB0:  // firmware version
        if (!in)
            return false;
        *length = std::min<uint32_t>(len, 3);
        std::memcpy(data, _cfg.firmwareVersion.data(), *length);
        return true;
    case 0xC1:  // FPGA reset
        if (!in || len < 1)
            return false;
        data[0] = _cfg.fpgaResetAnswer;
        *length = 1;
        if (_cfg.fpgaResetAnswer & 1) {
            _fpgaPhase = 1;
            _fpgaBytes = 0;
            _fpgaConfigured = false;
            _fpgaReg.fill(0);
            _streamOn = false;
        }
        return true;
    case 0xC2:  // bitstream chunk
        if (in || len > 512)
            return false;
        if (_fpgaPhase != 0) {
            _fpgaPhase = 2;
            _fpgaBytes += len;
        }
        return true;
    case 0xC3: {  // FPGA status
        if (!in || len < 1)
            return false;
        uint8_t status;
        if (_fpgaPhase == 1) {
            status = _cfg.fpgaStatusAfterReset;
        } else if (_fpgaPhase == 2) {
            status = _cfg.fpgaStatusAfterLoad;
            if ((status & 1) == 0 && _fpgaBytes > 0 && !_fpgaConfigured) {
                _fpgaConfigured = true;
                ++_fpgaLoads;
            }
        } else {
            status = _fpgaConfigured ? 0 : 1;
        }
        data[0] = status;
        *length = 1;
        return true;
    }
    case 0xC4:  // FPGA register
        if (in || len != 5)
            return false;
        if (_fpgaConfigured)
            WriteFpgaRegister(data[0], (uint32_t(data[1]) << 24) | (uint32_t(data[2]) << 16) |
                                           (uint32_t(data[3]) << 8) | uint32_t(data[4]));
        return true;
    case 0xC6:  // clock synthesizer
        if (in) {
            if (index != 0x13 || len < 1)
                return false;
            data[0] = _cfg.synthStatus;
            *length = 1;
            return true;
        }
        if (len != 0 || index < 1 || index > 18)
            return false;
        _synth[index] = static_cast<uint8_t>(value);
        UpdateClock();
        return true;
    case 0xC7:  // ADC register
        if (in) {
            if (len < 1)
                return false;
            uint8_t v = 0;
            if (_adcReadout)
                v = (static_cast<int>(index & 0xFF) == _cfg.adcMismatchRegister) ? _cfg.adcMismatchValue
                                                                               : _adc[index & 0xFF];
            data[0] = v;
            *length = 1;
            return true;
        }
        if (len != 0)
            return false;
        if ((index & 0xFF) == 0) {
            if (value & 2) {
                _adc.fill(0);
                _adcReadout = false;
            } else {
                _adcReadout = (value & 1) != 0;
            }
        } else {
            _adc[index & 0xFF] = static_cast<uint8_t>(value);
        }
        return true;
    case 0xC8:  // front-end block
        if (in || len != 6)
            return false;
        std::memcpy(_frontEnd.data(), data, 6);
        return true;
    default:
        return false;
    }
}

void CEmuBoard::WriteFpgaRegister(uint8_t reg, uint32_t value)
{
    if (reg >= _fpgaReg.size())
        return;
    _fpgaReg[reg] = value;
    if (reg != 0)
        return;
    if (value == 0x2E) {
        if (!_streamOn) {
            _streamOn = true;
            _t0 = Clock::now();
            _packetIndex = 0;
            _lastSentPacket = -1;
            _dropRuns.clear();
            ++_streamStarts;
            ++_streamEpoch;
        }
    } else {
        _streamOn = false;
    }
}

void CEmuBoard::UpdateClock()
{
    // The synthesizer's output follows its divider registers; two settings
    // are known to this board.
    if (_synth[6] == 0x32 && _synth[8] == 0x20 && _synth[9] == 0x13)
        _adcClock = 250000000.0;
    else if (_synth[6] == 0x30 && _synth[8] == 0x00 && _synth[9] == 0x14)
        _adcClock = 200000000.0;
    else
        _adcClock = 0;
}

bool CEmuBoard::SetAltInterface(uint32_t generation, uint8_t alt)
{
    uint32_t len = 0;
    return Control(generation, 0x01, 0x0B, alt, 0, nullptr, &len);
}

bool CEmuBoard::ClearHalt(uint32_t generation, uint8_t endpoint)
{
    uint32_t len = 0;
    return Control(generation, USB_STD_ENDPOINT_OUT, USB_REQ_CLEAR_FEATURE, USB_FEATURE_ENDPOINT_HALT, endpoint,
                   nullptr, &len);
}

bool CEmuBoard::ChainUp() const
{
    return _present && _firmware && _fpgaConfigured && _adcClock > 0 && _streamOn &&
           EmuPacketBytes(_fpgaReg[7]) > 0;
}

EmuStreamParams CEmuBoard::Params() const
{
    EmuStreamParams p;
    p.ctlReg = _fpgaReg[7];
    for (int i = 0; i < 4; ++i)
        p.ncoWord[i] = static_cast<int32_t>(_fpgaReg[3 + i]);
    std::memcpy(p.frontEnd, _frontEnd.data(), 6);
    p.adcClockHz = _adcClock;
    p.mode = _cfg.dataMode;
    return p;
}

// --- bulk endpoint 0x81

bool CEmuBoard::BulkSetSlots(uint32_t generation, int count)
{
    std::lock_guard lk(_m);
    if (count < 1 || count > 1024 || generation != _generation || !_queue.empty())
        return false;
    _slots.assign(static_cast<size_t>(count), Slot{});
    return true;
}

int CEmuBoard::BulkSlots()
{
    std::lock_guard lk(_m);
    return static_cast<int>(_slots.size());
}

bool CEmuBoard::BulkSubmit(uint32_t generation, int slot, uint8_t* buffer, uint32_t length)
{
    {
        std::lock_guard lk(_m);
        UpdatePresence();
        if (!_present || !_firmware || generation != _generation || slot < 0 ||
            slot >= static_cast<int>(_slots.size()) || buffer == nullptr || length == 0)
            return false;
        Slot& s = _slots[static_cast<size_t>(slot)];
        // A transfer that came back must be finished before its slot is
        // queued again, or its data would be overwritten unseen.
        if (s.status != UsbXferStatus::Idle)
            return false;
        if (_cfg.rejectSubmitFrom >= 0 && _submitted >= _cfg.rejectSubmitFrom)
            return false;
        s.status = UsbXferStatus::Pending;
        s.buffer = buffer;
        s.length = length;
        s.filled = 0;
        s.failing = _failUntilAbort || (_cfg.failBulkFrom >= 0 && _submitted >= _cfg.failBulkFrom &&
                                        _submitted < _cfg.failBulkFrom + _cfg.failBulkCount);
        ++_submitted;
        _queue.push_back(slot);
    }
    _engineCv.notify_all();
    return true;
}

bool CEmuBoard::BulkWait(int slot, uint32_t timeoutMs)
{
    std::unique_lock lk(_m);
    auto back = [&] {
        return slot < 0 || slot >= static_cast<int>(_slots.size()) ||
               _slots[static_cast<size_t>(slot)].status != UsbXferStatus::Pending;
    };
    return _xferCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), back);
}

UsbXferStatus CEmuBoard::BulkFinish(int slot, uint32_t* length, uint64_t* firstPacket)
{
    std::lock_guard lk(_m);
    *length = 0;
    if (slot < 0 || slot >= static_cast<int>(_slots.size()))
        return UsbXferStatus::Idle;
    Slot& s = _slots[static_cast<size_t>(slot)];
    const UsbXferStatus st = s.status;
    if (st == UsbXferStatus::Pending || st == UsbXferStatus::Idle)
        return st;
    *length = s.filled;
    if (firstPacket != nullptr)
        *firstPacket = s.firstPacket;
    s = Slot{};
    return st;
}

void CEmuBoard::BulkAbort(uint32_t generation)
{
    {
        std::lock_guard lk(_m);
        if (generation != _generation)
            return;
        _failUntilAbort = false;  // the host cancelled: the error fault is over
        for (int q : _queue)
            _slots[static_cast<size_t>(q)] = Slot{};
        _queue.clear();
        for (Slot& s : _slots)
            s = Slot{};
    }
    _xferCv.notify_all();
}

int CEmuBoard::BulkOutstanding()
{
    std::lock_guard lk(_m);
    int n = 0;
    for (const Slot& s : _slots)
        n += s.status == UsbXferStatus::Pending ? 1 : 0;
    return n;
}

void CEmuBoard::CompleteSlot(int slot, UsbXferStatus status)
{
    _slots[static_cast<size_t>(slot)].status = status;
    auto it = std::find(_queue.begin(), _queue.end(), slot);
    if (it != _queue.end())
        _queue.erase(it);
    _xferCv.notify_all();
}

void CEmuBoard::FailAllSlots(UsbXferStatus status)
{
    for (int q : _queue)
        _slots[static_cast<size_t>(q)].status = status;
    _queue.clear();
}

uint64_t CEmuBoard::Room() const
{
    uint64_t room = 0;
    for (int q : _queue) {
        const Slot& s = _slots[static_cast<size_t>(q)];
        if (!s.failing)
            room += s.length - s.filled;
    }
    return room;
}

void CEmuBoard::Deliver(const uint8_t* bytes, uint32_t count)
{
    while (count > 0 && !_queue.empty()) {
        const int q = _queue.front();
        Slot& s = _slots[static_cast<size_t>(q)];
        if (s.failing) {
            ++_transfersFailed;
            CompleteSlot(q, UsbXferStatus::Error);
            continue;
        }
        const uint32_t n = std::min(count, s.length - s.filled);
        if (s.filled == 0)
            s.firstPacket = _packetIndex;
        std::memcpy(s.buffer + s.filled, bytes, n);
        s.filled += n;
        bytes += n;
        count -= n;
        if (s.filled == s.length)
            CompleteSlot(q, UsbXferStatus::Completed);
    }
}

bool CEmuBoard::StreamFaultDue() const
{
    // The one-time faults; a drop fault repeats and is taken packet by packet.
    const bool oneTime = _cfg.streamFault == EmuStreamFault::Error || _cfg.streamFault == EmuStreamFault::Unplug ||
                         _cfg.streamFault == EmuStreamFault::UnplugHeld;
    return !_streamFaultFired && oneTime && _packetsSent >= _cfg.streamFaultAfter;
}

void CEmuBoard::CountDrop()
{
    ++_packetsDropped;
    if (!_dropRuns.empty() && _dropRuns.back().first + _dropRuns.back().count == _packetIndex)
        ++_dropRuns.back().count;
    else if (_dropRuns.size() < kMaxDropRuns)
        _dropRuns.push_back({_packetIndex, 1});
}

bool CEmuBoard::FaultDropDue()
{
    if (_cfg.streamFault != EmuStreamFault::Drop)
        return false;
    if (_faultDropLeft == 0 && _packetsSent >= _faultDropAt)
        _faultDropLeft = _cfg.streamFaultDrops;
    if (_faultDropLeft == 0)
        return false;
    if (--_faultDropLeft == 0)
        _faultDropAt = _packetsSent + _cfg.streamFaultAfter;
    return true;
}

void CEmuBoard::FireStreamFault()
{
    _streamFaultFired = true;
    if (_cfg.streamFault == EmuStreamFault::Error) {
        _failUntilAbort = true;
        for (int q : _queue)
            _slots[static_cast<size_t>(q)].failing = true;
        return;
    }
    // Unplugged: the board loses power with its FPGA configuration and is
    // plugged in again a moment later.
    Disconnect();
    _fpgaPhase = 0;
    _fpgaConfigured = false;
    _fpgaReg.fill(0);
    if (_cfg.streamFault == EmuStreamFault::UnplugHeld) {
        _heldOff = true;
        return;
    }
    _reappearing = true;
    _reappearAt = Clock::now() + std::chrono::milliseconds(_cfg.reenumerateDelayMs);
}

void CEmuBoard::Engine()
{
    PlatformSetThreadName("usb-emulator");
    std::unique_lock lk(_m);
    uint32_t epoch = 0;
    while (!_quit) {
        // A transfer due to fail comes back as soon as it is first in line.
        while (!_queue.empty() && _slots[static_cast<size_t>(_queue.front())].failing) {
            ++_transfersFailed;
            CompleteSlot(_queue.front(), UsbXferStatus::Error);
        }
        if (!ChainUp()) {
            _engineCv.wait(lk);
            continue;
        }
        if (StreamFaultDue()) {
            FireStreamFault();
            continue;
        }
        if (epoch != _streamEpoch) {
            epoch = _streamEpoch;
            _signal.SetScene(_cfg.carriers, _cfg.noiseAmplitude);
            if (_cfg.dataMode == EmuDataMode::IqFile)
                _signal.SetIqFile(_cfg.iqFile);
        }
        const EmuStreamParams p = Params();
        const uint32_t bytes = EmuPacketBytes(p.ctlReg);
        if (_cfg.pacing == EmuPacing::RealTime) {
            const auto due =
                _t0 + std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(_packetIndex) *
                                                                     EMU_PACKET_PERIOD_US));
            if (Clock::now() < due) {
                _engineCv.wait_until(lk, due);
                continue;
            }
            if (Room() < bytes) {
                _signal.Skip(p);
                CountDrop();
                ++_packetIndex;
                _packetCv.notify_all();
                continue;
            }
        } else if (Room() < bytes) {
            _engineCv.wait(lk);
            continue;
        }
        if (FaultDropDue()) {
            _signal.Skip(p);
            CountDrop();
            ++_packetIndex;
            _packetCv.notify_all();
            continue;
        }
        _staging.resize(bytes / 4);
        lk.unlock();
        _signal.Generate(p, _staging.data());
        lk.lock();
        if (epoch != _streamEpoch || !ChainUp())
            continue;
        if (Room() < bytes) {
            CountDrop();
        } else {
            Deliver(reinterpret_cast<const uint8_t*>(_staging.data()), bytes);
            ++_packetsSent;
            _lastSentPacket = static_cast<int64_t>(_packetIndex);
        }
        ++_packetIndex;
        _packetCv.notify_all();
    }
}

// --- read-back

std::string EmuTraceText(const std::vector<EmuControlRecord>& trace)
{
    std::string out;
    char buf[96];
    for (const EmuControlRecord& r : trace) {
        std::snprintf(buf, sizeof buf, "%02x %02x %04x %04x %u %u %s ", r.requestType, r.request, r.value, r.index,
                      r.length, r.moved, r.ok ? "ok" : "fail");
        out += buf;
        if (r.data.empty())
            out += '-';
        for (uint8_t b : r.data) {
            std::snprintf(buf, sizeof buf, "%02x", b);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

void EmuWriteTraceOnClose()
{
    const char* path = std::getenv("ORVANE_USB_EMU_TRACE");
    if (path == nullptr || *path == '\0')
        return;
    const std::string text = EmuTraceText(CEmuBoard::Instance().Trace());
    const std::string temp = std::string(path) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok)
        ok = std::rename(temp.c_str(), path) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "USB trace %s not written\n", path);
    }
}

std::vector<EmuControlRecord> CEmuBoard::Trace()
{
    std::lock_guard lk(_m);
    return _trace;
}

void CEmuBoard::ClearTrace()
{
    std::lock_guard lk(_m);
    _trace.clear();
}

uint32_t CEmuBoard::FpgaRegister(int n)
{
    std::lock_guard lk(_m);
    return (n >= 0 && n < static_cast<int>(_fpgaReg.size())) ? _fpgaReg[static_cast<size_t>(n)] : 0;
}

std::array<uint8_t, 6> CEmuBoard::FrontEnd()
{
    std::lock_guard lk(_m);
    return _frontEnd;
}

uint8_t CEmuBoard::AdcRegister(int n)
{
    std::lock_guard lk(_m);
    return _adc[static_cast<size_t>(n & 0xFF)];
}

uint8_t CEmuBoard::SynthRegister(int n)
{
    std::lock_guard lk(_m);
    return (n >= 0 && n < 19) ? _synth[static_cast<size_t>(n)] : 0;
}

double CEmuBoard::AdcClockHz()
{
    std::lock_guard lk(_m);
    return _adcClock;
}

bool CEmuBoard::FpgaConfigured()
{
    std::lock_guard lk(_m);
    return _fpgaConfigured;
}

int CEmuBoard::FpgaLoads()
{
    std::lock_guard lk(_m);
    return _fpgaLoads;
}

uint32_t CEmuBoard::FirmwareBytes()
{
    std::lock_guard lk(_m);
    return _firmwareBytes;
}

bool CEmuBoard::Streaming()
{
    std::lock_guard lk(_m);
    return ChainUp();
}

uint64_t CEmuBoard::PacketsSent()
{
    std::lock_guard lk(_m);
    return _packetsSent;
}

uint64_t CEmuBoard::PacketsDropped()
{
    std::lock_guard lk(_m);
    return _packetsDropped;
}

bool CEmuBoard::LastSentPacket(uint64_t* number)
{
    std::lock_guard lk(_m);
    if (_lastSentPacket < 0)
        return false;
    *number = static_cast<uint64_t>(_lastSentPacket);
    return true;
}

std::vector<EmuDropRun> CEmuBoard::DropRuns()
{
    std::lock_guard lk(_m);
    return _dropRuns;
}

uint64_t CEmuBoard::TransfersFailed()
{
    std::lock_guard lk(_m);
    return _transfersFailed;
}

bool CEmuBoard::StreamFaultFired()
{
    std::lock_guard lk(_m);
    return _streamFaultFired;
}

uint32_t CEmuBoard::StreamStarts()
{
    std::lock_guard lk(_m);
    return _streamStarts;
}

bool CEmuBoard::OnBus()
{
    std::lock_guard lk(_m);
    UpdatePresence();
    return _present;
}

uint32_t CEmuBoard::MissedConnects()
{
    std::lock_guard lk(_m);
    return _missedConnects;
}

bool CEmuBoard::WaitPackets(uint64_t n, uint32_t timeoutMs)
{
    std::unique_lock lk(_m);
    return _packetCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return _packetIndex >= n; });
}
