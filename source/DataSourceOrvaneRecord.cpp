// Recording and playback files of the data source: starting and stopping a
// recording (the acquisition thread appends the packets), opening a
// recording for playback, stopping playback, and exporting a segment of the
// opened recording through the playback thread.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/AppDateTime.h"
#include "source/AcquisitionBlock.h"
#include "source/AppPlaybackThread.h"
#include "source/DataSourceOrvane.h"
#include "source/Kx4File.h"
#include "platform/RegularFile.h"

namespace {

constexpr size_t kPathMax = sizeof(PlaybackFileInfo::szPath) - 1;  // 519

// Closes a file that a failed export created and removes it.
void dropCreatedFile(FILE* f, const char* path)
{
    if (f != nullptr)
        std::fclose(f);
    if (std::remove(path) != 0)
        printf("CDataSourceOrvane::SaveSegmentFile(...) ERROR: deleting corrupted file failed!\n");
}

} // namespace

int CDataSourceOrvane::StartRecFile(const char* path)
{
    if (_bRecording)
        return -1;
    if (path == nullptr || path[0] == '\0')
        return -2;
    // Only a running stream has packets to record; in file mode the
    // recording slot stays empty, whatever asks for it.
    AcquisitionBlock* blk = _pAcqBlock;
    if (blk == nullptr || !IsStreaming()) {
        printf("CDataSourceOrvane::StartRecFile ERROR: the receiver is not streaming\n");
        return -5;
    }
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return -2;
    // Unbuffered: every packet goes to the system in one write, so that a
    // full disk shows at the write that hit it.
    std::setvbuf(f, nullptr, _IONBF, 0);

    const int64_t start = CAppDateTime::UnixSecondsNow();
    printf("Saving RecFileSignature (%d Bytes)\n", KX4_SIGNATURE_BYTES);
    printf("Saving GuiStatus        (%d Bytes)\n", static_cast<int>(sizeof(GuiStatus)));
    printf("Padding GuiStatus(0x55) (%d Bytes)\n", KX4_PAD_BYTES);
    uint8_t header[KX4_HEADER_BYTES];
    Kx4BuildHeader(header, start, *_pGuiStatus, KX4_PAD_RECORDING);
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header) {
        // A file without its header is no recording: it is not left behind
        // (a device such as /dev/full is of course left alone).
        struct stat st;
        const bool regular = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
        std::fclose(f);
        if (regular)
            std::remove(path);
        return -4;
    }
    _tRecStartTime = start;
    {
        std::lock_guard lock(blk->recFileLock);
        blk->nRecBytesWritten.store(0);
        blk->nKBytesWritten.store(0);
        blk->nRecWriteError.store(0);
        blk->recGaps.Reset();
        blk->nRecPacketsLost.store(0);
        _nRecPacketBefore = blk->nLastPacketNumber;
        _nRecPacketAtStop = -1;
        blk->pFile.store(f, std::memory_order_release);
    }
    _bRecording = true;
    ++_nRecStarts;
    _nRecStreamError = 0;
    return 0;
}

int CDataSourceOrvane::StopRecFile()
{
    if (!_bRecording)
        return 0;
    _bRecording = false;
    AcquisitionBlock* blk = _pAcqBlock;
    if (blk == nullptr)
        return 0;
    FILE* f = nullptr;
    {
        // Waits for a packet being appended; the thread sees no file after.
        std::lock_guard lock(blk->recFileLock);
        f = blk->pFile.exchange(nullptr, std::memory_order_acq_rel);
        _nRecPacketAtStop = blk->nLastPacketNumber;
    }
    _RecSayTotalLoss(blk);
    int result = -blk->nRecWriteError.load();
    if (f != nullptr && std::fclose(f) != 0 && result == 0)
        result = -(errno != 0 ? errno : EIO);
    return result;
}

int CDataSourceOrvane::RecPoll()
{
    if (!_bRecording || _pAcqBlock == nullptr)
        return 0;
    const int32_t err = _pAcqBlock->nRecWriteError.load(std::memory_order_acquire);
    if (err == 0)
        return 0;
    printf("CDataSourceOrvane::RecPoll recording stopped: write error %d (%s)\n", err, std::strerror(err));
    StopRecFile();
    return -err;
}

int32_t CDataSourceOrvane::RecWriteError() const
{
    return _pAcqBlock != nullptr ? _pAcqBlock->nRecWriteError.load(std::memory_order_acquire) : 0;
}

uint64_t CDataSourceOrvane::RecBytesWritten() const
{
    return _pAcqBlock != nullptr ? _pAcqBlock->nRecBytesWritten.load(std::memory_order_acquire) : 0;
}

uint64_t CDataSourceOrvane::RecPacketsLost() const
{
    return _pAcqBlock != nullptr ? _pAcqBlock->nRecPacketsLost.load(std::memory_order_acquire) : 0;
}

uint64_t CDataSourceOrvane::PacketsLost() const
{
    return _pAcqBlock != nullptr ? _pAcqBlock->nPacketsLost.load(std::memory_order_acquire) : 0;
}

void CDataSourceOrvane::_RecSayTotalLoss(const AcquisitionBlock* blk)
{
    const uint64_t lost = blk->nRecPacketsLost.load(std::memory_order_acquire);
    if (lost != 0)
        printf("CDataSourceOrvane: the recording ended with %llu packets lost in all\n",
               static_cast<unsigned long long>(lost));
}

void CDataSourceOrvane::_RecAppendPacket(AcquisitionBlock* blk, const uint8_t* packet, uint32_t len,
                                         const uint32_t* number)
{
    // Taken for every packet, file or not: the packet number it keeps is
    // what a recording's attach and detach read.
    std::lock_guard lock(blk->recFileLock);
    if (number != nullptr)
        blk->nLastPacketNumber = static_cast<int64_t>(*number);
    FILE* f = blk->pFile.load(std::memory_order_relaxed);
    if (f == nullptr || blk->nRecWriteError.load(std::memory_order_relaxed) != 0)
        return;
    errno = 0;
    const uint64_t before = blk->nRecBytesWritten.load(std::memory_order_relaxed);
    const size_t n = std::fwrite(packet, 1, len, f);
    if (n != len) {
        // The recording ends here. What reached the file of this packet is
        // cut off again, so that the file keeps whole packets only.
        const int e = errno != 0 ? errno : EIO;
        if (::ftruncate(fileno(f), static_cast<off_t>(KX4_HEADER_BYTES + before)) != 0)
            printf("CDataSourceOrvane: recording cannot be cut back to whole packets (%s)\n",
                   std::strerror(errno));
        blk->nRecWriteError.store(e, std::memory_order_release);
        printf("CDataSourceOrvane: recording write error (%s) after %llu bytes\n", std::strerror(e),
               static_cast<unsigned long long>(before));
        return;
    }
    const uint64_t total = before + n;
    if (number != nullptr) {
        // A jump in the board's packet numbers between two packets of the
        // file: the packets in between are missing from it. The first gap is
        // said here, once per recording; the count goes on, and its total is
        // said when the recording ends.
        const uint64_t lostBefore = blk->recGaps.Lost();
        const uint32_t missing = blk->recGaps.Take(*number);
        if (missing != 0) {
            blk->nRecPacketsLost.store(blk->recGaps.Lost(), std::memory_order_release);
            if (lostBefore == 0)
                printf("CDataSourceOrvane::_RecAppendPacket %u packets lost before packet %llu of the recording: "
                       "the receiver's samples were not taken in time (the total follows at its end)\n",
                       missing, static_cast<unsigned long long>(total / len - 1));
        }
    }
    blk->nRecBytesWritten.store(total, std::memory_order_release);
    const uint64_t kb = total >> 10;
    blk->nKBytesWritten.store(kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb), std::memory_order_relaxed);
}

int CDataSourceOrvane::OpenPlaybackFile(const char* path)
{
    // The channels read the live status while samples flow: it is replaced
    // only when nothing streams.
    if (_bStreaming) {
        printf("CDataSourceOrvane::OpenPlaybackFile ERROR: the receiver is streaming\n");
        return -1;
    }
    if (_pAcqBlock == nullptr || _pAcqBlock->pXferArea == nullptr)
        _AllocBuffers();
    AcquisitionBlock* blk = _pAcqBlock;
    if (blk == nullptr || blk->pXferArea == nullptr)
        return -1;
    StopPlayback();
    PlaybackFileInfo& info = *_pPlaybackInfo;
    CAppPlaybackThread& th = *_pPlaybackThread;
    th._bEnded.store(false);

    int openError = -1;
    if (path != nullptr) {
        // A longer path could not be reopened as stored.
        if (std::strlen(path) > kPathMax) {
            printf("CDataSourceOrvane::OpenPlaybackFile ERROR: path longer than %d characters\n",
                   static_cast<int>(kPathMax));
            return -1;
        }
        bNewFile = std::strcmp(path, info.szPath) != 0;
        std::memset(info.szPath, 0, sizeof info.szPath);
        std::memcpy(info.szPath, path, std::strlen(path));
    } else {
        openError = -2;
    }
    // A file opened earlier and never played is let go first.
    if (FILE* old = blk->pPlayFile.exchange(nullptr, std::memory_order_acq_rel))
        std::fclose(old);

    // A pipe or device chosen as the recording is refused before it is read
    // (opening a pipe would wait for a writer for ever).
    std::string refusal;
    FILE* f = info.szPath[0] != '\0' ? FopenRegularFile(info.szPath, "rb", &refusal) : nullptr;
    if (f == nullptr) {
        if (info.szPath[0] != '\0' && errno == EINVAL)
            printf("CDataSourceOrvane::OpenPlaybackFile ERROR: %s\n", refusal.c_str());
        return openError;
    }

    Kx4HeaderInfo h;
    const int rc = Kx4ReadHeader(f, &h);
    if (rc != 0) {
        std::fclose(f);
        return rc;
    }
    struct stat st;
    if (::fstat(fileno(f), &st) != 0 || st.st_size < h.payloadOffset) {
        std::fclose(f);
        return -8;
    }

    info.llStartTime = h.startTime;
    if (!_bRecording)
        _tRecStartTime = h.startTime;
    info.fileStatus = h.status;
    info.ulPayloadBytes = static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(h.payloadOffset);
    info.ulTotalMs = 0;
    info.uPacketBytes = 0;
    info.dPacketUs = 0.0;
    info.llSegStartByte = info.llSegStartMs = info.llSegEndByte = info.llSegEndMs = 0;

    // The user's calibration is kept aside before the file's status (which
    // carries the calibration of the receiver that recorded it) replaces
    // it; a second file leaves the kept value alone. It comes back when
    // playback stops or the receiver is selected again.
    if (!_bUserCalSaved) {
        _dSavedFreqCalFactor = _pGuiStatus->dFreqCalFactor;
        _fSavedCalCleared = _pGuiStatus->fCalCleared;
        _bUserCalSaved = true;
    }
    // The file's status becomes the live one (validated on loading), with
    // the board's presence kept, file mode selected, and the antenna bias
    // off: playing a file never switches the bias on.
    GuiStatus live = h.status;
    live.bDevicePresent = _pGuiStatus->bDevicePresent;
    live.nFileSource = 1;
    for (uint8_t& b : live.biasOn)
        b = 0;
    *_pGuiStatus = live;

    blk->nPayloadOffset = h.payloadOffset;
    if (!_bRecording)
        blk->nKBytesWritten.store(0);
    blk->pPlayFile.store(f, std::memory_order_release);
    _SetFileDisplayName(info.szPath);
    return 0;
}

void CDataSourceOrvane::_RestoreUserCalibration()
{
    if (!_bUserCalSaved)
        return;
    _pGuiStatus->dFreqCalFactor = _dSavedFreqCalFactor;
    _pGuiStatus->fCalCleared = _fSavedCalCleared;
    _bUserCalSaved = false;
}

int CDataSourceOrvane::StopPlayback()
{
    // Also for a file that was opened and never played: the user's
    // calibration returns either way.
    _RestoreUserCalibration();
    if (!_bPlayback)
        return 0;
    printf("STOP PLAYBACK\n");
    _pPlaybackThread->Stop();
    _bPlayback = false;
    if (_pAcqBlock != nullptr) {
        if (FILE* f = _pAcqBlock->pPlayFile.exchange(nullptr, std::memory_order_acq_rel)) {
            printf("CLOSE PLAYBACK\n");
            std::fclose(f);
        }
    }
    return 0;
}

void CDataSourceOrvane::_ClosePlaybackFile()
{
    StopPlayback();
    if (_pPlaybackThread != nullptr)
        _pPlaybackThread->Stop();
    if (_pAcqBlock != nullptr) {
        if (FILE* f = _pAcqBlock->pPlayFile.exchange(nullptr, std::memory_order_acq_rel))
            std::fclose(f);
    }
}

int CDataSourceOrvane::SaveSegmentFile(const char* path, int32_t startIdx, int32_t endIdx)
{
    PlaybackFileInfo& info = *_pPlaybackInfo;
    CAppPlaybackThread& th = *_pPlaybackThread;
    if (info.ulPayloadBytes == 0 || info.uPacketBytes == 0)
        return -2;
    if (th.pSegmentFile.load(std::memory_order_acquire) != nullptr)
        return -3;
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= sizeof th.szSegmentPath)
        return -2;
    // The thread copies the payload: without it, or with markers it would
    // refuse, nothing is created.
    if (!th.IsActive() || th.pPlaybackArgs == nullptr)
        return -2;
    if (startIdx < th.nMkFirst || startIdx >= th.nMkLast || endIdx <= th.nMkFirst || endIdx > th.nMkLast)
        return -2;
    // Creating the segment over the recording it is taken from would
    // destroy the source.
    FILE* source = _pAcqBlock != nullptr ? _pAcqBlock->pPlayFile.load(std::memory_order_acquire) : nullptr;
    struct stat target, opened;
    if (source != nullptr && ::stat(path, &target) == 0 && ::fstat(fileno(source), &opened) == 0 &&
        target.st_dev == opened.st_dev && target.st_ino == opened.st_ino) {
        printf("CDataSourceOrvane::SaveSegmentFile(...) ERROR: the segment cannot replace its own recording\n");
        return -4;
    }

    int32_t first = startIdx;
    const uint64_t startByte = th.MarkerToOffset(&first, info);
    const uint64_t startMs = PayloadBytesToUs(startByte, info) / 1000;
    const int64_t headerTime = info.llStartTime + static_cast<int64_t>(startMs / 1000);
    uint8_t header[KX4_HEADER_BYTES];
    Kx4BuildHeader(header, headerTime, info.fileStatus, KX4_PAD_SEGMENT);

    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return -4;
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header || std::fflush(f) != 0) {
        dropCreatedFile(f, path);
        return -5;
    }
    std::memset(th.szSegmentPath, 0, sizeof th.szSegmentPath);
    std::memcpy(th.szSegmentPath, path, std::strlen(path));
    th.pSegmentFile.store(f, std::memory_order_release);
    if (!th.SetPlaybackSegment(first, endIdx)) {
        FILE* back = th.pSegmentFile.exchange(nullptr, std::memory_order_acq_rel);
        if (back != nullptr)
            dropCreatedFile(back, path);
        return -2;
    }
    return 1;
}

void CDataSourceOrvane::_SetFileDisplayName(const char* path) { Kx4DisplayName(path, _szRecDisplayName); }
