#include "geo/forecast/GeoForecastReader.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// Idle poll of the worker, ms: a new file waits at most this long.
constexpr int32_t kReaderPeriodMs = 10;

// One forecast read at a time in the program: the open Geo Plotters read
// their files at the same moments, and the reading copy of the process can
// take most of a gigabyte on a file with very many variables.
std::mutex& ReadTurn()
{
    static std::mutex turn;
    return turn;
}

// Poll of a reader waiting for its turn, ms.
constexpr int kTurnPollMs = 5;

} // namespace

void CGeoForecastReader::Grids::Allocate()
{
    if (tec.size() != FORECAST_GRID_SIZE) {
        tec.assign(FORECAST_GRID_SIZE, 0.0f);
        hmf2.assign(FORECAST_GRID_SIZE, 0.0f);
        nmf2.assign(FORECAST_GRID_SIZE, 0.0f);
    }
}

CGeoForecastReader::CGeoForecastReader() : CGeoWorker(kReaderPeriodMs)
{
    _field.cancel = &_cancel;
    _field.childPid = &readerPid;
}

CGeoForecastReader::~CGeoForecastReader()
{
    {
        std::lock_guard<std::mutex> guard(_postLock);
        _closing = true;
        _cancel = true;
    }
    StopThread();
}

bool CGeoForecastReader::Cancel()
{
    std::lock_guard<std::mutex> guard(_postLock);
    if (_postedNumber == _cancelledUpTo || _finishedNumber.load() == _postedNumber)
        return false;
    _cancelledUpTo = _postedNumber;
    _cancel = true;
    return true;
}

uint32_t CGeoForecastReader::Post(const char* path)
{
    std::lock_guard<std::mutex> guard(_postLock);
    _postedPath = path != nullptr ? path : "";
    ++_postedNumber;
    // A read still waiting is replaced by this one.
    if (GetState() == EACTIVE_IDLE)
        request = 1;
    else
        pending = 1;
    return _postedNumber;
}

void CGeoForecastReader::OnIdle()
{
    std::lock_guard<std::mutex> guard(_postLock);
    TakeRequest([&] {
        _workPath = _postedPath;
        _workNumber = _postedNumber;
        _cancel = _closing || _workNumber <= _cancelledUpTo;
    });
}

void CGeoForecastReader::OnRunning()
{
    // The grids are allocated with the first read: a plot whose window is
    // never shown holds none.
    _work.Allocate();
    int code = FORECAST_NETCDF_ERROR;
    // Waiting for the turn, the reader still answers its cancel flag (a
    // read cancelled before it began never takes the turn).
    std::unique_lock<std::mutex> turn(ReadTurn(), std::defer_lock);
    while (!_cancel.load() && !turn.try_lock())
        std::this_thread::sleep_for(std::chrono::milliseconds(kTurnPollMs));
    reading = turn.owns_lock();
    try {
        if (turn.owns_lock())
            code = _field.ReadNetCDF(_workPath.c_str(), _work.tec.data(), _work.hmf2.data(), _work.nmf2.data(),
                                     _work.units[0], _work.units[1], _work.units[2]);
        else
            std::printf("NetCDF Error reading %s: stopped by the closing plot\n", _workPath.c_str());
    } catch (const std::exception& e) {
        // Only the reader's own set-up throws (no memory for the shared
        // block): the read fails, the worker stays.
        std::printf("NetCDF Error reading %s: %s\n", _workPath.c_str(), e.what());
    }
    reading = false;
    // Stopped by a cancel: never read, or its copy killed (a read that
    // came to its end first publishes what it read).
    const bool cancelled = !turn.owns_lock() || (code == FORECAST_NETCDF_ERROR && _cancel.load());
    if (turn.owns_lock())
        turn.unlock();
    if (cancelled) {
        ++cancelledCount;
        EndWithoutResults();
        return;
    }
    ++readCount;
    _finishedNumber = _workNumber;
    PublishResults([&] {
        _result.tec = _work.tec;
        _result.hmf2 = _work.hmf2;
        _result.nmf2 = _work.nmf2;
        std::memcpy(_result.units, _work.units, sizeof _result.units);
        _resultCode = code;
        _resultNumber = _workNumber;
    });
}

bool CGeoForecastReader::TakeResult(float* tecField, float* hmf2Field, float* nmf2Field, char* tecUnits,
                                    char* hmf2Units, char* nmf2Units, int* result, uint32_t* number)
{
    if (ready.load() == 0)
        return false;
    std::lock_guard<std::mutex> guard(_resultLock);
    if (_result.tec.size() != FORECAST_GRID_SIZE)
        return false;
    std::memcpy(tecField, _result.tec.data(), FORECAST_GRID_SIZE * sizeof(float));
    std::memcpy(hmf2Field, _result.hmf2.data(), FORECAST_GRID_SIZE * sizeof(float));
    std::memcpy(nmf2Field, _result.nmf2.data(), FORECAST_GRID_SIZE * sizeof(float));
    std::memcpy(tecUnits, _result.units[0], FORECAST_UNITS_SIZE);
    std::memcpy(hmf2Units, _result.units[1], FORECAST_UNITS_SIZE);
    std::memcpy(nmf2Units, _result.units[2], FORECAST_UNITS_SIZE);
    *result = _resultCode;
    *number = _resultNumber;
    ready = 0;
    return true;
}
