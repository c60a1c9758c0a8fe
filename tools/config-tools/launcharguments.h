#pragma once

#include <QString>

// The settings tool's command line: the launch token, then optionally the
// page to open.
class LaunchArguments {
public:
    // True when argument 1 is exactly the launch token (byte for byte).
    static bool TokenAccepted(int argc, const char* const* argv);
    // Argument 2 ("login_page", "update_page", or anything else) when the
    // command line holds exactly two arguments after the program name;
    // otherwise empty.
    static QString PageSelector(int argc, const char* const* argv);
};
