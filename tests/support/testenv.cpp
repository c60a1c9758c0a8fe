/*
 * Checks that the process runs in the isolated test environment and only then hands out its
 * directories, file helpers and fake programs. isolationProblem judges an environment snapshot,
 * isIsolated applies it to the process's own environment, and requireIsolation aborts on failure.
 * env() calls that check before each lookup, so root(), home(), configDir(), fakeBinDir() and
 * writeFile() all stop the process outside the environment. The fake programs share one log file
 * with one tab-separated line per call, which fakeCalls() parses. Each fake's side files (.stdout,
 * .status, .capture-stdin, .stdin) sit beside it in fakeBinDir().
 */
#include "testenv.h"

#include "quillon_build_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QtGlobal>

namespace {

// True when `path` is `root` itself or lies below it (both resolved).
bool isBelow(const QString& path, const QString& root)
{
    // Canonical paths resolve symlinks and "..", so a HOME that is a link leading out of the root
    // does not count as below it. A path that does not exist canonicalises to empty and is
    // refused.
    const QString p = QFileInfo(path).canonicalFilePath();
    const QString r = QFileInfo(root).canonicalFilePath();
    if (p.isEmpty() || r.isEmpty())
        return false;
    // The added slash keeps a sibling with a longer name out: for root /t/a, /t/a/b passes but
    // /t/ab fails.
    return p == r || p.startsWith(r + QLatin1Char('/'));
}

// Appends a slash only when there is none, so "x" and "x/" both become "x/".
QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

QString TestEnv::isolationProblem(const QProcessEnvironment& env)
{
    const QString root = env.value(QStringLiteral("QUILLON_TEST_ROOT"));
    if (root.isEmpty())
        return QStringLiteral("QUILLON_TEST_ROOT is not set");
    // A missing root, or one that is a file, is refused before HOME is compared with it.
    if (!QFileInfo(root).isDir())
        return QStringLiteral("QUILLON_TEST_ROOT %1 is not a directory").arg(root);
    const QString home = env.value(QStringLiteral("HOME"));
    // An empty HOME is refused outright instead of falling back to anything.
    if (home.isEmpty() || !isBelow(home, root))
        return QStringLiteral("HOME \"%1\" is not under QUILLON_TEST_ROOT %2").arg(home, root);
    // Unset XDG variables fall back to HOME, which is checked above.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString value = env.value(QString::fromLatin1(name));
        // Only XDG variables that are set are checked, and each one that is set must lie under the
        // root like HOME.
        if (!value.isEmpty() && !isBelow(value, root))
            return QStringLiteral("%1 \"%2\" is not under QUILLON_TEST_ROOT %3")
                .arg(QString::fromLatin1(name), value, root);
    }
    return QString();
}

bool TestEnv::isIsolated(QString* reason)
{
    // Reads the process environment as it is at the time of the call, so later changes to it are
    // seen by the next check.
    const QString problem = isolationProblem(QProcessEnvironment::systemEnvironment());
    if (reason)
        *reason = problem;
    return problem.isEmpty();
}

void TestEnv::requireIsolation()
{
    QString reason;
    // qFatal ends the process, so no test code after this runs in an environment that failed the
    // check.
    if (!isIsolated(&reason))
        qFatal("refusing to run outside tests/run-isolated: %s", qPrintable(reason));
}

QString TestEnv::env(const char* name)
{
    requireIsolation();
    return qEnvironmentVariable(name);
}

QString TestEnv::root() { return env("QUILLON_TEST_ROOT"); }
QString TestEnv::home() { return env("HOME"); }
QString TestEnv::configHome() { return env("XDG_CONFIG_HOME"); }
QString TestEnv::cacheHome() { return env("XDG_CACHE_HOME"); }
QString TestEnv::tmpDir() { return env("TMPDIR"); }

QString TestEnv::configDir()
{
    // Falls back as XDG does: with XDG_CONFIG_HOME unset and HOME=/r/h, the result is
    // /r/h/.config/fcitx-quillon/.
    QString base = configHome();
    if (base.isEmpty())
        base = home() + QStringLiteral("/.config");
    return withSlash(base) + QStringLiteral("fcitx-quillon/");
}

// These come from build-config macros fixed at compile time and do no isolation check.
QString TestEnv::dataDir() { return QStringLiteral(QUILLON_DATA_DIR); }
QString TestEnv::binDir() { return QStringLiteral(QUILLON_BIN_DIR); }
QString TestEnv::program(const QString& installedName) { return binDir() + installedName; }
// The trailing slash lets callers append file names directly.
QString TestEnv::pkiDir() { return withSlash(QStringLiteral(QUILLON_TEST_PKI_DIR)); }
QString TestEnv::sourceDir() { return withSlash(QStringLiteral(QUILLON_TEST_SOURCE_DIR)); }
QString TestEnv::buildDir() { return withSlash(QStringLiteral(QUILLON_TEST_BUILD_DIR)); }
QString TestEnv::stageDir() { return withSlash(QStringLiteral(QUILLON_TEST_STAGE_DIR)); }

QString TestEnv::debianArchitecture()
{
    // The system's dpkg by its path: a test's fake programs may stand first
    // in PATH.
    QProcess dpkg;
    dpkg.start(QStringLiteral("/usr/bin/dpkg"), {QStringLiteral("--print-architecture")});
    // A failed start, the 30 s timeout, a crash or a nonzero exit all give an empty string.
    // Otherwise the output's trailing newline is trimmed off.
    if (!dpkg.waitForFinished(30000) || dpkg.exitStatus() != QProcess::NormalExit || dpkg.exitCode() != 0)
        return QString();
    return QString::fromLatin1(dpkg.readAllStandardOutput()).trimmed();
}

bool TestEnv::writeFile(const QString& path, const QByteArray& data)
{
    requireIsolation();
    // mkpath creates every missing parent and also succeeds when they already exist.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and renames it over `path` on commit, so readers never
    // see a half-written file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // On a short write commit is never reached, and the uncommitted temporary file is discarded,
    // leaving any earlier file in place.
    return file.write(data) == data.size() && file.commit();
}

QByteArray TestEnv::readFile(const QString& path, bool* ok)
{
    // readFile does no isolation check, so it can also read files such as those under /proc.
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    // An empty file and an unreadable one both give an empty array; only *ok tells them apart.
    return opened ? file.readAll() : QByteArray();
}

int TestEnv::openFlags(qint64 pid, const QString& fd)
{
    const QByteArray info = readFile(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
    for (const QByteArray& line : info.split('\n')) {
        if (line.startsWith("flags:")) {
            bool octal = false;
            // The fdinfo "flags:" value is octal: "flags:\t0100002" gives 32770.
            const int flags = line.mid(6).trimmed().toInt(&octal, 8);
            // Only the first "flags:" line counts. Text that does not parse as octal gives -1, as
            // does a missing fdinfo file.
            return octal ? flags : -1;
        }
    }
    return -1;
}

bool TestEnv::writeConfigFile(const QString& relativePath, const QByteArray& data)
{
    // configDir() ends in a slash, so "config.ini" lands at .../fcitx-quillon/config.ini.
    return writeFile(configDir() + relativePath, data);
}

QByteArray TestEnv::readConfigFile(const QString& relativePath, bool* ok)
{
    return readFile(configDir() + relativePath, ok);
}

QString TestEnv::fakeBinDir() { return env("QUILLON_TEST_FAKEBIN"); }
QString TestEnv::fakeLogPath() { return env("QUILLON_TEST_FAKE_LOG"); }

QList<FakeCall> TestEnv::fakeCalls()
{
    QList<FakeCall> calls;
    // Before any call, or after clearFakeCalls(), the log is missing and the result is empty.
    const QByteArray log = readFile(fakeLogPath());
    const QList<QByteArray> lines = log.split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        FakeCall call;
        // Each non-empty line yields at least one field, so takeFirst always has one to take. It
        // is the basename the fake was called under.
        call.program = fields.takeFirst();
        call.args = fields;
        calls.append(call);
    }
    return calls;
}

QList<FakeCall> TestEnv::fakeCalls(const QString& program)
{
    QList<FakeCall> calls;
    for (const FakeCall& call : fakeCalls()) {
        if (call.program == program)
            calls.append(call);
    }
    return calls;
}

void TestEnv::clearFakeCalls()
{
    // The next fake call recreates the log through the shell's ">>".
    QFile::remove(fakeLogPath());
}

bool TestEnv::validFakeName(const QString& name)
{
    // Rejects names that would leave fakeBinDir or replace "fake-program", the shared target that
    // plain fakes link to.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..") && name != QLatin1String("fake-program");
}

bool TestEnv::installFakeProgram(const QString& name, const QString& shellScript)
{
    if (!validFakeName(name))
        return false;
    QString body = shellScript;
    // Drops the script's own "#!" line because the wrapper's "#!/bin/sh" must come first. Without
    // a newline, indexOf gives -1 and mid(0) keeps the whole text, which sh then reads as a
    // comment.
    if (body.startsWith(QLatin1String("#!")))
        body = body.mid(body.indexOf(QLatin1Char('\n')) + 1);
    // The prologue logs the basename and every argument, joined by real tab characters, as one
    // line. When QUILLON_TEST_FAKE_LOG is unset, that line goes to /dev/null.
    const QString script = QStringLiteral(
        "#!/bin/sh\n"
        "line=$(basename \"$0\")\n"
        "for a in \"$@\"; do line=\"$line\t$a\"; done\n"
        "printf '%s\\n' \"$line\" >> \"${QUILLON_TEST_FAKE_LOG:-/dev/null}\"\n")
        + body;
    const QString path = fakeBinDir() + QLatin1Char('/') + name;
    // Never write through the wrapper's symlinks into the shared fake.
    QFile::remove(path);
    if (!writeFile(path, script.toUtf8()))
        return false;
    // Mode rwxr-x---: owner read/write/execute, group read/execute.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                     | QFile::ReadGroup | QFile::ExeGroup);
}

bool TestEnv::ensurePlainFake(const QString& name)
{
    if (!validFakeName(name))
        return false;
    const QString path = fakeBinDir() + QLatin1Char('/') + name;
    // QFileInfo::exists follows links and is false for a dangling one, hence the separate
    // isSymLink test. Any existing entry, whether a plain fake or a custom script, is kept.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        return true;
    // The relative target resolves inside fakeBinDir, to the shared fake-program beside the link.
    return QFile::link(QStringLiteral("fake-program"), path);
}

bool TestEnv::setFakeProgramOutput(const QString& name, const QByteArray& out, int exitStatus)
{
    if (!ensurePlainFake(name))
        return false;
    const QString base = fakeBinDir() + QLatin1Char('/') + name;
    // The status is written in decimal with a newline, e.g. 3 becomes "3\n", in name.status next
    // to name.stdout.
    return writeFile(base + QStringLiteral(".stdout"), out)
        && writeFile(base + QStringLiteral(".status"), QByteArray::number(exitStatus) + '\n');
}

bool TestEnv::captureFakeStdin(const QString& name)
{
    if (!ensurePlainFake(name))
        return false;
    // An empty marker file; only its existence matters.
    return writeFile(fakeBinDir() + QLatin1Char('/') + name + QStringLiteral(".capture-stdin"), QByteArray());
}

QByteArray TestEnv::fakeStdin(const QString& name)
{
    // Gives an empty array while nothing has been captured.
    return readFile(fakeBinDir() + QLatin1Char('/') + name + QStringLiteral(".stdin"));
}
