#pragma once
// A second process of the test, made with fork(): it does some work (makes
// and holds a file, say), reports one line to the test and then waits until
// the test lets it finish or kills it with SIGKILL, as a crash would. What
// it held is the kernel's to release then, exactly as for a real program.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

class ForkedHolder {
public:
    // Runs in the child; what it returns (one line) is the report.
    using Start = std::function<QByteArray()>;
    // Runs in the child once the test calls finish(); its result is the
    // child's exit status (true: 0).
    using Finish = std::function<bool()>;

    explicit ForkedHolder(const Start& start, const Finish& finish = Finish());

    // A child that stops in the middle of its work, where the work itself
    // says: `run` is handed a pause, which sends its line to the test as
    // the report and returns true once the test calls finish() (false when
    // the test is gone). The result of `run` is the child's exit status
    // (true: 0). A run that ends without pausing reports "ended".
    using Pause = std::function<bool(const QByteArray& line)>;
    using Run = std::function<bool(const Pause& pause)>;
    static std::unique_ptr<ForkedHolder> PausingIn(const Run& run);
    // Another program that holds `library`'s lock (LibraryLock), as a
    // writer of the library that is busy would; its report is "held" once
    // it does.
    static std::unique_ptr<ForkedHolder> HoldingLibraryLock(const QString& library);
    // Another program in the middle of a save of the settings file `file`:
    // it holds the lock every writer of the file takes ("<file>.lock", a
    // QLockFile) until the test lets it finish; its report is "held" once
    // it does.
    static std::unique_ptr<ForkedHolder> HoldingSettingsLock(const QString& file);
    ~ForkedHolder();  // a child still running is killed
    ForkedHolder(const ForkedHolder&) = delete;
    ForkedHolder& operator=(const ForkedHolder&) = delete;

    // The child's line; empty when it could not be started or sent none.
    QByteArray report() const { return m_report; }
    // Lets the child finish and waits for it; true when its Finish did.
    bool finish();
    // SIGKILL, then waits for it; true once it is gone.
    bool kill();

private:
    struct Pausing {};
    ForkedHolder(Pausing, const Run& run);
    bool wait(int* status);

    pid_t m_pid = -1;
    int m_go = -1;  // write end: one byte lets the child finish
    QByteArray m_report;
};
