#pragma once

#include <QString>

// The name "quillon" of the user's private folder of the temporary directory
// (a test build's TMPDIR) taken before this user's programs made it, so that
// they keep this user's files in the fallback "quillon-<uid>": by another
// user's folder (uid 65534; only the superuser can give one away:
// possible()) or by a folder of this user that is open to all. Unlike
// TakenWorkFolder, the environment stays as it is. The name is free again
// after free() (its owner removed the folder) and when the object ends.
class TakenTmpName {
public:
    enum class By { OtherUser, FolderOpenToAll };

    static bool possible(By by);

    explicit TakenTmpName(By by);
    ~TakenTmpName();
    TakenTmpName(const TakenTmpName&) = delete;
    TakenTmpName& operator=(const TakenTmpName&) = delete;

    // Empty when the name is taken as described, else what went wrong.
    QString error() const { return m_error; }
    // The folder goes, as its owner may remove it at any time.
    bool free();

private:
    QString m_error;
};
