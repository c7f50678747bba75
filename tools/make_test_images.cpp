// Writes dummy firmware images and FPGA bitstreams for the emulated board
// into a folder (the program's run folder by default from the build).
// Usage: make_test_images <folder> [--force]
// Without --force, files already there are left alone, so the board maker's
// real files are never replaced.
#include <cstdio>
#include <cstring>

#include "tools/TestImages.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_test_images <folder> [--force]\n");
        return 2;
    }
    const bool force = argc > 2 && std::strcmp(argv[2], "--force") == 0;
    const int n = WriteTestImages(argv[1], force);
    if (n < 0) {
        std::fprintf(stderr, "make_test_images: cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("make_test_images: %d file(s) written into %s\n", n, argv[1]);
    return 0;
}
