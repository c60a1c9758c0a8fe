/*
 * Writes the scheme, port and addr keys of the [server] group in server.ini through QSettings,
 * which keeps the file's other keys, and reports whether the directory and the file could be
 * written.
 */
#include "serverini.h"

#include "testenv.h"

#include <QDir>
#include <QSettings>

bool writeServerIni(int port, const QString& host, const QString& scheme)
{
    const QString dir = TestEnv::configDir();
    if (!QDir().mkpath(dir))
        return false;
    // The file name is appended directly, so configDir() must end with a separator.
    QSettings ini(dir + QStringLiteral("server.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("server"));
    ini.setValue(QStringLiteral("scheme"), scheme);
    ini.setValue(QStringLiteral("port"), port);
    ini.setValue(QStringLiteral("addr"), host);
    ini.endGroup();
    // sync() writes the file now, so a program started right after reads the new values; status()
    // then shows a write failure.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool writeServerIniUnreachable()
{
    // Port 1 with the default host and scheme.
    return writeServerIni(1);
}
