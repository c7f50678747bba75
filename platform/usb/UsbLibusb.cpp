/*
 * Opens a board through libusb and streams its bulk data. UsbLibusbOpenDevice gives each device
 * its own context, and the device runs a thread that handles that context's events. The device's
 * single bulk endpoint keeps a fixed set of slots, each holding one libusb transfer. Submit queues
 * a caller's buffer in a slot, Callback on the event thread records the result under the
 * endpoint's mutex and wakes Wait, and Finish hands the result back and frees the slot. SetSlots
 * must come before Submit, each result must be taken by Finish before its slot is queued again,
 * and Abort returns only when no transfer is in flight.
 */
#include "platform/usb/UsbLibusb.h"

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Any status not listed here, a time-out included, becomes Error.
UsbXferStatus statusOf(int libusbStatus)
{
    switch (libusbStatus) {
    case LIBUSB_TRANSFER_COMPLETED: return UsbXferStatus::Completed;
    case LIBUSB_TRANSFER_CANCELLED: return UsbXferStatus::Cancelled;
    case LIBUSB_TRANSFER_STALL: return UsbXferStatus::Stall;
    case LIBUSB_TRANSFER_NO_DEVICE: return UsbXferStatus::NoDevice;
    case LIBUSB_TRANSFER_OVERFLOW: return UsbXferStatus::Overflow;
    default: return UsbXferStatus::Error;  // error, time-out
    }
}

class CLibusbBulkEndpoint final : public CUsbBulkEndpoint {
public:
    CLibusbBulkEndpoint(libusb_device_handle* handle, uint8_t address) : _handle(handle), _address(address) {}
    // Abort returns only when no slot is Pending, so each transfer is freed only after the event
    // thread has handed it back.
    ~CLibusbBulkEndpoint() override
    {
        Abort();
        for (Slot& s : _slots)
            libusb_free_transfer(s.xfer);
    }

    uint8_t Address() const override { return _address; }

    // Refused for a count outside 1..1024 or while a transfer is pending. Slot addresses serve as
    // libusb user_data, so the vector is only reallocated here, where none can be in flight. If an
    // allocation fails, every slot is dropped and Slots() reports 0.
    bool SetSlots(int count) override
    {
        std::lock_guard lk(_m);
        if (count < 1 || count > 1024 || Busy())
            return false;
        for (Slot& s : _slots)
            libusb_free_transfer(s.xfer);
        _slots.clear();
        _slots.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            Slot& s = _slots[static_cast<size_t>(i)];
            s.owner = this;
            s.index = i;
            s.xfer = libusb_alloc_transfer(0);
            if (s.xfer == nullptr) {
                for (Slot& t : _slots)
                    libusb_free_transfer(t.xfer);
                _slots.clear();
                return false;
            }
        }
        return true;
    }

    int Slots() const override
    {
        std::lock_guard lk(_m);
        return static_cast<int>(_slots.size());
    }

    // Cancels and drains the ring before clearing the halt; the result is only that of the clear.
    bool Reset() override
    {
        Abort();
        return libusb_clear_halt(_handle, _address) == 0;
    }

    bool Submit(int slot, uint8_t* buffer, uint32_t length) override
    {
        std::lock_guard lk(_m);
        // The limit of 0x7FFFFFFF exists because libusb takes the length as an int.
        if (slot < 0 || slot >= static_cast<int>(_slots.size()) || buffer == nullptr || length == 0 ||
            length > 0x7FFFFFFFu)
            return false;
        Slot& s = _slots[static_cast<size_t>(slot)];
        // A transfer that came back must be finished before its slot is
        // queued again, or its data would be overwritten unseen.
        if (s.status != UsbXferStatus::Idle)
            return false;
        // A timeout of 0 means the transfer waits without limit. The slot is the user data, so
        // Callback finds both the slot and its endpoint from it. Marking the slot Pending under _m
        // is enough, because Callback needs _m before it can overwrite the status.
        libusb_fill_bulk_transfer(s.xfer, _handle, _address, buffer, static_cast<int>(length), &Callback, &s, 0);
        s.status = UsbXferStatus::Pending;
        s.actual = 0;
        const int r = libusb_submit_transfer(s.xfer);
        if (r != 0) {
            s.status = UsbXferStatus::Idle;
            std::fprintf(stderr, "usb: bulk submit refused: %s\n", libusb_error_name(r));
            return false;
        }
        return true;
    }

    // True once the slot has left Pending or the index is out of range, so a bad slot never
    // blocks; false on time-out. Leaves the slot's state as it is.
    bool Wait(int slot, uint32_t timeoutMs) override
    {
        std::unique_lock lk(_m);
        return _cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
            return slot < 0 || slot >= static_cast<int>(_slots.size()) ||
                   _slots[static_cast<size_t>(slot)].status != UsbXferStatus::Pending;
        });
    }

    // Pending and Idle are returned unchanged with length 0. A finished slot gives its status and
    // byte count, then turns Idle so Submit accepts it again. An index out of range reads as Idle.
    UsbXferStatus Finish(int slot, uint32_t* length) override
    {
        std::lock_guard lk(_m);
        *length = 0;
        if (slot < 0 || slot >= static_cast<int>(_slots.size()))
            return UsbXferStatus::Idle;
        Slot& s = _slots[static_cast<size_t>(slot)];
        const UsbXferStatus st = s.status;
        if (st == UsbXferStatus::Pending || st == UsbXferStatus::Idle)
            return st;
        *length = s.actual;
        s.status = UsbXferStatus::Idle;
        s.actual = 0;
        return st;
    }

    // Waits in rounds of two seconds and prints a line after each round, for as long as any
    // cancelled transfer has not come back. Results that came back but were never taken by Finish
    // are then discarded with the rest.
    void Abort() override
    {
        std::unique_lock lk(_m);
        for (Slot& s : _slots) {
            if (s.status == UsbXferStatus::Pending)
                libusb_cancel_transfer(s.xfer);  // LIBUSB_ERROR_NOT_FOUND: already on its way back
        }
        // Every cancelled transfer comes back through the event thread; the
        // buffers are the caller's again only then.
        while (Busy()) {
            if (!_cv.wait_for(lk, std::chrono::seconds(2), [&] { return !Busy(); }))
                std::fprintf(stderr, "usb: still waiting for cancelled bulk transfers\n");
        }
        for (Slot& s : _slots) {
            s.status = UsbXferStatus::Idle;
            s.actual = 0;
        }
    }

    int Outstanding() const override
    {
        std::lock_guard lk(_m);
        int n = 0;
        for (const Slot& s : _slots)
            n += s.status == UsbXferStatus::Pending ? 1 : 0;
        return n;
    }

private:
    struct Slot {
        CLibusbBulkEndpoint* owner = nullptr;
        int index = 0;
        libusb_transfer* xfer = nullptr;
        UsbXferStatus status = UsbXferStatus::Idle;
        uint32_t actual = 0;
    };

    // Caller holds _m.
    bool Busy() const
    {
        for (const Slot& s : _slots)
            if (s.status == UsbXferStatus::Pending)
                return true;
        return false;
    }

    // Runs on the device's event thread.
    static void LIBUSB_CALL Callback(libusb_transfer* xfer)
    {
        Slot* s = static_cast<Slot*>(xfer->user_data);
        CLibusbBulkEndpoint* self = s->owner;
        // Notified under the lock: once Abort has seen the slot come back the
        // endpoint may be destroyed, so nothing of it is touched after this.
        std::lock_guard lk(self->_m);
        s->actual = static_cast<uint32_t>(xfer->actual_length);
        s->status = statusOf(xfer->status);
        self->_cv.notify_all();
    }

    libusb_device_handle* _handle;
    uint8_t _address;
    mutable std::mutex _m;
    std::condition_variable _cv;
    std::vector<Slot> _slots;
};

class CLibusbDevice final : public CUsbDevice {
public:
    // A failed claim is remembered, and SetAltInterface tries again. Each event wait lasts at most
    // 100 ms, so the thread sees _stop within about that time even without an interrupt.
    CLibusbDevice(libusb_context* ctx, libusb_device_handle* handle, uint16_t vid, uint16_t pid)
        : _ctx(ctx), _handle(handle), _vid(vid), _pid(pid)
    {
        libusb_set_auto_detach_kernel_driver(_handle, 1);
        _claimed = libusb_claim_interface(_handle, 0) == 0;
        _events = std::thread([this] {
            while (!_stop.load()) {
                timeval tv{0, 100000};
                libusb_handle_events_timeout_completed(_ctx, &tv, nullptr);
            }
        });
    }

    // The endpoint goes first, while the event thread still runs, so its cancelled transfers can
    // come back. Then the thread is stopped, woken and joined before the handle and the context it
    // polls are released.
    ~CLibusbDevice() override
    {
        _ep.reset();  // aborts and waits for every bulk transfer
        if (_claimed)
            libusb_release_interface(_handle, 0);
        _stop.store(true);
        libusb_interrupt_event_handler(_ctx);
        _events.join();
        libusb_close(_handle);
        libusb_exit(_ctx);
    }

    uint16_t VendorId() const override { return _vid; }
    uint16_t ProductId() const override { return _pid; }

    // *length is in/out: the buffer size on entry and the bytes moved on return, 0 on failure.
    // Sizes above 0xFFFF are refused because wLength is 16 bits. Calls are serialised by
    // _controlLock.
    bool ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                         uint32_t* length) override
    {
        std::lock_guard lk(_controlLock);
        if (*length > 0xFFFF) {
            *length = 0;
            return false;
        }
        const int r = libusb_control_transfer(_handle, requestType, request, value, index, data,
                                              static_cast<uint16_t>(*length), USB_CONTROL_TIMEOUT_MS);
        if (r < 0) {
            *length = 0;
            return false;
        }
        *length = static_cast<uint32_t>(r);
        return true;
    }

    bool SetAltInterface(uint8_t alt) override
    {
        std::lock_guard lk(_controlLock);
        if (!_claimed)
            _claimed = libusb_claim_interface(_handle, 0) == 0;
        return _claimed && libusb_set_interface_alt_setting(_handle, 0, alt) == 0;
    }

    bool ClearHalt(uint8_t endpoint) override
    {
        std::lock_guard lk(_controlLock);
        return libusb_clear_halt(_handle, endpoint) == 0;
    }

    // One endpoint at a time. The same address returns the existing one, and a new bulk address
    // replaces it, aborting its transfers. An address that is not bulk gives null and keeps the
    // current endpoint. Runs without a lock.
    CUsbBulkEndpoint* EndPointOf(uint8_t address) override
    {
        if (_ep && _ep->Address() == address)
            return _ep.get();
        if (!HasBulkIn(address))
            return nullptr;
        _ep.reset();
        _ep = std::make_unique<CLibusbBulkEndpoint>(_handle, address);
        return _ep.get();
    }

private:
    // Searches every interface and alternate setting of the active configuration. The match is on
    // the full address, direction bit included, and on the bulk transfer type.
    bool HasBulkIn(uint8_t address)
    {
        libusb_config_descriptor* cfg = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(_handle), &cfg) != 0 || cfg == nullptr)
            return false;
        bool found = false;
        for (int i = 0; i < cfg->bNumInterfaces && !found; ++i) {
            const libusb_interface& itf = cfg->interface[i];
            for (int a = 0; a < itf.num_altsetting && !found; ++a) {
                const libusb_interface_descriptor& d = itf.altsetting[a];
                for (int e = 0; e < d.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ep = d.endpoint[e];
                    if (ep.bEndpointAddress == address &&
                        (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK) {
                        found = true;
                        break;
                    }
                }
            }
        }
        libusb_free_config_descriptor(cfg);
        return found;
    }

    libusb_context* _ctx;
    libusb_device_handle* _handle;
    uint16_t _vid, _pid;
    bool _claimed = false;
    std::mutex _controlLock;
    std::atomic<bool> _stop{false};
    std::thread _events;
    std::unique_ptr<CLibusbBulkEndpoint> _ep;
};

}  // namespace

// A new context is made for each call. A matching device that fails to open does not end the
// search, and the next match is tried. On success the context passes to CLibusbDevice, whose
// destructor exits it.
std::unique_ptr<CUsbDevice> UsbLibusbOpenDevice(uint16_t vendorId, uint16_t productId)
{
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0)
        return nullptr;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    libusb_device_handle* handle = nullptr;
    for (ssize_t i = 0; i < n && handle == nullptr; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0)
            continue;
        if (desc.idVendor != vendorId || desc.idProduct != productId)
            continue;
        if (libusb_open(list[i], &handle) != 0)
            handle = nullptr;
    }
    // Unreferencing the list's devices is fine, since an opened handle holds its own reference to
    // its device.
    if (list != nullptr)
        libusb_free_device_list(list, 1);
    if (handle == nullptr) {
        libusb_exit(ctx);
        return nullptr;
    }
    return std::make_unique<CLibusbDevice>(ctx, handle, vendorId, productId);
}
