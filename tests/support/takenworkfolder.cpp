/*
 * Stages a temporary directory in which the shared quillon folder belongs to uid 65534, and this
 * user's fallback stands as the chosen Fallback says. The constructor saves and unsets
 * XDG_CACHE_HOME, clears both places, makes the shared folder and gives it away, then calls
 * takeFallback. The destructor clears both places again and puts the variable back.
 */
#include "takenworkfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

bool TakenWorkFolder::possible()
{
    return ::geteuid() == 0;
}

TakenWorkFolder::TakenWorkFolder(Fallback fallback)
    : m_savedCache(qgetenv("XDG_CACHE_HOME"))
    , m_hadCache(qEnvironmentVariableIsSet("XDG_CACHE_HOME"))
{
    qunsetenv("XDG_CACHE_HOME");
    removeBoth();
    const QByteArray native = QFile::encodeName(QDir::cleanPath(shared()));
    // chmod sets exactly 0700, whatever the umask took from mkdir's mode. A failing step stops the
    // rest and records which step failed.
    if (::mkdir(native.constData(), 0700) != 0 || ::chmod(native.constData(), 0700) != 0)
        m_error = QStringLiteral("cannot make ") + shared();
    else if (::chown(native.constData(), 65534, 65534) != 0)
        m_error = QStringLiteral("cannot give %1 to uid 65534").arg(shared());
    else
        takeFallback(fallback);
}

void TakenWorkFolder::takeFallback(Fallback fallback)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(TakenWorkFolder::fallback()));
    const QByteArray target = QFile::encodeName(QDir::cleanPath(TakenWorkFolder::fallback())) + "-target";
    switch (fallback) {
    case Fallback::Free:
        return;
    case Fallback::OtherUsers:
        if (::mkdir(native.constData(), 0700) != 0 || ::chown(native.constData(), 65534, 65534) != 0)
            m_error = QStringLiteral("cannot give %1 to uid 65534").arg(TakenWorkFolder::fallback());
        return;
    case Fallback::Link:
        // The target is a folder of this user, so the fallback name itself is only a link to it.
        if (::mkdir(target.constData(), 0700) != 0 || ::symlink(target.constData(), native.constData()) != 0)
            m_error = QStringLiteral("cannot link %1").arg(TakenWorkFolder::fallback());
        return;
    case Fallback::File: {
        QFile file(QFile::decodeName(native));
        if (!file.open(QIODevice::WriteOnly))
            m_error = QStringLiteral("cannot make the file %1").arg(TakenWorkFolder::fallback());
        return;
    }
    }
}

TakenWorkFolder::~TakenWorkFolder()
{
    removeBoth();
    // If the variable was unset before, it stays unset.
    if (m_hadCache)
        qputenv("XDG_CACHE_HOME", m_savedCache);
}

QString TakenWorkFolder::shared()
{
    return QDir::tempPath() + QStringLiteral("/quillon/");
}

QString TakenWorkFolder::fallback()
{
    // Keyed by the effective uid, so as root this gives quillon-0/.
    return QDir::tempPath() + QStringLiteral("/quillon-%1/").arg(::geteuid());
}

QStringList TakenWorkFolder::sharedEntries()
{
    return QDir(shared()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void TakenWorkFolder::removeBoth()
{
    QDir(shared()).removeRecursively();
    const QString own = QDir::cleanPath(fallback());
    // A link or a file there goes as itself; its target folder with it.
    if (QFileInfo(own).isSymLink() || QFileInfo(own).isFile())
        QFile::remove(own);
    else
        QDir(own).removeRecursively();
    // Runs for every Fallback, since only Link makes this folder.
    QDir(own + QStringLiteral("-target")).removeRecursively();
}
