// Forecast reader of one geo plot: reads the channel's forecast files on a
// thread of its own, so that a slow file (the netCDF library takes seconds
// over a header of tens of thousands of variables) never holds the GUI
// thread. The window keeps drawing its last grids until the new ones come.
//
// Hand-over (the GUI thread posts, the worker reads, the GUI thread takes):
//  - Post (GUI): the path of a new file, numbered; a post replaces a read
//    still waiting (the newest file wins). Written under `_postLock`.
//  - OnIdle (worker, every 10 ms while idle): takes the waiting path under
//    the same lock (state 1).
//  - OnRunning (worker): waits for its turn (one forecast read at a time in
//    the program), then CGeoForecastField::ReadNetCDF into the worker's own
//    grids and unit texts, which persist from read to read, so that a failed
//    read leaves the previous values as the plot's grids keep them; then
//    grids, texts, result and the read's number are copied into the result
//    under the result lock, ready is raised and the worker goes idle.
//  - TakeResult (GUI): with ready raised, copies the result and clears ready
//    under the result lock (a read that finishes meanwhile raises it again
//    afterwards, so no result is lost).
//  - Cancel (GUI): the owner no longer wants the reads it asked for (its
//    window closed): a read in progress ends at once (its forked copy is
//    killed), as does its wait for the turn, and a read still waiting is
//    dropped; none of them publishes a result. A read posted afterwards
//    runs as usual.
// The destructor cancels the same way, so that a reader going away never
// holds its owner up to the read's timeout.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "geo/forecast/GeoForecastField.h"
#include "geo/GeoWorker.h"

class CGeoForecastReader : public CGeoWorker {
public:
    CGeoForecastReader();
    ~CGeoForecastReader() override;

    // GUI thread: asks for a read of the file at `path`. Returns the read's
    // number (1, 2, ...), which TakeResult hands back with its result.
    uint32_t Post(const char* path);

    // GUI thread: stops the reads posted so far (the one in progress and one
    // still waiting). Returns false when there was nothing to stop: the last
    // read posted had already finished (its result stays to be taken).
    bool Cancel();

    // GUI thread: when a read has finished since the last call, copies its
    // grids (FORECAST_GRID_SIZE floats each), unit texts
    // (FORECAST_UNITS_SIZE bytes each), ReadNetCDF's result and its number,
    // and returns true.
    bool TakeResult(float* tecField, float* hmf2Field, float* nmf2Field, char* tecUnits, char* hmf2Units,
                    char* nmf2Units, int* result, uint32_t* number);

    void OnStart() override {}
    void OnStop() override {}
    void OnRunning() override;
    void OnIdle() override;
    void Initialize() override {}
    void Flush() override {}

    // Reads finished (their results published), reads a cancel ended
    // unread, a read holding the turn, and the process id of the forked
    // copy reading the file, 0 when none (for tests).
    std::atomic<int32_t> readCount{0};
    std::atomic<int32_t> cancelledCount{0};
    std::atomic<bool> reading{false};
    std::atomic<int> readerPid{0};

private:
    struct Grids {
        std::vector<float> tec, hmf2, nmf2;
        char units[3][FORECAST_UNITS_SIZE] = {};
        void Allocate();
    };

    // Raised while the read in progress is cancelled; set afresh under
    // _postLock each time a read is taken.
    std::atomic<bool> _cancel{false};
    std::mutex _postLock;
    std::string _postedPath;        // under _postLock
    uint32_t _postedNumber = 0;     // under _postLock
    uint32_t _cancelledUpTo = 0;    // under _postLock: reads up to this number are not wanted
    bool _closing = false;          // under _postLock: the destructor runs
    std::atomic<uint32_t> _finishedNumber{0};   // the last read that published its result
    // Worker thread only.
    std::string _workPath;
    uint32_t _workNumber = 0;
    CGeoForecastField _field;
    Grids _work;
    // Under _resultLock.
    Grids _result;
    int _resultCode = -1;
    uint32_t _resultNumber = 0;
};
