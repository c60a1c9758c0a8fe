#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A shared machine where another user (uid 65534) ran first: XDG_CACHE_HOME
// is unset, as on most desktops, so every program names the folder
// "quillon" in the temporary directory (a test build's TMPDIR), and that
// folder belongs to the other user. Giving it away needs root: callers skip
// when possible() is false. The environment comes back and both folders go
// when the object ends.
class TakenWorkFolder {
public:
    // What stands at this user's fallback: nothing yet (the programs make
    // it), or something no program of this user may work in: a folder of
    // the other user, a link to a folder of this user, a file.
    enum class Fallback { Free, OtherUsers, Link, File };

    static bool possible();

    explicit TakenWorkFolder(Fallback fallback = Fallback::Free);
    ~TakenWorkFolder();
    TakenWorkFolder(const TakenWorkFolder&) = delete;
    TakenWorkFolder& operator=(const TakenWorkFolder&) = delete;

    // Empty when the folder stands as described, else what went wrong.
    QString error() const { return m_error; }
    // The other user's folder and this user's fallback, ending with "/".
    static QString shared();
    static QString fallback();
    // What is inside the other user's folder (nothing of ours belongs there).
    static QStringList sharedEntries();

private:
    static void removeBoth();
    void takeFallback(Fallback fallback);

    QByteArray m_savedCache;
    bool m_hadCache = false;
    QString m_error;
};
