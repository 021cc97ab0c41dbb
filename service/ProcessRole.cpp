/*
 * Skips argv[0], so a program itself named "daemon" is not a match.
 */
#include "service/ProcessRole.h"

#include <cstring>

bool ProcessRole::isRecorder(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "daemon") == 0)
            return true;
    }
    return false;
}
