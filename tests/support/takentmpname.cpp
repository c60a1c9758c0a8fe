/*
 * Takes the name quillon in the temporary directory, by a folder that this object makes and
 * removes again.
 */
#include "takentmpname.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString named()
{
    return QDir::tempPath() + QStringLiteral("/quillon");
}

} // namespace

bool TakenTmpName::possible(By by)
{
    return by == By::FolderOpenToAll || ::geteuid() == 0;
}

TakenTmpName::TakenTmpName(By by)
{
    const QByteArray native = QFile::encodeName(named());
    // free() first clears a folder left by an earlier run. Each later step runs only if the one
    // before it succeeded, and the first failure is kept in m_error.
    if (!free() || ::mkdir(native.constData(), 0700) != 0)
        m_error = QStringLiteral("cannot make ") + named();
    else if (by == By::OtherUser && ::chown(native.constData(), 65534, 65534) != 0)
        m_error = QStringLiteral("cannot give %1 to uid 65534").arg(named());
    else if (by == By::FolderOpenToAll && ::chmod(native.constData(), 0777) != 0)
        m_error = QStringLiteral("cannot open %1 to all").arg(named());
}

TakenTmpName::~TakenTmpName()
{
    free();
}

bool TakenTmpName::free()
{
    return QDir(named()).removeRecursively();
}
