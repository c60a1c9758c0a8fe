#pragma once
// Shared pieces of the library-writer tests: the real word-library tool as
// the second writer, a probe of the library lock and the check that the
// work directory keeps nothing but the lock files.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace writers {

// Two-character words the tool can annotate, `count` of them from `from` on.
QStringList MadeWords(int from, int count);

// Starts "quillon-wl-tool -append <text> <library>" with the words, one a line.
std::unique_ptr<QProcess> StartAppend(const QStringList& words, const QString& library);
// Waits (generously) for the run; its exit status, or -1 when it did not end.
int Finish(QProcess& run);

// Whether another writer could take the library's lock right now.
bool LockIsFree(const QString& library);

// Names left in the work directory besides its lock folder (which holds at
// most one file per library) and the files the tool keeps under fixed
// names, for a check that nothing piles up run after run.
QStringList WorkDirLeftovers();

} // namespace writers
