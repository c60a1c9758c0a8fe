#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Starts a program that must outlive the process that starts it, whatever
// becomes of that process: killed, cut off from its display, hung up on with
// its whole session or process group, its pipes closed. ProcessRunner and
// QProcess tie a program to its starter (pipes, the starter's process group);
// this one does not.
//
// The program runs in a session of its own (setsid: no controlling terminal,
// a process group of its own), with every signal at its default action and
// none blocked, whatever the starter ignores or catches. It gets exactly the
// descriptors it is given: standard input, output and error, and optionally
// two more as descriptors 3 and 4; every other descriptor of the starter (its
// display, its bus, its locks, its pipes) is closed. It is no child of the
// starter's (it is started through a child that ends at once), so nobody
// has to wait for it: init, or the session's subreaper, reaps it.
//
// The child runs nothing but async-signal-safe calls between fork and exec
// (the starter has threads), so the argument list is made beforehand and
// the program is given by its absolute path.
class SessionProcess {
public:
    struct Descriptors {
        int input = -1;
        int output = -1;
        int error = -1;
        // Become descriptors 3 and 4 of the program; -1: none.
        static constexpr int kMostExtra = 2;
        int extra[kMostExtra] = {-1, -1};
    };

    // Starts `program` (an absolute path) with `arguments` (argv[0] first)
    // and the starter's environment. Returns its process id once it has
    // been executed, or -1 with `error` set when it could not be.
    static qint64 Start(const QByteArray& program, const QList<QByteArray>& arguments, const Descriptors& fds,
                        QString* error = nullptr);
};
