#include "sessionprocess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The child first copies the descriptors it keeps up here, above every place
// it then puts them, so that putting one never overwrites another.
constexpr int kAside = 10;
// The descriptors the program gets: standard input, output, error and the
// extra ones.
constexpr int kGiven = 3 + SessionProcess::Descriptors::kMostExtra;
// Where the child keeps the pipe that tells a failed exec (closed by a
// successful one), above them.
constexpr int kExecReport = kGiven;
// The highest descriptor the child closes one by one where the kernel cannot
// close a range.
constexpr rlim_t kMostDescriptors = 1 << 20;

// From here on, in the child: async-signal-safe calls only.

[[noreturn]] void childFails(int report)
{
    const int err = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &err, sizeof err);
    ::_exit(127);
}

void closeFrom(int first, int end)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0)
        return;
#endif
    for (int fd = first; fd < end; ++fd)
        ::close(fd);
}

[[noreturn]] void runChild(const char* program, char* const* argv, const SessionProcess::Descriptors& fds,
                           int report, int closeEnd)
{
    // No controlling terminal and no process group of the starter's: a
    // hang-up or a signal to either passes this program by.
    ::setsid();
    // Whatever the starter catches or ignores, the program starts with
    // every signal at its default action; all are blocked until then, so
    // no handler of the starter's runs here.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
            ::sigaction(signalNumber, &byDefault, nullptr);
    }

    const int aside = ::fcntl(report, F_DUPFD_CLOEXEC, kAside);
    if (aside < 0)
        childFails(report);
    const int source[kGiven] = {fds.input, fds.output, fds.error, fds.extra[0], fds.extra[1]};
    int kept[kGiven];
    for (int i = 0; i < kGiven; ++i) {
        kept[i] = -1;
        if (source[i] >= 0 && (kept[i] = ::fcntl(source[i], F_DUPFD, kAside)) < 0)
            childFails(aside);
    }
    for (int i = 0; i < kGiven; ++i) {
        if (kept[i] < 0)
            ::close(i);
        else if (::dup2(kept[i], i) < 0)
            childFails(aside);
    }
    if (::dup3(aside, kExecReport, O_CLOEXEC) < 0)
        childFails(aside);
    closeFrom(kExecReport + 1, closeEnd);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, environ);
    childFails(kExecReport);
}

// The child between the starter and the program: it starts the program and
// tells the starter its process id (or why there is none), then ends, so
// the program is nobody's child the starter has to wait for. It forks with
// _Fork(): fork() runs the fork handlers libraries registered, which is
// nothing a child of a program with threads may do.
[[noreturn]] void runMiddle(const char* program, char* const* argv, const SessionProcess::Descriptors& fds,
                            int report, int tell, int closeEnd)
{
    const pid_t pid = ::_Fork();
    if (pid == 0)
        runChild(program, argv, fds, report, closeEnd);
    const qint64 told = pid > 0 ? qint64(pid) : -qint64(errno);
    [[maybe_unused]] const ssize_t written = ::write(tell, &told, sizeof told);
    ::_exit(0);
}

bool readWhole(int fd, void* data, std::size_t size)
{
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= std::size_t(got);
    }
    return true;
}

} // namespace

qint64 SessionProcess::Start(const QByteArray& program, const QList<QByteArray>& arguments, const Descriptors& fds,
                             QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return qint64(-1);
    };
    if (!program.startsWith('/') || arguments.isEmpty() || fds.input < 0 || fds.output < 0 || fds.error < 0)
        return fail(QStringLiteral("no program, argument list or standard descriptors given"));

    // Made here: the children may not allocate.
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    struct rlimit files = {};
    const rlim_t limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : kMostDescriptors;
    const int closeEnd = int(limit == RLIM_INFINITY || limit > kMostDescriptors ? kMostDescriptors : limit);

    // The middle child tells the program's process id on one pipe, the
    // program why it could not be run on the other.
    int report[2];
    int tell[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (::pipe2(tell, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return fail(QStringLiteral("no pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t middle = ::fork();
    if (middle == 0)
        runMiddle(program.constData(), argv.data(), fds, report[1], tell[1], closeEnd);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(report[1]);
    ::close(tell[1]);
    if (middle < 0) {
        ::close(report[0]);
        ::close(tell[0]);
        return fail(QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(forkError))));
    }
    qint64 pid = 0;
    const bool told = readWhole(tell[0], &pid, sizeof pid);
    ::close(tell[0]);
    // Then nothing more once the program runs (its exec closed the pipe),
    // or why it could not be run.
    int childError = 0;
    const bool failed = told && pid > 0 && readWhole(report[0], &childError, sizeof childError);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!told || pid <= 0)
        return fail(QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(told ? int(-pid) : EIO))));
    if (failed)
        return fail(QStringLiteral("%1 could not be started: %2")
                        .arg(QString::fromLocal8Bit(program), QString::fromLocal8Bit(std::strerror(childError))));
    return pid;
}
