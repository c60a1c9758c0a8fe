/*
 * Reads the launch token and the optional page name straight from argv, treating null entries as
 * absent.
 */
#include "launcharguments.h"

#include "launchtoken.h"

#include <cstring>

bool LaunchArguments::TokenAccepted(int argc, const char* const* argv)
{
    return argc >= 2 && argv[1] && std::strcmp(argv[1], quillon::kLaunchToken) == 0;
}

QString LaunchArguments::PageSelector(int argc, const char* const* argv)
{
    if (argc != 3 || !argv[2])
        return QString();
    return QString::fromUtf8(argv[2]);
}
