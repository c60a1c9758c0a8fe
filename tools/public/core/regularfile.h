#pragma once

#include "uniquefd.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

class QFile;

// Opens a file a program reads (a settings file, a library, a list to
// import, a picture, a download) for reading, and only when it is a regular
// file.
//
// An open() of a FIFO for reading waits for a writer, and one of a device
// may wait for the device: a program whose file a hand or another program
// made such a thing would never come up or never end its work, and no end
// signal would end it. What is seen to be no regular file is not opened at
// all; the file is opened without waiting (O_NONBLOCK), and what was opened
// is looked at again through its descriptor, so nothing put at its path in
// between is read instead. Anything but a regular file counts as not there
// (as a directory in its place always did), and a descriptor of it is
// closed.
//
//   RegularFile file(path);
//   QByteArray bytes;
//   if (file.found() == RegularFile::Found::File && file.readAll(&bytes)) ...
//
// A reader that wants the file as a QFile or a C stream gets one over a
// duplicate of the descriptor of the very file opened here (open(),
// stream()).
class RegularFile {
public:
    enum class Found {
        File,        // a regular file, open
        Missing,     // nothing at the path (or a folder on the way is missing)
        NotRegular,  // a FIFO, a socket, a device or a folder stands there
        Unreadable,  // it may not be read (permissions), or it could not be opened
    };

    explicit RegularFile(const QString& path);
    // A path as the file system names it, bytes used unchanged (a name
    // that is not valid in the locale's encoding).
    explicit RegularFile(const QByteArray& nativePath);

    Found found() const { return m_found; }
    // NotRegular, and what stands there is a folder: a place where a file
    // is looked for that many readers have always treated as one they
    // cannot read, rather than as something that would hold them.
    bool folder() const { return m_folder; }
    // NotRegular, and no folder: a FIFO, a socket or a device stands in the
    // file's place, which a reader says (CoreReasonText::Open) rather than
    // taking it for a file it cannot read.
    bool occupied() const { return m_found == Found::NotRegular && !m_folder; }
    int fd() const { return m_fd.get(); }
    // The whole file from its start; false (and `bytes` empty) when the
    // file is not open or a read failed.
    bool readAll(QByteArray* bytes) const;
    // Opens `file` for reading on a duplicate of the descriptor held here,
    // at the file's start (the QFile closes it; a duplicate shares its
    // position with the held descriptor and readAll()); false when none is
    // open.
    bool open(QFile& file) const;
    // The same as a C stream for reading ("rb"), or nullptr; the caller
    // closes it.
    std::FILE* stream() const;
    // The file's size now; -1 when none is open.
    qint64 size() const;
    // A name through which the file opened here is opened again, whatever
    // stands at its path by then (a library that takes a name only);
    // empty when none is open.
    QString heldPath() const;

    // The bytes of the regular file at `path` (empty otherwise), and how
    // it was found; Unreadable also when a read failed.
    static QByteArray Read(const QString& path, Found* found);
    static QByteArray Read(const QByteArray& nativePath, Found* found);
    // Why a file found so is not read, with its path, for a log or a
    // tool's standard error; empty for File. A user reads
    // CoreReasonText::Open().
    static QString Why(Found found, const QString& path);

private:
    // A duplicate of the held descriptor, at the file's start; -1 when
    // none is open or none could be had.
    int duplicateAtStart() const;

    UniqueFd m_fd;
    Found m_found = Found::Missing;
    bool m_folder = false;
};
