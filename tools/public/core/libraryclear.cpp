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
    bool cleared = RemoveFile(library);
    cleared = cleared && RemoveFile(library + QStringLiteral(".bak"));
    cleared = cleared && RemoveFile(library + QLatin1String(kRestoredSuffix));
    // The work files of word-library tool runs that were killed hold words
    // too ("wltool-" run directories; those of live runs stay).
    WorkDir().sweepDeadRunDirs({QStringLiteral("wltool-")});
    return cleared;
}
