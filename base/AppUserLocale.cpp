/*
 * Returns the environment's locale, or the classic locale with a stderr note when that throws.
 */
#include "base/AppUserLocale.h"

#include <cstdio>
#include <stdexcept>

std::locale AppGuiUserLocale()
{
    try {
        return std::locale("");
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "User locale not available (%s): using \"C\"\n", e.what());
        return std::locale::classic();
    }
}
