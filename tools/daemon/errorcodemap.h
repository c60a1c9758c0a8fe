#pragma once

#include <QMap>
#include <QString>

// Outcome codes of the daemon's requests. Server result codes (605, 701, ...)
// and 666 are passed on by some operations as they are; they have no text.
namespace RequestOutcome {
enum : int {
    Succeed = 0,
    Timeout = 1,
    ReplyCodeError = 2,
    ParseJsonError = 3,
    ReplyFieldError = 4,
    ThrowException = 5,
    MakeUrlError = 6,
    StatusCodeInvalid = 7,
    CertificateMissing = 8,
    InputParamError = 9,
    DownloadCorrupted = 10,
    // A user library to be sent fails the validity test, or cannot be read
    // for it: nothing is sent.
    LibraryNotSound = 11,
    LibraryUnreadable = 12,
    Unknown = 99,
};
}

// Log texts of the outcome codes. Read from several worker threads; it is
// built before main() and never changes, so reading needs no lock. Use
// value() or the const operator[]: neither adds an entry.
extern const QMap<int, QString> Errorcode_Map;
