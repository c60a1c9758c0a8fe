// The updater's command line: the parsing table, and the same rows through
// the staged program (refused lines, the tip's place in window mode, the
// frame the silent mode asks for, seen by the fake server and on the bus).
#include "fakeserver.h"
#include "launchtoken.h"
#include "notafile.h"
#include "programrun.h"
#include "signalprocess.h"
#include "statusobserver.h"
#include "testenv.h"
#include "updaterarguments.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <signal.h>

namespace {

// The first argument the updater requires; the rows alter it to show a wrong token.
const QString kToken = QString::fromLatin1(quillon::kLaunchToken);
// One timeout is used for starting, waiting for output and finishing.
const int kWait = 60000;

QString updater()
{
    return TestEnv::program(QStringLiteral("quillon-updater-fcitx"));
}

// The staged program, running until the test is done with it.
class RunningUpdater {
public:
    // Separate channels so stderr, where the tip's place is printed, can be read on its own.
    explicit RunningUpdater(const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(updater(), args);
    }
    // Killing and waiting ensures no updater outlives its row, including silent runs that never
    // end by themselves.
    ~RunningUpdater()
    {
        m_process.kill();
        m_process.waitForFinished(kWait);
    }
    bool started() { return m_process.waitForStarted(kWait); }
    QProcess& process() { return m_process; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // Waits until its standard error holds `text`.
    bool waitForError(const QByteArray& text)
    {
        // Stderr is accumulated across polls because text can arrive in pieces. The wait stops
        // early when the process ends, and the final contains check then turns that into a
        // failure.
        return QTest::qWaitFor([&] {
            m_err += m_process.readAllStandardError();
            return m_err.contains(text) || m_process.state() == QProcess::NotRunning;
        }, kWait) && m_err.contains(text);
    }
    QByteArray error() const { return m_err; }

private:
    QProcess m_process;
    QByteArray m_err;
};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void parse_data();
    void parse();
    void refusedByTheProgram_data();
    void refusedByTheProgram();
    void windowModePlacesTheTip_data();
    void windowModePlacesTheTip();
    void silentModeAsksForItsFrame_data();
    void silentModeAsksForItsFrame();
    void settingsFileNotAFileLeavesTheStartAlone_data();
    void settingsFileNotAFileLeavesTheStartAlone();
};

void TestCommandLine::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY2(QFileInfo(updater()).isExecutable(), qPrintable(updater()));
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("windowMode");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("imFrame");

    QTest::newRow("none") << QStringList() << false << false << 0 << QByteArray();
    QTest::newRow("token only") << QStringList{kToken} << false << false << 0 << QByteArray();
    QTest::newRow("four") << QStringList{kToken, "3", "1", "1"} << false << false << 0 << QByteArray();
    QTest::newRow("wrong token") << QStringList{kToken.toUpper(), "3", "1"} << false << false << 0 << QByteArray();
    // Mode "3" is window mode with the tip's position third. The parsed position is the number's
    // sign, and any value above 1 becomes 2 and is refused: -5 gives -1, 99999999999 gives 2.
    QTest::newRow("window, bottom-right") << QStringList{kToken, "3", "1"} << true << true << 1 << QByteArray();
    QTest::newRow("window, no position") << QStringList{kToken, "3"} << true << true << 0 << QByteArray();
    QTest::newRow("window, not a number") << QStringList{kToken, "3", "abc"} << true << true << 0 << QByteArray();
    QTest::newRow("window, negative") << QStringList{kToken, "3", "-5"} << true << true << -1 << QByteArray();
    QTest::newRow("window, 2") << QStringList{kToken, "3", "2"} << false << true << 2 << QByteArray();
    QTest::newRow("window, huge") << QStringList{kToken, "3", "99999999999"} << false << true << 2 << QByteArray();
    // Every decimal number is judged by its sign and size, however many
    // digits it has: past 64 bits as well.
    const QString twenty = QStringLiteral("9").repeated(20);
    // Forty digits, made by repeating a twenty-digit block twice.
    const QString forty = QStringLiteral("12345678901234567890").repeated(2);
    QTest::newRow("window, 2^63") << QStringList{kToken, "3", "9223372036854775808"} << false << true << 2
                                  << QByteArray();
    QTest::newRow("window, 20 digits") << QStringList{kToken, "3", twenty} << false << true << 2 << QByteArray();
    QTest::newRow("window, 40 digits") << QStringList{kToken, "3", forty} << false << true << 2 << QByteArray();
    // Negative numbers are accepted at any size and all give -1.
    QTest::newRow("window, -2^63 - 1") << QStringList{kToken, "3", "-9223372036854775809"} << true << true << -1
                                       << QByteArray();
    QTest::newRow("window, -20 digits") << QStringList{kToken, "3", "-" + twenty} << true << true << -1
                                        << QByteArray();
    QTest::newRow("window, -40 digits") << QStringList{kToken, "3", "-" + forty} << true << true << -1 << QByteArray();
    // Leading zeros do not count: twenty digits worth 1 give position 1, and "-000…0" is zero.
    QTest::newRow("window, 1 in 20 digits") << QStringList{kToken, "3", "00000000000000000001"} << true << true << 1
                                            << QByteArray();
    QTest::newRow("window, zero in 20 digits") << QStringList{kToken, "3", "-00000000000000000000"} << true << true
                                               << 0 << QByteArray();
    QTest::newRow("window, plus sign") << QStringList{kToken, "3", "+1"} << true << true << 1 << QByteArray();
    QTest::newRow("window, blanks around") << QStringList{kToken, "3", " 1 "} << true << true << 1 << QByteArray();
    // A trailing letter, a hex prefix or a bare sign makes the position not a number: position 0,
    // still accepted.
    QTest::newRow("window, digits then a letter") << QStringList{kToken, "3", twenty + "x"} << true << true << 0
                                                  << QByteArray();
    QTest::newRow("window, hexadecimal") << QStringList{kToken, "3", "0x2"} << true << true << 0 << QByteArray();
    QTest::newRow("window, sign only") << QStringList{kToken, "3", "-"} << true << true << 0 << QByteArray();
    // Any mode other than "3" is silent, and the mode text itself becomes imFrame; a third
    // argument is ignored.
    QTest::newRow("silent fcitx") << QStringList{kToken, "1"} << true << false << 0 << QByteArray("1");
    QTest::newRow("silent, third ignored") << QStringList{kToken, "1", "7"} << true << false << 0 << QByteArray("1");
    QTest::newRow("silent ibus") << QStringList{kToken, "x"} << true << false << 0 << QByteArray("x");
    // Arguments starting with "-" are refused as the mode and after it.
    QTest::newRow("toolkit option as mode") << QStringList{kToken, "-platform"} << false << false << 0 << QByteArray();
    QTest::newRow("toolkit option after mode") << QStringList{kToken, "1", "-reverse"} << false << false << 0
                                               << QByteArray();
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(bool, accepted);
    QFETCH(bool, windowMode);
    QFETCH(int, position);
    QFETCH(QByteArray, imFrame);
    const UpdaterArguments parsed = UpdaterArguments::Parse(args);
    QCOMPARE(parsed.accepted, accepted);
    // Parsed fields are compared for refused rows only when there are three arguments. "window, 2"
    // checks windowMode true and position 2, while "toolkit option as mode" (two arguments) checks
    // acceptance alone.
    if (!accepted && args.size() != 3)
        return;
    QCOMPARE(parsed.windowMode, windowMode);
    QCOMPARE(parsed.position, position);
    QCOMPARE(parsed.imFrame, imFrame);
}

void TestCommandLine::refusedByTheProgram_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("none") << QStringList();
    QTest::newRow("token only") << QStringList{kToken};
    QTest::newRow("too many") << QStringList{kToken, "1", "1", "1"};
    QTest::newRow("wrong token") << QStringList{"00000000-0000-0000-0000-000000000000", "3", "1"};
    QTest::newRow("window at 2") << QStringList{kToken, "3", "2"};
    QTest::newRow("window at 2^63") << QStringList{kToken, "3", "9223372036854775808"};
    QTest::newRow("window at 20 digits") << QStringList{kToken, "3", QStringLiteral("9").repeated(20)};
    QTest::newRow("window at 40 digits") << QStringList{kToken, "3", QStringLiteral("1").repeated(40)};
    // Options the toolkit would take for itself, as mode or position.
    for (const char* option : {"-platform", "--platform", "-platform=offscreen", "-platformtheme", "-platformpluginpath",
                               "-plugin", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon", "-reverse", "-session",
                               "-style", "--style=fusion", "-stylesheet", "-widgetcount", "-display", "-name",
                               "-title", "-geometry", "-qmljsdebugger=port:1", "-testability"}) {
        // Each option gives two rows: once in the mode's place with "--help" after it, and once as
        // the position.
        QTest::newRow(qPrintable(QStringLiteral("%1 as mode").arg(QLatin1String(option))))
            << QStringList{kToken, option, "--help"};
        QTest::newRow(qPrintable(QStringLiteral("%1 as position").arg(QLatin1String(option))))
            << QStringList{kToken, "3", option};
    }
}

void TestCommandLine::refusedByTheProgram()
{
    QFETCH(QStringList, args);
    const ProgramRun run = runProgram(updater(), args, kWait);
    QVERIFY2(run.finishedNormally(), qPrintable(run.errorString));
    // Every refused line must end normally with 255, the exact message on stderr and nothing on
    // stdout.
    QCOMPARE(run.exitCode, 255);
    QCOMPARE(run.err, QByteArray("Parameter error!\n"));
    QCOMPARE(run.out, QByteArray());
}

void TestCommandLine::windowModePlacesTheTip_data()
{
    // The offscreen screen is 800 x 600 with nothing reserved at the top.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("place");
    // Position 1 and every negative position land at one place; no position or a non-number lands
    // at the other.
    QTest::newRow("daemon's call") << QStringList{kToken, "3", "1"} << QByteArray("update tip at 374 290");
    QTest::newRow("no position") << QStringList{kToken, "3"} << QByteArray("update tip at 187 145");
    QTest::newRow("not a number") << QStringList{kToken, "3", "abc"} << QByteArray("update tip at 187 145");
    QTest::newRow("negative") << QStringList{kToken, "3", "-5"} << QByteArray("update tip at 374 290");
    QTest::newRow("-2^63 - 1") << QStringList{kToken, "3", "-9223372036854775809"}
                               << QByteArray("update tip at 374 290");
    QTest::newRow("negative, 40 digits") << QStringList{kToken, "3", "-" + QStringLiteral("9").repeated(40)}
                                         << QByteArray("update tip at 374 290");
}

void TestCommandLine::windowModePlacesTheTip()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, place);
    RunningUpdater run(args);
    QVERIFY(run.started());
    QVERIFY2(run.waitForError(place), run.error().constData());
    // The updater stays running while it shows the tip.
    QVERIFY(run.isRunning());
}

void TestCommandLine::silentModeAsksForItsFrame_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("frame");
    // The frame sent to the server: mode "1" gives fcitx, any other mode ("2", "x") gives ibus.
    QTest::newRow("fcitx") << QStringList{kToken, "1"} << "fcitx";
    QTest::newRow("fcitx, third ignored") << QStringList{kToken, "1", "3"} << "fcitx";
    QTest::newRow("ibus") << QStringList{kToken, "2"} << "ibus";
    QTest::newRow("any other") << QStringList{kToken, "x"} << "ibus";
}

void TestCommandLine::silentModeAsksForItsFrame()
{
    QFETCH(QStringList, args);
    QFETCH(QString, frame);
    FakeServer server({{"/api/v1/update", FakeServer::envelope("200", QJsonObject{{"update", "false"}})}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.writeServerIni());
    // Connected before the updater starts, so its first status cannot be missed.
    StatusObserver observer;
    QVERIFY(observer.isConnected());

    RunningUpdater run(args);
    QVERIFY(run.started());
    QVERIFY(observer.waitFor(QStringLiteral("1")));
    // Exactly {"1"} means no other status arrived before it.
    QCOMPARE(observer.seen(), QStringList{"1"});
    const QList<RecordedRequest> requests = server.requests("/api/v1/update");
    // The silent check makes exactly one request to the update endpoint.
    QCOMPARE(requests.size(), 1);
    // The staged "updater.ini" names the build's architecture.
    const QString arch = TestEnv::debianArchitecture();
    QVERIFY(!arch.isEmpty());
    // Version and os are fixed in the expected query, cpu comes from dpkg, and frame comes from
    // the row.
    QCOMPARE(requests.first().rawQuery(), QStringLiteral("version=1.0.0&os=uos&cpu=%1&frame=").arg(arch) + frame);
    // The silent mode has no end of its own.
    QVERIFY(run.isRunning());
}

void TestCommandLine::settingsFileNotAFileLeavesTheStartAlone_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");  // relative to the configuration directory
    QTest::addColumn<QString>("kind");
    const QStringList silent{kToken, "1"};
    const QStringList window{kToken, "3", "1"};
    // All three kinds are tried for config.ini, and the FIFO alone for the other files.
    for (const char* kind : {"FIFO", "socket", "device"})
        QTest::addRow("silent, config.ini: a %s", kind) << silent << "config.ini" << QString::fromLatin1(kind);
    QTest::newRow("silent, server.ini: a FIFO") << silent << "server.ini" << "FIFO";
    QTest::newRow("silent, new_version_info.ini: a FIFO") << silent << "new_version_info.ini" << "FIFO";
    QTest::newRow("window, config.ini: a FIFO") << window << "config.ini" << "FIFO";
    QTest::newRow("window, new_version_info.ini: a FIFO") << window << "new_version_info.ini" << "FIFO";
}

// Something that is no regular file stands in the place of a file the
// updater reads at its start (a FIFO nobody writes into, a socket, a device
// that never ends): the silent check runs to its status as with the file
// missing, the tip comes up, SIGTERM ends the updater the usual way with
// 128 + 15, and what stands there is left as it was.
void TestCommandLine::settingsFileNotAFileLeavesTheStartAlone()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(QString, kind);
    FakeServer server({{"/api/v1/update", FakeServer::envelope("200", QJsonObject{{"update", "false"}})}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.writeServerIni());
    StatusObserver observer;
    QVERIFY(observer.isConnected());
    // Puts an entry of `kind` at `file` in the configuration directory; made() says whether that
    // worked.
    const notafile::InConfigDir standing(file, kind);
    QVERIFY(standing.made());
    const QString path = standing.path();

    RunningUpdater run(args);
    QVERIFY(run.started());
    // Two arguments means silent mode, so the test waits for any status; three means window mode,
    // so it waits for the tip line.
    if (args.size() == 2)
        QVERIFY(QTest::qWaitFor([&] { return !observer.seen().isEmpty(); }, kWait));
    else
        QVERIFY2(run.waitForError("update tip at"), run.error().constData());
    QVERIFY(run.isRunning());
    QCOMPARE(SignalProcess(run.process().processId(), SIGTERM), 0);
    QVERIFY2(run.process().waitForFinished(kWait), "SIGTERM does not end the updater");
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    // 128 + 15 = 143 with a normal exit, not a signal death, so the updater ends itself on
    // SIGTERM.
    QCOMPARE(run.process().exitCode(), 128 + SIGTERM);
    // The entry is still of its kind, so the updater neither replaced nor removed it.
    QCOMPARE(notafile::What(path), kind);
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
