/*
 * Writes fixture files and backdates each one to its own modification time, so the store never
 * treats a rewritten fixture's cached copy as current.
 */
#include "fixture.h"

#include "testenv.h"

#include <QDateTime>
#include <QFile>

bool writeFixture(const QString& path, const QByteArray& data)
{
    static qint64 counter = 0;
    if (!TestEnv::writeFile(path, data))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Each call moves one second later, all well in the past.
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-100000 + ++counter);
    return file.setFileTime(stamp, QFileDevice::FileModificationTime);
}
