/*
 * Saves library bytes by whole-file replacement, with one retry, after deleting temporaries that
 * killed saves left beside the file the path's links lead to.
 */
#include "mergeutils.h"

#include "atomicfile.h"
#include "librarylock.h"
#include "nativepath.h"

#include <QDebug>

namespace merge {

bool Utils::SaveToFile(const std::string& path, const void* data, int64_t length)
{
    RemoveDeadTemporaries(path);
    // The second ReplaceFile runs only when the first returns false; the result is that of the
    // last attempt.
    return ReplaceFile(path, data, length) || ReplaceFile(path, data, length);
}

void Utils::RemoveDeadTemporaries(const std::string& path)
{
    // Beside the file the replacement writes: the one its links lead to.
    const QByteArray target = LibraryLock::LibraryOf(NativePath::Absolute(QByteArray::fromStdString(path)));
    if (target.isEmpty())
        return;
    for (const QString& removed : AtomicFile::removeDeadLeftovers(target, AtomicFile::Leftovers::Temporaries))
        qDebug().noquote() << "removed what an ended merge left:" << removed;
}

}  // namespace merge
