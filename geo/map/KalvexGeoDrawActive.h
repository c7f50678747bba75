// Drawing worker of a geo plot: renders the plot's map image off screen on
// its own thread (CGeoMapRenderer) and publishes the finished RGBA image,
// which the plot uploads as a texture on the GUI thread.
//
// Hand-over:
//  - Resize (GUI thread) builds the request of the frame; a request equal to
//    the last posted one with the same grid is ignored unless forced. A new
//    request replaces any request still waiting (the latest wins): the
//    window posts only on change, so a dropped request would leave a stale
//    map. The posted block is written under `_postLock`.
//  - OnIdle (worker, every 5 ms while idle) takes the waiting request under
//    the same lock and starts the drawing (state 1).
//  - OnRunning draws, copies the image into the result under the result
//    lock, raises `ready` and goes idle (state 2).
//  - TakeResult (GUI thread) copies the result while the worker is idle.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "geo/map/GeoDrawRequest.h"
#include "geo/map/GeoMapRenderer.h"
#include "geo/GeoWorker.h"

class CKalvexGeoDrawActive : public CGeoWorker {
public:
    CKalvexGeoDrawActive(WsjtxCallerTable* callerTable, const std::vector<GeoPolygon>* polygons);
    ~CKalvexGeoDrawActive() override;

    // Posts a drawing of the plot size (truncated to whole pixels, each
    // clamped to 2000) with the grid (rows x cols values); `request` carries
    // everything else. Nothing is posted for a zero size, nor for a request
    // equal to the last posted one with an equal grid unless `force` is set.
    // Returns true when a request was posted; its number (1, 2, ...) is
    // postCount just after.
    bool Resize(float width, float height, const float* grid, GeoDrawRequest request, bool force);

    // The size a plot of width x height is drawn at: each side truncated and
    // clamped to 0 .. 2000.
    static int ClampedSide(float side);

    // GUI thread, worker idle with a result: copies it (at most `capacity`
    // bytes; a larger result is dropped) and the number of the request it
    // was drawn for (when `number` is given), clears ready. False otherwise.
    bool TakeResult(uint8_t* out, std::size_t capacity, int* width, int* height, int32_t* number = nullptr);

    void OnStart() override {}
    void OnStop() override {}
    void OnRunning() override;
    void OnIdle() override;
    void Initialize() override;
    void Flush() override;

    // Drawings finished and requests posted (for tests and the state dump).
    std::atomic<int32_t> drawCount{0};
    std::atomic<int32_t> postCount{0};
    std::atomic<double> lastDrawMs{0.0};

private:
    std::mutex _postLock;
    GeoDrawRequest _request;            // last posted
    std::vector<float> _fieldCopy;      // its grid
    int32_t _postedNumber = 0;          // its number
    int32_t _workNumber = 0;            // worker thread: the number of the drawing under way
    bool _posted = false;               // a request has been posted at least once
    CGeoMapRenderer _renderer;
    bool _began = false;
    std::unique_ptr<uint8_t[]> _result;
    std::size_t _resultBytes = 0;
    int _resultWidth = 0, _resultHeight = 0;
    int32_t _resultNumber = 0;          // the request the result was drawn for
};
