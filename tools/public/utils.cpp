#include "utils.h"

#include "quillon_build_config.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// The value of an environment variable holding a directory, or the fallback
// when it is unset or empty, with exactly one "/" guaranteed at the end.
QString dirFromEnv(const char* name, const QString& fallback)
{
    QString dir = qEnvironmentVariable(name);
    if (dir.isEmpty())
        dir = fallback;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

QString Utils::GetConfigDirPath()
{
    return dirFromEnv("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))
        + QStringLiteral("fcitx-quillon/");
}

QString Utils::GetQuillONInstallDirPath()
{
    return QStringLiteral(QUILLON_DATA_DIR);
}

QString Utils::GetBinFilePath()
{
    return QStringLiteral(QUILLON_BIN_DIR);
}

QString Utils::GetWordlibToolPath()
{
    return GetBinFilePath() + QStringLiteral("quillon-wl-tool");
}

QString Utils::GetTmpDir()
{
    return dirFromEnv("XDG_CACHE_HOME", QStringLiteral("/tmp")) + QStringLiteral("quillon/");
}

QString Utils::GetCategoryWordlibPath()
{
    return GetConfigDirPath() + QStringLiteral("wordlib/category/");
}

QString Utils::GetInstalledWordlibPath()
{
    return GetQuillONInstallDirPath() + QStringLiteral("wordlib/");
}

QString Utils::GetSaveNewVersionInfoPath()
{
    return GetConfigDirPath() + QStringLiteral("new_version_info.ini");
}

QString Utils::GetUserHomeLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void Utils::AppendFrameSuffix(QString& text)
{
    text += QStringLiteral("-fcitx");
}

bool Utils::MakeDir(const QString& path)
{
    if (QDir(path).exists())
        return true;
    return QDir().mkpath(path);
}
