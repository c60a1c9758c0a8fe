#pragma once
// Fixtures of the system word-library tests: libraries built by the
// independent writer (tests/pyuwl), increment blocks whose "fulldictmd5"
// chain comes from running the real merge tool ("golden by construction"),
// zip archives with any entry names, and an active input day.

#include "fakeserver.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace SysFixture {

// One word of a library: text, pinyin ("ni'hao") and frequency.
struct Word {
    QString text;
    QString pinyin;
    int frequency;
};

// The bytes of a library holding `words`, as the independent writer makes it.
QByteArray Library(const QList<Word>& words);

// A block chain: blocks[i] merged into library i gives library i + 1.
struct Chain {
    QByteArray base;               // the user's library before the round
    QList<QByteArray> blocks;      // block libraries, in merge order
    QList<QByteArray> results;     // library after each block
    QStringList fullMd5;           // MD5 of each result
};
// Runs the real merge tool over `blocks` starting at `base`; empty results
// (and a warning) when a merge does not give a library.
Chain MakeChain(const QByteArray& base, const QList<QByteArray>& blocks);

// A zip archive holding the entries as given (names unchecked).
QByteArray Zip(const QList<QPair<QString, QByteArray>>& entries);

QString Md5(const QByteArray& data);

// Starts a server (addresses of the scenario may name its port, so it starts
// empty) and points the configuration store at it; the scenario follows.
// An empty string, or the reason it failed.
QString StartServer(FakeServer& server, const QJsonObject& scenario);

// How many "loadWordlib" notices the engine got, from the notifier's debug lines.
int LoadWordlibNotices(const QStringList& debugTexts);

// An executable shell script `name` in the test's bin directory.
QString WriteScript(const QString& name, const QByteArray& body);

// Records some input for today, so the round does not skip the user.
bool MarkActiveToday();

// The user's system library and its backup.
QString UserLibrary();
QString UserBackup();

// Every entry below `dir`, relative, sorted (for "nothing left behind").
QStringList Entries(const QString& dir);
// Entries of the work directory a run left.
QStringList WorkDirLeftovers();

} // namespace SysFixture
