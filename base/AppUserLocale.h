// The user's locale as the environment names it, without ever throwing.
#pragma once

#include <locale>

// std::locale("") when the environment's locale names are valid and
// installed; the classic "C" locale otherwise (a bad LANG or LC_* value
// makes std::locale("") throw), with one line on stderr.
std::locale AppGuiUserLocale();
