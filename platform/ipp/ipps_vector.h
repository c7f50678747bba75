// Vector primitives: arithmetic, statistics, conversions and mathematical
// functions.
#pragma once

#include "platform/ipp/ipps_arith.h"
#include "platform/ipp/ipps_convert.h"
#include "platform/ipp/ipps_math.h"
#include "platform/ipp/ipps_stat.h"
