/*
 * Reads a .uwl library's header fields and MD5 and checks files against the word-library engine's
 * own validator. Every open goes through RegularFile, and each check reads no more than it needs:
 * HasLibraryHeader reads only the header, while IsUsableLibrary reads the whole file. ReadWords
 * runs the full check first and only then hands the path to the engine's loader.
 */
#include "uwlfilereader.h"

#include "regularfile.h"
#include "utils.h"
#include "wordlibbuffer.h"
#include "wordlibformat.h"
#include "wordlibhandler.h"
#include "wordlibvalidator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// The library's name: UTF-16LE units from byte 4, up to the first NUL.
QString HeaderName(const QByteArray& header)
{
    // The name starts right after the header's first 32-bit field.
    const int offset = int(sizeof(quint32));
    QString name;
    for (int unit = 0; unit < wl::WORDLIB_NAME_UNITS; ++unit) {
        const int at = offset + 2 * unit;
        // A header cut short ends the name early instead of reading past the buffer.
        if (at + 2 > header.size())
            break;
        const ushort code = qFromLittleEndian<quint16>(header.constData() + at);
        if (code == 0)
            break;
        name.append(QChar(code));
    }
    return name;
}

} // namespace

bool UwlFileReader::AnalysisUwl(const QString& path, tagWORDLIB_INFO& info)
{
    // Every file here is opened as a RegularFile: a FIFO or a device in a
    // library's place is never waited on.
    const RegularFile held(path);
    QFile file;
    if (!held.open(file))
        return false;
    // Bytes a short file lacks count as zero.
    QByteArray header = file.read(wl::WORDLIB_HEADER_SIZE);
    // A header too short to hold word_count is padded with zeros, so the read of the count stays
    // inside the buffer and gives zero for the missing bytes.
    const int countAt = int(offsetof(wl::tagWORDLIB, word_count));
    if (header.size() < countAt + int(sizeof(quint32)))
        header.append(QByteArray(countAt + int(sizeof(quint32)) - header.size(), '\0'));
    file.close();

    info.viewName = HeaderName(header);
    info.wordCount = qFromLittleEndian<quint32>(header.constData() + countAt);
    info.path = path;
    info.fileName = QFileInfo(path).fileName();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QFile whole;
    // The file is opened a second time to hash all of it; if that open or the hashing fails, md5
    // is left empty but the call still returns true.
    info.md5 = held.open(whole) && hash.addData(&whole) ? QString::fromLatin1(hash.result().toHex()) : QString();
    return true;
}

bool UwlFileReader::HasLibraryHeader(const QString& path)
{
    QFile file;
    if (!RegularFile(path).open(file))
        return false;
    const QByteArray header = file.read(wl::WORDLIB_HEADER_SIZE);
    const auto* bytes = reinterpret_cast<const uint8_t*>(header.constData());
    // The real file size is passed in, so the validator can compare it with the sizes the header
    // declares.
    return wl::WordLibValidator::FindInHeader(bytes, header.size(), file.size()) == wl::WordLibValidator::Problem::None;
}

bool UwlFileReader::IsUsableLibrary(const QString& path)
{
    QFile file;
    // Files longer than the engine's buffer limit are refused before readAll, so no oversized read
    // happens.
    if (!RegularFile(path).open(file) || file.size() > wl::WordLibBuffer::MAX_FILE_LENGTH)
        return false;
    const QByteArray data = file.readAll();
    return wl::WordLibValidator::Check(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
}

bool UwlFileReader::ReadWords(const QString& path, QSet<QString>& words)
{
    if (!IsUsableLibrary(path))
        return false;
    wl::WordLibHandler handler;
    std::string word;
    // One buffer is reused for every item, and each word is the characters, one space, then the
    // pinyin; the call succeeds only when the handler returns 1.
    return handler.ForEachValidItem(QFile::encodeName(path).toStdString(), [&](const wl::tagWORDITEM* item) {
        word.clear();
        wl::WordLibHandler::AppendItemWord(item, word);
        word += ' ';
        wl::WordLibHandler::AppendItemPinyin(item, word);
        words.insert(QString::fromStdString(word));
    }) == 1;
}
