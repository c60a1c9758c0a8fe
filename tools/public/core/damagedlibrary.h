#pragma once

#include <QString>

// A user library that fails the validity test may still hold words no other
// copy has: it is never deleted, nor lost under what replaces it. One
// generation of it is kept beside it, library + ".damaged", for a look by
// hand; a newer damaged library replaces the older one there only once it
// is there whole. The caller holds the library's lock (LibraryLock).
class DamagedLibrary {
public:
    static QString AsidePath(const QString& library);

    // Copies the damaged `library` aside before something else takes its
    // place. False, with the reason in `error`, when no whole copy could be
    // made (a full disk, a file-size limit): the older copy aside stays, and
    // the caller leaves the library as it is. The copy is no more readable
    // by others than the library.
    static bool KeepCopy(const QString& library, QString* error = nullptr);

    // Renames the damaged `library` aside, over an older copy in the same
    // step; nothing is written. False when it cannot be renamed.
    static bool MoveAside(const QString& library);
};
