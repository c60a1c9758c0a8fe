#include "libraryclear.h"

#include "librarylock.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool RemoveFile(const QString& path)
{
    return QFile::remove(path) || !QFileInfo::exists(path);
}

} // namespace

bool LibraryClear::Clear(const QString& library, int lockWaitMs)
{
    LibraryLock lock(library);
    if (!lock.Acquire(lockWaitMs))
        return false;
    if (!RemoveFile(library))
        return false;
    return RemoveFile(library + QStringLiteral(".bak"));
}
