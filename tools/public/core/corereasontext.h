#pragma once

#include "atomicfile.h"
#include "librarylock.h"
#include "regularfile.h"
#include "workdir.h"

#include <QString>

// The programs' words for why a step of the shared core failed. The core's
// own texts are English and go to the logs; a user reads these, in the
// words of the settings tool's other notices, with the path concerned as it
// is (between “ and ”). Each is empty for Reason::None.
class CoreReasonText {
public:
    // Why a library could not be locked.
    static QString Lock(LibraryLock::Reason reason, const QString& path);
    // Why a file found so (see RegularFile) was not read.
    static QString Open(RegularFile::Found found, const QString& path);
    // Why a file was not replaced (it is left as it was).
    static QString Replace(AtomicFile::Reason reason, const QString& path);
    // Why the file at `path` could not be removed, for the system's error
    // number `error` (errno).
    static QString Removal(int error, const QString& path);
    // Why the work directory at `path` cannot be used; for Reason::Unsafe,
    // what makes it so (`unsafety`).
    static QString Work(WorkDir::Reason reason, WorkDir::Unsafety unsafety, const QString& path);
    // What makes an existing work directory unsafe, without the path (the
    // word-library tool names it in its own way): the one wording of it the
    // pages and the tool share.
    static QString Unsafety(WorkDir::Unsafety unsafety);
};
