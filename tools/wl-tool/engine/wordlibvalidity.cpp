#include "wordlibvalidity.h"

#include "ci.h"
#include "regularfile.h"
#include "wordlibbuffer.h"
#include "wordlibvalidator.h"

#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

const qint64 kPageSize = 1024;
const qint64 kMaxLength = wl::WordLibBuffer::MAX_FILE_LENGTH;
// What one read asks for once the size the file showed has been read.
const qint64 kReadStep = 1 << 20;

// Reads `file` to its end, but never more than `limit` bytes; `expected`
// (the size it showed) and one byte more are asked for at once, so a file
// that kept its size is read in one go. QFile reads until it has what was
// asked or the file ends; a failed read leaves its error on `file`.
QByteArray ReadAtMost(QFile& file, qint64 expected, qint64 limit)
{
    QByteArray bytes;
    qint64 want = qMin(expected + 1, limit);
    while (want > 0) {
        const int at = bytes.size();
        bytes.resize(int(at + want));
        const qint64 got = file.read(bytes.data() + at, want);
        bytes.resize(at + int(qMax<qint64>(got, 0)));
        if (got < want)
            break;
        want = qMin(kReadStep, limit - bytes.size());
    }
    return bytes;
}

int CountValidWords(wl::tagWORDLIB* lib)
{
    int words = 0;
    for (int n = 0; n < lib->page_count; ++n) {
        wl::Ci::ForEachItem(lib->page(n), [&](wl::tagWORDITEM* item) {
            if (item->valid())
                ++words;
            return true;
        });
    }
    return words;
}

WordlibValidity::Reading Answer(WordlibValidity::Result result, const QString& why)
{
    WordlibValidity::Reading reading;
    reading.result = result;
    reading.why = why;
    return reading;
}

// The answer for the bytes of a library file.
WordlibValidity::Reading Judge(QByteArray bytes)
{
    if (!WordlibValidity::HasLibrarySize(bytes.size()))
        return Answer(WordlibValidity::Invalid, QStringLiteral("size %1 is no whole number of pages").arg(bytes.size()));
    // The loader's own test: every offset it follows stays inside the bytes.
    uint8_t* data = reinterpret_cast<uint8_t*>(bytes.data());
    if (wl::WordLibValidator::Find(data, bytes.size()) != wl::WordLibValidator::Problem::None)
        return Answer(WordlibValidity::Invalid, QStringLiteral("malformed"));
    WordlibValidity::Reading reading;
    reading.words = CountValidWords(reinterpret_cast<wl::tagWORDLIB*>(data));
    if (reading.words < 1) {
        reading.result = WordlibValidity::Invalid;
        reading.empty = true;
        reading.why = QStringLiteral("no word");
        return reading;
    }
    reading.result = WordlibValidity::Valid;
    reading.bytes = std::move(bytes);
    return reading;
}

} // namespace

bool WordlibValidity::HasLibrarySize(qint64 size)
{
    return size > 0 && size % kPageSize == 0;
}

const char* WordlibValidity::Name(Result result)
{
    switch (result) {
    case Valid:
        return "valid";
    case Invalid:
        return "invalid";
    case Undecided:
        return "undecided";
    }
    return "undecided";
}

WordlibValidity::Result WordlibValidity::Check(const QString& path, int* words, QString* why)
{
    const Reading reading = Read(path);
    if (words)
        *words = reading.words;
    if (why)
        *why = reading.why;
    return reading.result;
}

WordlibValidity::Reading WordlibValidity::Read(const QString& path)
{
    // Judged on what was opened, never waiting on a FIFO or a device.
    const RegularFile held(path);
    if (held.found() == RegularFile::Found::Missing)
        return Answer(Invalid, QStringLiteral("missing"));
    if (held.found() == RegularFile::Found::NotRegular)
        return Answer(Invalid, QStringLiteral("not a file"));
    const qint64 size = held.found() == RegularFile::Found::File ? held.size() : QFileInfo(path).size();
    if (!HasLibrarySize(size))
        return Answer(Invalid, QStringLiteral("size %1 is no whole number of pages").arg(size));
    if (size > kMaxLength)
        return Answer(Undecided, QStringLiteral("too large to read"));

    QFile file;
    if (!held.open(file)) {
        // Gone between the look and the read: someone is replacing it.
        return Answer(Undecided, QFileInfo::exists(path) ? QStringLiteral("unreadable")
                                                         : QStringLiteral("vanished while read"));
    }
    // The file may grow between the look at its size and the read: no more
    // than one byte past the largest library is read, and that byte is
    // already a verdict.
    QByteArray bytes;
    try {
        bytes = ReadAtMost(file, size, kMaxLength + 1);
    } catch (const std::bad_alloc&) {
        return Answer(Undecided, QStringLiteral("no memory to read it"));
    }
    if (file.error() != QFileDevice::NoError)
        return Answer(Undecided, QStringLiteral("unreadable: %1").arg(file.errorString()));
    if (bytes.isEmpty())
        return Answer(Undecided, QStringLiteral("vanished while read"));
    if (bytes.size() > kMaxLength)
        return Answer(Undecided, QStringLiteral("too large to read"));
    return Judge(std::move(bytes));
}
