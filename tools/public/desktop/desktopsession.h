#pragma once

// The desktop's session manager, which Qt's X platform joins for every
// program started in a desktop session (SESSION_MANAGER), and what each
// program of this user's session does when it asks or goes:
//
// - A checkpoint (the session is saved while it goes on: "save session",
//   an autosave) changes nothing. Left to itself, Qt would close every
//   window at each save that allows interaction, which ends the settings
//   tool and the updater and loses what the user had not applied yet; that
//   fallback is off, and the save is answered at once.
// - A logout is answered at once as well, and never cancelled; the
//   manager's "die" that follows ends the session (WayOut::NoteLogout) and
//   closes the windows, and each program's close goes its one way out
//   (WayOut), with what the engine is owed paid.
// - The manager's own loss (it crashed, was killed, or closed the
//   connection) would make libICE's default handler call exit(1), behind
//   the way out. The program goes on without session management instead:
//   it needs the manager for nothing but the two requests above, the work
//   under way (an import, an installation, a round of the daemon) goes on
//   as it was, and the session's real end still comes the way out (the end
//   signals, the display going).
// - A message of the manager that a nested event loop has read already is
//   not waited for a second time (Qt would block in its read until the
//   manager sends another, and after "die" none comes).
// - While the way out waits for a step, with no event loop turning, it
//   answers the manager as Qt would and looks for the display's loss
//   itself (WayOut::SetDesktop), so that neither waits for the step.
class DesktopSession {
public:
    // Called before the application object is made; the rest is done while
    // it is made.
    static void Prepare();
};
