// The headers nearly every test program includes, compiled once per build
// tree into one precompiled header that all test programs share (see
// orvane_tests in cmake/Orvane.cmake): GoogleTest alone takes a third of a
// small test's compile time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
