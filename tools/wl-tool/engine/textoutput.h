#pragma once

#include <QFile>

#include <memory>
#include <string>

class AtomicFile;

namespace wl {

// A text file the tool writes for the user (an export, a converted list).
// It is written beside its path and takes that name only when complete, so
// a failed write (a full disk) leaves no partial file behind and is
// reported. A path that names no regular file (a pipe, a terminal) is
// written directly. Paths are byte strings used unchanged.
class TextOutput {
public:
    explicit TextOutput(const std::string& path);
    ~TextOutput();  // abandons an uncommitted file
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    bool Open();
    // Buffered; a failure shows at the latest in Commit().
    bool Write(const char* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Puts the whole text in place; false when any step failed.
    bool Commit();

    // Opens a file for reading by its byte path: a regular file only, never
    // waiting on a FIFO or a device in its place.
    static bool OpenForReading(QFile& file, const std::string& path);

private:
    bool Flush();

    std::string m_path;
    std::unique_ptr<AtomicFile> m_atomic;
    QFile m_direct;
    QIODevice* m_device = nullptr;
    std::string m_buffer;
    bool m_failed = false;
};

}  // namespace wl
