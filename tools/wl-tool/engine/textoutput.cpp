/*
 * Writes a text file for the user through a 1 MiB buffer, either into an AtomicFile (a missing or
 * regular path) or into an existing non-regular file opened directly. Callers run Open, then any
 * number of Write calls, then Commit. A write the device does not take in full sets m_failed,
 * after which every later call returns false.
 */
#include "textoutput.h"

#include "atomicfile.h"
#include "regularfile.h"
#include "writefailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wl {

namespace {

// Write hands the buffer to the device once it holds this many bytes.
constexpr size_t kBufferBytes = 1 << 20;

}  // namespace

TextOutput::TextOutput(const std::string& path) : m_path(path) {}

TextOutput::~TextOutput() = default;

bool TextOutput::OpenForReading(QFile& file, const std::string& path)
{
    return RegularFile(QByteArray::fromStdString(path)).open(file);
}

bool TextOutput::Open()
{
    if (m_path.empty())
        return false;
    struct stat st;
    // A path that does not exist, or is a regular file, takes the atomic route in the else branch.
    if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Neither O_CREAT nor O_TRUNC: an existing pipe or device is written as it stands.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Once open succeeds, AutoCloseHandle makes m_direct close fd, so only the failure branch
        // closes it here.
        if (!m_direct.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        m_device = &m_direct;
    } else {
        m_atomic = std::make_unique<AtomicFile>(QByteArray::fromStdString(m_path));
        // An export can be made again; it need not wait for the disk.
        m_atomic->setSync(false);
        if (!m_atomic->open()) {
            WriteFailure::Note(*m_atomic, false);
            return false;
        }
        m_device = m_atomic->device();
    }
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool TextOutput::Flush()
{
    if (!m_device || m_failed)
        return false;
    if (!m_buffer.empty() &&
        m_device->write(m_buffer.data(), static_cast<qint64>(m_buffer.size())) != static_cast<qint64>(m_buffer.size()))
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

bool TextOutput::Write(const char* data, size_t size)
{
    if (!m_device || m_failed)
        return false;
    m_buffer.append(data, size);
    // True while the text stays below the threshold; at or past it, the result is the flush's.
    return m_buffer.size() < kBufferBytes || Flush();
}

bool TextOutput::Commit()
{
    const bool flushed = Flush();
    if (m_atomic) {
        // A flush the file did not take in full makes the commit fail,
        // with the reason.
        const bool written = m_atomic->commit();
        WriteFailure::Note(*m_atomic, written);
        return flushed && written;
    }
    // A direct write has no rename step, so its commit is only the last flush.
    return flushed && m_direct.flush();
}

}  // namespace wl
