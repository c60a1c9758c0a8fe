#pragma once

#include "processrunner.h"

#include <QString>
#include <QStringList>

// Runs the word-library tool "quillon-wl-tool-fcitx" for the word-library
// pages: one blocking run with an argument list (never a shell) and a
// bounded wait. The pages call these on the global thread pool and take the
// result on the GUI thread.
class WordlibTool {
public:
    // Longest run accepted: a large word list takes a while to annotate.
    static const int kRunTimeoutMs = 600000;

    // The installed program: the bin directory + "quillon-wl-tool-fcitx".
    static QString Program();
    // Tests point the pages at another program; an empty path restores the
    // installed one.
    static void SetProgramForTests(const QString& program);

    static ProcessResult Run(const QStringList& arguments);

    // How an import into a library ended.
    struct ImportResult {
        ProcessResult process;
        // The tool succeeded but its result was no usable library or could
        // not replace the library.
        bool installFailed = false;
        bool succeeded() const { return process.succeeded() && !installFailed; }
    };
    // Runs `option` (e.g. "-append") with `textFile` on a copy of `library`
    // in a private run directory of the work directory, and replaces
    // `library` with the result only when the tool exited with 0 and the
    // result passes the library checks (the previous library is kept as
    // ".bak"). A failed run leaves `library` as it was. `runDir`, made by
    // WorkDir::createRunDir, is removed afterwards.
    static ImportResult RunOnLibrary(const QString& option, const QString& textFile, const QString& library,
                                     const QString& runDir);
};
