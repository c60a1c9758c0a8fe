// The package installer against fake sudo, dpkg and rpm: the command line,
// the password (only on sudo's standard input, only in answer to a prompt),
// retries, cancelling, the output markers and the exit status, the MD5
// check right before the installation, output however much and however
// cut, the wait for an installation's end on the program's way out (which
// never ends one that has its password, and closes the input of one that
// waits for a password nobody can give), a disk without room for the
// installation's files said at the start, an installation that outlives
// the program's objects, its
// pipes and a hang-up of its process group, one installation at a time
// until sudo ended by itself and, when sudo or its supervisor was ended,
// for as long as any process of it runs (never a second dpkg beside the
// first, its outcome as dpkg said it, never a failure that may not have
// been one, the end logged once), what the package's scripts leave running
// no part of it, one place for it per user whatever the start's environment
// or which name of the user's folder stands, each installation with files
// of its own beside the next, and looks that do not see each other. Also
// the package cache's rules and the update log.
#include "envoverride.h"
#include "fakeinstalltools.h"
#include "fulldisk.h"
#include "installationfolder.h"
#include "packagecache.h"
#include "installationprocesses.h"
#include "packageinstaller.h"
#include "signalprocess.h"
#include "testenv.h"
#include "updatelog.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Outcome = PackageInstaller::Outcome;

const QString kPassword = QStringLiteral("pa ss'w;$(touch pwned)");

// The outcome an installer's finished() or earlierEnded() told, the
// `index`th time.
Outcome outcomeOf(const QSignalSpy& spy, int index = 0)
{
    return qvariant_cast<Outcome>(spy.at(index).first());
}

QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// A package in the cache; returns its path.
QString writePackage(const QString& name, const QByteArray& data = QByteArrayLiteral("package bytes"))
{
    const QString path = PackageCache::DirPath() + name;
    return TestEnv::writeFile(path, data) ? path : QString();
}

// What the installations' folder holds.
QStringList installationFolderEntries()
{
    return QDir(InstallationFolder::Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Scripted answers to sudo's prompts; records how it was asked.
struct Answers {
    QStringList passwords;
    QList<bool> asked;
    PackageInstaller::PasswordProvider provider()
    {
        return [this](bool retry, QString& password) {
            asked << retry;
            if (passwords.isEmpty())
                return false;
            password = passwords.takeFirst();
            return true;
        };
    }
};

// Ends the installation's supervisor (killed by its process id, as the
// out-of-memory killer would), and waits until it is gone.
// Handles no events meanwhile: it may be called from within a question.
bool endSupervisor()
{
    const QList<qint64> supervisors = InstallationProcesses::Supervisors();
    if (supervisors.size() != 1 || SignalProcess(supervisors.first(), SIGKILL) != 0)
        return false;
    const QDeadlineTimer bound(60000);
    while (!InstallationProcesses::Supervisors().isEmpty()) {
        if (bound.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

struct Run {
    bool started = false;
    bool finished = false;
    bool ok = false;
    QString output;
};

Run install(PackageInstaller& installer, const QString& path, const QString& md5,
            const QString& osType = QStringLiteral("uos"))
{
    Run run;
    QSignalSpy done(&installer, &PackageInstaller::finished);
    QSignalSpy out(&installer, &PackageInstaller::output);
    run.started = installer.Start(path, md5, osType);
    if (run.started) {
        run.finished = done.count() > 0 || done.wait(60000);
        // Let the process end, so that later output is seen too.
        run.finished = QTest::qWaitFor([&] { return !installer.IsRunning(); }, 60000) && run.finished;
        run.ok = run.finished && outcomeOf(done) == Outcome::Succeeded;
    }
    for (const QList<QVariant>& chunk : out)
        run.output += chunk.first().toString();
    return run;
}

// One installer whose password provider answers sudo's prompts with
// `passwords` in turn, installing a package written for the occasion.
struct Installation {
    explicit Installation(const QStringList& passwords)
    {
        answers.passwords = passwords;
        installer.SetPasswordProvider(answers.provider());
    }
    Run Install(const QString& md5 = md5Of("package bytes"), const QString& name = QStringLiteral("quillon.deb"),
                const QString& osType = QStringLiteral("uos"))
    {
        return install(installer, writePackage(name), md5, osType);
    }
    PackageInstaller installer;
    Answers answers;
};

} // namespace

class TestPackageInstaller : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void passwordOnlyOnSudosInput();
    void wrongPasswordAsksAgain_data();
    void wrongPasswordAsksAgain();
    void cancelEndsTheWaitingSudo();
    void wayOutAwaitsTheEnd_data();
    void wayOutAwaitsTheEnd();
    void markers_data();
    void markers();
    void muchOutput_data();
    void muchOutput();
    void md5CheckBeforeInstalling_data();
    void md5CheckBeforeInstalling();
    void twoInstallationsInOneInstaller();
    void installationOutlivesItsProgram_data();
    void installationOutlivesItsProgram();
    void oneInstallationAtATime();
    void roomForTheInstallationsFiles_data();
    void roomForTheInstallationsFiles();
    void leftRunningIsNoInstallation_data();
    void leftRunningIsNoInstallation();
    void supervisorEndedDuringTheInstallation_data();
    void supervisorEndedDuringTheInstallation();
    void onePlacePerUser_data();
    void onePlacePerUser();
    void nextInstallationBeforeTheLastEndWasSeen();
    void lookingIsNoInstallation();

    void packageNames_data();
    void packageNames();
    void expectedMd5FromNewVersionInfo();
    void removeFilesKeepsDirectoriesAndProtectedFiles();
    void updateLogLines();
    void updateLogIsKeptSmall();
};

void TestPackageInstaller::cleanup()
{
    // A row that failed half-way leaves nothing held or stopped behind.
    FakeInstallTools::Release(QStringLiteral("dpkg"));
    FakeInstallTools::EndLeftRunning(QStringLiteral("dpkg"));
    for (const qint64 pid : InstallationProcesses::Supervisors())
        SignalProcess(pid, SIGCONT);
    QVERIFY(QTest::qWaitFor([] { return InstallationProcesses::All().isEmpty(); }, 60000));
    QVERIFY(!PackageInstaller::UnderWay());
}

void TestPackageInstaller::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(FakeInstallTools::Install(kPassword));
    // Never let a real sudo run a real dpkg.
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("sudo")),
             TestEnv::fakeBinDir() + QStringLiteral("/sudo"));
}

void TestPackageInstaller::init()
{
    QVERIFY(FakeInstallTools::Install(kPassword));
    TestEnv::clearFakeCalls();
    QDir(PackageCache::DirPath()).removeRecursively();
}

void TestPackageInstaller::commandLine_data()
{
    QTest::addColumn<QString>("osType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("option");

    QTest::newRow("dpkg") << "uos" << "quillon_1.1.0_arm64.deb" << "dpkg" << "-i";
    QTest::newRow("rpm on neokylin") << "neokylin" << "quillon-1.1.0.rpm" << "rpm" << "-Uvh";
    QTest::newRow("blank and quote stay one argument") << "uos" << "a b'c;$(id).deb" << "dpkg" << "-i";
    QTest::newRow("leading dash is no option") << "uos" << "-rf.deb" << "dpkg" << "-i";
}

void TestPackageInstaller::commandLine()
{
    QFETCH(QString, osType);
    QFETCH(QString, name);
    QFETCH(QString, tool);
    QFETCH(QString, option);

    Installation inst({kPassword});
    const Run run = inst.Install(md5Of("package bytes"), name, osType);
    const QString path = PackageCache::DirPath() + name;
    QVERIFY2(run.started, qPrintable(inst.installer.ErrorString()));
    QVERIFY(run.ok);

    const QStringList expectedSudo{QStringLiteral("-S"), tool, option, path};
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")), QList<QStringList>{expectedSudo});
    QCOMPARE(FakeInstallTools::Calls(tool), QList<QStringList>{(QStringList{option, path})});
    QVERIFY(!QFileInfo::exists(TestEnv::home() + QStringLiteral("/pwned")));
}

void TestPackageInstaller::passwordOnlyOnSudosInput()
{
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "正在解压 quillon\n", "", 0));
    Installation inst({kPassword});
    const Run run = inst.Install();
    QVERIFY(run.ok);

    QCOMPARE(inst.answers.asked, QList<bool>{false});
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
    QVERIFY2(FakeInstallTools::Leaks().isEmpty(), FakeInstallTools::Leaks().constData());
    for (const FakeCall& call : TestEnv::fakeCalls())
        QVERIFY(!call.args.join(QLatin1Char(' ')).contains(QStringLiteral("pa ss")));
    QVERIFY(!run.output.contains(QStringLiteral("pa ss")));
    // The prompt is not for the user's eyes; the tool's own output is.
    QVERIFY(!run.output.contains(QStringLiteral("[sudo]")));
    QVERIFY(run.output.contains(QStringLiteral("正在解压 quillon")));
}

void TestPackageInstaller::wrongPasswordAsksAgain_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::newRow("chinese") << QStringLiteral("对不起，请重试。\n").toUtf8();
    QTest::newRow("retry") << QByteArray("Sorry, please Retry.\n");
    // An English sudo says neither; its new prompt is what asks again.
    QTest::newRow("try again") << QByteArray("Sorry, try again.\n");
    // Asking again outweighs the error text in the same chunk.
    QTest::newRow("retry and error in one chunk") << QStringLiteral("对不起，请重试。有错误发生\n").toUtf8();
}

void TestPackageInstaller::wrongPasswordAsksAgain()
{
    QFETCH(QByteArray, refusal);
    QVERIFY(FakeInstallTools::SetRefusalText(refusal));
    Installation inst({QStringLiteral("wrong"), kPassword});
    const Run run = inst.Install();

    QVERIFY(run.ok);
    QCOMPARE(inst.answers.asked, (QList<bool>{false, true}));
    QCOMPARE(FakeInstallTools::ReceivedLines(), (QStringList{QStringLiteral("wrong"), kPassword}));
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("dpkg")).size(), 1);
}

void TestPackageInstaller::cancelEndsTheWaitingSudo()
{
    // The first answer is wrong and the retry is declined.
    Installation inst({QStringLiteral("wrong")});
    const Run run = inst.Install();

    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QVERIFY(!inst.installer.IsRunning());
    QCOMPARE(inst.answers.asked, (QList<bool>{false, true}));
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{QStringLiteral("wrong")});
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("dpkg")).isEmpty());
}

void TestPackageInstaller::wayOutAwaitsTheEnd_data()
{
    // The answers to sudo's prompts, in turn.
    QTest::addColumn<QStringList>("passwords");
    // dpkg, once it has started, holds until released (-1: never) and then
    // writes `later`.
    QTest::addColumn<int>("releaseAfterMs");
    QTest::addColumn<QByteArray>("later");
    // The program leaves from within the question sudo's second prompt
    // puts, instead of once the installation has started.
    QTest::addColumn<bool>("leaveFromQuestion");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("endedByItself");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<bool>>("asked");
    // sudo's prompt (SUDO_PROMPT); null: its own.
    QTest::addColumn<QByteArray>("prompt");

    const QByteArray settingUp = FakeInstallTools::SettingUpOutput();
    QTest::newRow("dpkg ends during the wait") << QStringList{kPassword} << 1000 << settingUp << false << 60000
                                               << true << true << QList<bool>{false} << QByteArray();
    // More than a pipe holds: a wait that did not read would leave dpkg
    // blocked in its write until the bound.
    QTest::newRow("dpkg writes much during the wait")
        << QStringList{kPassword} << 500
        << QByteArray("正在处理用于 quillon 的触发器 ...\n").repeated(8000) + settingUp << false << 60000 << true
        << true << QList<bool>{false} << QByteArray();
    // The first prompt takes the password the user gave; asking again
    // needs someone to answer, and nobody is there.
    QTest::newRow("sudo asks again during the wait")
        << QStringList{QStringLiteral("wrong"), kPassword} << 0 << QByteArray() << false << 60000 << true << false
        << QList<bool>{false} << QByteArray();
    QTest::newRow("the program leaves while sudo asks again")
        << QStringList{QStringLiteral("wrong"), kPassword} << 0 << QByteArray() << true << 60000 << true << false
        << QList<bool>{false, true} << QByteArray();
    // The program leaves at the bound; the installation is never ended by
    // it, and the next start logs its end.
    QTest::newRow("dpkg outlasts the bound: it runs on") << QStringList{kPassword} << -1 << settingUp << false << 1500
                                                         << false << true << QList<bool>{false} << QByteArray();
    // Its prompt in words the installer does not know (the user's
    // SUDO_PROMPT, a sudoers or PAM prompt), so the password the user gave
    // never reaches it: nobody can answer it, and once sudo had its time to
    // ask, its input is closed and it gives up.
    QTest::newRow("sudo asks in other words during the wait")
        << QStringList{kPassword} << 0 << QByteArray() << false << 60000 << true << false << QList<bool>{}
        << QByteArray("Password: ");
}

void TestPackageInstaller::wayOutAwaitsTheEnd()
{
    QFETCH(QStringList, passwords);
    QFETCH(int, releaseAfterMs);
    QFETCH(QByteArray, later);
    QFETCH(bool, leaveFromQuestion);
    QFETCH(int, boundMs);
    QFETCH(bool, endedByItself);
    QFETCH(bool, ok);
    QFETCH(QList<bool>, asked);
    QFETCH(QByteArray, prompt);

    const EnvOverride sudoPrompt("SUDO_PROMPT", prompt);
    const QString dpkg = QStringLiteral("dpkg");
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 quillon (1.1.0) ...\n", "", 0));
    if (!later.isEmpty())
        QVERIFY(FakeInstallTools::Hold(dpkg, later));
    PackageInstaller installer;
    Answers answers;
    answers.passwords = passwords;
    bool waitReturned = false;
    bool waitEnded = false;
    installer.SetPasswordProvider([&](bool retry, QString& password) {
        if (retry && leaveFromQuestion) {
            // An end signal while the question is open: the way out runs
            // from within it.
            answers.asked << retry;
            waitEnded = installer.AwaitEnd(boundMs);
            waitReturned = true;
            return false;
        }
        return answers.provider()(retry, password);
    });
    QSignalSpy done(&installer, &PackageInstaller::finished);
    QSignalSpy out(&installer, &PackageInstaller::output);
    QVERIFY2(installer.Start(writePackage(QStringLiteral("quillon.deb")), md5Of("package bytes"),
                             QStringLiteral("uos")),
             qPrintable(installer.ErrorString()));

    // The release comes from elsewhere: the way out holds this thread.
    std::thread release;
    if (releaseAfterMs >= 0 && !later.isEmpty())
        release = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(releaseAfterMs));
            FakeInstallTools::Release(dpkg);
        });
    if (leaveFromQuestion) {
        QVERIFY(QTest::qWaitFor([&] { return waitReturned; }, 60000));
    } else {
        waitEnded = installer.AwaitEnd(boundMs);
    }
    if (release.joinable())
        release.join();

    QCOMPARE(waitEnded, endedByItself);
    QVERIFY(!installer.IsRunning());
    QCOMPARE(answers.asked, asked);
    if (!endedByItself) {
        // Nobody follows it any more, nothing stopped it.
        QVERIFY(PackageInstaller::UnderWay());
        QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
        QVERIFY(FakeInstallTools::Release(dpkg));
        QVERIFY(QTest::qWaitFor([] { return !PackageInstaller::UnderWay(); }, 60000));
        QCOMPARE(PackageInstaller::ClaimEndedInstallations(), QList<Outcome>{ok ? Outcome::Succeeded : Outcome::Failed});
        QCOMPARE(FakeInstallTools::Calls(dpkg).size(), 1);
        QTest::qWait(100);
        QCOMPARE(done.count(), 0);
        return;
    }
    // The end was told during the wait, once, as at any other end.
    QCOMPARE(done.count(), 1);
    QCOMPARE(outcomeOf(done), ok ? Outcome::Succeeded : Outcome::Failed);
    QCOMPARE(FakeInstallTools::ReceivedLines(), asked.isEmpty() ? QStringList() : passwords.mid(0, 1));
    QString output;
    for (const QList<QVariant>& chunk : out)
        output += chunk.first().toString();
    if (ok) {
        QVERIFY2(output.contains(QStringLiteral("正在解压")), qPrintable(output));
        QCOMPARE(FakeInstallTools::Calls(dpkg).size(), 1);
    } else {
        // sudo gave up: dpkg never ran.
        QVERIFY(FakeInstallTools::Calls(dpkg).isEmpty());
        QVERIFY2(output.contains(QStringLiteral("no password was provided")), qPrintable(output));
    }
    // Nothing of the installer waits any more: a later event loop brings no
    // second end.
    QTest::qWait(100);
    QCOMPARE(done.count(), 1);
}

void TestPackageInstaller::markers_data()
{
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("hidden");

    QTest::newRow("setting up on stdout") << FakeInstallTools::SettingUpOutput() << QByteArray() << 0 << true << ""
                                          << "正在设置";
    QTest::newRow("installed on stdout") << QByteArray("quillon installed\n") << QByteArray() << 0 << true << ""
                                         << "installed";
    QTest::newRow("installed on stderr") << QByteArray() << QByteArray("quillon installed\n") << 0 << true << ""
                                         << "installed";
    // dpkg sets the package up before its own script runs, and that can
    // still fail it; what was held back after the marker is shown then.
    QTest::newRow("setting up, then a failing script") << FakeInstallTools::SettingUpOutput()
                                                       << FakeInstallTools::ScriptFailureError() << 1 << false
                                                       << "正在设置 quillon (1.1.0) ..." << "";
    QTest::newRow("setting up, then exit 1") << FakeInstallTools::SettingUpOutput() << QByteArray() << 1 << false
                                             << "正在设置" << "";
    QTest::newRow("installed, then exit 2") << QByteArray() << QByteArray("quillon installed\n") << 2 << false
                                            << "installed" << "";
    // Whichever channel is read first, an error stays an error.
    QTest::newRow("error and a success marker, exit 0") << QByteArray("quillon installed\n")
                                                        << QStringLiteral("在处理时有错误发生：\n").toUtf8() << 0
                                                        << false << "有错误发生" << "";
    QTest::newRow("error marker") << QByteArray() << QStringLiteral("在处理时有错误发生：\n quillon.deb\n").toUtf8()
                                  << 1 << false << "有错误发生" << "";
    QTest::newRow("conflict beats exit 0") << QByteArray()
                                           << QByteArray("dpkg: quillon conflicts with quillon-old\n") << 0
                                           << false << "conflicts with" << "";
    QTest::newRow("no marker, exit 0") << QByteArray("Selecting previously unselected package.\n") << QByteArray()
                                       << 0 << true << "Selecting previously" << "";
    QTest::newRow("no marker, exit 1") << QByteArray() << QByteArray("dpkg: error processing archive\n") << 1
                                       << false << "error processing archive" << "";
    QTest::newRow("lone hash dropped") << QByteArray("#") << QByteArray() << 0 << true << "" << "#";
    QTest::newRow("two hashes kept") << QByteArray("##") << QByteArray() << 0 << true << "##" << "";
}

void TestPackageInstaller::markers()
{
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, exitStatus);
    QFETCH(bool, ok);
    QFETCH(QString, shown);
    QFETCH(QString, hidden);

    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), out, err, exitStatus));
    Installation inst({kPassword});
    const Run run = inst.Install();

    QVERIFY(run.finished);
    QCOMPARE(run.ok, ok);
    if (!shown.isEmpty())
        QVERIFY2(run.output.contains(shown), qPrintable(run.output));
    if (!hidden.isEmpty())
        QVERIFY2(!run.output.contains(hidden), qPrintable(run.output));
}

void TestPackageInstaller::muchOutput_data()
{
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<bool>("ok");

    const int mib = 1024 * 1024;
    // A progress display that only returns to the start of its line.
    QTest::newRow("progress without a line feed") << QByteArray("\r 12%").repeated(mib) << QByteArray() << true;
    // Written at once just before dpkg ends: the end still reads it all.
    QTest::newRow("an error after much output")
        << QByteArray()
        << QStringLiteral("正在处理用于 quillon 的触发器 ...\n").toUtf8().repeated(mib / 8)
            + QStringLiteral("在处理时有错误发生：\n quillon\n").toUtf8()
        << false;
    // However a line without end is cut, a marker is judged whole. A look
    // reads at most 1 MiB: that is where a flood written at once is cut.
    for (const int shift : {-1, 0, 1, 3, 7, 9, 14}) {
        QByteArray err = QByteArray(mib - shift, 'x') + QStringLiteral("有错误发生").toUtf8();
        err += QByteArray(3 * mib - err.size(), 'y');
        QTest::addRow("an error marker %d bytes before 1 MiB", shift) << QByteArray() << err << false;
    }
}

// What dpkg writes, however much and whether or not it ends its lines, is
// shown and judged whole, and handed on in pieces as it comes: never kept
// whole until the line or the installation ends.
void TestPackageInstaller::muchOutput()
{
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(bool, ok);

    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), out, err, 0));
    Installation inst({kPassword});
    QSignalSpy chunks(&inst.installer, &PackageInstaller::output);
    const Run run = inst.Install();
    QVERIFY(run.finished);
    QCOMPARE(run.ok, ok);
    int longest = 0;
    for (const QList<QVariant>& chunk : chunks)
        longest = qMax(longest, chunk.first().toString().size());
    QVERIFY2(longest < (out.size() + err.size()) / 2, qPrintable(QString::number(longest)));
    // Shown whole (nothing the tools said is lost), and, as after any
    // failure, with what the error said.
    const QString said = QString::fromUtf8(out + err);
    QVERIFY2(run.output.size() == said.size() && run.output == said,
             qPrintable(QStringLiteral("%1 of %2 characters").arg(run.output.size()).arg(said.size())));
}

void TestPackageInstaller::md5CheckBeforeInstalling_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("installs");
    QTest::newRow("missing") << QString() << false;
    QTest::newRow("another digest") << md5Of("other bytes") << false;
    QTest::newRow("upper case is another text") << md5Of("package bytes").toUpper() << false;
    QTest::newRow("same digest") << md5Of("package bytes") << true;
}

void TestPackageInstaller::md5CheckBeforeInstalling()
{
    QFETCH(QString, expected);
    QFETCH(bool, installs);

    Installation inst({kPassword});
    QSignalSpy done(&inst.installer, &PackageInstaller::finished);
    const Run run = inst.Install(expected);
    QCOMPARE(run.started, installs);
    QCOMPARE(run.ok, installs);
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), installs ? 1 : 0);
    if (!installs) {
        QVERIFY(!inst.installer.ErrorString().isEmpty());
        QCOMPARE(done.count(), 0);
        QVERIFY(inst.answers.asked.isEmpty());
    }
}

void TestPackageInstaller::twoInstallationsInOneInstaller()
{
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "quillon installed\n", "", 0));
    Installation inst({kPassword, kPassword});
    QVERIFY(inst.Install().ok);

    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "", "dpkg: unpacking quillon\n", 0));
    const Run second = inst.Install();
    QVERIFY(second.ok);
    // Each installation answers its own first prompt and shows its output.
    QCOMPARE(inst.answers.asked, (QList<bool>{false, false}));
    QCOMPARE(FakeInstallTools::ReceivedLines(), (QStringList{kPassword, kPassword}));
    QVERIFY(second.output.contains(QStringLiteral("unpacking quillon")));
}

void TestPackageInstaller::installationOutlivesItsProgram_data()
{
    // What befalls the program once sudo has its password and dpkg runs.
    QTest::addColumn<QByteArray>("fault");
    // Who logs the installation's end: the program that followed it to its
    // end ("follower"), the next start of either program ("next start"), or
    // the next installation, before it begins ("next installation").
    QTest::addColumn<QByteArray>("logger");
    // Its objects go, the installer with its pipe to sudo and its files.
    QTest::newRow("the installer goes") << QByteArray("gone") << QByteArray("next start");
    QTest::newRow("the installer goes, another installs") << QByteArray("gone") << QByteArray("next installation");
    // The session ends as a terminal's does: the program's process group
    // is hung up on. The test is that program: it takes a process group of
    // its own for the while (never its runner's) and ignores the signal.
    QTest::newRow("SIGHUP to the program's process group") << QByteArray("SIGHUP") << QByteArray("follower");
}

void TestPackageInstaller::installationOutlivesItsProgram()
{
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, logger);

    const QString dpkg = QStringLiteral("dpkg");
    const QByteArray later = FakeInstallTools::SettingUpOutput();
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 quillon (1.1.0) ...\n", "", 0));
    QVERIFY(FakeInstallTools::Hold(dpkg, later));
    const pid_t runnersGroup = ::getpgrp();
    const bool groupOfItsOwn = runnersGroup == ::getpid();
    if (fault == "SIGHUP" && !groupOfItsOwn)
        QCOMPARE(::setpgid(0, 0), 0);
    auto inst = std::make_unique<Installation>(QStringList{kPassword});
    QSignalSpy done(&inst->installer, &PackageInstaller::finished);
    QSignalSpy out(&inst->installer, &PackageInstaller::output);
    QVERIFY2(inst->installer.Start(writePackage(QStringLiteral("quillon.deb")), md5Of("package bytes"),
                                   QStringLiteral("uos")),
             qPrintable(inst->installer.ErrorString()));
    QVERIFY(QTest::qWaitFor([&] { return !out.isEmpty(); }, 60000));
    QVERIFY(PackageInstaller::UnderWay());

    if (fault == "gone") {
        inst.reset();
        // Nobody follows it now, but it runs: nothing to claim, nothing goes.
        QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
        QCOMPARE(installationFolderEntries().size(), 2);
    } else {
        struct sigaction ignore = {};
        struct sigaction before = {};
        ignore.sa_handler = SIG_IGN;
        QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
        const bool hungUp = ::getpgrp() == ::getpid() && ::kill(0, SIGHUP) == 0;
        QTest::qWait(200);
        ::sigaction(SIGHUP, &before, nullptr);
        if (!groupOfItsOwn)
            ::setpgid(0, runnersGroup);
        QVERIFY(hungUp);
    }
    // dpkg holds on: the installation is still under way.
    QTest::qWait(200);
    QVERIFY(PackageInstaller::UnderWay());
    QVERIFY(FakeInstallTools::Release(dpkg));
    QVERIFY(QTest::qWaitFor([] { return !PackageInstaller::UnderWay(); }, 60000));

    QCOMPARE(FakeInstallTools::Calls(dpkg).size(), 1);
    // dpkg said all it had to say and ended well (sudo's status 0): nothing
    // cut it off. The end is logged once: by the program that followed it,
    // or else by the next start or before the next installation.
    if (logger == "follower") {
        QVERIFY(QTest::qWaitFor([&] { return done.count() == 1; }, 60000));
        QCOMPARE(outcomeOf(done), Outcome::Succeeded);
        QVERIFY(inst->installer.EndClaimed());
    } else if (logger == "next start") {
        QCOMPARE(PackageInstaller::ClaimEndedInstallations(), QList<Outcome>{Outcome::Succeeded});
    } else {
        Installation next({kPassword});
        QSignalSpy earlier(&next.installer, &PackageInstaller::earlierEnded);
        QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 next ...\n", "", 0));
        const Run run = next.Install();
        QVERIFY(run.ok);
        QCOMPARE(earlier.count(), 1);
        QCOMPARE(outcomeOf(earlier), Outcome::Succeeded);
        QCOMPARE(FakeInstallTools::Calls(dpkg).size(), 2);
    }
    QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
    QCOMPARE(installationFolderEntries(), QStringList{QStringLiteral("lock")});
}

// Two installers (two starts of the programs): while one installation runs
// the other starts none; once it has ended, it can.
void TestPackageInstaller::oneInstallationAtATime()
{
    const QString dpkg = QStringLiteral("dpkg");
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 quillon (1.1.0) ...\n", "", 0));
    QVERIFY(FakeInstallTools::Hold(dpkg, FakeInstallTools::SettingUpOutput()));
    Installation first({kPassword});
    Installation second({kPassword});
    QSignalSpy firstDone(&first.installer, &PackageInstaller::finished);
    const QString package = writePackage(QStringLiteral("quillon.deb"));
    QVERIFY2(first.installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")),
             qPrintable(first.installer.ErrorString()));
    QVERIFY(QTest::qWaitFor([] { return FakeInstallTools::Calls(QStringLiteral("dpkg")).size() == 1; }, 60000));

    QVERIFY(!second.installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")));
    QVERIFY(second.installer.StartFoundOneUnderWay());
    QVERIFY(!second.installer.IsRunning());
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 1);

    QVERIFY(FakeInstallTools::Release(dpkg));
    QVERIFY(firstDone.wait(60000) || firstDone.count() == 1);
    QCOMPARE(outcomeOf(firstDone), Outcome::Succeeded);
    const Run run = install(second.installer, package, md5Of("package bytes"));
    QVERIFY2(run.started, qPrintable(second.installer.ErrorString()));
    QVERIFY(run.ok);
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 2);
}

void TestPackageInstaller::roomForTheInstallationsFiles_data()
{
    // The size of the disk of the user's folder in /tmp; filled or not.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("filled");
    // Which file found no room.
    QTest::addColumn<QString>("file");
    // A disk that still makes empty files: the lock, the installation's
    // folder and its files are made, and sudo's prompt would be lost.
    QTest::newRow("full") << qint64(1024 * 1024) << true << "stdout";
    QTest::newRow("less room than the installation's files need") << qint64(64 * 1024) << false << "stderr";
}

// A disk without room for what the installation writes: the start says so
// and runs nothing, leaves nothing behind, and once the disk has room the
// next start installs.
void TestPackageInstaller::roomForTheInstallationsFiles()
{
    QFETCH(qint64, size);
    QFETCH(bool, filled);
    QFETCH(QString, file);

    const QString userFolder = QDir::cleanPath(InstallationFolder::Path() + QStringLiteral(".."));
    QDir(userFolder).removeRecursively();
    // Once the disk is gone, the folder under it is made afresh as needed.
    const auto unmounted = qScopeGuard([&] { QDir(userFolder).removeRecursively(); });
    FullDisk disk(userFolder, size);
    if (!disk.usable())
        QSKIP(qPrintable(disk.why()));
    QVERIFY(QDir().mkpath(InstallationFolder::Path()));
    if (filled)
        QVERIFY(disk.fill());

    Installation inst({kPassword});
    const Run refused = inst.Install();
    QVERIFY(!refused.started);
    QCOMPARE(inst.installer.StartFailed(), PackageInstaller::StartFailure::NoPlace);
    QCOMPARE(inst.installer.ErrorString(),
             QStringLiteral("no place for the installation: no room for %1: No space left on device").arg(file));
    QCOMPARE(inst.installer.FailureReason(),
             QStringLiteral("无法在文件夹“%1”中创建安装所需的文件，磁盘已满")
                 .arg(QDir::cleanPath(InstallationFolder::Path())));
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
    QVERIFY(!PackageInstaller::UnderWay());
    QCOMPARE(installationFolderEntries(), QStringList{QStringLiteral("lock")});
    if (!filled)
        return;

    QVERIFY(disk.unfill());
    const Run run = inst.Install();
    QVERIFY2(run.started, qPrintable(inst.installer.ErrorString()));
    QVERIFY(run.ok);
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
}

void TestPackageInstaller::leftRunningIsNoInstallation_data()
{
    // Who logs the installation's end: the program that followed it, or
    // the next start (the installer went while dpkg ran).
    QTest::addColumn<QByteArray>("logger");
    QTest::newRow("followed to its end") << QByteArray("follower");
    QTest::newRow("the installer gone") << QByteArray("next start");
}

// dpkg's package scripts leave a process running that keeps the output
// files open (a service restarted in the background). sudo ended by itself:
// the installation is over, whatever runs on. Its end is told at once and
// once, the next installation goes, and its folder goes once nothing holds
// it.
void TestPackageInstaller::leftRunningIsNoInstallation()
{
    QFETCH(QByteArray, logger);

    const QString dpkg = QStringLiteral("dpkg");
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 quillon (1.1.0) ...\n", "", 0));
    QVERIFY(FakeInstallTools::Hold(dpkg, FakeInstallTools::SettingUpOutput()));
    QVERIFY(FakeInstallTools::LeaveRunning(dpkg));
    auto first = std::make_unique<Installation>(QStringList{kPassword});
    QSignalSpy done(&first->installer, &PackageInstaller::finished);
    const QString package = writePackage(QStringLiteral("quillon.deb"));
    QVERIFY2(first->installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")),
             qPrintable(first->installer.ErrorString()));
    QVERIFY(QTest::qWaitFor([&] { return FakeInstallTools::Calls(dpkg).size() == 1; }, 60000));
    if (logger == "next start")
        first.reset();
    QVERIFY(FakeInstallTools::Release(dpkg));
    // sudo has ended and its status is noted; what dpkg left holds on.
    QVERIFY(QTest::qWaitFor([] { return InstallationProcesses::Supervisors().isEmpty(); }, 60000));
    QVERIFY(!InstallationProcesses::All().isEmpty());
    QVERIFY(!PackageInstaller::UnderWay());
    if (logger == "follower") {
        QVERIFY(QTest::qWaitFor([&] { return done.count() == 1; }, 60000));
        QCOMPARE(outcomeOf(done), Outcome::Succeeded);
        QVERIFY(first->installer.EndClaimed());
        QVERIFY(!first->installer.IsRunning());
    } else {
        QCOMPARE(PackageInstaller::ClaimEndedInstallations(), QList<Outcome>{Outcome::Succeeded});
    }
    QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
    // Its files stay while they are held.
    QCOMPARE(installationFolderEntries().size(), 2);

    // The next installation goes while the left process runs.
    Installation next({kPassword});
    QSignalSpy earlier(&next.installer, &PackageInstaller::earlierEnded);
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 next ...\n", "", 0));
    const QList<qint64> left = InstallationProcesses::Running(dpkg);
    QCOMPARE(left.size(), 1);
    const Run run = next.Install();
    QVERIFY2(run.started, qPrintable(next.installer.ErrorString()));
    QVERIFY(run.ok);
    QCOMPARE(earlier.count(), 0);
    QCOMPARE(FakeInstallTools::Calls(dpkg).size(), 2);
    QCOMPARE(SignalProcess(left.first(), 0), 0);

    // Once nothing holds them, the folders go at the next start's claim.
    QVERIFY(FakeInstallTools::EndLeftRunning(dpkg));
    QVERIFY(QTest::qWaitFor([] { return InstallationProcesses::All().isEmpty(); }, 60000));
    QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
    QCOMPARE(installationFolderEntries(), QStringList{QStringLiteral("lock")});
}

void TestPackageInstaller::supervisorEndedDuringTheInstallation_data()
{
    // When the supervisor is killed: "at the prompt" (before sudo has its
    // password), "while dpkg runs", or "after sudo ended" (it is stopped
    // while dpkg runs, so sudo ends while it cannot note the status); or
    // "sudo killed while dpkg runs": sudo, staying dpkg's parent as the
    // system's does, is killed and its status says so, dpkg runs on.
    QTest::addColumn<QByteArray>("moment");
    // Whether the program that began it still follows it; else it was
    // gone first, and the next start logs the end.
    QTest::addColumn<bool>("followed");
    // Whether dpkg says it set the package up once released, what it
    // writes on standard error then, and its exit status.
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<Outcome>("outcome");

    const QByteArray failure = FakeInstallTools::ScriptFailureError();
    // sudo's status tells nothing of dpkg: what dpkg said does.
    for (const char* moment : {"at the prompt", "while dpkg runs", "after sudo ended", "sudo killed while dpkg runs"}) {
        QTest::addRow("%s, dpkg says it set the package up", moment)
            << QByteArray(moment) << true << true << QByteArray() << 0 << Outcome::Succeeded;
    }
    QTest::newRow("while dpkg runs, the program gone too")
        << QByteArray("while dpkg runs") << false << true << QByteArray() << 0 << Outcome::Succeeded;
    QTest::newRow("after sudo ended, the program gone too")
        << QByteArray("after sudo ended") << false << true << QByteArray() << 0 << Outcome::Succeeded;
    QTest::newRow("sudo killed while dpkg runs, the program gone too")
        << QByteArray("sudo killed while dpkg runs") << false << true << QByteArray() << 0 << Outcome::Succeeded;
    // dpkg said that it failed: that is known without a status.
    QTest::newRow("while dpkg runs, dpkg says it failed")
        << QByteArray("while dpkg runs") << true << true << failure << 1 << Outcome::Failed;
    QTest::newRow("while dpkg runs, the program gone too, dpkg says it failed")
        << QByteArray("while dpkg runs") << false << true << failure << 1 << Outcome::Failed;
    QTest::newRow("sudo killed while dpkg runs, dpkg says it failed")
        << QByteArray("sudo killed while dpkg runs") << true << true << failure << 1 << Outcome::Failed;
    // dpkg said neither: nobody knows, and it may have succeeded.
    QTest::newRow("at the prompt, dpkg says nothing more")
        << QByteArray("at the prompt") << true << false << QByteArray() << 0 << Outcome::Unknown;
    QTest::newRow("while dpkg runs, dpkg ends 1 without a word")
        << QByteArray("while dpkg runs") << true << false << QByteArray() << 1 << Outcome::Unknown;
    QTest::newRow("sudo killed while dpkg runs, dpkg says nothing more")
        << QByteArray("sudo killed while dpkg runs") << true << false << QByteArray() << 0 << Outcome::Unknown;
    QTest::newRow("sudo killed while dpkg runs, the program gone too, dpkg says nothing more")
        << QByteArray("sudo killed while dpkg runs") << false << false << QByteArray() << 0 << Outcome::Unknown;
}

// Whatever ends the supervisor or sudo, the installation is under way for
// as long as sudo, dpkg or anything they started runs: no second
// installation starts meanwhile, the program that follows it goes on
// following it, and its end is told once, as dpkg said it, and never as a
// failure that may not have been one.
void TestPackageInstaller::supervisorEndedDuringTheInstallation()
{
    QFETCH(QByteArray, moment);
    QFETCH(bool, followed);
    QFETCH(bool, setUp);
    QFETCH(QByteArray, err);
    QFETCH(int, exitStatus);
    QFETCH(Outcome, outcome);

    const QString dpkg = QStringLiteral("dpkg");
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 quillon (1.1.0) ...\n", err, exitStatus));
    QVERIFY(FakeInstallTools::Hold(dpkg, setUp ? FakeInstallTools::SettingUpOutput() : QByteArray()));
    QVERIFY(FakeInstallTools::SetSudoStaysParent(moment == "sudo killed while dpkg runs"));
    auto first = std::make_unique<Installation>(QStringList());
    bool killedAtPrompt = false;
    first->installer.SetPasswordProvider([&](bool retry, QString& password) {
        if (moment == "at the prompt" && !retry)
            killedAtPrompt = endSupervisor();
        password = kPassword;
        return !retry;
    });
    QSignalSpy done(&first->installer, &PackageInstaller::finished);
    QSignalSpy out(&first->installer, &PackageInstaller::output);
    const QString package = writePackage(QStringLiteral("quillon.deb"));
    QVERIFY2(first->installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")),
             qPrintable(first->installer.ErrorString()));
    QVERIFY(QTest::qWaitFor([&] { return FakeInstallTools::Calls(dpkg).size() == 1; }, 60000));
    QCOMPARE(killedAtPrompt, moment == "at the prompt");
    // dpkg's first line is in, once it is shown.
    QVERIFY(QTest::qWaitFor([&] { return !out.isEmpty(); }, 60000));
    if (!followed)
        first.reset();
    if (moment == "while dpkg runs")
        QVERIFY(endSupervisor());
    if (moment == "sudo killed while dpkg runs")
        QVERIFY(InstallationProcesses::KillSudo());
    qint64 stopped = 0;
    if (moment == "after sudo ended") {
        QCOMPARE(InstallationProcesses::Supervisors().size(), 1);
        stopped = InstallationProcesses::Supervisors().first();
        QCOMPARE(SignalProcess(stopped, SIGSTOP), 0);
    }

    // dpkg runs: the installation is under way, for every start.
    QTest::qWait(300);
    QVERIFY(PackageInstaller::UnderWay());
    if (followed) {
        QVERIFY(first->installer.IsRunning());
        QCOMPARE(done.count(), 0);
    } else {
        QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
    }
    Installation second({kPassword});
    QVERIFY(!second.installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")));
    QVERIFY(second.installer.StartFoundOneUnderWay());
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 1);
    QCOMPARE(FakeInstallTools::Calls(dpkg).size(), 1);

    QVERIFY(FakeInstallTools::Release(dpkg));
    if (stopped) {
        // sudo (dpkg) has ended; only the stopped supervisor holds on.
        QVERIFY(QTest::qWaitFor([&] { return InstallationProcesses::All() == QList<qint64>{stopped}; }, 60000));
        QVERIFY(PackageInstaller::UnderWay());
        if (followed)
            QCOMPARE(done.count(), 0);
        QCOMPARE(SignalProcess(stopped, SIGKILL), 0);
    }
    QVERIFY(QTest::qWaitFor([] { return !PackageInstaller::UnderWay(); }, 60000));
    if (followed) {
        QVERIFY(QTest::qWaitFor([&] { return done.count() == 1; }, 60000));
        QCOMPARE(outcomeOf(done), outcome);
        QVERIFY(first->installer.EndClaimed());
        QString shown;
        for (const QList<QVariant>& chunk : out)
            shown += chunk.first().toString();
        // What dpkg said from its set-up line on is shown unless it
        // succeeded, as at any end.
        QVERIFY2(shown.contains(QStringLiteral("正在设置")) == (setUp && outcome != Outcome::Succeeded),
                 qPrintable(shown));
        QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
    } else {
        // Claimed once, by the next start.
        QCOMPARE(PackageInstaller::ClaimEndedInstallations(), QList<Outcome>{outcome});
        QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
    }
    QCOMPARE(installationFolderEntries(), QStringList{QStringLiteral("lock")});

    // Once it has ended, the next installation goes.
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 next ...\n", "", 0));
    const Run next = install(second.installer, package, md5Of("package bytes"));
    QVERIFY2(next.started, qPrintable(second.installer.ErrorString()));
    QVERIFY(next.ok);
    QCOMPARE(FakeInstallTools::Calls(dpkg).size(), 2);
}

void TestPackageInstaller::onePlacePerUser_data()
{
    // The runtime directory of the start that looks.
    QTest::addColumn<QByteArray>("runtime");
    // What another user (or a hand) left at the name of this user's private
    // folder of the temporary directory before this user made it.
    QTest::addColumn<QByteArray>("taken");
    // What stood at the name goes while the first installation runs in this
    // user's fallback ("goes"; "goes, the program gone": the program that
    // began the installation is gone too): the next start would begin in
    // a folder of its own under the name.
    QTest::addColumn<QByteArray>("meanwhile");

    for (const char* runtime : {"as the first start's", "unset (su, ssh, cron)", "another one"}) {
        QTest::addRow("runtime directory %s", runtime) << QByteArray(runtime) << QByteArray() << QByteArray();
        QTest::addRow("runtime directory %s, the name taken by a link", runtime)
            << QByteArray(runtime) << QByteArray("link") << QByteArray();
    }
    QTest::newRow("the name taken by a file") << QByteArray("unset (su, ssh, cron)") << QByteArray("file")
                                              << QByteArray();
    QTest::newRow("the name taken by a folder open to all")
        << QByteArray("unset (su, ssh, cron)") << QByteArray("open folder") << QByteArray();
    QTest::newRow("the name taken by another user's folder")
        << QByteArray("unset (su, ssh, cron)") << QByteArray("other user") << QByteArray();
    for (const char* meanwhile : {"goes", "goes, the program gone"}) {
        QTest::addRow("the name taken by a folder open to all, which %s", meanwhile)
            << QByteArray("unset (su, ssh, cron)") << QByteArray("open folder") << QByteArray(meanwhile);
        QTest::addRow("the name taken by another user's folder, which %s", meanwhile)
            << QByteArray("unset (su, ssh, cron)") << QByteArray("other user") << QByteArray(meanwhile);
    }
}

// One place per user of the machine, decided by the user id: a start
// without a runtime directory, or with another one, sees the installation
// of a start that had one, also when the name of the user's folder it began
// in has changed since; another user's files never stand in the way.
void TestPackageInstaller::onePlacePerUser()
{
    QFETCH(QByteArray, runtime);
    QFETCH(QByteArray, taken);
    QFETCH(QByteArray, meanwhile);

    if (taken == "other user" && ::geteuid() != 0)
        QSKIP("only the superuser can give a folder to another user");
    const QString tmp = QDir::tempPath();
    const QString named = tmp + QStringLiteral("/quillon");
    QFile::remove(named);
    QVERIFY(QDir(named).removeRecursively());
    QString expected = named + QStringLiteral("/quillon-install/");
    if (!taken.isEmpty()) {
        expected = tmp + QStringLiteral("/quillon-%1/quillon-install/").arg(::geteuid());
        if (taken == "link") {
            QVERIFY(QDir().mkpath(tmp + QStringLiteral("/elsewhere")));
            QVERIFY(QFile::link(tmp + QStringLiteral("/elsewhere"), named));
        } else if (taken == "file") {
            QVERIFY(TestEnv::writeFile(named, "taken"));
        } else {
            QVERIFY(QDir().mkpath(named));
            if (taken == "other user") {
                QCOMPARE(::chown(QFile::encodeName(named).constData(), 65534, 65534), 0);
            } else {
                QCOMPARE(::chmod(QFile::encodeName(named).constData(), 0777), 0);
            }
        }
    }
    const auto untake = qScopeGuard([&] {
        QFile::remove(named);
        QDir(named).removeRecursively();
        QDir(tmp + QStringLiteral("/elsewhere")).removeRecursively();
    });

    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    QVERIFY(!ownRuntime.isEmpty());
    const QString dpkg = QStringLiteral("dpkg");
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 quillon (1.1.0) ...\n", "", 0));
    QVERIFY(FakeInstallTools::Hold(dpkg, FakeInstallTools::SettingUpOutput()));
    auto first = std::make_unique<Installation>(QStringList{kPassword});
    QSignalSpy done(&first->installer, &PackageInstaller::finished);
    const QString package = writePackage(QStringLiteral("quillon.deb"));
    QVERIFY2(first->installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")),
             qPrintable(first->installer.ErrorString()));
    QCOMPARE(InstallationFolder::Path(), expected);
    QVERIFY(QTest::qWaitFor([&] { return FakeInstallTools::Calls(dpkg).size() == 1; }, 60000));
    if (meanwhile.startsWith("goes")) {
        QVERIFY(QDir(named).removeRecursively());
        expected = named + QStringLiteral("/quillon-install/");
    }
    if (meanwhile.endsWith("program gone"))
        first.reset();

    // A start in another environment.
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", ownRuntime); });
    if (runtime.startsWith("unset")) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtime == "another one") {
        const QString other = tmp + QStringLiteral("/other-runtime");
        QVERIFY(QDir().mkpath(other));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other));
    }
    QCOMPARE(InstallationFolder::Path(), expected);
    QVERIFY(PackageInstaller::UnderWay());
    Installation second({kPassword});
    QVERIFY(!second.installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")));
    QVERIFY(second.installer.StartFoundOneUnderWay());
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 1);
    QVERIFY(!QFileInfo::exists(ownRuntime + "/quillon-install"));

    QVERIFY(FakeInstallTools::Release(dpkg));
    if (first) {
        QVERIFY(QTest::qWaitFor([&] { return done.count() == 1; }, 60000));
        QCOMPARE(outcomeOf(done), Outcome::Succeeded);
    } else {
        // The next start finds its end where it ran, and logs it once.
        QVERIFY(QTest::qWaitFor([] { return !PackageInstaller::UnderWay(); }, 60000));
        QCOMPARE(PackageInstaller::ClaimEndedInstallations(), QList<Outcome>{Outcome::Succeeded});
        QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
    }
    if (!meanwhile.isEmpty()) {
        // Over: the second begins, in its own folder under the name.
        const Run run = install(second.installer, package, md5Of("package bytes"));
        QVERIFY2(run.started, qPrintable(second.installer.ErrorString()));
        QVERIFY(run.ok);
        QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 2);
        QVERIFY(QFileInfo::exists(expected + QStringLiteral("lock")));
    }
    // Nothing was made where the other user's name stands.
    if (taken == "link")
        QVERIFY(QDir(tmp + QStringLiteral("/elsewhere")).isEmpty());
    if (taken == "file")
        QCOMPARE(TestEnv::readFile(named), QByteArray("taken"));
}

// The first start's installation has ended, but its program has not looked
// yet (its GUI thread is busy) when a second start begins the next. Each
// follows its own installation to its end: its own output, outcome and
// prompts, while the other runs; nothing of either is left behind.
void TestPackageInstaller::nextInstallationBeforeTheLastEndWasSeen()
{
    const QString dpkg = QStringLiteral("dpkg");
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 first (1.0) ...\n", "", 1));
    Installation first({kPassword});
    Installation second({kPassword});
    QSignalSpy firstDone(&first.installer, &PackageInstaller::finished);
    QSignalSpy firstOut(&first.installer, &PackageInstaller::output);
    const QString package = writePackage(QStringLiteral("quillon.deb"));
    QVERIFY2(first.installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")),
             qPrintable(first.installer.ErrorString()));
    QVERIFY(QTest::qWaitFor([&] { return !first.answers.asked.isEmpty(); }, 60000));
    // From here the first program does nothing until the second has begun.
    const QDeadlineTimer bound(60000);
    while (PackageInstaller::UnderWay() && !bound.hasExpired())
        QThread::msleep(10);
    QVERIFY(!PackageInstaller::UnderWay());
    QCOMPARE(firstDone.count(), 0);

    // More output than the first's, held until the test lets it end.
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, QByteArray("正在解压 second (2.0) ...\n").repeated(20),
                                            QByteArray("dpkg: second\n").repeated(20), 0));
    QVERIFY(FakeInstallTools::Hold(dpkg, FakeInstallTools::SettingUpOutput()));
    QSignalSpy secondDone(&second.installer, &PackageInstaller::finished);
    QSignalSpy secondOut(&second.installer, &PackageInstaller::output);
    QSignalSpy secondEarlier(&second.installer, &PackageInstaller::earlierEnded);
    QVERIFY2(second.installer.Start(package, md5Of("package bytes"), QStringLiteral("uos")),
             qPrintable(second.installer.ErrorString()));
    QVERIFY(QTest::qWaitFor([&] { return FakeInstallTools::Calls(dpkg).size() == 2; }, 60000));

    // The first sees its end while the second runs.
    QVERIFY(QTest::qWaitFor([&] { return firstDone.count() == 1; }, 60000));
    QVERIFY(PackageInstaller::UnderWay());
    QCOMPARE(outcomeOf(firstDone), Outcome::Failed);
    QVERIFY(first.installer.EndClaimed());
    QString shown;
    for (const QList<QVariant>& chunk : firstOut)
        shown += chunk.first().toString();
    QVERIFY2(shown.contains(QStringLiteral("first")) && !shown.contains(QStringLiteral("second")), qPrintable(shown));

    // What the second wrote before its hold is shown before it goes on: the
    // chunk that brings the success marker would hold it back with itself.
    const auto shownBySecond = [&secondOut] {
        QString text;
        for (const QList<QVariant>& chunk : secondOut)
            text += chunk.first().toString();
        return text;
    };
    QVERIFY(QTest::qWaitFor([&] { return shownBySecond().contains(QStringLiteral("second")); }, 60000));
    QVERIFY(FakeInstallTools::Release(dpkg));
    QVERIFY(QTest::qWaitFor([&] { return secondDone.count() == 1; }, 60000));
    QCOMPARE(outcomeOf(secondDone), Outcome::Succeeded);
    QVERIFY(second.installer.EndClaimed());
    shown = shownBySecond();
    QVERIFY2(shown.contains(QStringLiteral("second")) && !shown.contains(QStringLiteral("first")), qPrintable(shown));
    // Each answered its own prompt only.
    QCOMPARE(first.answers.asked, QList<bool>{false});
    QCOMPARE(second.answers.asked, QList<bool>{false});
    QCOMPARE(firstDone.count(), 1);
    // Each logged its own end; nothing is left to claim, nothing stays.
    QCOMPARE(secondEarlier.count(), 0);
    QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
    QCOMPARE(installationFolderEntries(), QStringList{QStringLiteral("lock")});
}

// Every start of either program looks whether an installation runs (the
// about page, the updater's 更新, scripts/run): two looks at once must not
// take each other for an installation.
void TestPackageInstaller::lookingIsNoInstallation()
{
    InstallationFolder folder;
    QVERIFY2(folder.Open(true), qPrintable(folder.ErrorString()));
    QVERIFY(folder.LockWithin(1000));
    UniqueFd out;
    UniqueFd err;
    UniqueFd status;
    QVERIFY2(folder.Begin(&out, &err, &status), qPrintable(folder.ErrorString()));
    // A start that has begun one holds its output files.
    QVERIFY(PackageInstaller::UnderWay());
    out.reset();
    err.reset();
    status.reset();
    QVERIFY(!PackageInstaller::UnderWay());

    // Another start is looking just now.
    const QStringList installations =
        QDir(InstallationFolder::Path()).entryList({QStringLiteral("installation-*")}, QDir::Dirs);
    QCOMPARE(installations.size(), 1);
    const QString output = InstallationFolder::Path() + installations.first() + QStringLiteral("/stdout");
    const int look = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(look >= 0);
    QCOMPARE(::flock(look, LOCK_SH | LOCK_NB), 0);
    const bool underWay = PackageInstaller::UnderWay();
    ::close(look);
    QVERIFY(!underWay);
    folder.Discard();
}

void TestPackageInstaller::packageNames_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("addrType");
    QTest::addColumn<QString>("name");

    // An empty type is the settings tool's rule.
    QTest::newRow("after =") << "https://h/d?file=quillon_1.1.deb" << "" << "quillon_1.1.deb";
    QTest::newRow("no =") << "https://h/pkg/quillon.deb" << "" << "quillon.deb";
    QTest::newRow("= then path") << "https://h/d?f=a/b/c.deb" << "" << "c.deb";
    QTest::newRow("dot dot") << "https://h/d?f=.." << "" << "";
    QTest::newRow("empty") << "https://h/d?f=" << "" << "";
    QTest::newRow("cdn") << "https://cdn/x=1/quillon.deb" << "cdn" << "quillon.deb";
    QTest::newRow("server") << "https://h/d?f=quillon.deb" << "server" << "quillon.deb";
    QTest::newRow("server, path only") << "https://h/d/quillon.deb" << "server" << "quillon.deb";
    QTest::newRow("other type") << "https://h/d?f=quillon.deb" << "0" << "";
}

void TestPackageInstaller::packageNames()
{
    QFETCH(QString, address);
    QFETCH(QString, addrType);
    QFETCH(QString, name);
    const QString got = addrType.isEmpty() ? PackageCache::NameFromAddress(address)
                                           : PackageCache::NameFromAddress(address, addrType);
    QCOMPARE(got, name);
    QCOMPARE(PackageCache::PathFor(got), name.isEmpty() ? QString() : TestEnv::configDir() + "packagedownload/" + name);
}

void TestPackageInstaller::expectedMd5FromNewVersionInfo()
{
    const QString ini = TestEnv::configDir() + QStringLiteral("new_version_info.ini");
    QFile::remove(ini);
    QCOMPARE(PackageCache::ExpectedMd5FromNewVersionInfo(), QString());
    QVERIFY(TestEnv::writeFile(ini, "[new_version_info]\nversion=1.1.0\npath=https%3A%2F%2Fh%2Fq.deb\n"));
    QCOMPARE(PackageCache::ExpectedMd5FromNewVersionInfo(), QString());
    QVERIFY(TestEnv::writeFile(ini, "[new_version_info]\nversion=1.1.0\nmd5=0123456789abcdef0123456789abcdef\n"
                                    "[next_check_time]\ndate=2026-12-15\n"));
    QCOMPARE(PackageCache::ExpectedMd5FromNewVersionInfo(), QStringLiteral("0123456789abcdef0123456789abcdef"));
}

// Only plain files that may be read and written go; a file the user made
// read-only (or write-only) stays, also for the superuser, whose access
// checks would let it go.
void TestPackageInstaller::removeFilesKeepsDirectoriesAndProtectedFiles()
{
    writePackage(QStringLiteral("a.deb"));
    writePackage(QStringLiteral(".hidden"));
    const QString readOnly = writePackage(QStringLiteral("read-only.deb"));
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString writeOnly = writePackage(QStringLiteral("write-only.deb"));
    QVERIFY(QFile::setPermissions(writeOnly, QFileDevice::WriteOwner));
    QVERIFY(QDir().mkpath(PackageCache::DirPath() + QStringLiteral("sub")));
    QStringList removed = PackageCache::RemoveFiles();
    removed.sort();
    QCOMPARE(removed, (QStringList{QStringLiteral(".hidden"), QStringLiteral("a.deb")}));
    QVERIFY(QFileInfo(PackageCache::DirPath() + QStringLiteral("sub")).isDir());
    QVERIFY(QFileInfo(readOnly).isFile());
    QVERIFY(QFileInfo(writeOnly).isFile());
    QDir(PackageCache::DirPath()).removeRecursively();
    QVERIFY(PackageCache::RemoveFiles().isEmpty());
}

void TestPackageInstaller::updateLogLines()
{
    QCOMPARE(UpdateLog::FormatLine(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 2)), QStringLiteral("start version check")),
             QStringLiteral("2026-3-5 09:07:02:start version check\n"));
    QDir(UpdateLog::DirPath()).removeRecursively();
    UpdateLog::Write(QStringLiteral("start version check"));
    UpdateLog::Write(QStringLiteral("has new verison:1.1.0"));
    QCOMPARE(UpdateLog::FilePath(), TestEnv::configDir() + QStringLiteral("logs/quillon-config-tools-log"));
    const QStringList lines = QString::fromUtf8(TestEnv::readFile(UpdateLog::FilePath())).split('\n');
    QCOMPARE(lines.size(), 3);
    const QRegularExpression form(QStringLiteral("^\\d{4}-[1-9]\\d?-[1-9]\\d? \\d{2}:\\d{2}:\\d{2}:(.*)$"));
    QCOMPARE(form.match(lines[0]).captured(1), QStringLiteral("start version check"));
    QCOMPARE(form.match(lines[1]).captured(1), QStringLiteral("has new verison:1.1.0"));
    QCOMPARE(QFileInfo(UpdateLog::FilePath()).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

void TestPackageInstaller::updateLogIsKeptSmall()
{
    QDir(UpdateLog::DirPath()).removeRecursively();
    QVERIFY(TestEnv::writeFile(UpdateLog::FilePath(), QByteArray(UpdateLog::kMaxBytes, 'x')));
    UpdateLog::Write(QStringLiteral("after the limit"));
    QCOMPARE(QFileInfo(UpdateLog::FilePath() + QStringLiteral(".1")).size(), UpdateLog::kMaxBytes);
    QVERIFY(TestEnv::readFile(UpdateLog::FilePath()).endsWith(":after the limit\n"));
    QVERIFY(QFileInfo(UpdateLog::FilePath()).size() < 100);
}

QTEST_GUILESS_MAIN(TestPackageInstaller)
#include "tst_packageinstaller.moc"
