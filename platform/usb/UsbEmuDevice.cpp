/*
 * Connects the host's generic USB device and bulk-endpoint interfaces to the single emulated board
 * reached through CEmuBoard::Instance(). UsbEmuOpenDevice attaches to the board and keeps the
 * generation number it returns. Every device and endpoint call is forwarded to the board, and the
 * calls that act on the connection pass that generation along. Control-path calls on one device
 * are serialized by a per-device mutex, while bulk calls go to the board unlocked. The device owns
 * its one endpoint, hands it out only for address 0x81, and aborts its transfers on destruction if
 * it was ever handed out.
 */
#include "platform/usb/UsbEmuDevice.h"

#include <mutex>

#include "platform/usb/UsbEmuBoard.h"

namespace {

class CEmuBulkEndpoint final : public CUsbBulkEndpoint {
public:
    explicit CEmuBulkEndpoint(uint32_t generation) : _generation(generation) {}

    // The board's only bulk endpoint: IN endpoint 1, since bit 7 of a USB endpoint address marks
    // the IN direction.
    uint8_t Address() const override { return 0x81; }
    bool SetSlots(int count) override { return CEmuBoard::Instance().BulkSetSlots(_generation, count); }
    int Slots() const override { return CEmuBoard::Instance().BulkSlots(); }
    bool Reset() override
    {
        // Queued transfers of this generation are aborted before the halt is cleared, and the
        // result is the clear's alone.
        CEmuBoard::Instance().BulkAbort(_generation);
        return CEmuBoard::Instance().ClearHalt(_generation, 0x81);
    }
    bool Submit(int slot, uint8_t* buffer, uint32_t length) override
    {
        return CEmuBoard::Instance().BulkSubmit(_generation, slot, buffer, length);
    }
    bool Wait(int slot, uint32_t timeoutMs) override { return CEmuBoard::Instance().BulkWait(slot, timeoutMs); }
    UsbXferStatus Finish(int slot, uint32_t* length) override
    {
        uint64_t first = 0;
        const UsbXferStatus st = CEmuBoard::Instance().BulkFinish(slot, length, &first);
        // The first packet number is kept only for a slot that actually completed, so polls that
        // find it Pending or Idle leave the previous number in place; it is cut to 32 bits.
        if (st != UsbXferStatus::Pending && st != UsbXferStatus::Idle)
            _lastPacket = static_cast<uint32_t>(first);
        return st;
    }
    // Always succeeds and reports 0 until some transfer has finished.
    bool LastPacketNumber(uint32_t* number) const override
    {
        *number = _lastPacket;
        return true;
    }
    void Abort() override { CEmuBoard::Instance().BulkAbort(_generation); }
    int Outstanding() const override { return CEmuBoard::Instance().BulkOutstanding(); }

private:
    uint32_t _generation;
    uint32_t _lastPacket = 0;  // taken by the one thread that finishes transfers
};

class CEmuDevice final : public CUsbDevice {
public:
    CEmuDevice(uint16_t vid, uint16_t pid, uint32_t generation)
        : _vid(vid), _pid(pid), _generation(generation), _ep(generation)
    {
    }
    ~CEmuDevice() override
    {
        // Nothing may land in the host's buffers once its handle is gone.
        if (_epUsed)
            _ep.Abort();
        // The trace is written after the abort, so it comes after the last transfer the handle
        // could have caused.
        EmuWriteTraceOnClose();
    }

    uint16_t VendorId() const override { return _vid; }
    uint16_t ProductId() const override { return _pid; }
    bool Emulated() const override { return true; }
    bool ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                         uint32_t* length) override
    {
        // One lock covers ControlTransfer, SetAltInterface and ClearHalt on this device, so their
        // board calls never overlap; the endpoint's calls do not take it.
        std::lock_guard lk(_controlLock);
        return CEmuBoard::Instance().Control(_generation, requestType, request, value, index, data, length);
    }
    bool SetAltInterface(uint8_t alt) override
    {
        std::lock_guard lk(_controlLock);
        return CEmuBoard::Instance().SetAltInterface(_generation, alt);
    }
    bool ClearHalt(uint8_t endpoint) override
    {
        std::lock_guard lk(_controlLock);
        return CEmuBoard::Instance().ClearHalt(_generation, endpoint);
    }
    CUsbBulkEndpoint* EndPointOf(uint8_t address) override
    {
        // Any other address, or a generation the board no longer reports alive, gets no endpoint.
        if (address != 0x81 || !CEmuBoard::Instance().Alive(_generation))
            return nullptr;
        // Recorded so the destructor aborts transfers only when the host could have queued some.
        _epUsed = true;
        return &_ep;
    }

private:
    uint16_t _vid, _pid;
    uint32_t _generation;
    std::mutex _controlLock;
    CEmuBulkEndpoint _ep;
    bool _epUsed = false;
};

}  // namespace

std::unique_ptr<CUsbDevice> UsbEmuOpenDevice(uint16_t vendorId, uint16_t productId)
{
    // A generation of 0 from Attach means no board with this identity is on the bus, and the host
    // gets no device.
    const uint32_t gen = CEmuBoard::Instance().Attach(vendorId, productId);
    if (gen == 0)
        return nullptr;
    return std::make_unique<CEmuDevice>(vendorId, productId, gen);
}
