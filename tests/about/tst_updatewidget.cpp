// The installation window end to end against the fake server and fake
// sudo/dpkg: download, MD5 check, installation, retry and cancel through the
// password dialog, a reused window, failures shown to the user, another
// start's installation under way and an end nobody saw, neither shown as a
// failure; a start that something else keeps from beginning, said as what
// stands in the way; the updater's variant; the password dialog itself.
#include "../widgets/modaldriver.h"
#include "fakeinstalltools.h"
#include "fakeserver.h"
#include "installationprocesses.h"
#include "installationstartfault.h"
#include "packagecache.h"
#include "packagedownloader.h"
#include "packageinstaller.h"
#include "passworddialog.h"
#include "signalprocess.h"
#include "testenv.h"
#include "updatelog.h"
#include "updatewidget.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

#include <signal.h>

namespace {

// Holds a space, a semicolon and backticks, characters a shell would act on; the tests check that
// it reaches sudo's input line as typed and never shows up in the update log or the log area.
const QString kPassword = QStringLiteral("adm1n pass;`id`");
// The package body is 28 bytes repeated 300 times, 8400 bytes in all. That is far past the 50
// bytes the stall and interruption rows send, and far below the 1 << 20 limit set for the failure
// rows.
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   2.0\n").repeated(300);
// Upper bound in milliseconds for every qWaitFor below; the waits end as soon as their condition
// holds.
const int kWait = 60000;

// toHex gives lower-case hex, so md5Of(kPackage).toUpper() differs as a string from what this
// returns; the upper-case digest row relies on that.
QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Reads the status line by its object name; the tests compare it with the fixed phase texts such
// as 安装成功 and 安装错误.
QString labelOf(UpdateWidget& w)
{
    return w.findChild<QLabel*>(QStringLiteral("label"))->text();
}

QString logAreaOf(UpdateWidget& w)
{
    return w.findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText();
}

QString buttonOf(UpdateWidget& w)
{
    return w.findChild<QPushButton*>(QStringLiteral("ok_button"))->text();
}

// Both waits must succeed. The first waits for one of the two end labels, the second for the
// installer to stop, so no process is left running when the test goes on. A label such as 安装结果未知
// matches neither text, which is why endNobodySawIsNoFailure waits on IsBusy instead.
bool waitForResult(UpdateWidget& w)
{
    return QTest::qWaitFor([&] {
        const QString label = labelOf(w);
        return label == QStringLiteral("安装成功") || label == QStringLiteral("安装错误");
    }, kWait) && QTest::qWaitFor([&] { return !w.Installer()->IsRunning(); }, kWait);
}

// Sets the address, password and digest before StartUpdate, which works from them; the result of
// StartUpdate is ignored here, and the window is shown only after the start.
void startSettingsUpdate(UpdateWidget& w, const QString& url, const QString& md5, const QString& password = kPassword)
{
    w.SetDownloadUrl(url);
    w.SetPassword(password);
    w.SetPackageMd5(md5);
    w.StartUpdate();
    w.show();
}

// Stands in for the updater's main window.
class UpdaterWindow : public QWidget {
    Q_OBJECT
signals:
    // Emitted by the updater tests to ask an updater-variant window, made with this widget as its
    // parent, to fetch the package.
    void SignalDownloadPacakge();
};

} // namespace

// Drives UpdateWidget and PasswordDialog against the fake server and the fake sudo, dpkg and rpm,
// then checks labels, buttons, the log area, the update log, the cache directory and the recorded
// tool calls.
class TestUpdateWidget : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void downloadsChecksAndInstalls();
    void cachedPackage_data();
    void cachedPackage();
    void downloadFailuresAreShown_data();
    void downloadFailuresAreShown();
    void retryAsksThroughTheDialog();
    void cancelledRetryClosesAndEndsSudo();
    void failingScriptAfterSettingUp();
    void twoInstallationsInOneWindow();
    void secondStartWhileInstallingIsRefused();
    void anotherStartsInstallationIsNoFailure_data();
    void anotherStartsInstallationIsNoFailure();
    void endNobodySawIsNoFailure_data();
    void endNobodySawIsNoFailure();
    void startFailuresAreSaid_data();
    void startFailuresAreSaid();
    void replacedPackageFileIsLogged_data();
    void replacedPackageFileIsLogged();

    void updaterInstallsTheCachedPackage();
    void updaterDownloadsOnlyWhenAsked();
    void updaterRefusesAnUncheckedPackage_data();
    void updaterRefusesAnUncheckedPackage();

    void passwordDialog_data();
    void passwordDialog();

private:
    // Base mapping from request path to reply; a test that sets a different scenario restores this
    // one at its end.
    QJsonObject m_scenario;
    // One server for the whole run; init clears its recorded requests before each test.
    std::unique_ptr<FakeServer> m_server;
};

// Refuses to run outside an isolated environment, installs the fake tools, and checks that sudo
// resolves to the fake bin directory before any test can start an installation.
void TestUpdateWidget::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(FakeInstallTools::Install(kPassword));
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("sudo")), TestEnv::fakeBinDir() + QStringLiteral("/sudo"));
    m_scenario = QJsonObject{
        {"/download", FakeServer::bytes(kPackage)},
        {"/other", FakeServer::bytes("not the package")},
        {"/cdn/quillon_1.1.deb", FakeServer::bytes(kPackage)},
    };
    m_server = std::make_unique<FakeServer>(m_scenario);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

// Runs before every test: installs the fakes again, gives dpkg a setting-up line and exit code 0
// by default, and clears recorded calls and requests. It also removes the cache, the update log
// and the version info file, so each test starts with nothing cached.
void TestUpdateWidget::init()
{
    QVERIFY(FakeInstallTools::Install(kPassword));
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "正在设置 quillon (1.1.0) ...\n", "", 0));
    TestEnv::clearFakeCalls();
    m_server->clearRequests();
    QDir(PackageCache::DirPath()).removeRecursively();
    QDir(UpdateLog::DirPath()).removeRecursively();
    QFile::remove(TestEnv::configDir() + QStringLiteral("new_version_info.ini"));
}

// The plain path: nothing cached, so the package is fetched, stored, checked against its digest
// and handed to dpkg through sudo.
void TestUpdateWidget::downloadsChecksAndInstalls()
{
    UpdateWidget w;
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
    QCOMPARE(buttonOf(w), QStringLiteral("关闭"));
    QVERIFY(logAreaOf(w).contains(QStringLiteral("Tessel输入法升级完成!")));

    // Exactly one request; the settings-tool start adds optype=2 to the address it was given,
    // while the updater variant sends the address unchanged.
    const QList<RecordedRequest> requests = m_server->requests("/download");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query("file"), QStringLiteral("quillon_1.1.deb"));
    QCOMPARE(requests.first().query("optype"), QStringLiteral("2"));
    // The cache lives under the configuration directory, and dpkg gets the full path of the stored
    // file.
    const QString path = TestEnv::configDir() + QStringLiteral("packagedownload/quillon_1.1.deb");
    QCOMPARE(TestEnv::readFile(path), kPackage);
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("dpkg")), QList<QStringList>{(QStringList{"-i", path})});

    // The password reached sudo's input and nothing else.
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
    // Leaks lists any place outside sudo's input where the fakes saw the password; it must stay
    // empty.
    QVERIFY(FakeInstallTools::Leaks().isEmpty());
    const QString log = QString::fromUtf8(TestEnv::readFile(UpdateLog::FilePath()));
    QVERIFY(log.contains(QStringLiteral(":Download package from server\n")));
    QVERIFY(log.contains(QStringLiteral(":download package md5 check succeed\n")));
    // Checks a prefix of the password, not the whole string, so any partial copy in the log or the
    // log area is also caught.
    QVERIFY(!log.contains(QStringLiteral("adm1n")));
    QVERIFY(!logAreaOf(w).contains(QStringLiteral("adm1n")));
}

// One row where the cached copy matches the digest, so nothing is fetched, and one where it is
// stale, so it is removed and fetched again; logLine is the update-log line that tells the rows
// apart.
void TestUpdateWidget::cachedPackage_data()
{
    QTest::addColumn<QByteArray>("cached");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("same md5: installed at once") << kPackage << 0 << "local md5 is same with server call install process";
    QTest::newRow("other md5: fetched again") << QByteArray("stale package") << 1 << "remove file:quillon_1.1.deb";
}

// Besides the package, the cache holds an unrelated file and a read-only one, which shows what a
// cache refresh removes and what it leaves.
void TestUpdateWidget::cachedPackage()
{
    QFETCH(QByteArray, cached);
    QFETCH(int, downloads);
    QFETCH(QString, logLine);

    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb"), cached));
    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("older.deb"), "older"));
    // A file the user made read-only is never removed.
    const QString readOnly = PackageCache::DirPath() + QStringLiteral("kept.deb");
    QVERIFY(TestEnv::writeFile(readOnly, "kept"));
    // Read permission only, for owner, group and others; the write bits are cleared.
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    UpdateWidget w;
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
    QCOMPARE(m_server->requests("/download").size(), downloads);
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("dpkg")).size(), 1);
    // Each update-log line is a timestamp, a colon and the text, so the text is matched between
    // ':' and a newline.
    QVERIFY(TestEnv::readFile(UpdateLog::FilePath()).contains(":" + logLine.toUtf8() + "\n"));
    // A stale cache is emptied; a matching one is left as it is.
    QCOMPARE(QFileInfo::exists(PackageCache::DirPath() + QStringLiteral("older.deb")), downloads == 0);
    // In both rows the read-only file keeps its content, and no removal of it is logged.
    QCOMPARE(TestEnv::readFile(readOnly), QByteArray("kept"));
    QVERIFY(!TestEnv::readFile(UpdateLog::FilePath()).contains(":remove file:kept.deb\n"));
}

void TestUpdateWidget::downloadFailuresAreShown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("logLine");   // what the update log says
    QTest::addColumn<bool>("kept");         // the answer stays in the cache (a 2xx body)

    // local is the digest of the stored file and server is the digest the window was given; for
    // example, the /other row stores "not the package", so local is that text's digest.
    const QString mismatch = QStringLiteral("download package md5 check failed local:%1 server:%2");
    // /other serves a different body, so the digests differ, and the 2xx body stays in the cache.
    QTest::newRow("another digest") << "/other?f=quillon_1.1.deb" << md5Of(kPackage) << QJsonObject()
                                    << mismatch.arg(md5Of("not the package"), md5Of(kPackage)) << true;
    // The bytes match, but the given digest is upper-case, so the string comparison fails; this
    // shows the check does not ignore case.
    QTest::newRow("upper-case digest") << "/download?file=quillon_1.1.deb" << md5Of(kPackage).toUpper() << QJsonObject()
                                       << mismatch.arg(md5Of(kPackage), md5Of(kPackage).toUpper()) << true;
    // An error answer is judged by its body like any other.
    QTest::newRow("404") << "/missing?file=quillon_1.1.deb" << md5Of(kPackage)
                         << FakeServer::bytes("<html>no such package</html>", {}, 404)
                         << mismatch.arg(md5Of("<html>no such package</html>"), md5Of(kPackage)) << false;
    // The server stops after 50 bytes and keeps the connection open; the 1500 ms stall timeout set
    // below ends the download.
    QJsonObject stalled = FakeServer::bytes(kPackage);
    stalled.insert("stallAfterBytes", 50);
    QTest::newRow("stalls") << "/stall?file=quillon_1.1.deb" << md5Of(kPackage) << stalled
                            << "download finished statusCode is not valid:" << false;
    // Sends 50 bytes while announcing 100000 and then closes, so the body is short of its stated
    // length.
    QTest::newRow("interrupted") << "/cut?file=quillon_1.1.deb" << md5Of(kPackage)
                                 << FakeServer::bytes(kPackage.left(50), {{"Content-Length", "100000"}, {"Connection", "close"}})
                                 << "download finished statusCode is not valid:" << false;
    // A body without end is cut off at the size limit (lowered below),
    // whatever its status, and leaves nothing in the cache.
    QTest::newRow("endless") << "/endless?file=quillon_1.1.deb" << md5Of(kPackage) << FakeServer::endless("!<arch>\n")
                             << "download finished statusCode is not valid:200" << false;
    QTest::newRow("endless 404") << "/endless?file=quillon_1.1.deb" << md5Of(kPackage)
                                 << FakeServer::endless("<html>", 404)
                                 << "download finished statusCode is not valid:404" << false;
    // No file name to keep the package under: nothing is fetched.
    const QString noName = QStringLiteral("create package file failed: the download address names no file");
    // An empty name and ".." give no file to store under, so the window fails before sending any
    // request.
    QTest::newRow("no file name") << "/download?file=" << md5Of(kPackage) << QJsonObject() << noName << false;
    QTest::newRow("dot-dot name") << "/download?file=.." << md5Of(kPackage) << QJsonObject() << noName << false;
}

void TestUpdateWidget::downloadFailuresAreShown()
{
    QFETCH(QString, path);
    QFETCH(QString, md5);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, logLine);
    QFETCH(bool, kept);

    // A row's reply is added under its path up to '?', e.g. "/stall?file=quillon_1.1.deb" becomes
    // "/stall"; rows without a reply use the base scenario.
    QJsonObject scenario = m_scenario;
    if (!reply.isEmpty())
        scenario.insert(path.left(path.indexOf('?')), reply);
    QVERIFY(m_server->setScenario(scenario));
    UpdateWidget w;
    // Lowered so a stall fails within 1.5 s and an endless body stops at 1 << 20 = 1048576 bytes,
    // both well inside kWait.
    w.Downloader()->SetStallTimeoutMs(1500);
    w.Downloader()->SetMaxBytes(1 << 20);
    startSettingsUpdate(w, m_server->url(path), md5);
    // Only the label is awaited: no installer starts, so waitForResult's second wait is not
    // needed.
    QVERIFY(QTest::qWaitFor([&] { return labelOf(w) == QStringLiteral("安装错误"); }, kWait));
    // Every download failure, whatever its cause, shows the same single text; the cause is only in
    // the update log.
    QCOMPARE(logAreaOf(w), QStringLiteral("安装包下载异常"));
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
    const QString log = QString::fromUtf8(TestEnv::readFile(UpdateLog::FilePath()));
    QVERIFY2(log.contains(QLatin1Char(':') + logLine), qPrintable(log));
    QCOMPARE(QFileInfo::exists(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb")), kept);
    // The no-name rows must not reach the server at all.
    if (logLine.endsWith(QLatin1String("names no file")))
        QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(m_server->setScenario(m_scenario));
}

// The fake sudo was installed with kPassword, so "wrong" is refused, and the window asks again
// through the modal dialog. The driver records its prompt and title, then types the right password
// and presses OK.
void TestUpdateWidget::retryAsksThroughTheDialog()
{
    UpdateWidget w;
    QString prompt;
    QString title;
    ModalDriver driver([&](QWidget* dialog) {
        prompt = dialog->findChild<QLabel*>(QStringLiteral("label"))->text();
        title = dialog->windowTitle();
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(kPassword);
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    });
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage), QStringLiteral("wrong"));
    QVERIFY(waitForResult(w));
    QVERIFY(driver.ActionRan());
    QCOMPARE(prompt, QStringLiteral("密码错误，请重新输入:"));
    QCOMPARE(title, QStringLiteral("密码输入"));
    QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
    // sudo received both attempts, in order: the refused one and then the one typed into the
    // dialog.
    QCOMPARE(FakeInstallTools::ReceivedLines(), (QStringList{QStringLiteral("wrong"), kPassword}));
    QVERIFY(logAreaOf(w).contains(QStringLiteral("请重试")));
}

// The dialog is cancelled through toolButton_2 after text is typed: the window hides, sudo is
// ended, the typed text never reaches it, and dpkg never runs.
void TestUpdateWidget::cancelledRetryClosesAndEndsSudo()
{
    UpdateWidget w;
    ModalDriver driver([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("typed"));
        dialog->findChild<QToolButton*>(QStringLiteral("toolButton_2"))->click();
    });
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage), QStringLiteral("wrong"));
    QVERIFY(waitForResult(w));
    QVERIFY(driver.ActionRan());
    QCOMPARE(labelOf(w), QStringLiteral("安装错误"));
    QVERIFY(!w.isVisible());
    QVERIFY(!w.Installer()->IsRunning());
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{QStringLiteral("wrong")});
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("dpkg")).isEmpty());
}

// dpkg has set the package up when its post-installation script fails: the
// installation failed, and the log area ends by saying so.
void TestUpdateWidget::failingScriptAfterSettingUp()
{
    // dpkg prints its setting-up output but fails in the script and exits 1; the setting-up line
    // alone must not make this count as a success.
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), FakeInstallTools::SettingUpOutput(),
                                            FakeInstallTools::ScriptFailureError(), 1));
    UpdateWidget w;
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装错误"));
    // 确定 is the button text after a failure; 关闭 is shown after a success.
    QCOMPARE(buttonOf(w), QStringLiteral("确定"));
    const QString log = logAreaOf(w);
    QVERIFY2(log.contains(QStringLiteral("在处理时有错误发生")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("升级完成")), qPrintable(log));
    // The failure sentence must be the very last line of the log area, after all of dpkg's output.
    QCOMPARE(log.split(QLatin1Char('\n')).last(), QStringLiteral("Tessel输入法安装失败!"));
}

// One window, two runs: after it is closed by its button, the same object starts again and must
// work as a new one does.
void TestUpdateWidget::twoInstallationsInOneWindow()
{
    UpdateWidget w;
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
    w.findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
    QVERIFY(!w.isVisible());

    // The second run writes only to stderr, which still has to show up in the log area.
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "", "dpkg: unpacking quillon\n", 0));
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    // The package is in the cache now: installed at once, and shown so.
    QCOMPARE(labelOf(w), QStringLiteral("正在安装..."));
    auto* bar = w.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
    QVERIFY(logAreaOf(w).contains(QStringLiteral("unpacking quillon")));
    // The password goes to sudo once per run.
    QCOMPARE(FakeInstallTools::ReceivedLines(), (QStringList{kPassword, kPassword}));
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("dpkg")).size(), 2);
}

// A second installation while sudo still runs the first is refused before
// anything of the first is touched: its output, its phase, its package.
void TestUpdateWidget::secondStartWhileInstallingIsRefused()
{
    // The test relies on dpkg staying alive after its unpacking line until Release, so the first
    // installation is still running when the second start is tried.
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "正在解压 quillon (1.1.0) ...\n", "", 0));
    QVERIFY(FakeInstallTools::Hold(QStringLiteral("dpkg"), "正在设置 quillon (1.1.0) ...\n"));
    UpdateWidget w;
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    QVERIFY2(QTest::qWaitFor([&] { return logAreaOf(w).contains(QStringLiteral("正在解压")); }, kWait),
             qPrintable(logAreaOf(w)));
    QVERIFY(w.IsBusy());
    const QString running = logAreaOf(w);
    const QString phase = labelOf(w);

    // Every input is set again, exactly as a real second start would set it.
    w.SetDownloadUrl(m_server->url("/download?file=quillon_1.1.deb"));
    w.SetPassword(kPassword);
    w.SetPackageMd5(md5Of(kPackage));
    // StartUpdate returns false and leaves the log area and label just as they were.
    QVERIFY(!w.StartUpdate());
    QCOMPARE(logAreaOf(w), running);
    QCOMPARE(labelOf(w), phase);
    QVERIFY(TestEnv::readFile(UpdateLog::FilePath()).contains(
        ":update not started: an installation is still running\n"));

    QVERIFY(FakeInstallTools::Release(QStringLiteral("dpkg")));
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
    // The first run's output is still at the start of the log area, so the refused start cleared
    // nothing.
    QVERIFY(logAreaOf(w).startsWith(running));
    // One sudo and one download, both from the first run.
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 1);
    QCOMPARE(m_server->requests("/download").size(), 1);
}

namespace {

// Writes the version info file the updater variant reads. path is the percent-encoded address; the
// md5 line appears only for a non-null md5, so QString() gives a file with no md5 key.
void writeNewVersionInfo(const QString& url, const QString& addrType, const QString& md5,
                         const QString& os = QStringLiteral("uos"))
{
    QString ini = QStringLiteral("[new_version_info]\nversion=1.1.0\npath=%1\nos_type=%2\naddr_type=%3\n")
                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(url)), os, addrType);
    if (!md5.isNull())
        ini += QStringLiteral("md5=%1\n").arg(md5);
    QVERIFY(TestEnv::writeFile(TestEnv::configDir() + QStringLiteral("new_version_info.ini"), ini.toUtf8()));
}

} // namespace

// The same case for both variants.
void TestUpdateWidget::anotherStartsInstallationIsNoFailure_data()
{
    QTest::addColumn<bool>("updater");
    QTest::newRow("settings tool") << false;
    QTest::newRow("updater") << true;
}

// Another start of either program began an installation after this one's
// question (立即更新's, 更新's): the window's own installation is not
// started, and the window says why in its label, without a failure word
// and without a finished bar.
void TestUpdateWidget::anotherStartsInstallationIsNoFailure()
{
    // A separate PackageInstaller stands in for another start of either program: it installs the
    // cached package, and dpkg is held after unpacking so that installation stays under way.
    QFETCH(bool, updater);
    const QString dpkg = QStringLiteral("dpkg");
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 quillon (1.1.0) ...\n", "", 0));
    QVERIFY(FakeInstallTools::Hold(dpkg, "正在设置 quillon (1.1.0) ...\n"));
    const QString package = PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb");
    QVERIFY(TestEnv::writeFile(package, kPackage));
    PackageInstaller other;
    // Gives the password on the first ask and declines a retry by returning false.
    other.SetPasswordProvider([](bool retry, QString& password) {
        password = kPassword;
        return !retry;
    });
    QSignalSpy otherDone(&other, &PackageInstaller::finished);
    QVERIFY2(other.Start(package, md5Of(kPackage), QStringLiteral("uos")), qPrintable(other.ErrorString()));
    // dpkg called once means the other installation has got as far as dpkg.
    QVERIFY(QTest::qWaitFor([&] { return FakeInstallTools::Calls(dpkg).size() == 1; }, kWait));

    // In the updater case holder owns the window as its parent; in the settings case the
    // unique_ptr owns it.
    UpdaterWindow holder;
    UpdateWidget* w = nullptr;
    std::unique_ptr<UpdateWidget> own;
    if (!updater) {
        own = std::make_unique<UpdateWidget>();
        w = own.get();
        startSettingsUpdate(*w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    } else {
        // The package the daemon left is installed from within the window's
        // construction.
        writeNewVersionInfo(m_server->url("/download?file=quillon_1.1.deb"), "server", md5Of(kPackage));
        w = new UpdateWidget(&holder, UpdateVariant::Updater);
        w->SetPassword(kPassword);
        holder.show();
    }
    // The window starts nothing of its own: no installer runs, and label and log area both carry
    // the notice rather than a failure word.
    QVERIFY(!w->Installer()->IsRunning());
    QCOMPARE(labelOf(*w), UpdateWidget::InstallationUnderWayNotice());
    QCOMPARE(logAreaOf(*w), UpdateWidget::InstallationUnderWayNotice());
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    // A range of 0..100 at 0 with no text, so the bar shows neither busy nor finished.
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->text().isEmpty());
    auto* button = w->findChild<QPushButton*>(QStringLiteral("ok_button"));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("确定"));
    // The single sudo call is the other installer's, and the window sent no request.
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 1);
    QCOMPARE(m_server->requestCount(), 0);
    if (!updater) {
        const QByteArray log = TestEnv::readFile(UpdateLog::FilePath());
        QVERIFY2(log.contains(":install not started: another installation is under way\n"), log.constData());
        QVERIFY2(!log.contains("install package failed"), log.constData());
    }
    // The window was only told to wait: nothing it would say later changed.
    QTest::qWait(200);
    QCOMPARE(labelOf(*w), UpdateWidget::InstallationUnderWayNotice());

    QVERIFY(FakeInstallTools::Release(dpkg));
    // The other installation finishes normally once released.
    QVERIFY(QTest::qWaitFor([&] { return otherDone.count() == 1; }, kWait));
    QCOMPARE(qvariant_cast<PackageInstaller::Outcome>(otherDone.first().first()), PackageInstaller::Outcome::Succeeded);
}

// Two rows: dpkg's later line either says it set the package up or says something else, which
// decides between success and an unknown end.
void TestUpdateWidget::endNobodySawIsNoFailure_data()
{
    // What dpkg says once it goes on.
    QTest::addColumn<QByteArray>("later");
    QTest::addColumn<bool>("setUp");
    QTest::newRow("dpkg says it set the package up") << QByteArray("正在设置 quillon (1.1.0) ...\n") << true;
    QTest::newRow("dpkg says neither") << QByteArray("正在处理用于 quillon 的触发器 ...\n") << false;
}

// The installation's supervisor was killed while dpkg ran: the window
// follows dpkg to its end, and then says what dpkg said, or else that the
// end was not seen, never that the installation failed; the update log
// says the same, once.
void TestUpdateWidget::endNobodySawIsNoFailure()
{
    QFETCH(QByteArray, later);
    QFETCH(bool, setUp);

    const QString dpkg = QStringLiteral("dpkg");
    QVERIFY(FakeInstallTools::SetToolOutput(dpkg, "正在解压 quillon (1.1.0) ...\n", "", 0));
    QVERIFY(FakeInstallTools::Hold(dpkg, later));
    UpdateWidget w;
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    QVERIFY2(QTest::qWaitFor([&] { return logAreaOf(w).contains(QStringLiteral("正在解压")); }, kWait),
             qPrintable(logAreaOf(w)));
    // Exactly one supervisor is running; killing it with SIGKILL leaves dpkg running without it.
    const QList<qint64> supervisors = InstallationProcesses::Supervisors();
    QCOMPARE(supervisors.size(), 1);
    QCOMPARE(SignalProcess(supervisors.first(), SIGKILL), 0);
    QVERIFY(QTest::qWaitFor([] { return InstallationProcesses::Supervisors().isEmpty(); }, kWait));
    // dpkg runs on, and the window with it.
    QTest::qWait(300);
    // After the supervisor is gone the window still shows the installing phase and stays busy.
    QCOMPARE(labelOf(w), QStringLiteral("正在安装..."));
    QVERIFY(w.IsBusy());

    QVERIFY(FakeInstallTools::Release(dpkg));
    // Waits on IsBusy because 安装结果未知 is not one of the labels waitForResult accepts.
    QVERIFY(QTest::qWaitFor([&] { return !w.IsBusy(); }, kWait));
    QCOMPARE(labelOf(w), setUp ? QStringLiteral("安装成功") : QStringLiteral("安装结果未知"));
    // The unknown-end notice is in the log area exactly when no setting-up line was seen.
    QVERIFY2(logAreaOf(w).contains(UpdateWidget::OutcomeUnknownNotice()) != setUp, qPrintable(logAreaOf(w)));
    QVERIFY2(!logAreaOf(w).contains(QStringLiteral("失败")), qPrintable(logAreaOf(w)));
    // Success gives 关闭; an unknown end gets the button text that failures use, and the button is
    // enabled either way.
    QCOMPARE(buttonOf(w), setUp ? QStringLiteral("关闭") : QStringLiteral("确定"));
    QVERIFY(w.findChild<QPushButton*>(QStringLiteral("ok_button"))->isEnabled());
    const QByteArray log = TestEnv::readFile(UpdateLog::FilePath());
    // The end is logged exactly once, and across the whole log ":install package " occurs twice:
    // once for the end line and once more.
    const QByteArray end =
        setUp ? ":install package succeed\n" : ":install package outcome unknown: its end was not seen\n";
    QCOMPARE(log.count(end), 1);
    QVERIFY2(!log.contains("install package failed") && log.count(":install package ") == 2, log.constData());
    // Nothing remains to be claimed once the window has reported the end.
    QVERIFY(PackageInstaller::ClaimEndedInstallations().isEmpty());
}

void TestUpdateWidget::replacedPackageFileIsLogged_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("a file at the package path") << true;
    QTest::newRow("nothing there") << false;
}

// A download stores the package whatever is at its path; one that takes the
// place of an existing file says so in the update log.
void TestUpdateWidget::replacedPackageFileIsLogged()
{
    // Calls DownloadPacakge directly, so the package is fetched even when a file already lies at
    // its path.
    QFETCH(bool, fileThere);
    const QString path = PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb");
    if (fileThere)
        QVERIFY(TestEnv::writeFile(path, "an older package"));
    UpdateWidget w;
    w.SetDownloadUrl(m_server->url("/download?file=quillon_1.1.deb"));
    w.SetPassword(kPassword);
    w.SetPackageMd5(md5Of(kPackage));
    w.DownloadPacakge();
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
    QCOMPARE(TestEnv::readFile(path), kPackage);
    const QByteArray log = TestEnv::readFile(UpdateLog::FilePath());
    // indexOf gives -1 when the line is missing, so removed >= 0 tells whether a removal was
    // logged.
    const int removed = log.indexOf(":local exist package file remove\n");
    QCOMPARE(removed >= 0, fileThere);
    // Noted before the stored package is checked.
    if (fileThere)
        QVERIFY2(removed < log.indexOf(":download package md5 check succeed\n"), log.constData());
}

// addr_type cdn with os_type neokylin: the cached package is installed with rpm -Uvh, and the
// server is never asked.
void TestUpdateWidget::updaterInstallsTheCachedPackage()
{
    writeNewVersionInfo(m_server->url("/cdn/quillon_1.1.deb"), "cdn", md5Of(kPackage), "neokylin");
    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb"), kPackage));
    UpdaterWindow window;
    // Made with new; window, its parent, deletes it.
    auto* w = new UpdateWidget(&window, UpdateVariant::Updater);
    // Started at once: sudo waits for the password the main window sets next.
    QVERIFY(w->Installer()->IsRunning());
    w->SetPassword(kPassword);
    window.show();
    QVERIFY(waitForResult(*w));
    QCOMPARE(labelOf(*w), QStringLiteral("安装成功"));
    // The updater variant leaves its title empty.
    QVERIFY(w->windowTitle().isEmpty());
    QCOMPARE(m_server->requestCount(), 0);
    const QString path = PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb");
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("rpm")), QList<QStringList>{(QStringList{"-Uvh", path})});
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
    // The updater keeps no update log.
    QVERIFY(!QFileInfo::exists(UpdateLog::FilePath()));
}

// Without the main window's signal nothing is fetched; one emit leads to one download, one
// installStarted and an installation.
void TestUpdateWidget::updaterDownloadsOnlyWhenAsked()
{
    writeNewVersionInfo(m_server->url("/download?file=quillon_1.1.deb"), "server", md5Of(kPackage));
    UpdaterWindow window;
    auto* w = new UpdateWidget(&window, UpdateVariant::Updater);
    QSignalSpy started(w, &UpdateWidget::installStarted);
    w->SetPassword(kPassword);
    window.show();
    // Time for any unasked request to reach the server before the count is checked.
    QTest::qWait(200);
    QCOMPARE(m_server->requestCount(), 0);
    emit window.SignalDownloadPacakge();
    QVERIFY(waitForResult(*w));
    QCOMPARE(labelOf(*w), QStringLiteral("安装成功"));
    QCOMPARE(started.count(), 1);
    const QList<RecordedRequest> requests = m_server->requests("/download");
    QCOMPARE(requests.size(), 1);
    // The address as the daemon stored it, without an operation type.
    QCOMPARE(requests.first().query("optype"), QString());
    QCOMPARE(TestEnv::readFile(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb")), kPackage);
}

// The digest is missing or wrong, with the package either already cached or still to be
// downloaded; each of the four rows must be refused.
void TestUpdateWidget::updaterRefusesAnUncheckedPackage_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("cached");
    QTest::newRow("no md5, cached") << QString() << true;
    QTest::newRow("no md5, downloaded") << QString() << false;
    QTest::newRow("other md5, cached") << md5Of("x") << true;
    QTest::newRow("other md5, downloaded") << md5Of("x") << false;
}

// The refusal is shown as the download failure text, and sudo is never called, even when a package
// is already cached.
void TestUpdateWidget::updaterRefusesAnUncheckedPackage()
{
    QFETCH(QString, md5);
    QFETCH(bool, cached);
    writeNewVersionInfo(m_server->url("/download?file=quillon_1.1.deb"), "server", md5);
    if (cached)
        QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb"), kPackage));
    UpdaterWindow window;
    auto* w = new UpdateWidget(&window, UpdateVariant::Updater);
    w->SetPassword(kPassword);
    window.show();
    emit window.SignalDownloadPacakge();
    QVERIFY(QTest::qWaitFor([&] { return labelOf(*w) == QStringLiteral("安装错误"); }, kWait));
    QCOMPARE(logAreaOf(*w), QStringLiteral("安装包下载异常"));
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
}

// variant is stored as int and cast back to UpdateVariant in the test; the rows cover the first
// ask, a cancel, a retry and the updater's title.
void TestUpdateWidget::passwordDialog_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");

    const QString first = QStringLiteral("更新操作需要管理员权限，请输入管理员密码：");
    const QString again = QStringLiteral("密码错误，请重新输入:");
    // OK on an empty entry still ends exec with 1 and gives an empty password.
    QTest::newRow("empty entry accepted") << int(UpdateVariant::SettingsTool) << false << "" << true << "密码输入" << first;
    QTest::newRow("cancel after typing") << int(UpdateVariant::SettingsTool) << false << "secret" << false << "密码输入"
                                         << first;
    QTest::newRow("retry") << int(UpdateVariant::SettingsTool) << true << "secret" << true << "密码输入" << again;
    QTest::newRow("updater") << int(UpdateVariant::Updater) << false << "secret" << true << "授权窗口" << first;
}

void TestUpdateWidget::passwordDialog()
{
    QFETCH(int, variant);
    QFETCH(bool, retry);
    QFETCH(QString, typed);
    QFETCH(bool, pressOk);
    QFETCH(QString, title);
    QFETCH(QString, prompt);

    // SetRetry switches the prompt to the retry text; the title depends only on the variant.
    PasswordDialog dialog(nullptr, UpdateVariant(variant));
    dialog.SetRetry(retry);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label"))->text(), prompt);
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // Runs once the dialog is shown by exec: types the row's text, then presses OK (pushButton) or
    // cancel (toolButton_2).
    ModalDriver driver([&](QWidget*) {
        edit->setText(typed);
        if (pressOk)
            dialog.findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        else
            dialog.findChild<QToolButton*>(QStringLiteral("toolButton_2"))->click();
    });
    // exec returns 1 for OK and 0 for cancel; a cancel gives an empty password even after typing.
    QCOMPARE(dialog.exec(), pressOk ? 1 : 0);
    QCOMPARE(dialog.GetPassword(), pressOk ? typed : QString());
}

// The rows, with their kind column, come from InstallationStartFault.
void TestUpdateWidget::startFailuresAreSaid_data()
{
    InstallationStartFault::AddRows();
}

// The package was downloaded and passed its check, but something keeps sudo
// from being started: nothing is installed, and the window says what stands
// in the way, never that the download failed; the update log says why. Once
// nothing stands in the way any more (the disk has its room back), the next
// start installs.
void TestUpdateWidget::startFailuresAreSaid()
{
    // Making the fault sets up what stands in the way. A kind the environment cannot produce is
    // skipped, and any error setting it up fails the test.
    QFETCH(int, kind);
    InstallationStartFault fault{InstallationStartFault::Kind(kind)};
    if (!fault.skip().isEmpty())
        QSKIP(qPrintable(fault.skip()));
    QVERIFY2(fault.error().isEmpty(), qPrintable(fault.error()));

    UpdateWidget w;
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装错误"));
    // The log area holds exactly the fault's notice, never the download failure text.
    QCOMPARE(logAreaOf(w), fault.notice());
    QVERIFY(!logAreaOf(w).contains(QStringLiteral("安装包下载异常")));
    QCOMPARE(buttonOf(w), QStringLiteral("确定"));
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
    // The checked package stays in the cache, so the later start can use it.
    QCOMPARE(TestEnv::readFile(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb")), kPackage);

    const QStringList lines = QString::fromUtf8(TestEnv::readFile(UpdateLog::FilePath())).split(QLatin1Char('\n'));
    // Strips the leading digits-digits-digits hh:mm:ss: timestamp so lines can be compared by
    // their text alone.
    const QRegularExpression stamp(QStringLiteral("^\\d+-\\d+-\\d+ \\d\\d:\\d\\d:\\d\\d:"));
    QStringList texts;
    for (const QString& line : lines)
        texts << QString(line).remove(stamp);
    QVERIFY2(texts.contains(QStringLiteral("download package md5 check succeed")), qPrintable(lines.join('\n')));
    // The fault's reason is logged exactly once, and no "install package" line appears, since sudo
    // never started.
    QCOMPARE(texts.filter(fault.logLine()).size(), 1);
    QVERIFY2(texts.filter(QStringLiteral("install package")).isEmpty(), qPrintable(lines.join('\n')));
    // After the failed start no installation is left marked as under way.
    QVERIFY(!PackageInstaller::UnderWay());

    // Once the fault is cleared, the same window installs; the one sudo call and the one password
    // line both come from this second start.
    fault.clear();
    startSettingsUpdate(w, m_server->url("/download?file=quillon_1.1.deb"), md5Of(kPackage));
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 1);
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
}

QTEST_MAIN(TestUpdateWidget)
#include "tst_updatewidget.moc"
