/*
 * Supplies the package cache's rules. A cached file's name is cut from the download address after
 * a separator chosen by address type and passed through ServerRequest::SafeFileName. PathFor joins
 * that name to the cache directory. RemoveFiles walks the directory's plain entries, skips the
 * kept name and files not open to both reading and writing, and leaves each deletion to
 * TempFileLock. Matches compares a file's lower-cased MD5 with the value read from the new-version
 * settings file.
 */
#include "packagecache.h"

#include "config.h"
#include "serverrequest.h"
#include "settingsreader.h"
#include "tempfilelock.h"
#include "utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString PackageCache::DirPath()
{
    return Utils::GetConfigDirPath() + QStringLiteral("packagedownload/");
}

bool PackageCache::EnsureDir()
{
    return QDir().mkpath(DirPath());
}

QString PackageCache::NameAfterLast(const QString& address, QChar separator)
{
    // With no separator, lastIndexOf gives -1 and mid(0) keeps the whole address:
    // "host/get?f=pkg.deb" with '=' gives "pkg.deb".
    return ServerRequest::SafeFileName(address.mid(address.lastIndexOf(separator) + 1));
}

QString PackageCache::NameFromAddress(const QString& address)
{
    return NameAfterLast(address, QLatin1Char('='));
}

QString PackageCache::NameFromAddress(const QString& address, const QString& addrType)
{
    if (addrType == QLatin1String("cdn"))
        return NameAfterLast(address, QLatin1Char('/'));
    if (addrType == QLatin1String("server"))
        return NameAfterLast(address, QLatin1Char('='));
    return QString();
}

QString PackageCache::StoreNameFromAddress(const QString& address, const QString& addrType)
{
    // Unlike the two-argument NameFromAddress, an unknown address type falls back to '=' instead
    // of giving an empty name.
    return NameAfterLast(address, addrType == QLatin1String("cdn") ? QLatin1Char('/') : QLatin1Char('='));
}

QString PackageCache::PathFor(const QString& name)
{
    // An empty name would otherwise give DirPath() itself, the directory rather than a file in it.
    if (name.isEmpty())
        return QString();
    return DirPath() + name;
}

bool PackageCache::IsReadableAndWritable(const QFileInfo& file)
{
    if (!file.isReadable() || !file.isWritable())
        return false;
    // The superuser passes every access check; the file's own mode still
    // says whether its owner meant it to be left alone.
    if (file.ownerId() != uint(::geteuid()))
        return true;
    const QFileDevice::Permissions both = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return (file.permissions() & both) == both;
}

QStringList PackageCache::RemoveFiles(const QString& keep)
{
    QStringList removed;
    QDir dir(DirPath());
    if (!dir.exists())
        return removed;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() || (!keep.isEmpty() && entry.fileName() == keep) || !IsReadableAndWritable(entry))
            continue;
        // A download still running (the daemon's, the updater's, another
        // window's) holds its file until it has renamed it into place.
        if (TempFileLock::removeIfDead(entry.absoluteFilePath()))
            removed << entry.fileName();
    }
    return removed;
}

QString PackageCache::FileMd5(const QString& path)
{
    // Only the local side is lower-cased, and Matches compares `expected` as given, so an
    // upper-case expected value never matches.
    return Utils::GetFileMD5(path).toLower();
}

bool PackageCache::Matches(const QString& path, const QString& expected, QString* localMd5)
{
    const QFileInfo info(path);
    // A missing path or a directory gets an empty MD5, which never matches.
    const QString local = info.isFile() ? FileMd5(path) : QString();
    if (localMd5)
        *localMd5 = local;
    return !expected.isEmpty() && !local.isEmpty() && local == expected;
}

QString PackageCache::ExpectedMd5FromNewVersionInfo(const QString& iniPath)
{
    // An empty `iniPath` falls back to Config's saved path, and trimmed() drops whitespace around
    // the stored value.
    const QString path = iniPath.isEmpty() ? Config::GetSaveNewVersionInfoPath() : iniPath;
    const SettingsReader info(path);
    return info->value(QStringLiteral("new_version_info/md5")).toString().trimmed();
}
