/*
 * Keeps one copy of a damaged library beside it, at the path AsidePath names, either by copying it
 * there or by renaming it there. KeepCopy first clears temporaries that a dead earlier copier left
 * at that path, then copies, and gives the copy the library's permissions.
 */
#include "damagedlibrary.h"

#include "atomicfile.h"

#include <QFile>

#include <cstdio>

namespace {

const char kAsideSuffix[] = ".damaged";

} // namespace

QString DamagedLibrary::AsidePath(const QString& library)
{
    // For example, "user.uwl" gives "user.uwl.damaged".
    return library + QLatin1String(kAsideSuffix);
}

bool DamagedLibrary::KeepCopy(const QString& library, QString* error)
{
    const QString aside = AsidePath(library);
    // What a writer that died in the middle of an earlier copy left.
    AtomicFile::removeDeadLeftovers(QFile::encodeName(aside), AtomicFile::Leftovers::Temporaries);
    if (!AtomicFile::copyFile(library, aside, false, AtomicFile::Check(), error))
        return false;
    // Set once the copy is whole.
    QFile::setPermissions(aside, QFile::permissions(library));
    return true;
}

bool DamagedLibrary::MoveAside(const QString& library)
{
    // rename() replaces an existing aside copy in one step.
    return std::rename(QFile::encodeName(library).constData(), QFile::encodeName(AsidePath(library)).constData())
        == 0;
}
