/*
 * Turns byte paths into absolute or canonical forms with the C library's realpath, getcwd and
 * readlink, without converting them to text. Resolved starts from the working directory and asks
 * realpath for the whole path. When that fails, it resolves the directory alone, follows a last
 * component that is a link by hand, and repeats with the link's target.
 */
#include "nativepath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

QByteArray RealPath(const QByteArray& path)
{
    // realpath with a null buffer allocates its result, so the result is copied and then freed.
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    const QByteArray result(resolved);
    std::free(resolved);
    return result;
}

QByteArray AbsoluteFrom(const QByteArray& path, const QByteArray& base)
{
    if (path.startsWith('/'))
        return path;
    // Joins with exactly one slash: base "/tmp" and "a" give "/tmp/a", and base "/" and "a" give
    // "/a".
    return (base.endsWith('/') ? base : base + '/') + path;
}

QByteArray WorkingDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    // When getcwd fails, "/" stands in; free of a null pointer does nothing.
    const QByteArray result = cwd ? QByteArray(cwd) : QByteArray("/");
    std::free(cwd);
    return result;
}

QByteArray ReadLink(const QByteArray& link)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.constData(), target.data(), std::size_t(target.size()));
    // A target that fills the whole buffer may have been cut short, so it counts as unreadable, as
    // does an empty one.
    if (n <= 0 || n >= target.size())
        return QByteArray();
    target.truncate(int(n));
    return target;
}

} // namespace

QByteArray NativePath::DirOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    // No slash, or only the leading one, gives "/": "a" and "/a" give "/", and "/a/b" gives "/a".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NativePath::NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray NativePath::Absolute(const QByteArray& path)
{
    return AbsoluteFrom(path, WorkingDirectory());
}

QByteArray NativePath::Real(const QByteArray& path)
{
    return RealPath(path);
}

QByteArray NativePath::Resolved(const QByteArray& path)
{
    QByteArray current = AbsoluteFrom(path, WorkingDirectory());
    // Each pass follows at most one link, so kMaxLinks + 1 passes bound a loop of links; running
    // out returns empty.
    for (int links = 0; links <= kMaxLinks; ++links) {
        const QByteArray whole = RealPath(current);
        if (!whole.isEmpty())
            return whole;
        // Something along the path is missing: the directory resolves on
        // its own, and a last component that is a link is followed by hand.
        const QByteArray dir = DirOf(current);
        const QByteArray name = NameOf(current);
        const QByteArray realDir = RealPath(dir);
        const QByteArray here = (realDir.isEmpty() ? dir : realDir);
        const QByteArray candidate = (here == "/" ? here : here + '/') + name;
        struct stat st;
        // Example: "/x/f" where "/x" resolves to "/y" and nothing stands at "/y/f" returns "/y/f".
        if (realDir.isEmpty() || ::lstat(candidate.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return candidate;
        const QByteArray target = ReadLink(candidate);
        if (target.isEmpty())
            return QByteArray();
        // A relative target counts from the link's resolved directory.
        current = AbsoluteFrom(target, here);
    }
    return QByteArray();
}
