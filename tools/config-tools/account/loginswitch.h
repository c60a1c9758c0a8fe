#pragma once

#include <QString>

// Switches Config between the shared settings and a logged-in user's own:
// the settings held go to the file of the state being left, the state file
// takes the new state, and the settings of the new state are read. A step
// that leaves its file as it was stops the switch there: what the user set
// and did not apply is never replaced unsaved, and the state stays the one
// the files hold. The caller says why where the user is.
class LoginSwitch {
public:
    // From the logged-in user's settings to the shared ones. False, with
    // `why` (CoreReasonText's words; empty only when no reason is known),
    // when a file was left as it was: then still logged in, the settings
    // held as they were.
    static bool LogOut(QString* why);
    // From the shared settings to those of the user whose id is stored
    // already (Config::SetLoginId). False, with `why`, when a file was left
    // as it was: then still logged out, the settings held as they were.
    static bool LogIn(QString* why);
};
