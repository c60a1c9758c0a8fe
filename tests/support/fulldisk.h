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
//
// A tmpfs makes empty files and folders whatever room their content has
// left: a disk where not even those can be made is one that holds a few
// files at most (`files`, the file system's own folder counted) and then
// fillFiles().

#include <QString>

class FullDisk {
public:
    // `files` 0: as many files as tmpfs allows by default.
    FullDisk(const QString& folder, qint64 bytes, qint64 files = 0);
    ~FullDisk();  // unmounts
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool usable() const { return m_mounted; }
    QString why() const { return m_why; }
    // Writes a filler file until the file system takes no byte more.
    bool fill();
    // Gives back what fill() took.
    bool unfill();
    // Makes empty files until the file system takes no file more (a disk
    // made with a few `files`).
    bool fillFiles();
    // Bytes the file system still takes.
    qint64 room() const;

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_why;
};
