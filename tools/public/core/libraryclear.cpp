#include "libraryclear.h"

#include "workdir.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace {

// A file that is not there counts as removed; otherwise the system's error
// is kept for the user.
bool RemoveFile(const QString& path, LibraryClear::Result& result)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    result.notRemoved = path;
    result.removeError = errno;
    return false;
}

} // namespace

const char LibraryClear::kRestoredSuffix[] = ".restored";

bool LibraryClear::Clear(const QString& library, int lockWaitMs)
{
    return Clear(library, lockWaitMs, LibraryLock::WhileWaiting()).cleared;
}

LibraryClear::Result LibraryClear::Clear(const QString& library, int lockWaitMs,
                                         const LibraryLock::WhileWaiting& whileWaiting)
{
    Result result;
    // Taking the lock also removes the hidden temporaries and staged
    // backups that killed writers left, partial copies of the words.
    LibraryLock lock(library);
    if (!lock.Acquire(lockWaitMs, whileWaiting)) {
        result.lockFailure = lock.failure();
        result.lockReason = lock.reason();
        result.lockReasonPath = lock.ReasonPath();
        result.lockError = lock.ErrorString();
        return result;
    }
    // A library reached through a link is the file the link led to when
    // it was locked: its words and backups are there, and the link stays
    // for the next writer.
    const QString words = lock.Path();
    result.cleared = RemoveFile(words, result) && RemoveFile(words + QStringLiteral(".bak"), result)
        && RemoveFile(words + QLatin1String(kRestoredSuffix), result);
    // The work files of word-library tool runs that were killed hold words
    // too ("wltool-" run directories; those of live runs stay).
    WorkDir().sweepDeadRunDirs({QStringLiteral("wltool-")});
    return result;
}
