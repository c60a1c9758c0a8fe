#include "settingsreader.h"

#include <QHash>

#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file as the names of descriptors lead QSettings to it.
struct ReadFile {
    QString path;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const ReadFile& other) const
    {
        return path == other.path && device == other.device && inode == other.inode;
    }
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
        const int fd = nameForQSettings(path);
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

int SettingsReader::nameForQSettings(const QString& path)
{
    struct stat st {};
    if (::fstat(m_file.fd(), &st) != 0)
        return -1;
    const ReadFile file{path, st.st_dev, st.st_ino};
    // QSettings keeps what it read of a file by the file's name, and takes a
    // file of the same size and time of change as the one it read before.
    // A descriptor's number is taken again once the descriptor is closed: a
    // number that last named another file is passed over (for the next
    // free one), so that QSettings never answers for this file from another
    // file it read. It may answer for it from what it read of it before, as
    // for a file read by its path.
    std::lock_guard<std::mutex> lock(namesMutex());
    QHash<int, ReadFile>& named = lastNamed();
    std::vector<UniqueFd> passed;
    int fd = m_file.fd();
    while (named.contains(fd) && !(named.value(fd) == file)) {
        UniqueFd next(::fcntl(m_file.fd(), F_DUPFD_CLOEXEC, fd + 1));
        if (!next.valid())
            return -1;
        if (m_other.valid())
            passed.push_back(std::move(m_other));
        fd = next.get();
        m_other = std::move(next);
    }
    named.insert(fd, file);
    return fd;
}
