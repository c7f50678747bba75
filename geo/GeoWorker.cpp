#include "geo/GeoWorker.h"

#include <cstdio>
#include <exception>

CGeoWorker::CGeoWorker(int32_t period, bool readyAtStart)
    : CWinActiveObject(period, false, false), ready(readyAtStart ? 1 : 0)
{
}

void CGeoWorker::Loop()
{
    StepDrivenLoop();
}

bool CGeoWorker::PromotePending()
{
    if (pending.load() == 0)
        return false;
    request = 1;
    return true;
}

void CGeoWorker::Publish()
{
    ready = 1;
    _state = EACTIVE_IDLE;
}

void CGeoWorker::EndWithoutResults()
{
    _state = EACTIVE_IDLE;
}
