/*
 * Runs a test's helper work in a forked child and talks to it over two pipes. The child writes one
 * report line on the report pipe, then blocks on the go pipe until the test writes a byte or the
 * pipe's write end closes. The constructor returns only after reading that line, so report() is
 * ready at once. finish() writes the go byte and reaps the child, kill() sends SIGKILL and reaps
 * it, and the destructor kills whatever is left. The Start/Finish form is built on the pausing
 * form by pausing once between the two functions.
 */
#include "forkedholder.h"

#include "librarylock.h"

#include <QLockFile>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits for the test's go; false when the test is gone instead.
bool ReadGo(int fd)
{
    char c;
    ssize_t n;
    // Retries reads cut short by a signal. End of file means every write end is closed, as when
    // the test's process has ended; that, or an error, gives false, so the child exits with status
    // 1.
    do {
        n = ::read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

} // namespace

ForkedHolder::ForkedHolder(const Start& start, const Finish& finish)
    : ForkedHolder(Pausing(), [start, finish](const Pause& pause) {
          // Start's line becomes the report. Finish runs only if the go came, and a missing Finish
          // counts as success.
          return pause(start()) && (!finish || finish());
      })
{
}

std::unique_ptr<ForkedHolder> ForkedHolder::PausingIn(const Run& run)
{
    // Built with new because the Pausing constructor is private, where std::make_unique cannot
    // reach it.
    return std::unique_ptr<ForkedHolder>(new ForkedHolder(Pausing(), run));
}

ForkedHolder::ForkedHolder(Pausing, const Run& run)
{
    int report[2];
    int go[2];
    // On a failed pipe the holder stays unstarted, with m_pid -1 and an empty report; kill() then
    // returns true and finish() false.
    if (::pipe(report) != 0)
        return;
    if (::pipe(go) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(report[0]);
        ::close(go[1]);
        bool paused = false;
        bool went = false;
        // Only the first call reports and waits; later calls return the go already seen. Closing
        // the report end right after the line lets the parent's read loop end even without a
        // newline.
        const Pause pause = [&](const QByteArray& reported) {
            if (paused)
                return went;
            paused = true;
            const QByteArray line = reported + '\n';
            (void)!::write(report[1], line.constData(), size_t(line.size()));
            ::close(report[1]);
            went = ReadGo(go[0]);
            return went;
        };
        const bool done = run(pause);
        // The parent always gets a line, and the child still waits for finish() or kill() like any
        // other.
        if (!paused)
            pause("ended");
        // Only the kernel ends the child without a go: no exit handlers of
        // the test's process run in it.
        ::_exit(went && done ? 0 : 1);
    }
    ::close(report[1]);
    ::close(go[0]);
    if (m_pid < 0) {
        ::close(report[0]);
        ::close(go[1]);
        return;
    }
    m_go = go[1];
    char c;
    ssize_t n;
    // Reads byte by byte up to the first newline, retrying after EINTR; end of file also stops it
    // and keeps what came. The newline itself is not kept.
    while ((n = ::read(report[0], &c, 1)) == 1 || (n < 0 && errno == EINTR)) {
        if (n == 1 && c == '\n')
            break;
        if (n == 1)
            m_report += c;
    }
    ::close(report[0]);
}

ForkedHolder::~ForkedHolder()
{
    kill();
    if (m_go >= 0)
        ::close(m_go);
}

bool ForkedHolder::wait(int* status)
{
    pid_t got;
    do {
        got = ::waitpid(m_pid, status, 0);
    } while (got < 0 && errno == EINTR);
    // Cleared whatever waitpid returned, so a later kill() or the destructor never touches that
    // pid again.
    m_pid = -1;
    return got > 0;
}

bool ForkedHolder::finish()
{
    // Nothing is written when the child was never started, is already reaped, or the go end is
    // gone.
    if (m_pid <= 0 || m_go < 0)
        return false;
    const char go = 'g';
    if (::write(m_go, &go, 1) != 1)
        return false;
    int status = 0;
    // True only for a normal exit with status 0: the go arrived and the work returned true.
    return wait(&status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ForkedHolder::kill()
{
    // A pid of -1 (never started or already reaped) counts as gone.
    if (m_pid <= 0)
        return m_pid < 0;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    return wait(&status);
}

std::unique_ptr<ForkedHolder> ForkedHolder::HoldingLibraryLock(const QString& library)
{
    return std::make_unique<ForkedHolder>([library] {
        // The child's to the end: the kernel releases the lock with it.
        auto* lock = new LibraryLock(library);
        // An empty report tells the test the lock was not acquired within
        // LibraryLock::kUserWaitMs.
        return lock->Acquire(LibraryLock::kUserWaitMs) ? QByteArray("held") : QByteArray();
    });
}

std::unique_ptr<ForkedHolder> ForkedHolder::HoldingSettingsLock(const QString& file)
{
    return PausingIn([file](const Pause& pause) {
        QLockFile lock(file + QStringLiteral(".lock"));
        // tryLock(0) does not wait: a lock held elsewhere reports "not held" at once, and the
        // child exits with 1 after the go.
        if (!lock.tryLock(0)) {
            pause("not held");
            return false;
        }
        // Released, and its file removed, once the test lets it finish.
        return pause("held");
    });
}
