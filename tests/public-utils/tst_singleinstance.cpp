// One instance per user, checked with real processes (quillon_utils_probe).
#include "signalprocess.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text every start passes here. Checks look for it whole in a trimmed "received:" line, so it
// must stay one line of Latin-1 text.
const char* const kMessage = "has other process exist";

} // namespace

// Each test runs the probe in "single" mode as separate processes that share one fresh
// XDG_RUNTIME_DIR, so the lock and socket files each test makes can be listed and don't carry over
// to the next test.
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondStartHandsOverItsMessage();
    void staleLockAndSocketOfKilledInstance();
    void unansweredMessageTimesOut();
    void appsAndUsersDoNotMix();
    void workDirectoryWhenNoRuntimeDir();
    void workDirectoryOfAnotherUser();
    void leftInstanceLetsTheNextStartIn();

private:
    // Starts the probe; `wait` for its "primary" line when it should become the first.
    QProcess* start(const QString& appId, const QString& message, int timeoutMs = 5000);
    // Reads whole output lines until one equals `line`. It stops early once the process has ended
    // and nothing is left to read. On failure it logs every line seen and drains stderr into the
    // warning.
    bool waitForLine(QProcess& p, const QByteArray& line, int timeoutMs = 15000);
    // Runs a second start to its end: exit code and output.
    int runSecond(const QString& appId, const QString& message, QByteArray* out, int timeoutMs = 5000);

    // Rebuilt in each init(); a test may edit it (for example drop XDG_RUNTIME_DIR) before its
    // first start(), and every later start() in that test uses the edited copy.
    QProcessEnvironment m_env;
    // Replacing the pointer in init() destroys the previous directory along with its lock and
    // socket files.
    std::unique_ptr<QTemporaryDir> m_runtime;
    // Owns every probe; the QProcess* handed out by start() stay valid while the vector grows,
    // because only the unique_ptrs move.
    std::vector<std::unique_ptr<QProcess>> m_started;
};

void TestSingleInstance::initTestCase()
{
    TestEnv::requireIsolation();
}

void TestSingleInstance::init()
{
    // QTemporaryDir replaces the XXXXXX with a unique suffix, so each test gets its own empty
    // runtime directory.
    m_runtime = std::make_unique<QTemporaryDir>(TestEnv::tmpDir() + QStringLiteral("/rt-XXXXXX"));
    QVERIFY(m_runtime->isValid());
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
}

void TestSingleInstance::cleanup()
{
    // First instances never exit on their own, so survivors are killed here. Waiting for them
    // keeps a running QProcess from being destroyed.
    for (auto& p : m_started) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
    m_started.clear();
}

QProcess* TestSingleInstance::start(const QString& appId, const QString& message, int timeoutMs)
{
    m_started.push_back(std::make_unique<QProcess>());
    QProcess* p = m_started.back().get();
    p->setProcessEnvironment(m_env);
    // Keeps stderr out of stdout, so line matching and runSecond's output see only the probe's own
    // result lines.
    p->setProcessChannelMode(QProcess::SeparateChannels);
    // The probe gets its mode, the app id, the message, and the reply timeout in milliseconds as
    // text.
    p->start(QStringLiteral(QUILLON_UTILS_PROBE),
             {QStringLiteral("single"), appId, message, QString::number(timeoutMs)});
    return p;
}

bool TestSingleInstance::waitForLine(QProcess& p, const QByteArray& line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        while (p.canReadLine()) {
            // Trimming drops the newline, so lines compare whole. A line of 70003 bytes is still
            // one line.
            const QByteArray got = p.readLine().trimmed();
            seen += got + ' ';
            if (got == line)
                return true;
        }
        // Once the process is gone and its buffer is empty, waiting longer cannot bring the line,
        // so this gives up before the deadline.
        if (p.state() == QProcess::NotRunning && !p.canReadLine())
            break;
        // The wait is clamped to 1..200 ms. With 1500 ms left it waits 200 ms; with 50 ms left, 50
        // ms; with 0 left, 1 ms. It never passes 0 or -1, and -1 would wait without end.
        p.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
    }
    qWarning("expected \"%s\", saw: %s stderr: %s", line.constData(), seen.constData(),
             p.readAllStandardError().constData());
    return false;
}

int TestSingleInstance::runSecond(const QString& appId, const QString& message, QByteArray* out, int timeoutMs)
{
    QProcess* p = start(appId, message, timeoutMs);
    if (!p->waitForFinished(60000))
        return -1;  // killed in cleanup()
    *out = p->readAllStandardOutput().trimmed();
    // A crash or signal gives -2, and a hang gives -1, so neither can be mistaken for probe codes
    // such as 0 ("sent") or 2 ("no-answer").
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
}

void TestSingleInstance::secondStartHandsOverItsMessage()
{
    const QString app = QStringLiteral("quillon-config-tools");
    QProcess* first = start(app, QString::fromLatin1(kMessage));
    // The second start must wait for "primary"; otherwise both would race to become the first.
    QVERIFY(waitForLine(*first, "primary"));

    QByteArray out;
    QCOMPARE(runSecond(app, QString::fromLatin1(kMessage), &out), 0);
    QCOMPARE(out, QByteArray("sent"));
    QVERIFY(waitForLine(*first, QByteArray("received:") + kMessage));

    // Any text arrives whole, also a long one.
    const QString longText = QString(70000, QLatin1Char('x')) + QStringLiteral("末");
    QCOMPARE(runSecond(app, longText, &out), 0);
    QVERIFY(waitForLine(*first, "received:" + longText.toUtf8()));
    QCOMPARE(first->state(), QProcess::Running);

    // Lock and socket are private to the user.
    const QStringList names = QDir(m_runtime->path()).entryList(QDir::System | QDir::Files | QDir::Hidden);
    const QString uid = QString::number(::geteuid());
    // The file name is appId-euid, for example "quillon-config-tools-1000.lock" for uid 1000.
    QVERIFY2(names.contains(app + "-" + uid + ".lock"), qPrintable(names.join(' ')));
    QVERIFY2(names.contains(app + "-" + uid + ".sock"), qPrintable(names.join(' ')));
}

void TestSingleInstance::staleLockAndSocketOfKilledInstance()
{
    const QString app = QStringLiteral("quillon-daemon-fcitx");
    QProcess* first = start(app, QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*first, "primary"));
    first->kill();  // SIGKILL: nothing is cleaned up
    QVERIFY(first->waitForFinished(10000));
    const QString stem = m_runtime->path() + "/" + app + "-" + QString::number(::geteuid());
    // Both files outlive the SIGKILL, so the next start must get past stale files rather than just
    // an empty directory.
    QVERIFY(QFileInfo::exists(stem + ".lock"));
    QVERIFY(QFileInfo::exists(stem + ".sock"));

    // The next start takes over instead of waiting for the dead one.
    QProcess* next = start(app, QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*next, "primary"));
    QByteArray out;
    QCOMPARE(runSecond(app, QStringLiteral("hello again"), &out), 0);
    QCOMPARE(out, QByteArray("sent"));
    QVERIFY(waitForLine(*next, "received:hello again"));
}

void TestSingleInstance::unansweredMessageTimesOut()
{
    const QString app = QStringLiteral("frozen-app");
    QProcess* first = start(app, QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*first, "primary"));
    // A stopped process still has its socket open, so the second start can connect but never gets
    // a reply.
    SignalProcess(first->processId(), SIGSTOP);  // alive but not answering
    QByteArray out;
    // The 300 ms reply timeout keeps the test short. The probe reports the timeout as exit code 2
    // with "no-answer".
    const int code = runSecond(app, QString::fromLatin1(kMessage), &out, 300);
    SignalProcess(first->processId(), SIGCONT);
    QCOMPARE(code, 2);
    QCOMPARE(out, QByteArray("no-answer"));
}

void TestSingleInstance::appsAndUsersDoNotMix()
{
    QProcess* tool = start(QStringLiteral("app-one"), QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*tool, "primary"));
    // Another program of the same user is an instance of its own.
    QProcess* other = start(QStringLiteral("app-two"), QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*other, "primary"));
    // An id with path characters stays one file name in the runtime directory.
    QProcess* odd = start(QStringLiteral("../odd/app"), QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*odd, "primary"));
    // A naive join of "../odd/app" would have created an "odd" directory next to the runtime
    // directory.
    QVERIFY(!QFileInfo::exists(QFileInfo(m_runtime->path()).path() + "/odd"));
}

void TestSingleInstance::workDirectoryWhenNoRuntimeDir()
{
    // With no runtime directory, the files go under the cache home instead.
    m_env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString app = QStringLiteral("no-runtime-app");
    QProcess* first = start(app, QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*first, "primary"));
    QByteArray out;
    QCOMPARE(runSecond(app, QString::fromLatin1(kMessage), &out), 0);
    QCOMPARE(out, QByteArray("sent"));
    const QString work = TestEnv::cacheHome() + "/quillon/";
    QVERIFY(QFileInfo::exists(work + app + "-" + QString::number(::geteuid()) + ".lock"));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(work).constData(), &st) == 0);
    // Only the permission bits are compared: the work directory must be owner-only, 0700.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
}

// Another user took the shared work directory: one instance all the same,
// and the refusal is logged.
void TestSingleInstance::workDirectoryOfAnotherUser()
{
    m_env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QByteArray work = QFile::encodeName(TestEnv::cacheHome() + "/quillon");
    QVERIFY(QDir().mkpath(TestEnv::cacheHome() + "/quillon"));
    // As root the directory is handed to another uid; otherwise it is made world-writable. Either
    // way it is no longer this user's alone.
    if (::geteuid() == 0)
        QCOMPARE(::chown(work.constData(), 54321, 54321), 0);
    else
        QCOMPARE(::chmod(work.constData(), 0777), 0);
    const QString app = QStringLiteral("taken-workdir-app");
    QProcess* first = start(app, QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*first, "primary"));
    QByteArray out;
    QCOMPARE(runSecond(app, QString::fromLatin1(kMessage), &out), 0);
    QCOMPARE(out, QByteArray("sent"));
    QVERIFY(waitForLine(*first, QByteArray("received:") + kMessage));
    const QByteArray log = first->readAllStandardError();
    QVERIFY2(log.contains("refusing work directory"), log.constData());
    // The refused directory holds no lock, yet the second start still reached the first. The
    // single instance is kept without that directory.
    QVERIFY(!QFileInfo::exists(TestEnv::cacheHome() + "/quillon/" + app + "-" + QString::number(::geteuid()) + ".lock"));
}

// An instance that leaves (its window gone while its process finishes what
// the user left behind): the next start is the instance at once, though the
// one that left runs on, and later starts reach the new one only.
void TestSingleInstance::leftInstanceLetsTheNextStartIn()
{
    const QString app = QStringLiteral("quillon-config-tools");
    QProcess* first = start(app, QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*first, "primary"));
    // The probe takes its commands as lines on stdin.
    first->write("leave\n");
    QVERIFY(waitForLine(*first, "left"));

    QProcess* next = start(app, QString::fromLatin1(kMessage));
    QVERIFY(waitForLine(*next, "primary"));
    QByteArray out;
    QCOMPARE(runSecond(app, QStringLiteral("to the new one"), &out), 0);
    QCOMPARE(out, QByteArray("sent"));
    QVERIFY(waitForLine(*next, "received:to the new one"));
    QCOMPARE(first->state(), QProcess::Running);
    // Nothing on stdout shows the instance that left received none of the later messages.
    QCOMPARE(first->readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
