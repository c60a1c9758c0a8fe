#include "wordlibvalidity.h"

#include "ci.h"
#include "wordlibbuffer.h"
#include "wordlibvalidator.h"

#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

const qint64 kPageSize = 1024;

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
    const QFileInfo info(path);
    if (!info.exists())
        return Answer(Invalid, QStringLiteral("missing"));
    if (!info.isFile())
        return Answer(Invalid, QStringLiteral("not a file"));
    if (!HasLibrarySize(info.size()))
        return Answer(Invalid, QStringLiteral("size %1 is no whole number of pages").arg(info.size()));
    if (info.size() > wl::WordLibBuffer::MAX_FILE_LENGTH)
        return Answer(Undecided, QStringLiteral("too large to read"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Gone between the look and the read: someone is replacing it.
        return Answer(Undecided, file.exists() ? QStringLiteral("unreadable: %1").arg(file.errorString())
                                               : QStringLiteral("vanished while read"));
    }
    QByteArray bytes;
    try {
        bytes = file.readAll();
    } catch (const std::bad_alloc&) {
        return Answer(Undecided, QStringLiteral("no memory to read it"));
    }
    if (file.error() != QFileDevice::NoError)
        return Answer(Undecided, QStringLiteral("unreadable: %1").arg(file.errorString()));
    if (bytes.isEmpty())
        return Answer(Undecided, QStringLiteral("vanished while read"));
    return Judge(std::move(bytes));
}
