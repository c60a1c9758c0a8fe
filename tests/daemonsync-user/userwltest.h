#pragma once
// Fixtures of the user word-library tests: libraries built and read by the
// independent reader and writer (tests/pyuwl/uwl.py), the account switch and
// the fake server's replies for the user-library operations.

#include "fakeserver.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace userwl {

// A library holding the given words ("词:pin'yin" each).
QByteArray Lib(const QStringList& words);
// The words of a library file ("词" each), or {"<unreadable>"}.
QSet<QString> Words(const QString& path);
// The words of all the files together (missing or damaged files add none).
QSet<QString> Words(const QStringList& paths);
QStringList Missing(const QSet<QString>& expected, const QString& path);
QStringList Missing(const QSet<QString>& expected, const QStringList& paths);

bool Write(const QString& path, const QByteArray& data);
QByteArray Read(const QString& path);

void LogIn(const QString& id);
void LogOut();
// P for the current account.
QString UserPath();

// {"code":"200","message":"ok","newinfo":{"md5","addr","clientid"}}
QJsonObject QueryReply(const QString& md5, const QString& addr, const QString& clientId);
QString Md5(const QByteArray& data);

// A scenario serving `serverLib` as the server's copy uploaded by
// `lastClient`, answering uploads with `uploadCode`.
QJsonObject Scenario(const FakeServer& server, const QByteArray& serverLib, const QString& lastClient,
                     const QString& uploadCode = QStringLiteral("200"));

// Word sets of the fixtures.
QStringList LocalWords();    // in P
QStringList BackupWords();   // in P.bak (older: a part of LocalWords)
QStringList ServerWords();   // in the server's copy (another machine)
QStringList Names(const QStringList& words);
QSet<QString> NameSet(const QStringList& words);
// The client id of another machine.
QString OtherMachine();

} // namespace userwl
