/*
 * Runs the emulated receiver board as one process-wide object whose whole state sits behind the
 * mutex _m and is driven by a background engine thread. Host-side calls carry a generation number;
 * Disconnect advances it, so older handles fail and their queued transfers come back NoDevice.
 * Control requests pass through the request handler, whose effects start or stop the stream or
 * make the board leave the bus and return under its firmware identity. The engine sleeps on
 * _engineCv until the chain is up, then makes packets either on a fixed schedule or whenever
 * queued transfers have room, copying them into slots in queue order and waking BulkWait through
 * _xferCv. Locked read-back accessors let tests inspect the trace, registers and counters.
 */
#include "platform/usb/UsbEmuBoard.h"

#include "platform/ThreadName.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Unset or unrecognised variables keep the defaults, except dataMode, which starts at Scene here
// rather than at the struct's Tagged.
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
    // An empty value is ignored; an unparsable one is only reported on stderr, and start-up goes
    // on.
    if (const char* f = std::getenv("ORVANE_USB_EMU_FAIL"); f && *f != '\0' &&
        !EmuParseStreamFault(f, &cfg.streamFault, &cfg.streamFaultAfter, &cfg.streamFaultDrops))
        std::fprintf(stderr,
                     "ORVANE_USB_EMU_FAIL=%s not understood: error:<N>, unplug:<N>, unplug-held:<N> or drop:<N>:<K> "
                     "expected\n",
                     f);
    return cfg;
}

}  // namespace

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

// PowerUp runs before the engine thread exists, so the thread's first locked look at _cfg and the
// slots already sees a powered-up board.
CEmuBoard::CEmuBoard()
{
    _cfg = configFromEnvironment();
    PowerUp();
    _engine = std::thread([this] { Engine(); });
}

// Disconnect fails whatever is still queued, and _quit is set under the lock, so the woken engine
// leaves its loop and join can return.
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

// Disconnecting first kills every handle from before the reset and fails its transfers before the
// new configuration applies. Both condition variables are then woken, so the engine and packet
// waiters re-check against the fresh state.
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

// Called under _m, or from the constructor before the engine runs. _generation is not touched
// here; the Disconnect that precedes it in Reset is what kills older handles.
void CEmuBoard::PowerUp()
{
    _present = _cfg.present;
    _firmware = _cfg.firmwareRunning;
    _reappearing = false;
    _heldOff = false;
    _missedConnects = 0;
    _controlFaults.Clear();
    _trace.clear();
    _requests.Clear();
    _queue.clear();
    for (Slot& s : _slots)
        s = Slot{};
    _submitted = 0;
    _streamOn = false;
    _packets.Clear();
    _transfersFailed = 0;
    _streamStarts = 0;
    // A changed epoch makes the engine reload the signal scene and forget any staged packet.
    ++_streamEpoch;
    _streamFault.Arm(_cfg.streamFault, _cfg.streamFaultAfter, _cfg.streamFaultDrops);
}

void CEmuBoard::Disconnect()
{
    // Off the bus: every handle dies and what was queued comes back failed.
    _present = false;
    // Every handle now holds an older generation, so its Control, BulkSubmit and BulkSetSlots
    // calls fail from here on.
    ++_generation;
    FailAllSlots(UsbXferStatus::NoDevice);
    _streamOn = false;
    _xferCv.notify_all();
    _engineCv.notify_all();
}

// Reappearance is lazy: the first locked call after _reappearAt brings the board back with
// firmware running and a new generation. A handle attached before it left therefore stays dead.
void CEmuBoard::UpdatePresence()
{
    if (_reappearing && Clock::now() >= _reappearAt) {
        _reappearing = false;
        _present = true;
        _firmware = true;
        ++_generation;
    }
}

// hasEeprom picks the vendor-id family, and _firmware picks between the firmware and boot-loader
// product ids of that family.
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
    // Identity locks and unlocks _m itself, so this function's own lock is taken only after the
    // match is known.
    const bool found = Identity(&v, &p) && v == vid && p == pid;
    std::lock_guard lk(_m);
    if (found)
        return _generation;
    // A miss returns 0 and counts toward MissedConnects.
    ++_missedConnects;
    // After an UnplugHeld fault the board stays off the bus until the host looks for it once; that
    // missed attempt schedules its return for now, so the next search finds it.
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
    // A dead handle gets nothing and leaves no trace record.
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
    // Bit 7 of bmRequestType gives the direction; when it is set, data flows from device to host.
    const bool in = (requestType & 0x80) != 0;
    // OUT data is recorded before the handler runs, and IN data only afterwards, since the handler
    // is what writes it.
    if (!in && data != nullptr)
        rec.data.assign(data, data + std::min<uint32_t>(asked, 16));

    // A configured fault for this request and direction can turn it into a stall (nothing moved,
    // false) or cut an accepted answer short. For example, a 64-byte read with shortLength 4
    // reports 4.
    const EmuFault* fault = _controlFaults.Match(_cfg.faults, request, in);

    bool ok = false;
    if (fault != nullptr && fault->kind == EmuFaultKind::Stall) {
        *length = 0;
    } else {
        EmuRequestEffect effect = EmuRequestEffect::None;
        ok = _requests.Handle(_cfg, _firmware, requestType, request, value, index, data, length, &effect);
        if (!ok)
            *length = 0;
        // The effect applies after the handler has filled in its answer, so a firmware-start
        // request disconnects the board only once the request itself has been handled and traced
        // as accepted.
        Apply(effect);
        if (ok && fault != nullptr && fault->kind == EmuFaultKind::Short)
            *length = std::min(*length, fault->shortLength);
    }
    rec.ok = ok;
    rec.moved = *length;
    if (in && ok && data != nullptr)
        rec.data.assign(data, data + std::min<uint32_t>(*length, 16));
    _trace.push_back(std::move(rec));
    // A request may have started the stream or changed registers that ChainUp checks, so the
    // engine is woken to re-evaluate.
    _engineCv.notify_all();
    return ok;
}

void CEmuBoard::Apply(EmuRequestEffect effect)
{
    switch (effect) {
    case EmuRequestEffect::None:
        break;
    case EmuRequestEffect::FirmwareStart:
        // The loaded firmware starts: the board leaves the bus and comes
        // back under its firmware identity.
        Disconnect();
        // Without reenumerate, _reappearing stays false and the board remains off the bus until
        // the next Reset.
        if (_cfg.reenumerate) {
            _reappearing = true;
            _reappearAt = Clock::now() + std::chrono::milliseconds(_cfg.reenumerateDelayMs);
        }
        break;
    case EmuRequestEffect::StreamRun:
        // A repeated run request while already running is ignored, so _t0, the packet numbering
        // and the epoch are not restarted.
        if (!_streamOn) {
            _streamOn = true;
            _t0 = Clock::now();
            _packets.StartStream();
            ++_streamStarts;
            ++_streamEpoch;
        }
        break;
    // Queued transfers stay in place; ChainUp turns false and the engine goes back to waiting.
    case EmuRequestEffect::StreamStop:
        _streamOn = false;
        break;
    }
}

bool CEmuBoard::SetAltInterface(uint32_t generation, uint8_t alt)
{
    uint32_t len = 0;
    // Goes through Control, so the request is traced and subject to control faults like any other.
    return Control(generation, 0x01, 0x0B, alt, 0, nullptr, &len);
}

bool CEmuBoard::ClearHalt(uint32_t generation, uint8_t endpoint)
{
    uint32_t len = 0;
    return Control(generation, USB_STD_ENDPOINT_OUT, USB_REQ_CLEAR_FEATURE, USB_FEATURE_ENDPOINT_HALT, endpoint,
                   nullptr, &len);
}

// Every condition the engine needs before producing a packet: on the bus, firmware running, FPGA
// configured, ADC clock set, stream on, and a nonzero packet size derived from FPGA register 7.
bool CEmuBoard::ChainUp() const
{
    return _present && _firmware && _requests.FpgaConfigured() && _requests.AdcClockHz() > 0 && _streamOn &&
           EmuPacketBytes(_requests.FpgaRegister(7)) > 0;
}

// Taken under _m for every packet, so a register write between packets changes the next packet.
EmuStreamParams CEmuBoard::Params() const
{
    EmuStreamParams p;
    p.ctlReg = _requests.FpgaRegister(7);
    for (int i = 0; i < 4; ++i)
        p.ncoWord[i] = static_cast<int32_t>(_requests.FpgaRegister(3 + i));
    std::memcpy(p.frontEnd, _requests.FrontEnd().data(), 6);
    p.adcClockHz = _requests.AdcClockHz();
    p.mode = _cfg.dataMode;
    return p;
}

// --- bulk endpoint 0x81

bool CEmuBoard::BulkSetSlots(uint32_t generation, int count)
{
    std::lock_guard lk(_m);
    // Allowed counts are 1..1024, and only for the current handle with nothing queued. Every slot
    // is reset, including ones that came back but were not finished.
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
        // Refused when off the bus, in the boot loader, on a stale handle, or for a bad slot, a
        // null buffer or a zero length.
        if (!_present || !_firmware || generation != _generation || slot < 0 ||
            slot >= static_cast<int>(_slots.size()) || buffer == nullptr || length == 0)
            return false;
        Slot& s = _slots[static_cast<size_t>(slot)];
        // A transfer that came back must be finished before its slot is
        // queued again, or its data would be overwritten unseen.
        if (s.status != UsbXferStatus::Idle)
            return false;
        // _submitted counts the transfers queued since power-up. With rejectSubmitFrom 3, the
        // fourth submission and every later one are refused, because a refusal does not advance
        // the count.
        if (_cfg.rejectSubmitFrom >= 0 && _submitted >= _cfg.rejectSubmitFrom)
            return false;
        s.status = UsbXferStatus::Pending;
        s.buffer = buffer;
        s.length = length;
        s.filled = 0;
        // A transfer fails when an Error stream fault is active or it falls in the failBulk
        // window. For example, failBulkFrom 2 with failBulkCount 3 fails the third to fifth
        // submissions.
        s.failing = _streamFault.FailUntilAbort() || (_cfg.failBulkFrom >= 0 && _submitted >= _cfg.failBulkFrom &&
                                        _submitted < _cfg.failBulkFrom + _cfg.failBulkCount);
        ++_submitted;
        _queue.push_back(slot);
    }
    // In host-paced mode the engine may be waiting for exactly this room.
    _engineCv.notify_all();
    return true;
}

bool CEmuBoard::BulkWait(int slot, uint32_t timeoutMs)
{
    std::unique_lock lk(_m);
    auto back = [&] {
        // An invalid slot counts as back, so the wait returns true at once.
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
    // Pending and Idle are reported without touching the slot. Any other status hands over the
    // filled byte count and the first packet number, then frees the slot.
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
        // A stale handle's transfers were already failed by Disconnect, so there is nothing to
        // cancel.
        if (generation != _generation)
            return;
        _streamFault.SetFailUntilAbort(false);  // the host cancelled: the error fault is over
        for (int q : _queue)
            _slots[static_cast<size_t>(q)] = Slot{};
        _queue.clear();
        // Slots that came back but were never finished are cleared too, and their results are
        // lost.
        for (Slot& s : _slots)
            s = Slot{};
    }
    // BulkWait callers wake and see Idle instead of Pending.
    _xferCv.notify_all();
}

int CEmuBoard::BulkOutstanding()
{
    std::lock_guard lk(_m);
    int n = 0;
    // Only Pending slots count; a transfer that came back but is not yet finished is not counted.
    for (const Slot& s : _slots)
        n += s.status == UsbXferStatus::Pending ? 1 : 0;
    return n;
}

// Under _m. Sets the final status and removes the slot from the queue wherever it stands.
void CEmuBoard::CompleteSlot(int slot, UsbXferStatus status)
{
    _slots[static_cast<size_t>(slot)].status = status;
    auto it = std::find(_queue.begin(), _queue.end(), slot);
    if (it != _queue.end())
        _queue.erase(it);
    _xferCv.notify_all();
}

// Under _m. Only queued slots change; slots already back keep their result until finished.
void CEmuBoard::FailAllSlots(UsbXferStatus status)
{
    for (int q : _queue)
        _slots[static_cast<size_t>(q)].status = status;
    _queue.clear();
}

// Under _m. Failing transfers count for nothing. For example, two queued 16384-byte slots, one
// failing and one already holding 4096 bytes, give 12288.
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

// Under _m. Fills queued slots front to back, so a packet larger than one transfer spreads over
// several. A failing slot met at the front comes back Error and takes no data.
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
        // The engine calls Sent only after Deliver returns, so Next() still gives the number of
        // the packet being delivered.
        if (s.filled == 0)
            s.firstPacket = _packets.Next();
        std::memcpy(s.buffer + s.filled, bytes, n);
        s.filled += n;
        bytes += n;
        count -= n;
        if (s.filled == s.length)
            CompleteSlot(q, UsbXferStatus::Completed);
    }
}

// Under _m. The drop changes the counters that WaitPackets and WaitPacketsHeldOrDropped test.
void CEmuBoard::DropPacket()
{
    _packets.Dropped();
    _packetCv.notify_all();
}

void CEmuBoard::FireStreamFault()
{
    _streamFault.MarkFired();
    // With an Error fault, every queued transfer and each later submission fails until the host
    // aborts.
    if (_cfg.streamFault == EmuStreamFault::Error) {
        _streamFault.SetFailUntilAbort(true);
        for (int q : _queue)
            _slots[static_cast<size_t>(q)].failing = true;
        return;
    }
    // Unplugged: the board loses power with its FPGA configuration and is
    // plugged in again a moment later.
    Disconnect();
    // The FPGA configuration is lost, so ChainUp stays false until the host loads it again.
    _requests.LoseFpga();
    // UnplugHeld waits for a missed Attach to bring the board back; a plain unplug returns after
    // reenumerateDelayMs.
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
    // Starts at 0, while PowerUp has already advanced _streamEpoch, so the first pass always loads
    // the signal.
    uint32_t epoch = 0;
    // A host-paced packet generated while the host took its room back (it
    // cancelled its transfers) waits in _staging for the room to come back.
    bool staged = false;
    while (!_quit) {
        // A transfer due to fail comes back as soon as it is first in line.
        while (!_queue.empty() && _slots[static_cast<size_t>(_queue.front())].failing) {
            ++_transfersFailed;
            CompleteSlot(_queue.front(), UsbXferStatus::Error);
        }
        // Sleeps until a request, submission, reset or disconnect notifies _engineCv.
        if (!ChainUp()) {
            _engineCv.wait(lk);
            continue;
        }
        // continue re-checks ChainUp, which an unplug fault has just made false.
        if (_streamFault.OneTimeDue(_packets.SentTotal())) {
            FireStreamFault();
            continue;
        }
        // A new stream or power-up reloads the scene and discards a packet staged before it.
        if (epoch != _streamEpoch) {
            epoch = _streamEpoch;
            staged = false;
            _signal.SetScene(_cfg.carriers, _cfg.noiseAmplitude);
            if (_cfg.dataMode == EmuDataMode::IqFile) {
                _signal.SetIqReadHook(_cfg.iqReadHook);
                _signal.SetIqFile(_cfg.iqFile);
            }
        }
        const EmuStreamParams p = Params();
        const uint32_t bytes = EmuPacketBytes(p.ctlReg);
        // Packet n is due at _t0 + n × 8192 µs; packet 3, for example, is due at 24.576 ms. A
        // packet whose time came with no room is skipped in the signal and counted as dropped.
        if (_cfg.pacing == EmuPacing::RealTime) {
            const auto due =
                _t0 + std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(_packets.Next()) *
                                                                     EMU_PACKET_PERIOD_US));
            if (Clock::now() < due) {
                _engineCv.wait_until(lk, due);
                continue;
            }
            if (Room() < bytes) {
                _signal.Skip(p);
                DropPacket();
                continue;
            }
        } else if (Room() < bytes) {
            _engineCv.wait(lk);
            continue;
        }
        // The signal is skipped only when the packet was not already generated into _staging, so
        // either way it advances by exactly one packet.
        if (_streamFault.DropDue(_packets.SentTotal())) {
            if (!staged)
                _signal.Skip(p);
            staged = false;
            DropPacket();
            continue;
        }
        // A staged packet of the right size is reused. Otherwise bytes / 4 words are generated
        // with _m released (16384 bytes give 4096 words), so host calls are not blocked meanwhile.
        if (!staged || _staging.size() != bytes / 4) {
            _staging.resize(bytes / 4);
            lk.unlock();
            _signal.Generate(p, _staging.data());
            lk.lock();
            staged = true;
            // A reset or stop may have come while unlocked; the new packet is then thrown away.
            if (epoch != _streamEpoch || !ChainUp()) {
                staged = false;
                continue;
            }
        }
        if (Room() < bytes) {
            // The host cancelled its transfers while the packet was made. A
            // board paced in real time has moved on and loses it; a host-paced
            // one keeps it for the host's next transfers.
            if (_cfg.pacing == EmuPacing::RealTime) {
                staged = false;
                DropPacket();
            } else {
                _packets.Held();
                _packetCv.notify_all();
            }
            continue;
        }
        // Room was checked under this same lock hold, so the whole packet fits.
        Deliver(reinterpret_cast<const uint8_t*>(_staging.data()), bytes);
        staged = false;
        _packets.Sent();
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
        // Two hex digits per byte, with no separators.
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
    // The file at path is replaced only after the full text has been written and closed.
    const std::string temp = std::string(path) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose runs even after a short fwrite, and its own failure counts too.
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
    // A copy under the lock, so the caller gets a consistent snapshot.
    return _trace;
}

void CEmuBoard::ClearTrace()
{
    std::lock_guard lk(_m);
    _trace.clear();
}

// Like every read-back below, this takes _m and so never sees the engine in the middle of a step.
uint32_t CEmuBoard::FpgaRegister(int n)
{
    std::lock_guard lk(_m);
    return _requests.FpgaRegister(n);
}

std::array<uint8_t, 6> CEmuBoard::FrontEnd()
{
    std::lock_guard lk(_m);
    return _requests.FrontEnd();
}

uint8_t CEmuBoard::AdcRegister(int n)
{
    std::lock_guard lk(_m);
    return _requests.AdcRegister(n);
}

uint8_t CEmuBoard::SynthRegister(int n)
{
    std::lock_guard lk(_m);
    return _requests.SynthRegister(n);
}

double CEmuBoard::AdcClockHz()
{
    std::lock_guard lk(_m);
    return _requests.AdcClockHz();
}

bool CEmuBoard::FpgaConfigured()
{
    std::lock_guard lk(_m);
    return _requests.FpgaConfigured();
}

int CEmuBoard::FpgaLoads()
{
    std::lock_guard lk(_m);
    return _requests.FpgaLoads();
}

uint32_t CEmuBoard::FirmwareBytes()
{
    std::lock_guard lk(_m);
    return _requests.FirmwareBytes();
}

bool CEmuBoard::Streaming()
{
    std::lock_guard lk(_m);
    // True only while the whole chain is up, not merely after the run request.
    return ChainUp();
}

uint64_t CEmuBoard::PacketsSent()
{
    std::lock_guard lk(_m);
    return _packets.SentTotal();
}

uint64_t CEmuBoard::PacketsDropped()
{
    std::lock_guard lk(_m);
    return _packets.DroppedTotal();
}

uint64_t CEmuBoard::PacketsHeld()
{
    std::lock_guard lk(_m);
    return _packets.HeldTotal();
}

bool CEmuBoard::LastSentPacket(uint64_t* number)
{
    std::lock_guard lk(_m);
    return _packets.LastSent(number);
}

std::vector<EmuDropRun> CEmuBoard::DropRuns()
{
    std::lock_guard lk(_m);
    return _packets.DropRuns();
}

uint64_t CEmuBoard::TransfersFailed()
{
    std::lock_guard lk(_m);
    return _transfersFailed;
}

bool CEmuBoard::StreamFaultFired()
{
    std::lock_guard lk(_m);
    return _streamFault.Fired();
}

uint32_t CEmuBoard::StreamStarts()
{
    std::lock_guard lk(_m);
    return _streamStarts;
}

bool CEmuBoard::OnBus()
{
    std::lock_guard lk(_m);
    // A reappearance that is due shows here even when no handle has asked.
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
    // Woken through _packetCv after each sent, dropped or held packet, and by Reset.
    return _packetCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return _packets.Next() >= n; });
}

bool CEmuBoard::WaitPacketsHeldOrDropped(uint64_t n, uint32_t timeoutMs)
{
    std::unique_lock lk(_m);
    // Held packets and drops both count toward n, so this serves host-paced and real-time boards
    // alike.
    return _packetCv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                              [&] { return _packets.HeldTotal() + _packets.DroppedTotal() >= n; });
}
