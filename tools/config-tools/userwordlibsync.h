#pragma once

#include <QString>

#include <functional>

// The synchronisation of the user's word library with the server when the
// user logs in or out. The runs block their (worker) thread, touch no widget
// and only read the store; the main window starts them and tells the engine
// to reload afterwards.
class UserWordlibSync {
public:
    // Result of a logout run when there is no library to send.
    static const int kNoLibrary = 1;

    // The library of `loginId` (empty: the library of the logged-out state).
    static QString LibraryPath(const QString& loginId);

    // Asked before every step of a login run and while it waits for another
    // program that has the library; false once nobody wants the run any
    // more (the user left the window). The run then starts nothing new (no
    // request, no wait), and ends a wait for another program at once; the
    // step under way (a request within its bound, a replacement under the
    // lock) ends as it would have. The library is never left half-written:
    // it is only ever replaced whole.
    using KeepGoing = std::function<bool()>;

    // Login: sends the local library, then takes the server's copy. When the
    // server holds a different copy (710) the two are merged and the merge
    // is sent back, so no word of either is lost. 0 on success. No wait for
    // another program that has the library lasts longer than
    // LibraryLock::kUserWaitMs: the server's copy then waits for the next
    // synchronisation and the local library stays as it is. A library that
    // fails the validity test is not sent (said in the tool log) and, like
    // one without words, gets the server's copy, a damaged one only once it
    // is kept aside as ".damaged"; one the test cannot judge (it cannot be
    // read) is neither sent nor replaced. The result is then the upload's
    // refusal (see NotSentText).
    static int UpdateUserWordlib(const QString& libraryPath, const QString& loginId,
                                 const KeepGoing& keepGoing = KeepGoing());
    // Logout: sends the library of the logged-out state; a different copy
    // on the server (710) is merged in and the merge sent again. 0 on
    // success, kNoLibrary without a library, else the failing step's code;
    // when that step was the library's lock, its reason in `lockError`.
    static int QuitUploadUserlib(QString* lockError = nullptr);

    // The tool log line for a logout run's result (and the lock's reason).
    static QString LogoutLogLine(int result, const QString& lockError = QString());
    // What the user and the tool log are told when a run's result is that
    // the library was not sent because it fails the validity test or could
    // not be read for it; "" for every other result.
    static QString NotSentText(int result);

    // The server codes the runs react to.
    static const int kRetryUpload = 701;
    static const int kNoServerCopy = 705;
    static const int kServerCopyDiffers = 710;
    // A step that was not started because the run is no longer wanted.
    static const int kGivenUp = -7;
};
