#pragma once

#include <QByteArray>
#include <QString>

// Whether a file is a usable word library, with a third answer for "could not
// tell": a library that cannot be read right now (permissions, I/O error, out
// of memory) is neither declared sound nor damaged, so nothing that decides on
// deleting or replacing a user's library acts on it. The check runs in this
// process on the word-library engine's own checks, so no helper program that
// fails to start or to write its output can make a sound library look broken.
//
// It is also the test a user library passes before it is sent to the server:
// whoever sends it reads it once with Read() and sends the bytes that passed.
class WordlibValidity
{
public:
    enum Result {
        Valid,      // a well-formed library holding at least one word
        Invalid,    // missing, a size that is no whole number of pages, malformed, or empty
        Undecided,  // could not be read
    };

    // `words` receives the number of valid words when the file could be read.
    static Result Check(const QString& path, int* words = nullptr, QString* why = nullptr);

    // The file as one read of it, and the answer for those bytes.
    struct Reading {
        Result result = Undecided;
        int words = 0;
        // Invalid only: a well-formed library that holds no word (not
        // damaged, but nothing to send either).
        bool empty = false;
        QString why;       // when not Valid
        QByteArray bytes;  // the file's content; kept only when Valid
    };
    static Reading Read(const QString& path);

    // A library file is a header followed by whole pages: its size is a
    // multiple of the page size.
    static bool HasLibrarySize(qint64 size);

    static const char* Name(Result result);
};
