#include "settingsreader.h"

#include <QHash>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file as QSettings last read it through a descriptor's name: which file,
// and the size and time of change by which QSettings later tells whether
// what it read is still current.
struct ReadFile {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 changedMs = 0;

    static ReadFile Of(const struct stat& st)
    {
        // QSettings compares times to the millisecond.
        const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        return ReadFile{st.st_dev, st.st_ino, qint64(st.st_size), ms};
    }
    bool sameFile(const ReadFile& other) const { return device == other.device && inode == other.inode; }
    bool sameStamp(const ReadFile& other) const { return size == other.size && changedMs == other.changedMs; }
};

std::mutex& namesMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// The file each descriptor number last named to QSettings.
QHash<int, ReadFile>& lastNamed()
{
    static QHash<int, ReadFile>* const named = new QHash<int, ReadFile>;
    return *named;
}

} // namespace

SettingsReader::SettingsReader(const QString& path)
    : m_file(path)
    , m_found(m_file.found())
{
    if (m_found == RegularFile::Found::File) {
        const int fd = nameForQSettings();
        if (fd >= 0) {
            m_settings = std::make_unique<QSettings>(QStringLiteral("/proc/self/fd/%1").arg(fd), QSettings::IniFormat);
            return;
        }
        m_found = RegularFile::Found::Unreadable;
    }
    // Without a file's name QSettings reads nothing and holds no key.
    m_settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
}

SettingsReader::~SettingsReader()
{
    // QSettings goes before the descriptor it named.
    m_settings.reset();
}

int SettingsReader::nameForQSettings()
{
    struct stat st {};
    if (::fstat(m_file.fd(), &st) != 0)
        return -1;
    const ReadFile file = ReadFile::Of(st);
    // QSettings keeps what it read of a file by the file's name, and takes a
    // file of the same size and time of change as the one it read before
    // under that name. A descriptor's number is taken again once the
    // descriptor is closed: a number under which QSettings read another file
    // with the same size and time is passed over (for the next free one), so
    // that QSettings never answers for this file from another file it read.
    // Any other number is taken again, so the numbers named stay as few as
    // the descriptors open at once.
    std::lock_guard<std::mutex> lock(namesMutex());
    QHash<int, ReadFile>& named = lastNamed();
    int fd = m_file.fd();
    const auto mistaken = [&](int number) {
        const auto it = named.constFind(number);
        return it != named.constEnd() && it->sameStamp(file) && !it->sameFile(file);
    };
    while (mistaken(fd)) {
        UniqueFd next(::fcntl(m_file.fd(), F_DUPFD_CLOEXEC, fd + 1));
        if (!next.valid())
            return -1;
        // The number passed over before may go: the next look starts above.
        fd = next.get();
        m_other = std::move(next);
    }
    named.insert(fd, file);
    return fd;
}
