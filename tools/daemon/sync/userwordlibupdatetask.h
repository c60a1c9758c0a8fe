#pragma once

#include "librarylock.h"
#include "taskthread.h"
#include "wordlibvalidity.h"

#include <QString>
#include <QVariant>

#include <functional>

// Keeps the user word library "user.uwl" in step with the server's copy:
// every round repairs a damaged local library from its backup, compares the
// local MD5 with the server's, uploads the local library when they differ and
// merges the server's copy into it when that copy came from another machine
// (or the server refuses an upload with 710). A missing library is taken from
// the server's copy; a library brought back from its backup holds older words
// only, so it is merged with the server's copy before it is ever uploaded.
//
// The words in user.uwl are what the user cannot get back, so every step that
// writes is built to lose none of them:
//  - the account (login state, login id, client id, library path) is taken
//    once per round; a login or logout seen before a write abandons the round;
//  - a validity check that cannot decide touches nothing;
//  - a damaged library is renamed aside (".damaged"), never deleted, and the
//    backup is restored by copy, so ".bak" survives the repair;
//  - downloads and merges run in a private run directory; the merge writes a
//    fresh file and is judged by that file;
//  - the library is only ever replaced in one step after its replacement was
//    checked, and the previous library becomes ".bak" (the old backup goes
//    only once the new one exists);
//  - other programs write the library too: the library lock is held from the
//    read to the replacement (the repair, and the copy, merge and replace of
//    a merge); the download happens before it is taken. A library that went
//    missing during the round (cleared) is not brought back from the server's
//    copy in that round;
//  - the input engine saves before the library is read and is held from
//    saving while it is replaced, then told to reload; however the daemon
//    ends (a signal too), the engine is let save again (WayOut);
//  - nothing damaged leaves the machine or is merged into: a round whose
//    repair could not finish (no room for the copy aside or the backup's
//    replacement) sends nothing and merges nothing, and tries again next
//    round; the upload itself sends only a library that passes the validity
//    test; a server copy that arrives whole but is no library holds no word
//    to merge, so the sound local library goes up over it.
class UserWordlibUpdateTask : public TaskThread
{
    Q_OBJECT
public:
    // What one round works on, taken at its start.
    struct Account {
        bool loggedIn = false;
        QString loginId;   // "" when nobody is logged in
        QString clientId;
        QString path;      // P: the user library
    };

    // Ways in for tests; the daemon keeps the defaults.
    struct Hooks {
        // Sends an engine notice (default: ConfigBus, int or text value).
        std::function<void(const QString& name, const QVariant& value)> notify;
        // Called at each named step of a round ("repair", "download", "copy",
        // "merge", "replace", "replaced", "upload"), for tests that stop the
        // process or let another writer in there.
        std::function<void(const char* step)> step;
        QString mergeTool;          // default: the installed merge tool
        int saveWaitMs = 1000;      // pause after "saveUserWordlib"
        int recheckPauseMs = 2000;  // pause before a damaged library is checked again
        int mergeTimeoutMs = 15 * 60 * 1000;
        int lockWaitMs = LibraryLock::kWaitMs;
    };

    explicit UserWordlibUpdateTask(QObject* parent = nullptr);
    ~UserWordlibUpdateTask() override;

    void SetHooks(const Hooks& hooks);

    NextRound RunRound() override;
    int DefaultIntervalMinutes() const override;
    // The wait between rounds; the interval is read again before each.
    void task_sleep() override;

    // The account as the configuration store shows it now.
    static Account CurrentAccount();
    // P for an account state.
    static QString UserWordlibPathFor(bool loggedIn, const QString& loginId);

    // The operations of a round; tests call them after BeginRound().
    void BeginRound();
    const Account& RoundAccount() const { return m_account; }
    QString GetUserWordlibPath() const { return m_account.path; }
    WordlibValidity::Result IsWordlibValid(const QString& path);
    int RestoreUserWordlib();
    int update_user_wordlib();
    int LoginedUpdateUserWordlib();
    // 0 merged or installed; 1 download failed; 2 merge failed or not
    // made; 3 the server's copy arrived cut or altered (its MD5 is not the
    // server's) or could not be read; 4 query failed; 5 exception;
    // kServerCopyNoLibrary the copy arrived whole but is no library.
    int DownloadAndCombineUserWordlib();
    static const int kServerCopyNoLibrary = 6;
    // Merges `other` into a copy of `first` written as `dest` (which must not
    // exist yet); true when the merge tool left a file there.
    bool combine_wordlib(const QString& first, const QString& other, const QString& dest);
    // Merges `other` into `target` in place (the merge tool's third library
    // is the first). A target left behind says nothing of the merge: callers
    // judge it by validating the target.
    bool combine_wordlib(const QString& target, const QString& other);

    void WriteLogToFile(const QString& text);

protected:
    void OnThreadStart() override;

private:
    class EngineHold;

    void Notify(const QString& name, const QVariant& value);
    void Step(const char* name);
    void Pause(int ms);
    bool LoginUnchanged();
    // Replaces P by a checked copy of `source`; with keepBackup the previous
    // P becomes P.bak; with noReplace a P that exists (again) is left alone.
    bool ReplaceUserWordlib(const QString& source, bool keepBackup, bool noReplace);
    bool MoveAside(const QString& path);
    // Keeps a copy of the damaged library at `path` as P.damaged before the
    // backup is put in its place; false (said in the log) when the copy
    // cannot be made whole, and then nothing is replaced.
    bool KeepDamagedCopy(const QString& path);
    bool LockLibrary(LibraryLock& lock);
    int RepairLocked(const QString& path);
    // A library of a valid size is damaged only when the test says so
    // twice, with a pause between (an undecided test is no verdict).
    bool DamagedAfterSecondLook(const QString& path);
    void RemoveStaleWorkFiles();
    int QueryServer(QString& md5, QString& addr, QString& lastClientId);
    // Sends the library; what was sent no longer needs the server's copy
    // merged in when the round found that copy to hold no word.
    int Upload();
    bool MergeBeforeUpload();
    // The server's copy came whole but holds no word: the local library
    // goes up over it, and that upload ends a restore's wait for a merge.
    void NothingToMerge();
    // Whether the library was brought back from ".bak" and the server's copy
    // has not been merged into it since. Kept as a marker file beside the
    // library (the file its lock is for, not a link to it), so it holds
    // across rounds and restarts until a merge succeeds or a clear removes
    // it.
    static QString RestoredMarker(const QString& library);
    // The library whose marker counts: where the library's lock would be
    // taken now.
    QString MarkedLibrary() const;
    bool RestoredFromBackup() const;
    // `library`: the file the held lock is for.
    void SetRestoredFromBackup(const QString& library, bool restored);

    Hooks m_hooks;
    Account m_account;
    // Whether the library existed when the round last looked (at its start,
    // after its own repair): gone later means another program removed it.
    bool m_libraryPresent = false;
    // The repair found the library damaged and could not put it aside or
    // replace it.
    bool m_leftDamaged = false;
    // The round's upload clears the restore's marker: the server's copy
    // holds nothing to merge into the restored library.
    bool m_uploadEndsRestore = false;

};
