#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

// The package cache "packagedownload/" of the configuration directory, where
// the daemon, the settings tool and the updater keep a downloaded package
// under a name taken from its download address (one package at a time: a
// newer one replaces what is there), and the rules that decide
// whether a cached file is the package the server announced.
class PackageCache {
public:
    // Configuration directory + "packagedownload/".
    static QString DirPath();
    static bool EnsureDir();

    // The text after the last `separator` of `address` (all of it when there
    // is none), reduced to its part after the last "/". "" when that leaves
    // no usable file name ("", "." or "..").
    static QString NameAfterLast(const QString& address, QChar separator);
    // The settings tool's rule: the name after the last "=".
    static QString NameFromAddress(const QString& address);
    // The updater's window rule by address type: after the last "/" for
    // "cdn", after the last "=" for "server", else "".
    static QString NameFromAddress(const QString& address, const QString& addrType);
    // The rule of the programs that store a package (the daemon, the silent
    // check): after the last "/" for "cdn", after the last "=" for any other
    // address type. For "cdn" and "server" it gives the name the window
    // looks for.
    static QString StoreNameFromAddress(const QString& address, const QString& addrType);
    // DirPath() + name, or "" for an unusable name.
    static QString PathFor(const QString& name);

    // Deletes every file directly in the cache (hidden ones too, no
    // subdirectories) that may be read and written, but `keep`, and returns
    // the names deleted. A file made read-only (or write-only) stays, and
    // so does the file of a download that is still running (see
    // TempFileLock); one of a download that died goes. A missing cache is
    // left alone.
    static QStringList RemoveFiles(const QString& keep = QString());
    // The user may read and write `file`, and, where the user owns it, its
    // mode grants both to its owner (so a file made read-only counts as
    // such also for the superuser).
    static bool IsReadableAndWritable(const QFileInfo& file);

    // Lower-case hexadecimal MD5 of a file; "" when it cannot be read.
    static QString FileMd5(const QString& path);
    // True when `path` is a regular file and its MD5 (lower-case hex) equals
    // `expected` as given. An empty `expected` never matches. `localMd5`
    // receives the file's MD5 when given.
    static bool Matches(const QString& path, const QString& expected, QString* localMd5 = nullptr);

    // The verified package MD5 that the daemon keeps as "md5" in group
    // [new_version_info] of "new_version_info.ini" (default: the user's file);
    // "" when the file or the key is missing.
    static QString ExpectedMd5FromNewVersionInfo(const QString& iniPath = QString());
};
