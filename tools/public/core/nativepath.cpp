#include "nativepath.h"

QByteArray NativePath::DirOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NativePath::NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}
