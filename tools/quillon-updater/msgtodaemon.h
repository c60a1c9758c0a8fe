#pragma once

#include <QString>

// The updater's one-character status on the session bus: signal
// "msgTodaemon" of interface "com.corvane.update" on path "/", one string.
// Sent without a service name or an object of its own; without a session
// bus it is simply not delivered.
//   "0" the install command has started (window mode)
//   "1" no newer package, "2" the check or the download failed,
//   "3" the package has been stored (silent mode)
class MsgToDaemon {
public:
    static bool SendMsgToDaemon(const QString& msg);
};
