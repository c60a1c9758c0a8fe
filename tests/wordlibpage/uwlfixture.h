#pragma once
// Word-library files for the word-library page tests, built by the
// independent writer tests/pyuwl/uwl.py, and damaged copies of them.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace uwlfixture {

// (word, pinyin) pairs, e.g. {"你好", "ni'hao"}.
using Words = QList<QPair<QString, QString>>;

// The bytes of a library named `name` holding `words`; empty on failure.
QByteArray Build(const QString& name, const Words& words = {});
// Builds the library and writes it to `path` (parent directories made).
bool Write(const QString& path, const QString& name, const Words& words = {});

// Damaged copies of a library's bytes.
QByteArray WithSignature(QByteArray data, quint32 signature);
QByteArray WithPageIndexCell(QByteArray data, int cell, qint32 page);
QByteArray WithPageCount(QByteArray data, qint32 pages);

// The words of a library as "word pinyin frequency" lines (uwl.py words).
QStringList WordLines(const QString& path);

} // namespace uwlfixture
