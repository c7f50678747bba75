// Filtering primitives: FIR (single- and multi-rate, and the real-tap
// decimators on complex data) and IIR.
#pragma once

#include "platform/ipp/ipps_fir.h"
#include "platform/ipp/ipps_fir32f.h"
#include "platform/ipp/ipps_iir.h"
