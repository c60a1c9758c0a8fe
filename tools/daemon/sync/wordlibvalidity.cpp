/*
 * Decides whether a file is a usable word library in-process, without the external tool. It checks
 * existence, file type and a positive size that is a whole number of 1024-byte pages. It then
 * loads the file into a WordLibBuffer and counts the valid items on all pages. Malformed data
 * gives Invalid, while a file that vanished or could not be read gives Undecided.
 */
#include "wordlibvalidity.h"

#include "ci.h"
#include "wordlibbuffer.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace

bool WordlibValidity::HasLibrarySize(qint64 size)
{
    // Zero is refused: 1024 and 4096 pass, while 0 and 1500 fail.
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
    // Reached only for a value outside the enum, which reads as undecided.
    return "undecided";
}

WordlibValidity::Result WordlibValidity::Check(const QString& path, int* words, QString* why)
{
    // answer fills the reason only when the caller asked for one, so each return sets it.
    auto answer = [why](Result result, const QString& reason) {
        if (why)
            *why = reason;
        return result;
    };
    if (words)
        *words = 0;
    const QFileInfo info(path);
    if (!info.exists())
        return answer(Invalid, QStringLiteral("missing"));
    if (!info.isFile())
        return answer(Invalid, QStringLiteral("not a file"));
    if (!HasLibrarySize(info.size()))
        return answer(Invalid, QStringLiteral("size %1 is no whole number of pages").arg(info.size()));

    wl::WordLibBuffer buffer;
    wl::WordLibBuffer::LoadError error = wl::WordLibBuffer::LoadError::None;
    if (!buffer.load(QFile::encodeName(path).toStdString(), 0, &error)) {
        switch (error) {
        case wl::WordLibBuffer::LoadError::Short:
        case wl::WordLibBuffer::LoadError::Signature:
        case wl::WordLibBuffer::LoadError::Damaged:
            return answer(Invalid, QStringLiteral("malformed"));
        case wl::WordLibBuffer::LoadError::Missing:
            // Gone between the look and the read: someone is replacing it.
            return answer(Undecided, QStringLiteral("vanished while read"));
        default:
            return answer(Undecided, QStringLiteral("unreadable"));
        }
    }
    const int count = CountValidWords(buffer.lib());
    if (words)
        *words = count;
    // A file that loads cleanly but holds no valid item is still Invalid.
    if (count < 1)
        return answer(Invalid, QStringLiteral("no word"));
    return answer(Valid, QString());
}
