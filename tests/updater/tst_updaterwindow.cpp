// The updater's window mode offscreen: the tip's place, putting the reminder
// off, and updating through the password dialog into the installation
// window with fake sudo and dpkg: a package with the daemon's MD5 is
// installed and reported with "0" on the bus, one without it or with
// another digest is not, the package a silent check stored is installed
// without a second download, and a package whose script fails after dpkg set
// it up ends in an error; a start that something else keeps from beginning
// says what stands in the way (a system without sudo before any password
// is asked for); the password reaches sudo's input only.
#include "../about/fakeinstalltools.h"
#include "../widgets/modaldriver.h"
#include "checkupdateorvik.h"
#include "packagedownloader.h"
#include "fakeserver.h"
#include "filesizelimit.h"
#include "../about/installationstartfault.h"
#include "messagecapture.h"
#include "msgtodaemon.h"
#include "packagecache.h"
#include "packageinstaller.h"
#include "statusobserver.h"
#include "testenv.h"
#include "updatermainwindow.h"
#include "updatewidget.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

namespace {

// The space, semicolon and backticks would split or run as a command if the password passed
// through a shell; the tests check that it reaches sudo's input as exactly this one line and
// appears in no arguments, environment or debug output.
const QString kPassword = QStringLiteral("adm1n pass;`id`");
// Twenty-eight bytes repeated 300 times make 8400 bytes, far over the 64-byte write limit that
// downloadEndIsLogged sets, so a full disk cuts this package's write short.
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   2.0\n").repeated(300);
// Milliseconds: every wait here (installer result, downloader stopping, silent check) allows up to
// a minute before the test fails.
const int kWait = 60000;

// Hex digest in lowercase as QByteArray::toHex gives it; tests write it into the info file and
// compare it with what Postpone leaves behind.
QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString infoPath()
{
    return TestEnv::configDir() + QStringLiteral("new_version_info.ini");
}

// Writes the info file the window reads: version 1.1.0 at the percent-encoded address, address
// type server, and a next check date of 2024-01-01. A null md5 leaves the md5 key out altogether,
// which cachedPackage's "no md5" row relies on; QVERIFY here only returns from this helper, so a
// write failure is recorded but the caller keeps running.
void writeNewVersionInfo(const QString& url, const QString& md5)
{
    QString ini = QStringLiteral("[new_version_info]\nversion=1.1.0\npath=%1\nos_type=uos\naddr_type=server\n")
                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(url)));
    if (!md5.isNull())
        ini += QStringLiteral("md5=%1\n").arg(md5);
    ini += QStringLiteral("[next_check_time]\ndate=2024-01-01\n");
    QVERIFY(TestEnv::writeFile(infoPath(), ini.toUtf8()));
}

QString labelOf(UpdateWidget* w)
{
    // The installation window's status label; waitForResult and the tests read its text to tell
    // success from error.
    return w->findChild<QLabel*>(QStringLiteral("label"))->text();
}

bool waitForResult(UpdateWidget* w)
{
    // Two waits in order: first the label must show one of the two end texts, then the installer
    // must stop running, so callers can read dpkg calls and bus statuses without racing the
    // finishing process. If the first wait times out the second is skipped and false is returned.
    return QTest::qWaitFor([&] {
        const QString label = labelOf(w);
        return label == QStringLiteral("安装成功") || label == QStringLiteral("安装错误");
    }, kWait) && QTest::qWaitFor([&] { return !w->Installer()->IsRunning(); }, kWait);
}

// Answers the password dialog: types `password` and presses OK, or cancels
// when `password` is null. Records the dialog's title.
ModalDriver* answerPassword(const QString& password, QString* title)
{
    // The driver is created before the click that opens the dialog, so it is ready to act on the
    // modal dialog while the click is still being handled.
    return new ModalDriver([password, title](QWidget* dialog) {
        *title = dialog->windowTitle();
        if (password.isNull()) {
            // Cancelling goes through the dialog's second tool button; rejectedPasswordEnds
            // expects this to end the window without running sudo.
            dialog->findChild<QToolButton*>(QStringLiteral("toolButton_2"))->click();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(password);
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    });
}

void clickTip(updater::MainWindow& window, const char* button)
{
    // The tip's buttons are found by object name, so a renamed button makes findChild return null
    // here.
    window.Tip()->findChild<QPushButton*>(QLatin1String(button))->click();
}

// "更新" on the tip, the password given in the dialog: the installation
// window, or null when the dialog never came.
UpdateWidget* chooseUpdate(updater::MainWindow& window)
{
    // Stays null when the dialog never ran, so a wrong or absent dialog fails the title check
    // below.
    QString title;
    std::unique_ptr<ModalDriver> driver(answerPassword(kPassword, &title));
    clickTip(window, "update_button");
    // Both checks are needed: the driver may have acted on some other modal window, whose title
    // would differ from the password dialog's.
    if (!driver->ActionRan() || title != QStringLiteral("授权窗口"))
        return nullptr;
    return window.InstallWindow();
}

// Shows the tip, chooses to update and gives the password: the
// installation window once its installation ended, or null.
UpdateWidget* updateEnds(updater::MainWindow& window)
{
    // The tip must be shown before its update button is clicked; callers pass a window that has
    // not been shown yet.
    window.show();
    UpdateWidget* w = chooseUpdate(window);
    // Null either when no installation window came or when it did not reach a result within kWait.
    return w && waitForResult(w) ? w : nullptr;
}

// As updateEnds(); true when the installation succeeded.
bool updateSucceeds(updater::MainWindow& window)
{
    UpdateWidget* w = updateEnds(window);
    return w && labelOf(w) == QStringLiteral("安装成功");
}

} // namespace

// Each test builds its own window on state that init() resets, sharing only the fake server and
// the bus observer made once in initTestCase().
class TestUpdaterWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tipPlace_data();
    void tipPlace();
    void tipWindow_data();
    void tipWindow();
    void postponeDate_data();
    void postponeDate();
    void tipButtonsPutTheReminderOff_data();
    void tipButtonsPutTheReminderOff();
    void rejectedPasswordEnds();
    void cachedPackage_data();
    void cachedPackage();
    void missingPackageIsDownloadedFirst();
    void failingScriptAfterSettingUp();
    void packageOfASilentCheckIsInstalled_data();
    void packageOfASilentCheckIsInstalled();
    void downloadEndIsLogged_data();
    void downloadEndIsLogged();
    void startFailuresAreSaid_data();
    void startFailuresAreSaid();

private:
    QStringList statusesUntilNow();

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<StatusObserver> m_observer;
};

void TestUpdaterWindow::initTestCase()
{
    // Runs before anything touches the configuration or cache directories, which every test writes
    // and deletes.
    TestEnv::requireIsolation();
    // As the program does: the window ends the program, not the framework.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The fake sudo accepts only kPassword; init() installs the tools again for each test, because
    // failingScriptAfterSettingUp changes dpkg's output.
    QVERIFY(FakeInstallTools::Install(kPassword));
    // By default the server answers /download with the whole package;
    // packageOfASilentCheckIsInstalled replaces this with its own scenario.
    m_server = std::make_unique<FakeServer>(QJsonObject{{"/download", FakeServer::bytes(kPackage)}});
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_observer = std::make_unique<StatusObserver>();
    // Statuses sent to the daemon are read through this observer; without a connection
    // statusesUntilNow could never see its marker.
    QVERIFY(m_observer->isConnected());
}

void TestUpdaterWindow::init()
{
    QVERIFY(FakeInstallTools::Install(kPassword));
    // dpkg's default run prints a setting-up line for version 1.1.0 and exits with 0, which the
    // success cases expect.
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "正在设置 quillon (1.1.0) ...\n", "", 0));
    TestEnv::clearFakeCalls();
    m_server->clearRequests();
    m_observer->clear();
    // Clearing the cache directory and the info file makes each test decide for itself whether a
    // package is already stored and what the daemon recorded.
    QDir(PackageCache::DirPath()).removeRecursively();
    QFile::remove(infoPath());
}

QStringList TestUpdaterWindow::statusesUntilNow()
{
    // The marker travels the same bus path as the window's statuses, so once it comes back every
    // status sent before it has been taken and is returned in order, with the marker itself left
    // out.
    MsgToDaemon::SendMsgToDaemon(QStringLiteral("end"));
    bool ok = false;
    const QStringList seen = m_observer->takeUntil(QStringLiteral("end"), &ok);
    // QVERIFY returns without a value, which does not compile in a function that returns a
    // QStringList; the lambda gives it a void function to return from while the failure is still
    // recorded.
    [&] { QVERIFY2(ok, "the marker never came back over the bus"); }();
    return seen;
}

void TestUpdaterWindow::tipPlace_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<int>("availableTop");
    QTest::addColumn<QPoint>("place");
    // The tip's size as it is passed to TipPlace in tipPlace().
    const QSize tip(426, 310);
    // (1920 - 426) / 2 = 747 and (1080 - 310) / 2 = 385.
    QTest::newRow("centred") << 0 << QSize(1920, 1080) << 0 << QPoint((1920 - 426) / 2, (1080 - 310) / 2);
    // Integer halves round down: (801 - 426) / 2 = 187 and (601 - 310) / 2 = 145. The 40 reserved
    // at the top does not move a centred tip.
    QTest::newRow("centred, odd") << 0 << QSize(801, 601) << 40 << QPoint(187, 145);
    QTest::newRow("bottom-right") << 1 << QSize(1920, 1080) << 0 << QPoint(1920 - 426, 1080 - 310);
    // The space reserved at the top moves a bottom-right tip up by as much: 1080 - 310 - 32 = 738.
    QTest::newRow("bottom-right, panel on top") << 1 << QSize(1920, 1080) << 32 << QPoint(1920 - 426, 1080 - 310 - 32);
    // Any position other than 0 is expected to place the tip bottom-right: 1366 - 426 = 940 and
    // 768 - 310 = 458.
    QTest::newRow("negative") << -5 << QSize(1366, 768) << 0 << QPoint(1366 - 426, 768 - 310);
}

void TestUpdaterWindow::tipPlace()
{
    QFETCH(int, position);
    QFETCH(QSize, desktop);
    QFETCH(int, availableTop);
    QFETCH(QPoint, place);
    QCOMPARE(updater::MainWindow::TipPlace(position, desktop, availableTop, QSize(426, 310)), place);
}

void TestUpdaterWindow::tipWindow_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QRect>("frame");
    // The offscreen screen: 800 x 600, nothing reserved.
    QTest::newRow("centred") << 0 << QRect(187, 145, 426, 310);
    // 800 - 426 = 374 and 600 - 310 = 290; centred gives (374 / 2, 290 / 2) = (187, 145).
    QTest::newRow("bottom-right") << 1 << QRect(374, 290, 426, 310);
}

void TestUpdaterWindow::tipWindow()
{
    QFETCH(int, position);
    QFETCH(QRect, frame);
    // The second argument is the tip position, with the same values TipPlace takes.
    updater::MainWindow window(nullptr, position);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), frame);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tessel拼音输入法升级程序"));
    QCOMPARE(window.Tip()->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("有更新，是否下载更新?"));
    QStringList texts;
    // Each of the three buttons must have the normal type property and take no focus; their texts
    // are collected in this order and compared below.
    for (const char* name : {"cancel_button", "not_display_button", "update_button"}) {
        auto* button = window.Tip()->findChild<QPushButton*>(QLatin1String(name));
        texts << button->text();
        QCOMPARE(button->property("type").toString(), QStringLiteral("normal"));
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(texts, (QStringList{"取消", "近7天不显示", "更新"}));
    QCOMPARE(window.Tip()->findChild<QPushButton*>(QStringLiteral("close_button"))->toolTip(), QStringLiteral("关闭"));
}

void TestUpdaterWindow::postponeDate_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("date");
    QTest::newRow("one day") << 1 << "2025-01-01";
    QTest::newRow("seven days") << 7 << "2025-01-07";
}

void TestUpdaterWindow::postponeDate()
{
    QFETCH(int, days);
    QFETCH(QString, date);
    // Postpone works on the info file that already exists, so it is written first.
    writeNewVersionInfo(QStringLiteral("https://127.0.0.1/download?file=q.deb"), md5Of(kPackage));
    // Counting from 2024-12-31, one day gives 2025-01-01 and seven days give 2025-01-07, across
    // the year's end.
    QVERIFY(UpdateTip::Postpone(days, QDate(2024, 12, 31)));
    QSettings info(infoPath(), QSettings::IniFormat);
    QCOMPARE(info.value("next_check_time/date").toString(), date);
    // Postponing changes only the next check date; the md5 and address type written before must
    // still be there.
    QCOMPARE(info.value("new_version_info/md5").toString(), md5Of(kPackage));
    QCOMPARE(info.value("new_version_info/addr_type").toString(), QStringLiteral("server"));
}

void TestUpdaterWindow::tipButtonsPutTheReminderOff_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("days");
    QTest::newRow("取消") << "cancel_button" << 1;
    QTest::newRow("close button") << "close_button" << 1;
    QTest::newRow("近7天不显示") << "not_display_button" << 7;
}

void TestUpdaterWindow::tipButtonsPutTheReminderOff()
{
    QFETCH(QString, button);
    QFETCH(int, days);
    writeNewVersionInfo(QStringLiteral("https://127.0.0.1/download?file=q.deb"), md5Of(kPackage));
    // Constructed with the bottom-right position; the buttons do the same in either position.
    updater::MainWindow window(nullptr, 1);
    QSignalSpy closed(&window, &updater::MainWindow::windowClosed);
    window.show();
    const QDate today = QDate::currentDate();
    clickTip(window, button.toLatin1().constData());
    // Each of these buttons must close the window and emit windowClosed exactly once.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.isVisible());
    // Around midnight the click may fall on the next day.
    const QString date = QSettings(infoPath(), QSettings::IniFormat).value("next_check_time/date").toString();
    QVERIFY2(date == today.addDays(days).toString(Qt::ISODate) || date == today.addDays(days + 1).toString(Qt::ISODate),
             qPrintable(date));
    QCOMPARE(QSettings(infoPath(), QSettings::IniFormat).value("new_version_info/version").toString(),
             QStringLiteral("1.1.0"));
    // Putting the reminder off must never start an installation.
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
}

void TestUpdaterWindow::rejectedPasswordEnds()
{
    writeNewVersionInfo(QStringLiteral("https://127.0.0.1/download?file=q.deb"), md5Of(kPackage));
    // A cached package with the right MD5 is present, so the run goes straight to the password
    // dialog and cancelling it is the only thing that stops the installation.
    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("q.deb"), kPackage));
    updater::MainWindow window(nullptr, 1);
    QSignalSpy closed(&window, &updater::MainWindow::windowClosed);
    window.show();
    QString title;
    std::unique_ptr<ModalDriver> driver(answerPassword(QString(), &title));
    clickTip(window, "update_button");
    QVERIFY(driver->ActionRan());
    QCOMPARE(title, QStringLiteral("授权窗口"));
    // Cancelling the password dialog closes the window without ever creating an installation
    // window.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.InstallWindow());
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
    // No status at all reaches the daemon when the password is refused.
    QCOMPARE(statusesUntilNow(), QStringList());
    // The reminder was not put off.
    QCOMPARE(QSettings(infoPath(), QSettings::IniFormat).value("next_check_time/date").toString(),
             QStringLiteral("2024-01-01"));
}

void TestUpdaterWindow::cachedPackage_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("installed");
    QTest::newRow("right md5") << md5Of(kPackage) << true;
    QTest::newRow("no md5") << QString() << false;
    QTest::newRow("other md5") << md5Of("another package") << false;
}

void TestUpdaterWindow::cachedPackage()
{
    QFETCH(QString, md5);
    QFETCH(bool, installed);
    // The package name the window looks for in the cache comes from the file parameter of this
    // address.
    writeNewVersionInfo(m_server->url(QStringLiteral("/download?file=quillon_1.1.deb")), md5);
    const QString path = PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb");
    // The cached bytes are always kPackage; only the recorded MD5 changes between rows.
    QVERIFY(TestEnv::writeFile(path, kPackage));

    MessageCapture messages;
    updater::MainWindow window(nullptr, 1);
    QSignalSpy closed(&window, &updater::MainWindow::windowClosed);
    window.show();
    UpdateWidget* w = chooseUpdate(window);
    QVERIFY(w);
    // After the password the installation window replaces the tip as central widget, and the
    // window becomes 600 by 400 with a frame.
    QCOMPARE(window.centralWidget(), w);
    QVERIFY(window.isVisible());
    QCOMPARE(window.size(), QSize(600, 400));
    QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(waitForResult(w));
    // The window must stay open after the installation ends, whether it succeeded or failed.
    QCOMPARE(closed.count(), 0);

    if (installed) {
        QCOMPARE(labelOf(w), QStringLiteral("安装成功"));
        // dpkg gets exactly two arguments, -i and the cached package's full path, and only one
        // call is made.
        QCOMPARE(FakeInstallTools::Calls(QStringLiteral("dpkg")), QList<QStringList>{(QStringList{"-i", path})});
        QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
        QCOMPARE(statusesUntilNow(), QStringList{"0"});
    } else {
        QCOMPARE(labelOf(w), QStringLiteral("安装错误"));
        // Without the recorded MD5, or with a different one, the cached package is refused and
        // shown as a download failure, and sudo is not started.
        QCOMPARE(w->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText(), QStringLiteral("安装包下载异常"));
        QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
        QCOMPARE(statusesUntilNow(), QStringList());
    }
    // Nothing downloaded; the password in no process's arguments or
    // environment, and in no debug line.
    QCOMPARE(m_server->requestCount(), 0);
    // Leaks() is checked empty here for both outcomes, so success and failure alike must keep the
    // password out of processes' arguments and environment.
    QVERIFY(FakeInstallTools::Leaks().isEmpty());
    for (const QString& text : messages.texts())
        QVERIFY2(!text.contains(QStringLiteral("adm1n")), qPrintable(text));
}

void TestUpdaterWindow::packageOfASilentCheckIsInstalled_data()
{
    QTest::addColumn<QString>("addrType");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("name");
    // Addresses whose two naming rules give different names.
    QTest::newRow("cdn") << "cdn" << "/cdn/quillon_1.1.deb?sign=a1" << "quillon_1.1.deb?sign=a1";
    QTest::newRow("server") << "server" << "/download?id=7&file=quillon_1.1.deb" << "quillon_1.1.deb";
}

// The daemon recorded an older package and its address type; a silent check
// then records and stores a newer one, and the window installs what it
// stored without fetching it again.
void TestUpdaterWindow::packageOfASilentCheckIsInstalled()
{
    QFETCH(QString, addrType);
    QFETCH(QString, route);
    QFETCH(QString, name);
    const QString updaterIni = TestEnv::root() + QStringLiteral("/updater.ini");
    // The updater's own package information, which the silent check reads through
    // SetUpdaterIniPath below.
    QVERIFY(TestEnv::writeFile(updaterIni, "[package_info]\nversion=1.0.0\ncpu_type=amd64\nos_type=uos\n"));
    QVERIFY(m_server->writeServerIni());
    // An older version, a placeholder address and a different MD5 are recorded first, so the test
    // shows that the silent check overwrites them.
    QVERIFY(TestEnv::writeFile(infoPath(), "[new_version_info]\nversion=1.0.9\npath=old\nos_type=uos\naddr_type="
                                               + addrType.toUtf8() + "\nmd5=" + md5Of("older").toUtf8() + "\n"));
    const QString addr = m_server->url(route);
    // The server matches on the path alone, so the query is cut off: /cdn/quillon_1.1.deb?sign=a1
    // becomes /cdn/quillon_1.1.deb, and /download?id=7&file=quillon_1.1.deb becomes /download.
    const QString routeKey = route.left(route.indexOf(QLatin1Char('?')));
    QVERIFY(m_server->setScenario(
        {{"/api/v1/update", FakeServer::envelope("200", QJsonObject{{"update", "true"}, {"version", "1.1.0"}, {"addr", addr}})},
         {routeKey, FakeServer::bytes(kPackage)}}));
    CheckUpdateOrvik check;
    check.SetUpdaterIniPath(updaterIni);
    check.CheckUpdate("1");
    // The check is finished once its downloader stops; only then are the status, the stored path
    // and the info file looked at.
    QVERIFY(QTest::qWaitFor([&] { return !check.Downloader()->IsRunning(); }, kWait));
    // The silent check reports exactly one status, "3", and nothing else before the marker.
    QCOMPARE(statusesUntilNow(), QStringList{"3"});
    QCOMPARE(check.StoredPackagePath(), PackageCache::DirPath() + name);
    // The address type from the row must stay recorded after the check, since the window needs it
    // to find the same file name.
    QCOMPARE(QSettings(infoPath(), QSettings::IniFormat).value("new_version_info/addr_type").toString(), addrType);
    // Exactly one fetch of the package during the check; clearing the requests lets the window's
    // run prove below that it makes none.
    QCOMPARE(m_server->requests(routeKey).size(), 1);
    m_server->clearRequests();

    updater::MainWindow window(nullptr, 1);
    QVERIFY(updateSucceeds(window));
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("dpkg")),
             QList<QStringList>{(QStringList{"-i", check.StoredPackagePath()})});
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(statusesUntilNow(), QStringList{"0"});
}

void TestUpdaterWindow::missingPackageIsDownloadedFirst()
{
    writeNewVersionInfo(m_server->url(QStringLiteral("/download?file=quillon_1.1.deb")), md5Of(kPackage));
    // Position 0 centres the tip; the installation path does not depend on where the tip is.
    updater::MainWindow window(nullptr, 0);
    QVERIFY(updateSucceeds(window));
    const QList<RecordedRequest> requests = m_server->requests("/download");
    QCOMPARE(requests.size(), 1);
    // The updater's download carries no optype parameter at all.
    QCOMPARE(requests.first().query("optype"), QString());
    // The downloaded bytes are kept in the cache under the name taken from the file parameter,
    // identical to what the server sent.
    QCOMPARE(TestEnv::readFile(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb")), kPackage);
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
    QCOMPARE(statusesUntilNow(), QStringList{"0"});
}

// dpkg has set the package up when its post-installation script fails: the
// installation failed, and the log area ends by saying so.
void TestUpdaterWindow::failingScriptAfterSettingUp()
{
    // dpkg prints that it set the package up, then the script failure on its error output, and
    // exits with 1.
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), FakeInstallTools::SettingUpOutput(),
                                            FakeInstallTools::ScriptFailureError(), 1));
    writeNewVersionInfo(m_server->url(QStringLiteral("/download?file=quillon_1.1.deb")), md5Of(kPackage));
    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb"), kPackage));
    updater::MainWindow window(nullptr, 1);
    UpdateWidget* w = updateEnds(window);
    QVERIFY(w);
    QCOMPARE(labelOf(w), QStringLiteral("安装错误"));
    QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("ok_button"))->text(), QStringLiteral("确定"));
    const QString log = w->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("在处理时有错误发生")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("升级完成")), qPrintable(log));
    // Whatever dpkg printed, the last line of the log is the failure message.
    QCOMPARE(log.split(QLatin1Char('\n')).last(), QStringLiteral("Tessel输入法安装失败!"));
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("dpkg")).size(), 1);
    // "0" is still the single status reported over the bus even though this installation failed.
    QCOMPARE(statusesUntilNow(), QStringList{"0"});
}

void TestUpdaterWindow::downloadEndIsLogged_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("statusLine");
    QTest::addColumn<bool>("stored");
    QTest::newRow("stored") << "/download" << false << "status code: 200" << true;
    // Same route as the stored row, so the server answers 200 and only writing the file fails.
    QTest::newRow("package file cannot be written") << "/download" << true << "status code: 200" << false;
    // A route the server does not serve; nothing is written and the window ends in error.
    QTest::newRow("404") << "/missing" << false << "status code: 404" << false;
}

// The end of the updater's download in its debug output: the HTTP status,
// and a package that could not be written with its name and the reason.
void TestUpdaterWindow::downloadEndIsLogged()
{
    QFETCH(QString, route);
    QFETCH(bool, diskFull);
    QFETCH(QString, statusLine);
    QFETCH(bool, stored);
    // The package name comes from the file parameter whatever the route is.
    writeNewVersionInfo(m_server->url(route + QStringLiteral("?file=quillon_1.1.deb")), md5Of(kPackage));
    const QString path = PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb");

    MessageCapture messages;
    updater::MainWindow window(nullptr, 0);
    window.show();
    UpdateWidget* w = nullptr;
    {
        // Writes beyond a few bytes fail as on a full disk, the package's too.
        std::unique_ptr<FileSizeLimit> full(diskFull ? new FileSizeLimit(64) : nullptr);
        w = chooseUpdate(window);
        QVERIFY(w);
        // Waiting for the downloader inside the block keeps the size limit in force until the
        // package write is over.
        QVERIFY(QTest::qWaitFor([&] { return !w->Downloader()->IsRunning(); }, kWait));
    }
    QVERIFY(waitForResult(w));
    QCOMPARE(labelOf(w), stored ? QStringLiteral("安装成功") : QStringLiteral("安装错误"));
    // Nothing half-written is left behind.
    QCOMPARE(QDir(PackageCache::DirPath()).entryList(QDir::Files | QDir::Hidden),
             stored ? QStringList{QFileInfo(path).fileName()} : QStringList());
    // sudo is started exactly once when the package was stored and never otherwise.
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), stored ? 1 : 0);

    QStringList statusLines;
    QStringList fileLines;
    for (const QString& text : messages.texts()) {
        if (text.startsWith(QLatin1String("status code:")))
            statusLines << text.simplified();
        if (text.startsWith(QLatin1String("fileName:")))
            fileLines << text;
    }
    QCOMPARE(statusLines, QStringList{statusLine});
    if (diskFull) {
        QCOMPARE(fileLines.size(), 1);
        const QString prefix = QStringLiteral("fileName: quillon_1.1.deb errorInfo: ");
        // The reason after errorInfo: must not be empty.
        QVERIFY2(fileLines.first().startsWith(prefix) && fileLines.first().size() > prefix.size(),
                 qPrintable(fileLines.first()));
    } else {
        QCOMPARE(fileLines, QStringList());
    }
    // When a write fails, only the fileName line with its reason is expected, never this generic
    // line.
    QVERIFY(!messages.texts().contains(QStringLiteral("create package file failed")));
}

void TestUpdaterWindow::startFailuresAreSaid_data()
{
    // The rows come with a kind column naming one way the installation can be kept from starting.
    InstallationStartFault::AddRows();
}

// The daemon's package, with its MD5, is in the cache, but something keeps
// sudo from being started: the window says what stands in the way, never
// that the download failed, its debug output says why, and nothing is
// reported as started. Without sudo, no password is asked for in vain.
void TestUpdaterWindow::startFailuresAreSaid()
{
    QFETCH(int, kind);
    writeNewVersionInfo(m_server->url(QStringLiteral("/download?file=quillon_1.1.deb")), md5Of(kPackage));
    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("quillon_1.1.deb"), kPackage));
    // Setting up a fault can be impossible on this system, in which case the row is skipped, or
    // can fail, which fails the test.
    InstallationStartFault fault{InstallationStartFault::Kind(kind)};
    if (!fault.skip().isEmpty())
        QSKIP(qPrintable(fault.skip()));
    QVERIFY2(fault.error().isEmpty(), qPrintable(fault.error()));
    // Only with sudo missing is the password dialog expected not to appear at all.
    const bool asked = InstallationStartFault::Kind(kind) != InstallationStartFault::Kind::SudoMissing;

    MessageCapture messages;
    updater::MainWindow window(nullptr, 1);
    window.show();
    QString title;
    std::unique_ptr<ModalDriver> driver(answerPassword(kPassword, &title));
    clickTip(window, "update_button");
    // Unlike chooseUpdate, the installation window is taken whether or not the dialog ran, since
    // with sudo missing it never does.
    UpdateWidget* w = window.InstallWindow();
    QVERIFY(w && waitForResult(w));
    QCOMPARE(driver->ActionRan(), asked);
    QCOMPARE(title, asked ? QStringLiteral("授权窗口") : QString());
    QCOMPARE(labelOf(w), QStringLiteral("安装错误"));
    const QString shown = w->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText();
    // The text shown is exactly the fault's own notice, not a download failure message.
    QCOMPARE(shown, fault.notice());
    QVERIFY(!shown.contains(QStringLiteral("安装包下载异常")));
    QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("ok_button"))->text(), QStringLiteral("确定"));
    // With the fault in place sudo is never started, nothing is downloaded and no status is
    // reported.
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(statusesUntilNow(), QStringList());
    // The fault's log line must appear in exactly one debug message.
    QCOMPARE(messages.texts().filter(fault.logLine()).size(), 1);
}

QTEST_MAIN(TestUpdaterWindow)
#include "tst_updaterwindow.moc"
