#pragma once

#include <QByteArray>

// Splits and resolves a path as the file system sees it (bytes, not text),
// so names that are not valid in the locale's encoding pass unchanged.
class NativePath
{
public:
    // The directory part: "/" for a path in the root, or with no slash.
    static QByteArray DirOf(const QByteArray& path);
    // The last component.
    static QByteArray NameOf(const QByteArray& path);
    // `path` from the working directory when it is relative.
    static QByteArray Absolute(const QByteArray& path);
    // The canonical path of an existing file; empty when it cannot be had.
    static QByteArray Real(const QByteArray& path);

    // Where a file reached through `path` is, every symbolic link resolved:
    // also a last link whose target does not exist yet, since a writer
    // through the link makes the file there. Relative parts and relative
    // link contents count from the working directory and from the link's
    // directory. A directory that does not exist yet stays as written.
    // Empty after too many links (a loop) or a link that cannot be read.
    static QByteArray Resolved(const QByteArray& path);
};
