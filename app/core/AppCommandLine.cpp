#include "app/core/AppCommandLine.h"

#include <cstring>

AppCommandLine AppGuiParseCommandLine(int argc, const char* const* argv)
{
    AppCommandLine opt;
    if (argv == nullptr)
        return opt;
    struct Option {
        const char* text;
        bool AppCommandLine::*flag;
    };
    static constexpr Option kOptions[] = {
        {"-f", &AppCommandLine::fileMode},
        {"--kx4-debug-features", &AppCommandLine::debugFeatures},
        {"--kx4-testing-features", &AppCommandLine::testingFeatures},
    };
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        for (const Option& o : kOptions) {
            if (!(opt.*o.flag) && std::strcmp(argv[i], o.text) == 0) {
                opt.*o.flag = true;
                break;
            }
        }
    }
    return opt;
}
