#pragma once

#include <QString>

// Where the scheme of a name lives, and which names may become user
// scheme files.
class SpSchemeFiles {
public:
    // True for exactly the ten built-in names (whole text, case-sensitive).
    static bool IsBuiltIn(const QString& name);
    // The installed file for a built-in name, the user's file otherwise.
    static QString FilePath(const QString& name);
    // The user scheme file of `name` (its directory is made when a user
    // is logged in).
    static QString UserFilePath(const QString& name);
    // A name can become a file of the user scheme directory and a key of
    // the scheme list: no path separator, no NUL, not "." or "..".
    static bool IsUsableName(const QString& name);
    // The default scheme.
    static QString DefaultName();
};
