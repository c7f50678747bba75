// Base of the geo download and drawing workers (forecast downloads,
// callsign lookups, broadcast list, map drawing): a CWinActiveObject with
// the loop these workers share and the three bytes of the post-and-collect
// hand-over between the GUI thread and the worker.
//
// Loop: state 1 runs OnRunning, state 2 sleeps the period and runs OnIdle
// while the running flag is set (else state 3), any other state returns.
// Unlike the base loop it never moves the state after a step: OnRunning
// publishes its results and sets state 2 itself (Publish), OnIdle sets
// state 1 itself when it takes a request (TakeRequest). An exception out of
// a step stops the worker for good (state 3); its requests are then never
// taken, because a post treats every state but 2 as busy.
//
// Hand-over (the GUI thread posts, the worker takes, works and publishes):
//  - Post (GUI): an unchanged block is ignored by the caller. Idle worker
//    (state 2) with a request already waiting: the block is dropped (the
//    caller posts it again in a later frame). Idle without a waiting
//    request: copy, raise request. Busy (any other state): copy, raise
//    pending.
//  - Take (worker, OnIdle after each idle sleep): request raised -> clear
//    pending, copy the posted block to the working one, state 1, clear
//    request; else pending raised -> raise request (taken at the next pass,
//    so a block posted during a job runs two idle periods after it).
//  - Work (worker, OnRunning): results, then ready, then state 2.
//  - Collect (GUI): only in state 2 with ready raised; copy, clear ready
//    (both under the result lock).
// The flags are atomics so that the order of these writes is the order the
// other thread sees. Results are written and copied under `_resultLock`: a
// timed re-run or a pending request may start a new job while the GUI
// thread still copies.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dsp/kalvexdsp/threading/WinActiveObject.h"

class CGeoWorker : public CWinActiveObject {
public:
    // Period in ms; auto-start and one-shot off. `readyAtStart` is the start
    // value of the ready byte.
    explicit CGeoWorker(int32_t period, bool readyAtStart = false);

    void Loop() override;

    // Post step (GUI thread); `copyIn` writes the posted block. Returns
    // false when the block was dropped because a request is still waiting.
    template <class CopyIn>
    bool PostBlock(CopyIn copyIn)
    {
        if (GetState() == EACTIVE_IDLE) {
            if (request.load() != 0)
                return false;
            copyIn();
            request = 1;
            return true;
        }
        copyIn();
        pending = 1;
        return true;
    }

    // Collect step (GUI thread): `copyOut` runs under the result lock only
    // when the worker is idle with results ready; ready is cleared before
    // the lock is let go, so that a job the worker starts meanwhile and
    // publishes (under the same lock, then ready) is not taken for collected.
    // Returns whether results were copied.
    template <class CopyOut>
    bool CollectResults(CopyOut copyOut)
    {
        if (GetState() != EACTIVE_IDLE || ready.load() == 0)
            return false;
        std::lock_guard<std::mutex> guard(_resultLock);
        copyOut();
        ready = 0;
        return true;
    }

    std::atomic<uint8_t> ready;
    std::atomic<uint8_t> request{0};
    std::atomic<uint8_t> pending{0};

protected:
    // Take step (worker thread, OnIdle). With a request waiting: clear
    // pending, `copyWork` copies the posted block into the working one,
    // state 1, clear request; returns true. Otherwise a pending post becomes
    // a request (PromotePending); returns false.
    template <class CopyWork>
    bool TakeRequest(CopyWork copyWork)
    {
        if (request.load() != 0) {
            pending = 0;
            copyWork();
            _state = EACTIVE_RUNNING;
            request = 0;
            return true;
        }
        PromotePending();
        return false;
    }

    // A pending post becomes a request; returns whether there was one.
    bool PromotePending();

    // End of a job (worker thread): `writeResults` runs under the result
    // lock, then ready is raised, then the state becomes 2.
    template <class WriteResults>
    void PublishResults(WriteResults writeResults)
    {
        {
            std::lock_guard<std::mutex> guard(_resultLock);
            writeResults();
        }
        Publish();
    }

    // Raises ready, then sets state 2 (results already written).
    void Publish();

    // End of a job that has no results (it was called off): state 2, ready
    // left as it was.
    void EndWithoutResults();

    std::mutex _resultLock;
};
