#pragma once

#include "wordlibbuffer.h"
#include "wordlibformat.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace wltest {

std::vector<wl::HZ> Units(const QString& text);
std::vector<wl::tagSYLLABLE> Codes(const char* pinyin);

// Places one word into a buffer by the engine's rule; false when refused.
bool Place(wl::WordLibBuffer& buffer, const QString& word, const std::vector<wl::tagSYLLABLE>& syllables,
           int frequency);
bool Place(wl::WordLibBuffer& buffer, const QString& word, const char* pinyin, int frequency);
// An empty library in a buffer of `room` bytes.
bool NewLibrary(wl::WordLibBuffer& buffer, const QString& name, const QString& author, int editable,
                int64_t room = 1 << 20);
// The bytes that are written back for the library in the buffer.
QByteArray WrittenBytes(const wl::WordLibBuffer& buffer);

// The independent reader and writer (tests/pyuwl/uwl.py).
struct Py {
    bool ok = false;
    QByteArray out;
    QByteArray err;
};
Py RunPy(const QStringList& args);
// Bytes of a library holding `words` ([word, pinyin or codes, frequency]).
QByteArray PyBuild(const QString& name, const QString& author, int editable, const QJsonArray& words);
// "word pinyin frequency" lines of the valid items, as the reader sees them.
QStringList PyWords(const QString& path);
bool PyCheck(const QString& path);

// Text as files of other programs carry it: the UTF-8 byte-order mark, and
// UTF-16LE after its byte-order mark.
QByteArray Bom();
QByteArray Utf16Le(const QString& text);

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& data);

}  // namespace wltest
