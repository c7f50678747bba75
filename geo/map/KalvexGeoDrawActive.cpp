/*
 * Runs the map drawing on a worker thread. Resize stores the latest request and a grid copy under
 * _postLock and flags the worker. OnIdle hands them to the renderer under the same lock. OnRunning
 * renders, times the drawing and copies the pixels into the result buffer. TakeResult lets the GUI
 * thread copy that buffer out. Initialize must allocate the result and renderer buffers before any
 * drawing; Flush and the destructor release them.
 */
#include "geo/map/KalvexGeoDrawActive.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "geo/forecast/GeoForecastField.h"

CKalvexGeoDrawActive::CKalvexGeoDrawActive(WsjtxCallerTable* callerTable, const std::vector<GeoPolygon>* polygons)
    : CGeoWorker(5), _renderer(callerTable, polygons)
{
}

CKalvexGeoDrawActive::~CKalvexGeoDrawActive()
{
    // The thread is stopped before the renderer's buffers are released, so no drawing can still be
    // using them.
    StopThread();
    _renderer.Release();
}

int CKalvexGeoDrawActive::ClampedSide(float side)
{
    // The negated test also sends NaN to 0, since every comparison with NaN is false; e.g. 812.7
    // gives 812 and 2500 gives kGeoImageMax.
    if (!(side > 0.0f))
        return 0;
    if (side >= static_cast<float>(kGeoImageMax))
        return kGeoImageMax;
    return static_cast<int>(side);
}

bool CKalvexGeoDrawActive::Resize(float width, float height, const float* grid, GeoDrawRequest request, bool force)
{
    const int w = ClampedSide(width), h = ClampedSide(height);
    if (w == 0 || h == 0 || grid == nullptr)
        return false;
    request.width = w;
    request.height = h;
    request.gridRows = FORECAST_GRID_ROWS;
    request.gridCols = FORECAST_GRID_COLS;
    std::lock_guard<std::mutex> guard(_postLock);
    // _posted is tested first, so memcmp never reads the still empty _fieldCopy before the first
    // post.
    if (!force && _posted && request == _request &&
        std::memcmp(grid, _fieldCopy.data(), FORECAST_GRID_SIZE * sizeof(float)) == 0)
        return false;
    if (_verbose)
        std::printf("CKalvexGeoDrawActive::Resize() bitmap (%d x %d), netcdf (%d lat, %d lon) \n", h, w,
                    FORECAST_GRID_ROWS, FORECAST_GRID_COLS);
    _request = request;
    // The grid is copied, so the caller's buffer may change after Resize returns.
    _fieldCopy.assign(grid, grid + FORECAST_GRID_SIZE);
    _posted = true;
    // A request still waiting is replaced by this one.
    if (GetState() == EACTIVE_IDLE)
        this->request = 1;
    else
        pending = 1;
    // This number travels with the drawing and comes back to the GUI with its image through
    // TakeResult.
    _postedNumber = ++postCount;
    return true;
}

void CKalvexGeoDrawActive::OnIdle()
{
    std::lock_guard<std::mutex> guard(_postLock);
    const bool taken = TakeRequest([&] {
        if (_verbose)
            std::printf("CKalvexGeoDrawActive::OnIdle() Attivato!\n");
        // Begin's result decides whether OnRunning draws; the posted number is kept for the result
        // of this drawing.
        _began = _renderer.Begin(_request, _fieldCopy.data());
        _workNumber = _postedNumber;
    });
    if (!taken && request.load() != 0 && _verbose)
        std::printf("CKalvexGeoDrawActive::OnIdle() terminato, con ancora parametri\n");
}

void CKalvexGeoDrawActive::OnRunning()
{
    // Without a begun drawing the worker goes straight back to idle and publishes nothing.
    if (!_began) {
        _state = EACTIVE_IDLE;
        return;
    }
    const GeoDrawRequest& a = _renderer.Active();
    if (_verbose)
        std::printf("CKalvexGeoDrawActive::OnRunning() bitmap (%d x %d),  netcdf (%d lat, %d lon) \n", a.height,
                    a.width, FORECAST_GRID_ROWS, FORECAST_GRID_COLS);
    const auto t0 = std::chrono::steady_clock::now();
    _renderer.Render();
    // Cleared after the drawing, so a later OnRunning with no new Begin goes idle instead of
    // drawing again.
    _began = false;
    lastDrawMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++drawCount;
    PublishResults([&] {
        _resultBytes = _renderer.ImageBytes();
        // _result was sized to kGeoImageBytesMax in Initialize.
        std::memcpy(_result.get(), _renderer.Pixels(), _resultBytes);
        _resultWidth = a.width;
        _resultHeight = a.height;
        _resultNumber = _workNumber;
    });
    if (_verbose)
        std::printf("CKalvexGeoDrawActive::OnRunning() END!\n");
}

void CKalvexGeoDrawActive::Initialize()
{
    // The nothrow new yields null on failure; that case and a failed renderer allocation both end
    // in the exception below.
    _result.reset(new (std::nothrow) uint8_t[kGeoImageBytesMax]);
    if (_result == nullptr || !_renderer.Allocate())
        throw std::runtime_error("CKalvexGeoDrawActive::Initialize() bad buffers alloc");
}

void CKalvexGeoDrawActive::Flush()
{
    _renderer.Release();
    _result.reset();
    // With _resultBytes at 0, TakeResult returns false until a new image is published.
    _resultBytes = 0;
}

bool CKalvexGeoDrawActive::TakeResult(uint8_t* out, std::size_t capacity, int* width, int* height, int32_t* number)
{
    bool copied = false;
    CollectResults([&] {
        // When there is no image yet, the buffer is too small or the buffers are released, nothing
        // is copied and false is returned.
        if (_resultBytes == 0 || _resultBytes > capacity || _result == nullptr)
            return;
        std::memcpy(out, _result.get(), _resultBytes);
        *width = _resultWidth;
        *height = _resultHeight;
        if (number != nullptr)
            *number = _resultNumber;
        copied = true;
    });
    return copied;
}
