#pragma once
// What keeps the administrator password from ever reaching sudo, for the
// tests of a program that leaves while its installation cannot go on, by
// the name a data row gives it:
// - "disk full": the user's installations' folder on a disk of the test's
//   own that takes no byte more (FullDisk: root only; elsewhere it is not
//   usable and the test skips);
// - "prompt": sudo asks in words of the user's own (SUDO_PROMPT), which the
//   programs do not know.
// The folder is removed again when it goes, the disk with it.
//
//   QProcessEnvironment env = ...;
//   UnanswerableSudo cause(row, userFolder, &env);
//   if (!cause.usable())
//       QSKIP(qPrintable(cause.why()));
//   QVERIFY(cause.ready());

#include "fulldisk.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class UnanswerableSudo {
public:
    UnanswerableSudo(const QByteArray& cause, const QString& userFolder, QProcessEnvironment* env);
    ~UnanswerableSudo();
    UnanswerableSudo(const UnanswerableSudo&) = delete;
    UnanswerableSudo& operator=(const UnanswerableSudo&) = delete;

    bool usable() const { return !m_disk || m_disk->usable(); }
    QString why() const { return m_disk ? m_disk->why() : QString(); }
    // The cause stands: the disk, where there is one, is full.
    bool ready() const { return m_ready; }
    // The full disk of "disk full", null otherwise.
    FullDisk* disk() const { return m_disk.get(); }

private:
    QString m_userFolder;
    std::unique_ptr<FullDisk> m_disk;
    bool m_ready = false;
};
