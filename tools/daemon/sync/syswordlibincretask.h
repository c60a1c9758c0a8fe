#pragma once

#include "librarylock.h"
#include "networkhandler.h"
#include "taskinterval.h"
#include "taskthread.h"

#include <QString>
#include <QVector>

#include <functional>

// Keeps the user's copy of the system word library ("sys.uwl" in the
// configuration directory) in step with the server: each round it asks for
// the increment blocks the library lacks, fetches them from the server (one
// zip) or from the CDN, merges them one by one with the merge tool into a
// working copy, checks the copy's MD5 after every block and only then puts
// it in place of the user's library; when the server asks for it, or a merge
// fails, it downloads the whole library instead. The library the engine
// loads is replaced in one step, and only by content whose MD5 is the one
// the server named; the engine is told ("loadWordlib") only after that.
//
// The work files of a round live in a private run directory of the work
// directory, removed at the end of the round.
class SysWordlibIncreTask : public TaskThread
{
public:
    static const int kQueryTimeoutMs = 20000;
    static const int kCdnTimeoutMs = 20000;

    SysWordlibIncreTask();
    ~SysWordlibIncreTask() override;

    NextRound RunRound() override;
    int DefaultIntervalMinutes() const override { return TaskInterval::kWordlibTasks; }
    // The wait between rounds; the interval is read again before each.
    void task_sleep() override;

    // The steps of a round.
    QString GetSysWordlibMD5();
    QString get_wordlib_update_url();
    int check_sys_wordlib_update(QVector<WORDLIB_BLOCK_INFO>& blocks);
    int DownloadBlockFromCDN(QVector<WORDLIB_BLOCK_INFO>& blocks);
    int DownloadFileFromCdnUrl(QString& url, QString md5);
    int MergeSysWordlib(QVector<WORDLIB_BLOCK_INFO> blocks);
    int MergeSysWordlibCdnBlock(QVector<WORDLIB_BLOCK_INFO> blocks);
    int download_full_syswordlib();
    static void WriteLogToFile(const QString& text);

    // The user's system library and the installed one.
    static QString UserLibraryPath();
    static QString InstalledLibraryPath();

    // The merge tool started for each block (default: the installed one).
    void SetMergeToolPath(const QString& path) { m_mergeTool = path; }
    QString MergeToolPath() const { return m_mergeTool; }
    // How long the full download waits for another writer of the library
    // before it leaves the library as it is.
    void SetLockWaitMs(int ms) { m_lockWaitMs = ms; }

    // Tests that end the process at a given point of a round (to prove the
    // library survives) install a hook called with the name of each point:
    // "merged" after each block, "replace-written" once the new library is
    // complete beside the old one, "replaced" once it is in place,
    // "announced" after the engine was told, "full-found" when the server
    // named a new whole library, before it is downloaded. Not used by the
    // daemon.
    using StepHook = std::function<void(const QString& step)>;
    static void SetStepHookForTesting(StepHook hook);

protected:
    void OnThreadStart() override;

private:
    void RunBlocks(QVector<WORDLIB_BLOCK_INFO>& blocks);
    void RunServerPath(QVector<WORDLIB_BLOCK_INFO>& blocks);
    void RunCdnPath(QVector<WORDLIB_BLOCK_INFO>& blocks);
    // Merge steps shared by both paths: copy, merge every block, replace.
    int MergeBlocks(const QVector<WORDLIB_BLOCK_INFO>& blocks);
    // Puts the installed library in place of a missing user library.
    void EnsureUserLibrary();
    void AnnounceReload();
    static void Step(const QString& step);

    QString m_mergeTool;
    int m_lockWaitMs = LibraryLock::kWaitMs;
    // The round's private run directory and its block directory ("" outside
    // the blocks path of a round).
    QString m_runDir;
    QString m_blockDir;
};
