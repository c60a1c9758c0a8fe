#include "libraryclear.h"

#include "librarylock.h"
#include "workdir.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool RemoveFile(const QString& path)
{
    return QFile::remove(path) || !QFileInfo::exists(path);
}

} // namespace

const char LibraryClear::kRestoredSuffix[] = ".restored";

bool LibraryClear::Clear(const QString& library, int lockWaitMs)
{
    // Taking the lock also removes the hidden temporaries and staged
    // backups that killed writers left, partial copies of the words.
    LibraryLock lock(library);
    if (!lock.Acquire(lockWaitMs))
        return false;
    // A library reached through a link is the file the link led to when
    // it was locked: its words and backups are there, and the link stays
    // for the next writer.
    const QString words = lock.Path();
    bool cleared = RemoveFile(words);
    cleared = cleared && RemoveFile(words + QStringLiteral(".bak"));
    cleared = cleared && RemoveFile(words + QLatin1String(kRestoredSuffix));
    // The work files of word-library tool runs that were killed hold words
    // too ("wltool-" run directories; those of live runs stay).
    WorkDir().sweepDeadRunDirs({QStringLiteral("wltool-")});
    return cleared;
}
