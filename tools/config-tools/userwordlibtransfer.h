#pragma once

#include "librarylock.h"

#include <QString>

#include <functional>

class NetworkHandler;

// Puts the server's copy of the user's word library in place: installed as
// it is, or merged into the local library by the merge tool. The user's
// library is only ever replaced in one step, by a file that passed the
// engine's checks, and its previous content is kept as ".bak.tools" (the old
// backup goes only once the new one exists). Any failure leaves the library
// as it was. The library lock is taken once the download is there: for a
// merge from the copy of the local library to its replacement, for an
// installation only long enough to see that the library is unchanged and
// replace it. The download is held (TempFileLock) from its creation until it
// is in place and removed, so a sweep of a settings tool that starts while
// this one waits for the library never takes it. No widgets; runs on a
// worker thread.
class UserWordlibTransfer {
public:
    // Both wait for another program that has the library at most
    // `lockWaitMs`, and not at all once `whileWaiting` (asked as the wait
    // begins and then about every 20 ms) says false: the caller's user
    // left.

    // What the library that the server's copy replaces was found to be.
    // A damaged one is also kept aside as ".damaged" (DamagedLibrary),
    // which no later installation replaces, as ".bak.tools" is.
    enum class Local { Sound, Damaged };

    // The code of getTmpFile (0 installed); -2 also when the download is no
    // usable library or the library could not be replaced (also when another
    // program holds it too long, or a damaged library could not be kept
    // aside); kLibraryChanged when `readAs` is given and the library is no
    // longer as it was then: the local library is kept.
    static int DownloadFileFromWeb(NetworkHandler& handler, const QString& url, const QString& dir,
                                   QString& targetPath, const QString& fileName,
                                   const LibraryLock::Stamp* readAs = nullptr,
                                   int lockWaitMs = LibraryLock::kUserWaitMs,
                                   const LibraryLock::WhileWaiting& whileWaiting = LibraryLock::WhileWaiting(),
                                   Local local = Local::Sound);
    // 0 merged and installed; kLibraryBusy when another program kept the
    // library for the whole of `lockWaitMs` (or the wait was given up);
    // kLibraryUnusable when its lock cannot be had at all (no wait would
    // change that), with the lock's reason in `lockError` for both; 2 for
    // every other failure: no download, no local library, the merge tool
    // failed (judged by its output, never by its exit status) or the
    // library could not be replaced.
    static int DownloadMergerFile(NetworkHandler& handler, const QString& url, const QString& dir,
                                  QString& targetPath, const QString& fileName,
                                  int lockWaitMs = LibraryLock::kUserWaitMs, QString* lockError = nullptr,
                                  const LibraryLock::WhileWaiting& whileWaiting = LibraryLock::WhileWaiting());

    // Replaces `target` with the library at `source`, keeping the previous
    // target as target + ".bak.tools". False, target untouched, when the
    // source is no usable library or a step fails. The caller holds the
    // target's library lock.
    static bool InstallLibrary(const QString& source, const QString& target);

    static QString MergeProgram();
    // Tests run another program in place of the merge tool ("" restores it).
    static void SetMergeProgramForTests(const QString& program);
    // Tests let another writer in at a named step: "downloaded" (before the
    // lock), "copy", "merge" and "replace" (under it). Empty: none.
    using StepHook = std::function<void(const char* step)>;
    static void SetStepHookForTests(StepHook hook);

    static const int kMergeTimeoutMs = 300000;
    // Apart from getTmpFile's codes, so a caller can tell a kept library
    // from a download that found no file name (-3).
    static const int kLibraryChanged = -4;
    static const int kLibraryBusy = -5;
    static const int kLibraryUnusable = -6;
};
