// Base of every node of a channel's signal graph.
//
// A node gathers input samples in its input buffer (memBufLen samples of
// history in front of the next block), runs its processing step (Process)
// once a block of maxBufLen samples is complete and hands each produced block
// of _outBufferLen samples to all of its children in the order they were
// added. A channel's whole graph thus runs as nested Output calls on the
// thread that delivers the samples. Samples are 32-bit floats; a sample type
// is 1 (real, one float) or 2 (complex, I then Q) and equals the number of
// floats per sample.
//
// Life cycle: the constructor wires the node to its parent and checks the
// lengths; buffers and working state are built by the first Reset (done by
// the first Output). Later Reset(false) calls only clear history and kernel
// state. Construction errors are printed ("%s[%d] exception: %s") and leave
// an inert node (lengths 0) that processes nothing; errors in Output and
// AddChild are thrown to the caller (std::invalid_argument for argument
// errors, CKalvexDspError otherwise) after being formatted into the node's
// 520-character message member.
//
// Nodes have no locks: a tree is used by one thread at a time, under the
// owning channel's lock.
//
// Floating-point environment: every Output entry makes sure the calling
// thread runs with flush-to-zero / denormals-are-zero (once per thread, see
// KalvexDspEnterSampleThread), so the recursive filters of the graph never
// slow down on denormal numbers on the sample thread.
#pragma once

#include <cstdint>

inline constexpr int EDSPOBJ_MAXCHILDS = 20;
inline constexpr int EDSPOBJ_NAMELEN = 32;
inline constexpr int EDSPOBJ_MSGLEN = 520;

enum EDspSampleType : int32_t {
    EDSP_SAMPLE_REAL = 1,
    EDSP_SAMPLE_CPLX = 2,
};

// Sets flush-to-zero and denormals-are-zero (ippSetFlushToZero,
// ippSetDenormAreZeros) on the calling thread the first time it is called on
// that thread; later calls only test a thread-local flag. Every node's Output
// calls it, so whichever thread drives a graph (acquisition, playback, a
// test) runs it with denormals flushed.
void KalvexDspEnterSampleThread();

class CKalvexDspObj {
public:
    CKalvexDspObj(CKalvexDspObj* parent, int32_t id, const char* name, bool enable, int32_t inBufLen,
                  int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen, int32_t sampleTypeIn,
                  int32_t sampleTypeOut);
    // Frees the buffers. A node still registered with its parent removes
    // itself from the parent's child list, and its children forget it as
    // their parent, so destroying nodes in any order leaves no dangling
    // pointer behind.
    virtual ~CKalvexDspObj();

    CKalvexDspObj(const CKalvexDspObj&) = delete;
    CKalvexDspObj& operator=(const CKalvexDspObj&) = delete;

    virtual CKalvexDspObj* GetParent();
    virtual bool GetEnable();
    virtual int32_t GetOutBufferLen();
    virtual int32_t GetMaxBufferLen();
    // Appends count samples and processes every complete block. samples may be
    // written by in-place nodes (it is the caller's block).
    virtual void Output(float* samples, int32_t count);
    virtual void SetEnable(bool enable);
    virtual void Reset(bool propagate);
    // Checks with _CheckBuffersLen and stores the four lengths; throws
    // std::invalid_argument with the message on failure. When the node is
    // allocated and the new lengths need more room than its buffers have,
    // the buffers grow (their contents are cleared).
    virtual void SetBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen);
    virtual bool CheckSize(int32_t blockLen);
    virtual void UpdateSize(int32_t blockLen, bool propagate);
    // One processing step: reads the input buffer (history first), writes the
    // output, reports the samples consumed and returns the samples produced.
    virtual int32_t Process(float* output, float* input, int32_t count, int32_t& consumed) = 0;
    virtual void FreeVar();
    // keep == false: build the working state from scratch; true: only clear it.
    virtual void InitializeVar(bool keep) = 0;
    virtual void ClearMemBuffer();
    virtual void AllocBuffers();
    virtual void FreeBuffers();
    virtual void MemInBuffer(const float* samples, int32_t count);
    virtual void ShiftMemBuffer(int32_t consumed);
    virtual void AddChild(CKalvexDspObj* child, bool propagate);
    virtual int32_t FindChild(const char* name);
    virtual bool _CheckBuffersLen(int32_t inBufLen, int32_t memBufLen, int32_t maxBufLen, int32_t outBufLen);

    // Read access for owners, derived nodes and tests.
    const char* GetName() const { return _name; }
    int32_t GetId() const { return _id; }
    const char* GetMessage() const { return _message; }
    int32_t GetInBufferLen() const { return _inBufferLen; }
    int32_t GetMemBufferLen() const { return _memBufferLen; }
    int32_t GetFill() const { return _inBufferFill; }
    int32_t GetSampleTypeIn() const { return _dspSampleTypeIn; }
    int32_t GetSampleTypeOut() const { return _dspSampleTypeOut; }
    int32_t GetChildCount() const { return _nChilds; }
    CKalvexDspObj* GetChild(int32_t idx) const;
    bool IsAllocated() const { return _bAllocated; }
    // The channel marks a node unallocated so that its next Output re-allocates
    // it (after a block-length change); Reset propagation uses it too.
    void SetAllocated(bool allocated) { _bAllocated = allocated; }
    bool GetPropagateOutput() const { return _bPropagateOutput; }
    void SetPropagateOutput(bool propagate) { _bPropagateOutput = propagate; }
    void SetFirstResetPropagate(bool propagate) { _bFirstResetPropagate = propagate; }
    const float* GetInBuffer() const { return _pInBuffer; }

protected:
    // printf-style into the message member; returns the message.
    const char* _SetMessage(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Throw the message as std::invalid_argument / CKalvexDspError.
    [[noreturn]] void _ThrowInvalid(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    [[noreturn]] void _ThrowError(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // True for a node whose construction failed (no lengths): it processes
    // nothing.
    bool _IsInert() const { return _inBufferLen <= 0 || _maxBufferLen <= 0; }
    // Allocates the two buffers at the current lengths (frees the old ones).
    void _AllocateStorage();
    // Grows the buffers when the current lengths need more room.
    void _EnsureStorage();
    void _RemoveChild(CKalvexDspObj* child);
    // Hands a produced block to every child, in the order of adding.
    void _OutputToChilds(float* samples, int32_t count);

    int32_t _dspSampleTypeIn = 0;
    int32_t _dspSampleTypeOut = 0;
    int32_t _inBufferLen = 0;
    int32_t _maxBufferLen = 0;
    int32_t _memBufferLen = 0;
    float* _pInBuffer = nullptr;
    float* _pOutBuffer = nullptr;
    int32_t _inBufferFill = 0;
    int32_t _outBufferLen = 0;
    int32_t _id = 0;
    bool _bAllocated = false;
    bool _bEnable = false;
    int32_t _nChilds = 0;
    char _name[EDSPOBJ_NAMELEN] = {};
    CKalvexDspObj* _childs[EDSPOBJ_MAXCHILDS] = {};
    CKalvexDspObj* _parent = nullptr;
    bool _bFirstResetPropagate = false;
    bool _bPropagateOutput = true;
    char _message[EDSPOBJ_MSGLEN] = {};

    // Capacities of the buffers actually allocated, in samples.
    int32_t _inBufferCap = 0;
    int32_t _outBufferCap = 0;
};
