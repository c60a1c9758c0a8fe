#include "importerrorfile.h"

#include "uniquefd.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kChunkBytes = 64 * 1024;

qint64 Nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Takes the file's bytes chunk by chunk and keeps of them only what the
// report needs, so that memory stays the same for any length of file.
class LineScanner {
public:
    explicit LineScanner(ImportErrorFile::Report& report) : m_report(report) {}

    // Feeds `size` bytes; false once the text has ended (at a NUL byte,
    // where the tool's text ends).
    bool Feed(const char* data, qint64 size)
    {
        const char* end = data + size;
        while (data < end) {
            const char* stop = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
            const char* nul = static_cast<const char*>(std::memchr(data, '\0', size_t((stop ? stop : end) - data)));
            if (nul) {
                Append(data, nul - data);
                Finish();
                return false;
            }
            if (!stop) {
                Append(data, end - data);
                return true;
            }
            Append(data, stop - data);
            EndLine(true);
            data = stop + 1;
        }
        return true;
    }

    void Finish()
    {
        if (m_length > 0)
            EndLine(false);
        m_report.head = QString::fromUtf8(m_head);
    }

private:
    // Only the start of a line is kept: the whole of it when it may still
    // go into the head, enough of a comment line for a kept reason.
    void Append(const char* data, qint64 size)
    {
        const qint64 room = qint64(ImportErrorFile::kShownBytes) + 1 - m_line.size();
        if (room > 0)
            m_line.append(data, int(qMin(room, size)));
        m_length += size;
    }

    void EndLine(bool ended)
    {
        if (m_length == 0) {
            // An empty line belongs to the head as long as the head goes on.
            if (m_headOpen && m_head.size() + 1 <= ImportErrorFile::kShownBytes)
                m_head.append('\n');
            else
                m_headOpen = false;
        } else {
            Place(ended, Classify());
        }
        m_line.clear();
        m_length = 0;
    }

    // Counts the line; true for a refused line, false for a comment.
    bool Classify()
    {
        if (!m_line.startsWith('#')) {
            ++m_report.refused;
            m_report.refusedLinesListed = true;
            return true;
        }
        if (m_report.refusedLinesListed && m_report.reasons.size() >= ImportErrorFile::kKeptReasons)
            return false;
        const QString reason = QString::fromUtf8(m_line.mid(1, ImportErrorFile::kKeptReasonBytes));
        if (m_report.reasons.size() < ImportErrorFile::kKeptReasons)
            m_report.reasons << reason;
        // An outcome that lists no line may still say how many were refused.
        static const QRegularExpression counted(QStringLiteral("^(\\d+)行未能导入"));
        const QRegularExpressionMatch match = counted.match(reason);
        if (match.hasMatch() && !m_report.refusedLinesListed)
            m_report.refused = match.captured(1).toLongLong();
        return false;
    }

    void Place(bool ended, bool refused)
    {
        const qint64 grown = m_head.size() + m_length + (ended ? 1 : 0);
        if (m_headOpen && m_shownLines < ImportErrorFile::kShownLines && grown <= ImportErrorFile::kShownBytes) {
            m_head.append(m_line);
            if (ended)
                m_head.append('\n');
            ++m_shownLines;
            return;
        }
        m_headOpen = false;
        // The reasons left out go with their lines: the count is of lines
        // the user wrote.
        if (refused)
            ++m_report.hiddenRefused;
    }

    ImportErrorFile::Report& m_report;
    QByteArray m_head;
    bool m_headOpen = true;
    int m_shownLines = 0;
    QByteArray m_line;    // the start of the current line
    qint64 m_length = 0;  // the current line's whole length
};

} // namespace

ImportErrorFile::Stamp ImportErrorFile::Stamp::Of(const QString& path)
{
    struct stat info;
    // lstat opens nothing: a FIFO at the path cannot block it.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Stamp();
    return Of(info);
}

ImportErrorFile::Stamp ImportErrorFile::Stamp::Of(const struct stat& info)
{
    Stamp stamp;
    stamp.exists = true;
    stamp.type = info.st_mode & S_IFMT;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.mtimeNs = Nanoseconds(info.st_mtim);
    stamp.ctimeNs = Nanoseconds(info.st_ctim);
    return stamp;
}

bool ImportErrorFile::Stamp::operator==(const Stamp& other) const
{
    return exists == other.exists && type == other.type && device == other.device && inode == other.inode
        && size == other.size && mtimeNs == other.mtimeNs && ctimeNs == other.ctimeNs;
}

QString ImportErrorFile::Report::ShownText() const
{
    if (hiddenRefused == 0)
        return head;
    QString text = head;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text + QStringLiteral("#……还有%1行未显示，完整列表见 %2").arg(hiddenRefused).arg(path);
}

ImportErrorFile::Report ImportErrorFile::Read(const QString& path, const Stamp& before,
                                              const std::atomic<bool>* cancelled)
{
    Report report;
    report.path = path;
    const auto unreadable = [&path] {
        Report failed;
        failed.path = path;
        return failed;
    };
    // Non-blocking: opening a FIFO for reading would otherwise wait for a
    // writer that never comes. A link in the work directory is no file of
    // the tool's.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return unreadable();
    // Compared on what was opened, so that the file read is the one judged.
    if (Stamp::Of(info) == before)
        return unreadable();

    LineScanner scanner(report);
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        if (cancelled && cancelled->load())
            return unreadable();
        const ssize_t got = ::read(fd.get(), chunk.data(), size_t(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unreadable();
        if (got == 0) {
            scanner.Finish();
            break;
        }
        if (!scanner.Feed(chunk.constData(), got))
            break;
    }
    report.readable = true;
    return report;
}
