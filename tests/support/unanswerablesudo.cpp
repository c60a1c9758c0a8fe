/*
 * Sets up the cause a data row names: "disk full" replaces userFolder with a filled FullDisk,
 * while any other cause only sets SUDO_PROMPT in env. Destruction drops the disk before removing
 * the folder.
 */
#include "unanswerablesudo.h"

#include <QDir>

UnanswerableSudo::UnanswerableSudo(const QByteArray& cause, const QString& userFolder, QProcessEnvironment* env)
    : m_userFolder(userFolder)
{
    if (cause != "disk full") {
        env->insert(QStringLiteral("SUDO_PROMPT"), QStringLiteral("Password: "));
        m_ready = true;
        return;
    }
    QDir(m_userFolder).removeRecursively();
    m_disk = std::make_unique<FullDisk>(m_userFolder, 1024 * 1024);
    m_ready = m_disk->usable() && m_disk->fill();
}

UnanswerableSudo::~UnanswerableSudo()
{
    m_disk.reset();
    QDir(m_userFolder).removeRecursively();
}
