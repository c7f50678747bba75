// Folders and programs of the checkout and the build that test programs
// read. Each test program gets a small generated source file that defines
// the ones it uses (see orvane_test_paths in cmake/Orvane.cmake); the
// ORVANE_... macros of the build name these pointers, so that no absolute
// path lands in the test sources' compile lines and a fresh clone in
// another folder reuses the compiler cache.
#pragma once

extern "C" {
extern const char* const orvane_path_ORVANE_TEST_SOURCE_DIR;
extern const char* const orvane_path_ORVANE_TEST_BINARY_DIR;
extern const char* const orvane_path_ORVANE_SOURCE_DIR;
extern const char* const orvane_path_ORVANE_RUN_DIR;
extern const char* const orvane_path_ORVANE_DAB_HARNESS;
extern const char* const orvane_path_TREVASK_EXE;
extern const char* const orvane_path_TREVASK_RUN_DIR;
extern const char* const orvane_path_PLOT_DEMO_PROGRAM;
}
