#pragma once

#include <QByteArray>

// Splits a path as the file system sees it (bytes, not text), so names that
// are not valid in the locale's encoding pass unchanged.
class NativePath
{
public:
    // The directory part: "/" for a path in the root, or with no slash.
    static QByteArray DirOf(const QByteArray& path);
    // The last component.
    static QByteArray NameOf(const QByteArray& path);
};
