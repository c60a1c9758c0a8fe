#pragma once

#include "uniquefd.h"

#include <QByteArray>
#include <QString>

// Opens a file the programs read at their start (a settings file, an ini
// file of another program) for reading, and only when it is a regular file.
//
// An open() of a FIFO for reading waits for a writer, and one of a device
// may wait for the device: a program whose settings file a hand or another
// program made such a thing would never come up, and no end signal would end
// it. What is seen to be no regular file is not opened at all; the file is
// opened without waiting (O_NONBLOCK), and what was opened is looked at
// again through its descriptor, so nothing put at its path in between is
// read instead. Anything but a regular file counts as not there (as a
// directory in its place always did), and a descriptor of it is closed.
//
//   RegularFile file(path);
//   QByteArray bytes;
//   if (file.found() == RegularFile::Found::File && file.readAll(&bytes)) ...
class RegularFile {
public:
    enum class Found {
        File,        // a regular file, open
        Missing,     // nothing at the path (or a folder on the way is missing)
        NotRegular,  // a FIFO, a socket, a device or a folder stands there
        Unreadable,  // it may not be read (permissions), or it could not be opened
    };

    explicit RegularFile(const QString& path);

    Found found() const { return m_found; }
    int fd() const { return m_fd.get(); }
    // The whole file from its start; false (and `bytes` empty) when the
    // file is not open or a read failed.
    bool readAll(QByteArray* bytes) const;
    // A name through which the file opened here is opened again, whatever
    // stands at its path by then (a library that takes a name only);
    // empty when none is open.
    QString heldPath() const;

    // The bytes of the regular file at `path` (empty otherwise), and how
    // it was found; Unreadable also when a read failed.
    static QByteArray Read(const QString& path, Found* found);

private:
    UniqueFd m_fd;
    Found m_found = Found::Missing;
};
