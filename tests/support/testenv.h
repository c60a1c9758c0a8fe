#pragma once
// The per-test environment that tests/run-isolated prepares: fresh HOME,
// XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR below QUILLON_TEST_ROOT, and a
// directory of fake external programs first on PATH that record their calls.
//
// Every accessor refuses (qFatal) to work outside that environment, so a test
// started by hand can never touch the real user's files.

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One recorded call of a fake program.
struct FakeCall {
    QString program;    // the name it was called under, e.g. "sudo"
    QStringList args;
};

class TestEnv {
public:
    // Empty when `env` is an isolated test environment, else the reason why not.
    static QString isolationProblem(const QProcessEnvironment& env);
    static bool isIsolated(QString* reason = nullptr);
    // Aborts the process with a message unless isolated.
    static void requireIsolation();

    // Fresh per-test directories (no trailing slash).
    static QString root();
    static QString home();
    static QString configHome();
    static QString cacheHome();
    static QString tmpDir();
    // The programs' configuration directory: XDG_CONFIG_HOME + "/fcitx-quillon/".
    static QString configDir();

    // Build-tree locations (with trailing slash where the programs expect one).
    static QString dataDir();               // staged installation directory (QUILLON_DATA_DIR)
    static QString binDir();                // staged programs (QUILLON_BIN_DIR)
    static QString program(const QString& installedName);   // binDir() + name
    static QString pkiDir();                // dev-ca.pem, dev-server.*, other-ca.pem, other-server.*
    static QString sourceDir();             // the tests/ source directory
    static QString buildDir();
    static QString stageDir();
    // This machine's architecture as Debian names it ("amd64", "arm64", ...),
    // from the system's own dpkg; what the build writes into updater.ini.
    static QString debianArchitecture();

    // Writes `data`, creating missing parent directories; false on any failure.
    static bool writeFile(const QString& path, const QByteArray& data);
    // Whole file; empty (and *ok false) when it cannot be read.
    static QByteArray readFile(const QString& path, bool* ok = nullptr);
    // The flags a process's open descriptor `fd` was opened with
    // (/proc/<pid>/fdinfo: O_ACCMODE and the rest); -1 when unknown.
    static int openFlags(qint64 pid, const QString& fd);
    // Same, relative to configDir().
    static bool writeConfigFile(const QString& relativePath, const QByteArray& data);
    static QByteArray readConfigFile(const QString& relativePath, bool* ok = nullptr);

    // Fake programs (sudo, dpkg, rpm, fcitx-configtool, xdg-open, killall are
    // installed by the wrapper; others on request).
    static QString fakeBinDir();
    static QString fakeLogPath();
    static QList<FakeCall> fakeCalls();
    static QList<FakeCall> fakeCalls(const QString& program);
    static void clearFakeCalls();
    // A fake `name` running `shellScript` with /bin/sh after recording its call
    // (a leading "#!" line of the script is dropped). Replaces an existing fake.
    static bool installFakeProgram(const QString& name, const QString& shellScript);
    // A plain recording fake (as the wrapper's) for `name`, printing `out` and
    // exiting with `exitStatus`; creates the fake when missing.
    static bool setFakeProgramOutput(const QString& name, const QByteArray& out, int exitStatus = 0);
    // From now on the plain fake `name` appends its standard input to a file
    // that fakeStdin() returns (all calls concatenated).
    static bool captureFakeStdin(const QString& name);
    static QByteArray fakeStdin(const QString& name);

private:
    static QString env(const char* name);
    static bool validFakeName(const QString& name);
    static bool ensurePlainFake(const QString& name);
};
