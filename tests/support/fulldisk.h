#pragma once
// A small file system of the test's own (tmpfs) at a folder, seen only by
// the test's main thread and the programs it starts from there (a mount
// namespace of its own, gone with the process, so nothing is left mounted
// whatever becomes of the test). fill() then takes every byte it has left,
// as a full disk would. Only root may mount: elsewhere it is not usable and
// says why, and the test skips.
//
//   FullDisk disk(folder, 256 * 1024);
//   if (!disk.usable())
//       QSKIP(qPrintable(disk.why()));
//   ... put the files the test needs there, then
//   QVERIFY(disk.fill());

#include <QString>

class FullDisk {
public:
    FullDisk(const QString& folder, qint64 bytes);
    ~FullDisk();  // unmounts
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool usable() const { return m_mounted; }
    QString why() const { return m_why; }
    // Writes a filler file until the file system takes no byte more.
    bool fill();
    // Bytes the file system still takes.
    qint64 room() const;

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_why;
};
