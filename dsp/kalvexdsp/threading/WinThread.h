// The threading base of the signal-processing library: lock objects
// (CSemaphoreBase family, CSemaphoreMux), the millisecond stopwatch
// (CWinLargeTs), the timed busy flag (WaitWithTimeout) and the worker objects
// (CWinActiveObject, CKalvexExpiring).
#pragma once

#include "dsp/kalvexdsp/threading/LargeTs.h"
#include "dsp/kalvexdsp/threading/SemaphoreBase.h"
#include "dsp/kalvexdsp/threading/WinActiveObject.h"
