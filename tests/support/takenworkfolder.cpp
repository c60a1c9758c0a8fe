#include "takenworkfolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

bool TakenWorkFolder::possible()
{
    return ::geteuid() == 0;
}

TakenWorkFolder::TakenWorkFolder()
    : m_savedCache(qgetenv("XDG_CACHE_HOME"))
    , m_hadCache(qEnvironmentVariableIsSet("XDG_CACHE_HOME"))
{
    qunsetenv("XDG_CACHE_HOME");
    removeBoth();
    const QByteArray native = QFile::encodeName(QDir::cleanPath(shared()));
    if (::mkdir(native.constData(), 0700) != 0 || ::chmod(native.constData(), 0700) != 0)
        m_error = QStringLiteral("cannot make ") + shared();
    else if (::chown(native.constData(), 65534, 65534) != 0)
        m_error = QStringLiteral("cannot give %1 to uid 65534").arg(shared());
}

TakenWorkFolder::~TakenWorkFolder()
{
    removeBoth();
    if (m_hadCache)
        qputenv("XDG_CACHE_HOME", m_savedCache);
}

QString TakenWorkFolder::shared()
{
    return QDir::tempPath() + QStringLiteral("/quillon/");
}

QString TakenWorkFolder::fallback()
{
    return QDir::tempPath() + QStringLiteral("/quillon-%1/").arg(::geteuid());
}

QStringList TakenWorkFolder::sharedEntries()
{
    return QDir(shared()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void TakenWorkFolder::removeBoth()
{
    QDir(shared()).removeRecursively();
    QDir(fallback()).removeRecursively();
}
