#include "source/DataSourceOrvane.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "source/AcquisitionBlock.h"
#include "source/AppPlaybackThread.h"

// Sample words travel little-endian and are handed on as they are.
static_assert(std::endian::native == std::endian::little, "sample words are copied without byte swapping");

CDataSourceOrvane dataSourceOrvane(&guiStatus);

namespace {

// Down-converter that a logical channel starts at; it is also the index of
// the demultiplexing buffer the channel uses.
constexpr int32_t kFirstDdc[LOGCH_COUNT] = {KX4CH_HF1, KX4CH_HF2, KX4CH_HF1, KX4CH_VHF1, KX4CH_VHF2, KX4CH_VHF1};
constexpr bool kIsPair[LOGCH_COUNT] = {false, false, true, false, false, true};

std::atomic<uint32_t> dummyCBBlocks{0};

const char* const kSizeError = "ERROR: in DataSourceOrvane __DemuxUser() unexpected size argument\n";

// True when the row reads only inside the packet and writes only inside its
// output buffer.
bool DemuxRowFits(const DemuxEntry& e, uint32_t packetBytes)
{
    if (e.wordsPerSample != 2 && e.wordsPerSample != 4)
        return false;
    if (e.outBuffer == nullptr || e.samplesPerPacket <= 0 || e.wordOffset < 0)
        return false;
    if (e.wordsPerStep < e.wordsPerSample || e.wordOffset > e.wordsPerStep - e.wordsPerSample)
        return false;
    const uint64_t n = static_cast<uint64_t>(e.samplesPerPacket);
    if (n * static_cast<uint64_t>(e.wordsPerStep) * 4u > packetBytes)
        return false;
    if (e.outBufferWords < 0 || n * static_cast<uint64_t>(e.wordsPerSample) > static_cast<uint64_t>(e.outBufferWords))
        return false;
    return true;
}

// Copies `Words` words of each of n time steps, stepping through the packet by
// strideBytes; Unroll time steps per group. memcpy keeps the loads free of
// alignment and aliasing assumptions; the compiler turns each into one move.
template <int Words, int Unroll>
void DemuxCopy(const uint8_t* src, size_t strideBytes, int32_t* dst, int32_t n)
{
    constexpr size_t kBytes = Words * sizeof(int32_t);
    for (int32_t g = n / Unroll; g > 0; --g) {
        for (int k = 0; k < Unroll; ++k)
            std::memcpy(dst + k * Words, src + k * strideBytes, kBytes);
        src += Unroll * strideBytes;
        dst += Unroll * Words;
    }
    for (int32_t k = n % Unroll; k > 0; --k) {
        std::memcpy(dst, src, kBytes);
        src += strideBytes;
        dst += Words;
    }
}

} // namespace

void DemuxEntry::Clear()
{
    logch = -1;
    user.store(nullptr, std::memory_order_relaxed);
    outBuffer = nullptr;
    wordOffset = 0;
    wordsPerSample = 0;
    wordsPerStep = 0;
    samplesPerPacket = 0;
    outBufferWords = 0;
}

void DummyCB(CDspChannel* pUsr, int32_t* pData, uint32_t nSamplesPerCh, uint32_t nChannels)
{
    if (dummyCBBlocks.fetch_add(1, std::memory_order_relaxed) >= DUMMYCB_PRINT_BLOCKS)
        return;
    printf("DummyCB pUsr=%p pData=%p nSamplesPerCh=%d nChannels=%d\n", static_cast<void*>(pUsr),
           static_cast<void*>(pData), static_cast<int>(nSamplesPerCh), static_cast<int>(nChannels));
}

void UserCallback(CDspChannel* pUsr, int32_t* pData, uint32_t nSamplesPerCh, uint32_t nChannels)
{
    if (pUsr == nullptr)
        return;
    CCritSecGuard guard(pUsr->_pCritSec);
    try {
        pUsr->ProcessInputData(pData, nSamplesPerCh, nChannels);
    } catch (const std::exception& e) {
        printf("UserCallback exception: %s\n", e.what());
    } catch (...) {
        printf("UserCallback exception: unknown\n");
    }
}

void __DemuxUser(const uint8_t* packet, uint32_t packetBytes, DemuxEntry* table, int32_t rowCount,
                 DemuxUserCB callback)
{
    if (packet == nullptr || table == nullptr || callback == nullptr)
        return;
    if (rowCount > DEMUX_MAX_ROWS)
        rowCount = DEMUX_MAX_ROWS;
    for (int32_t r = 0; r < rowCount; ++r) {
        DemuxEntry& e = table[r];
        // One load per row: the user that gets this block is the one seen here.
        CDspChannel* user = e.user.load(std::memory_order_acquire);
        if (user == nullptr)
            continue;
        if (!DemuxRowFits(e, packetBytes)) {
            printf("%s", kSizeError);
            continue;
        }
        const uint8_t* src = packet + static_cast<size_t>(e.wordOffset) * sizeof(int32_t);
        const size_t strideBytes = static_cast<size_t>(e.wordsPerStep) * sizeof(int32_t);
        if (e.wordsPerSample == 2)
            DemuxCopy<2, 8>(src, strideBytes, e.outBuffer, e.samplesPerPacket);
        else
            DemuxCopy<4, 4>(src, strideBytes, e.outBuffer, e.samplesPerPacket);
        callback(user, e.outBuffer, static_cast<uint32_t>(e.samplesPerPacket),
                 static_cast<uint32_t>(e.wordsPerSample / 2));
    }
}

CDataSourceOrvane::CDataSourceOrvane(GuiStatus* pGuiStatus)
    : _pGuiStatus(pGuiStatus)
    // The band of the default record: the live record may not be initialised
    // yet when the global instance is built.
    , _nFpgaVhfBandIdx(GuiStatusDefaults().nVHFBandIdx)
{
    _pPlaybackInfo = new PlaybackFileInfo{};
    _pPlaybackThread = new CAppPlaybackThread(this);
}

CDataSourceOrvane::~CDataSourceOrvane()
{
    Close();
    _acqThread.Stop();
    _ClosePlaybackFile();
    delete _pPlaybackThread;
    _pPlaybackThread = nullptr;
    _FreeBuffers();
    delete _pPlaybackInfo;
    _pPlaybackInfo = nullptr;
}

bool CDataSourceOrvane::_DemuxSetUser(int32_t logch, CDspChannel* user)
{
    printf("CDataSourceOrvane::_DemuxSetUser. logch=%d\n", logch);
    if (logch < 0 || logch >= LOGCH_COUNT) {
        printf("CDataSourceOrvane::_DemuxSetUser ERROR: invalid logical channel %d\n", logch);
        return false;
    }
    if (user == nullptr) {
        printf("CDataSourceOrvane::_DemuxSetUser ERROR: null user for logch=%d\n", logch);
        return false;
    }

    // Started before it becomes visible to the sample thread.
    {
        CCritSecGuard guard(user->_pCritSec);
        user->Start();
    }
    CDspChannel* previous = _pUsers[logch].exchange(user, std::memory_order_acq_rel);

    // Before any block exists nothing streams; the previous user is not stopped.
    if (_pAcqBlock == nullptr)
        return true;

    for (int32_t i = 0; i < DEMUX_MAX_ROWS; ++i) {
        DemuxEntry& e = _pAcqBlock->demuxTable[i];
        if (e.logch == logch) {
            e.user.store(user, std::memory_order_release);
            printf("Channel %d user updated (logch =%d)\n", i, logch);
            break;
        }
    }
    // Stopped once it is no longer stored. Taking its lock waits for a block
    // it may be processing. A user registered again in its own place is not
    // stopped: it stays the user.
    if (previous != nullptr && previous != user) {
        CCritSecGuard guard(previous->_pCritSec);
        previous->Stop();
    }
    return true;
}

int32_t CDataSourceOrvane::_DemuxSetup()
{
    AcquisitionBlock* block = _pAcqBlock;
    if (block == nullptr)
        return 0;
    for (DemuxEntry& e : block->demuxTable)
        e.Clear();
    block->nDemuxRows = 0;

    const GuiStatus& gs = *_pGuiStatus;
    bool en[LOGCH_COUNT] = {gs.hf1Enable != 0,  gs.hf2Enable != 0,  gs.hf12Enable != 0,
                            gs.vhf1Enable != 0, gs.vhf2Enable != 0, gs.vhf12Enable != 0};
    // A pair uses both down-converters of its band, so it excludes its
    // singles; a record that breaks this streams the pair alone.
    if (en[LOGCH_HF12] && (en[LOGCH_HF1] || en[LOGCH_HF2])) {
        printf("CDataSourceOrvane::_DemuxSetup WARNING: HF 1 & 2 excludes HF 1 and HF 2\n");
        en[LOGCH_HF1] = en[LOGCH_HF2] = false;
    }
    if (en[LOGCH_VHF12] && (en[LOGCH_VHF1] || en[LOGCH_VHF2])) {
        printf("CDataSourceOrvane::_DemuxSetup WARNING: VHF 1 & 2 excludes VHF 1 and VHF 2\n");
        en[LOGCH_VHF1] = en[LOGCH_VHF2] = false;
    }

    bool ddcInUse[4] = {};
    for (int32_t ch = 0; ch < LOGCH_COUNT; ++ch) {
        if (!en[ch])
            continue;
        ddcInUse[kFirstDdc[ch]] = true;
        if (kIsPair[ch])
            ddcInUse[kFirstDdc[ch] + 1] = true;
    }
    int32_t inUse = 0;
    for (bool used : ddcInUse)
        inUse += used ? 1 : 0;
    if (inUse == 0)
        return 0;

    const int32_t rateIdx = gs.srchanidx;
    if (rateIdx < 0 || rateIdx > 3) {
        printf("CDataSourceOrvane::_DemuxSetup ERROR: invalid srchanidx %d\n", rateIdx);
        return 0;
    }

    // The board streams one, two or four down-converters, never three.
    bool streamed[4];
    for (int d = 0; d < 4; ++d)
        streamed[d] = (inUse == 3) || ddcInUse[d];
    int32_t position[4] = {};
    int32_t nStreamed = 0;
    for (int d = 0; d < 4; ++d) {
        position[d] = nStreamed;
        nStreamed += streamed[d] ? 1 : 0;
    }
    const int32_t stride = 2 * nStreamed;
    const int32_t samples = 2048 << rateIdx;

    int32_t rows = 0;
    for (int32_t ch = 0; ch < LOGCH_COUNT; ++ch) {
        if (!en[ch])
            continue;
        const int32_t ddc = kFirstDdc[ch];
        DemuxEntry& e = block->demuxTable[rows++];
        e.logch = ch;
        e.user.store(_pUsers[ch].load(std::memory_order_acquire), std::memory_order_release);
        e.outBuffer = block->pDemuxBuffer[ddc];
        e.outBufferWords = DEMUX_BUFFER_WORDS[ddc];
        e.wordOffset = 2 * position[ddc];
        e.wordsPerSample = kIsPair[ch] ? 4 : 2;
        e.wordsPerStep = stride;
        e.samplesPerPacket = samples;
    }
    block->pUserCB = _pUserCB;
    block->nDemuxRows = rows;
    return rows;
}

int CDataSourceOrvane::_AllocDemuxBuffers()
{
    bool newBlock = false;
    if (_pAcqBlock == nullptr) {
        _pAcqBlock = new (std::nothrow) AcquisitionBlock;
        if (_pAcqBlock == nullptr)
            return -10002;
        _pAcqBlock->pGuiStatus = _pGuiStatus;
        _pAcqBlock->pUserCB = _pUserCB;
        newBlock = true;
    }
    AcquisitionBlock* block = _pAcqBlock;
    int32_t* fresh[DEMUX_MAX_ROWS] = {};
    for (int i = 0; i < DEMUX_MAX_ROWS; ++i) {
        if (block->pDemuxBuffer[i] != nullptr)
            continue;
        const size_t bytes = static_cast<size_t>(DEMUX_BUFFER_WORDS[i]) * sizeof(int32_t);
        fresh[i] = static_cast<int32_t*>(std::aligned_alloc(64, bytes));
        if (fresh[i] == nullptr) {
            for (int32_t* p : fresh)
                std::free(p);
            if (newBlock) {
                delete _pAcqBlock;
                _pAcqBlock = nullptr;
            }
            return -10007;
        }
    }
    for (int i = 0; i < DEMUX_MAX_ROWS; ++i) {
        if (fresh[i] != nullptr) {
            std::memset(fresh[i], 0, static_cast<size_t>(DEMUX_BUFFER_WORDS[i]) * sizeof(int32_t));
            block->pDemuxBuffer[i] = fresh[i];
        }
    }
    return 0;
}

void CDataSourceOrvane::_FreeDemuxBuffers()
{
    if (_pAcqBlock == nullptr)
        return;
    for (int32_t*& p : _pAcqBlock->pDemuxBuffer) {
        std::free(p);
        p = nullptr;
    }
    delete _pAcqBlock;
    _pAcqBlock = nullptr;
}
