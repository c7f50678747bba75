// Our USB layer: the few operations the receiver board needs, behind one
// interface with two back ends (libusb for the real board, an emulated
// board for tests and for working without hardware).
//
// A device is found by vendor and product id. Commands are control
// transfers on endpoint 0; samples arrive through a ring of queued bulk
// transfers on one IN endpoint. Control transfers are serialised per device,
// so the GUI and the acquisition thread may both send them.
//
// The back end is chosen by the environment variable ORVANE_USB: "emulator"
// selects the emulated board, anything else (or nothing) the real one.
#pragma once

#include <cstdint>
#include <memory>

constexpr uint32_t USB_CONTROL_TIMEOUT_MS = 1000;

// bmRequestType values the program uses.
constexpr uint8_t USB_VENDOR_OUT = 0x40;    // vendor, device, host to device
constexpr uint8_t USB_VENDOR_IN = 0xC0;     // vendor, device, device to host
constexpr uint8_t USB_STD_ENDPOINT_OUT = 0x02;
constexpr uint8_t USB_STD_DEVICE_IN = 0x80;
constexpr uint8_t USB_REQ_GET_STATUS = 0x00;
constexpr uint8_t USB_REQ_CLEAR_FEATURE = 0x01;
constexpr uint16_t USB_FEATURE_ENDPOINT_HALT = 0;

// How a queued bulk transfer came back.
enum class UsbXferStatus {
    Idle,       // nothing queued in the slot
    Pending,    // queued, not back yet
    Completed,  // data moved (length in the result)
    Error,      // transfer failed on the bus
    Stall,      // endpoint halted
    Overflow,   // device sent more than asked
    Cancelled,  // aborted by the host
    NoDevice,   // device gone
};

const char* UsbXferStatusText(UsbXferStatus status);

// The IN endpoint's ring of transfers. Slots are numbered 0..count-1; each
// slot carries at most one transfer at a time. Transfers on one endpoint come
// back in the order they were queued.
class CUsbBulkEndpoint {
public:
    virtual ~CUsbBulkEndpoint() = default;

    virtual uint8_t Address() const = 0;
    // Sets the number of slots; only while nothing is queued. False on a bad
    // count or while transfers are outstanding.
    virtual bool SetSlots(int count) = 0;
    virtual int Slots() const = 0;
    // Cancels whatever is queued (waiting for it), then clears the halt
    // condition of the endpoint on the device and in the host.
    virtual bool Reset() = 0;
    // Queues a transfer of `length` bytes into `buffer` in the slot. False
    // when the slot is busy (queued, or back but not yet finished) or the
    // host refused it (nothing is then queued).
    // The buffer must stay valid until the transfer is finished or aborted.
    virtual bool Submit(int slot, uint8_t* buffer, uint32_t length) = 0;
    // Waits up to timeoutMs for the slot's transfer to come back; true when
    // it is back (or the slot holds none).
    virtual bool Wait(int slot, uint32_t timeoutMs) = 0;
    // Takes a transfer that came back: its status and the bytes moved; the
    // slot is free again. A transfer still under way is left queued and
    // Pending is returned; an empty slot gives Idle.
    virtual UsbXferStatus Finish(int slot, uint32_t* length) = 0;
    // Cancels every queued transfer and waits until each has come back; all
    // slots are free afterwards, and no buffer is touched any more.
    virtual void Abort() = 0;
    // Transfers queued and not yet finished (test and diagnostic use).
    virtual int Outstanding() const = 0;
    // The board's running number of the packet that the transfer taken last
    // by Finish began with: packets counted from the start of the stream,
    // those the board could not hand over included, modulo 2^32. False when
    // the back end cannot know it (nothing in the sample words says it).
    virtual bool LastPacketNumber(uint32_t* number) const
    {
        (void)number;
        return false;
    }
};

class CUsbDevice {
public:
    virtual ~CUsbDevice() = default;

    virtual uint16_t VendorId() const = 0;
    virtual uint16_t ProductId() const = 0;
    // True for the emulated board, the only one that takes the build's
    // placeholder firmware images and bitstreams.
    virtual bool Emulated() const { return false; }

    // One control transfer on endpoint 0 (time-out USB_CONTROL_TIMEOUT_MS).
    // *length holds the bytes to move and comes back with the bytes moved;
    // the result is true when the device accepted the transfer. Callers
    // compare the length themselves.
    virtual bool ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                 uint8_t* data, uint32_t* length) = 0;

    // Selects the alternate setting of interface 0.
    virtual bool SetAltInterface(uint8_t alt) = 0;
    // Sends CLEAR_FEATURE(ENDPOINT_HALT) for the endpoint and resets the
    // host's side of it (data toggle).
    virtual bool ClearHalt(uint8_t endpoint) = 0;
    // The bulk IN endpoint with that address, or null when the device has
    // none. Owned by the device; valid until the device is destroyed.
    virtual CUsbBulkEndpoint* EndPointOf(uint8_t address) = 0;
};

// Vendor request helpers: true when the device accepted the transfer and
// exactly `length` bytes moved (*moved, when given, gets the bytes moved).
bool UsbVendorOut(CUsbDevice* dev, uint8_t request, uint16_t value, uint16_t index, const void* data,
                  uint32_t length, uint32_t* moved = nullptr);
bool UsbVendorIn(CUsbDevice* dev, uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length,
                 uint32_t* moved = nullptr);

// The device still answers on this handle: a standard GET_STATUS, which
// every device carries out and which changes nothing. False once the device
// has left the bus; when it comes back it needs a new handle.
bool UsbDeviceAnswers(CUsbDevice* dev);

// True when ORVANE_USB selects the emulated board.
bool UsbUseEmulator();

// Opens the first device with that vendor and product id on the selected
// back end; null when there is none (or it cannot be opened).
std::unique_ptr<CUsbDevice> UsbOpenDevice(uint16_t vendorId, uint16_t productId);
