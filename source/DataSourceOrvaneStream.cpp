// Acquisition and streaming: the acquisition block, streaming start and
// stop, close, and the acquisition thread that keeps 61 bulk transfers
// queued and hands every packet to the demultiplexer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "source/AcquisitionBlock.h"
#include "source/DataSourceOrvane.h"
#include "source/FrontEndBlock.h"

namespace {

constexpr uint8_t kBulkIn = 0x81;
constexpr uint32_t kWaitMs = 800;
// A transfer ring that keeps failing is given up after this many failed
// transfers in a row (about 0.1 s of packets) or this many waits of 800 ms
// without a transfer coming back.
constexpr int kMaxFailuresInRow = 12;
constexpr int kMaxTimeoutsInRow = 5;

void writeStreamControl(CUsbDevice* dev, uint32_t value)
{
    const uint8_t b[5] = {0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(value)};
    if (!UsbVendorOut(dev, 0xC4, 0, 0, b, 5))
        printf("Errore scrittura registro FPGA");
}

void busyWaitMicroseconds(int64_t us)
{
    LARGE_INTEGER f, t0, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    do {
        QueryPerformanceCounter(&t);
    } while ((t.QuadPart - t0.QuadPart) * 1000000 / f.QuadPart < us);
}

}  // namespace

int CDataSourceOrvane::_AllocBuffers()
{
    // Block and demultiplexing buffers first (-10002, -10007).
    const int r = _AllocDemuxBuffers();
    if (r < 0)
        return r;
    AcquisitionBlock* blk = _pAcqBlock;
    if (blk->pXferArea == nullptr) {
        const size_t bytes = static_cast<size_t>(AcquisitionBlock::XFER_COUNT) * AcquisitionBlock::XFER_MAX_BYTES;
        blk->pXferArea = static_cast<uint8_t*>(std::aligned_alloc(4096, bytes));
        if (blk->pXferArea == nullptr)
            return -10003;
    }
    if (blk->pXferBuffers == nullptr) {
        blk->pXferBuffers = new (std::nothrow) uint8_t*[AcquisitionBlock::XFER_COUNT]();
        if (blk->pXferBuffers == nullptr)
            return -10004;
    }
    blk->nXfers = AcquisitionBlock::XFER_COUNT;
    blk->pEndPoint = nullptr;
    blk->pUsbDevice = _pUsbDevice.get();
    blk->pGuiStatus = _pGuiStatus;
    blk->pUserCB = _pUserCB;
    for (DemuxEntry& e : blk->demuxTable)
        e.Clear();
    blk->nDemuxRows = 0;
    blk->pFile.store(nullptr);
    blk->nKBytesWritten.store(0);
    blk->nPayloadOffset = AcquisitionBlock::PAYLOAD_OFFSET_DEFAULT;
    _acqThread._pBlock = blk;
    return 0;
}

void CDataSourceOrvane::_FreeBuffers()
{
    if (_pAcqBlock != nullptr) {
        std::free(_pAcqBlock->pXferArea);
        _pAcqBlock->pXferArea = nullptr;
        delete[] _pAcqBlock->pXferBuffers;
        _pAcqBlock->pXferBuffers = nullptr;
    }
    _FreeDemuxBuffers();
    _acqThread._pBlock = nullptr;
}

bool CDataSourceOrvane::Start()
{
    _nStartError = _StartStream();
    return _nStartError == 0;
}

int32_t CDataSourceOrvane::_StartStream()
{
    if (_bStreaming)
        return 0;
    GuiStatus& gs = *_pGuiStatus;
    if (_bPlayback) {
        printf("CDataSourceOrvane::Start ERROR: a recording is playing\n");
        return DS_START_ERR_PLAYBACK;
    }
    if (gs.srchanidx < 0 || gs.srchanidx > 3 || (gs.nVHFBandIdx != 0 && gs.nVHFBandIdx != 1)) {
        printf("CDataSourceOrvane::Start ERROR: srchanidx=%d nVHFBandIdx=%d out of range\n", gs.srchanidx,
               gs.nVHFBandIdx);
        return DS_START_ERR_STATUS;
    }
    // A board lost at an earlier start is looked for again.
    if (_bBoardLost && !_bOpened) {
        const int32_t r = _ReopenLostBoard();
        if (r != 0)
            return r;
    }
    if (!_bOpened || !_pUsbDevice) {
        printf("CDataSourceOrvane::Start ERROR: receiver not open\n");
        return DS_START_ERR_NOT_OPEN;
    }

    // The FPGA image follows the VHF band's clock. A failed load means no
    // stream: the band of the image in use is recorded only on success, so
    // the next start tries again. When the image or the control word cannot
    // be written because the board left the bus (and perhaps came back: its
    // old handle stays dead), the board is opened again and both are tried
    // once more.
    for (int attempt = 0;; ++attempt) {
        int32_t failure = 0;
        if (gs.nVHFBandIdx != _nFpgaVhfBandIdx || _nFpgaAdcClock == 0) {
            const int r = _FpgaLoad();
            if (r != 0) {
                printf("CDataSourceOrvane::Start ERROR: FPGA image for band %d not loaded (%d)\n", gs.nVHFBandIdx,
                       r);
                // A status of 1 after the load is a failed configuration,
                // reported as the open reports it.
                failure = r < 0 ? r : -6;
            } else {
                _nFpgaVhfBandIdx = gs.nVHFBandIdx;
            }
        }
        // A control word not written: the board would stream another
        // layout than the one expected.
        if (failure == 0 && _DDCInit() < 0)
            failure = DS_START_ERR_CONTROL;
        if (failure == 0)
            break;
        if (attempt > 0 || UsbDeviceAnswers(_pUsbDevice.get()))
            return failure;
        const int32_t r = _ReopenLostBoard();
        if (r != 0)
            return r;
    }

    AcquisitionBlock* blk = _pAcqBlock;
    if (blk == nullptr || blk->pXferArea == nullptr || blk->pXferBuffers == nullptr)
        return DS_START_ERR_BUFFERS;

    const int32_t n = DdcStreamedCount(uCtlReg);
    if (n == 0)
        return 0;

    blk->uCtlReg = uCtlReg;
    blk->nXferLen = (n << gs.srchanidx) << 14;
    for (int32_t i = 0; i < blk->nXfers; ++i)
        blk->pXferBuffers[i] = blk->pXferArea + static_cast<size_t>(i) * static_cast<size_t>(blk->nXferLen);

    CUsbDevice* dev = _pUsbDevice.get();
    if (!dev->SetAltInterface(0)) {
        printf("Alt interface 0 could not be selected.");
        printf("Can't select the given endpoint\n");
        blk->pEndPoint = nullptr;
        return DS_START_ERR_INTERFACE;
    }
    CUsbBulkEndpoint* ep = dev->EndPointOf(kBulkIn);
    if (ep == nullptr) {
        printf("End Point could not be selected.");
        printf("Can't select the given endpoint\n");
        blk->pEndPoint = nullptr;
        return DS_START_ERR_ENDPOINT;
    }
    dev->ClearHalt(kBulkIn);  // result not needed: the reset below clears it again
    busyWaitMicroseconds(400);

    ep->Reset();
    if (!ep->SetSlots(blk->nXfers)) {
        printf("CDataSourceOrvane::Start ERROR: %d transfer slots not available\n", blk->nXfers);
        blk->pEndPoint = nullptr;
        return DS_START_ERR_SLOTS;
    }
    blk->pEndPoint = ep;
    blk->pUsbDevice = dev;
    blk->nPacketsDelivered.store(0);
    blk->nXferFailures.store(0);
    blk->nLastPacketNumber = -1;

    if (_DemuxSetup() > 0) {
        if (_DDCStart() != 0) {
            _bStreaming = false;
            return DS_START_ERR_THREAD;
        }
        _bStreaming = true;
    } else {
        _bStreaming = false;
    }
    return 0;
}

int32_t CDataSourceOrvane::_ReopenLostBoard()
{
    printf("CDataSourceOrvane::Start: the board does not answer, opening it again\n");
    const int r = Open();
    _bBoardLost = r < 0;
    if (r < 0)
        printf("CDataSourceOrvane::Start ERROR: the board was not opened again (%d)\n", r);
    return r < 0 ? r : 0;
}

int CDataSourceOrvane::_DDCStart()
{
    const GuiStatus& gs = *_pGuiStatus;
    _FrontEndInit(false);
    _FrontEndSend();
    printf("CDataSourceOrvane: Front End Updated\n");

    if (gs.hf1Enable || gs.hf12Enable) {
        _SetNCOFreg(KX4CH_HF1);
        printf("CDataSourceOrvane::_DDCStart KX4CH_HF1 frequency set\n");
    }
    if (gs.hf2Enable && !gs.hf12Enable) {
        _SetNCOFreg(KX4CH_HF2);
        printf("CDataSourceOrvane::_DDCStart KX4CH_HF2 frequency set\n");
    }
    if (gs.vhf1Enable || gs.vhf12Enable) {
        _SetNCOFreg(KX4CH_VHF1);
        printf("CDataSourceOrvane::_DDCStart KX4CH_VHF1 frequency set\n");
    }
    if (gs.vhf2Enable && !gs.vhf12Enable) {
        _SetNCOFreg(KX4CH_VHF2);
        printf("CDataSourceOrvane::_DDCStart KX4CH_VHF2 frequency set\n");
    }
    _CalcChannelScales();

    if (_acqThread.Start(&CDataSourceOrvane::_UsbThreadProc) != 0) {
        printf("CDataSourceOrvane::_DDCStart ERROR: acquisition thread not created\n");
        return -1;
    }
    return 0;
}

void CDataSourceOrvane::_UsbThreadProc(CAppThread* thread)
{
    AcquisitionBlock* blk = thread->_pBlock;
    CUsbBulkEndpoint* ep = blk->pEndPoint;
    CUsbDevice* dev = blk->pUsbDevice;
    const int32_t n = blk->nXfers;
    const uint32_t len = static_cast<uint32_t>(blk->nXferLen);
    int32_t result = 0;
    // Packets the board numbered but never handed over, over the stream.
    CPacketGapCounter streamGaps;
    blk->nPacketsLost.store(0, std::memory_order_relaxed);
    // One whole packet, just finished, to the users and the recording.
    const auto deliver = [blk, ep, &streamGaps](uint8_t* buf, uint32_t bytes) {
        uint32_t number = 0;
        const bool numbered = ep->LastPacketNumber(&number);
        if (numbered && streamGaps.Take(number) != 0)
            blk->nPacketsLost.store(streamGaps.Lost(), std::memory_order_relaxed);
        const DemuxUserCB cb = blk->pUserCB;
        if (cb != nullptr)
            __DemuxUser(buf, bytes, blk->demuxTable, blk->nDemuxRows, cb);
        _RecAppendPacket(blk, buf, bytes, numbered ? &number : nullptr);
        blk->nPacketsDelivered.fetch_add(1, std::memory_order_release);
    };

    for (int32_t i = 0; i < n; ++i) {
        if (!ep->Submit(i, blk->pXferBuffers[i], len)) {
            result = -1;
            break;
        }
    }

    if (result == 0) {
        writeStreamControl(dev, 0x2E);
        int failuresInRow = 0;
        int timeoutsInRow = 0;
        int32_t b = 0;
        while (!thread->StopRequested()) {
            if (!ep->Wait(b, kWaitMs)) {
                // Still under way: it stays queued and is waited for again.
                printf("Warning: Xfer request failed or timed out\n");
                blk->nXferFailures.fetch_add(1, std::memory_order_relaxed);
                if (++timeoutsInRow >= kMaxTimeoutsInRow) {
                    result = -3;
                    break;
                }
                continue;
            }
            timeoutsInRow = 0;
            uint32_t got = 0;
            const UsbXferStatus st = ep->Finish(b, &got);
            uint8_t* buf = blk->pXferBuffers[b];
            if (st == UsbXferStatus::Completed && got == len) {
                failuresInRow = 0;
                deliver(buf, len);
            } else {
                // The packet is lost; the transfer goes back into the ring so
                // that the ring keeps turning.
                printf("Warning: Xfer request failed or timed out\n");
                blk->nXferFailures.fetch_add(1, std::memory_order_relaxed);
                if (++failuresInRow >= kMaxFailuresInRow) {
                    result = -3;
                    break;
                }
            }
            if (!ep->Submit(b, buf, len)) {
                printf("Begin Xfer request rejected. NTSTATUS = %x\n", static_cast<unsigned>(st));
                result = -2;
                // The transfers queued after this one that came back whole
                // hold packets the board sent before the failure (a board
                // that dropped off the bus leaves them so): they are still
                // delivered, in order, up to the first that did not.
                for (int32_t k = 1; k < n && !thread->StopRequested(); ++k) {
                    const int32_t next = (b + k) % n;
                    uint32_t moved = 0;
                    if (!ep->Wait(next, kWaitMs) || ep->Finish(next, &moved) != UsbXferStatus::Completed ||
                        moved != len)
                        break;
                    deliver(blk->pXferBuffers[next], len);
                }
                break;
            }
            b = (b + 1) % n;
        }
    }

    // Every queued transfer is cancelled and back before the thread ends, so
    // the buffers are free once the stop handshake is over.
    ep->Abort();
    writeStreamControl(dev, 0x0C);
    thread->_nResult.store(result, std::memory_order_release);
    if (result != 0)
        printf("CDataSourceOrvane::_UsbThreadProc acquisition ended with error %d\n", result);
    thread->EndThread();
}

bool CDataSourceOrvane::Stop()
{
    if (!_bStreaming)
        return true;
    FILE* recording = nullptr;
    if (_bRecording && _pAcqBlock != nullptr) {
        {
            std::lock_guard lock(_pAcqBlock->recFileLock);
            recording = _pAcqBlock->pFile.exchange(nullptr, std::memory_order_acq_rel);
            _nRecPacketAtStop = _pAcqBlock->nLastPacketNumber;
        }
        _bRecording = false;
        // A recording ended by a failed stream says so to whoever started
        // it (the scheduler logs it); the thread's result is final once it
        // has ended.
        _nRecStreamError = StreamingError();
    }
    _acqThread.Stop();
    if (recording != nullptr) {
        std::fclose(recording);
        _RecSayTotalLoss(_pAcqBlock);
    }

    FrontEndAllOff();
    for (int32_t& id : _nPreselId)
        id = -1;
    _FrontEndSend();
    _bStreaming = false;
    return true;
}

bool CDataSourceOrvane::Close()
{
    if (_bStreaming)
        Stop();
    _ClosePlaybackFile();
    // An acquisition that ended on its own is waited for too, whatever the
    // streaming flag says.
    _acqThread.Stop();
    if (_bOpened)
        _FreeBuffers();
    // Also the device kept by an open that failed after finding the board.
    _pUsbDevice.reset();
    _bOpened = false;
    _bFwDownloaded = false;
    _bNoEeprom = false;
    return true;
}

bool CDataSourceOrvane::IsStreaming() const { return _bStreaming && !_acqThread.HasEnded(); }

int32_t CDataSourceOrvane::StreamingError() const
{
    if (!_bStreaming || !_acqThread.HasEnded())
        return 0;
    return _acqThread.Result();
}
