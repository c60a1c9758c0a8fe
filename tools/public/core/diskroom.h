#pragma once

#include <QString>

// Whether the disk that holds a path has room for what is to be written
// there, as this user may use it: the superuser writes into the blocks kept
// back for it, everyone else does not, and a file system that counts its
// files may have none left to give while it still has blocks. Used to name
// why a write failed where the failing call told no reason.
class DiskRoom {
public:
    // The file system of `path` (or, while that is not there, of the
    // nearest folder above it) cannot take a new file of `bytes` bytes and
    // `blocksBeside` blocks more (the last block part filled, a folder's
    // growth). False when the file system cannot be asked.
    static bool Lacks(const QString& path, qint64 bytes, int blocksBeside = 0);
};
