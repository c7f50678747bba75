// Filtering primitives: FIR (single- and multi-rate) and IIR.
#pragma once

#include "platform/ipp/ipps_fir.h"
#include "platform/ipp/ipps_iir.h"
