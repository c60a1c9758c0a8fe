// The About page and the check-failed page: version text, the automatic
// update switch and its pending change, the daemon's status signal on a
// real session bus, the check through the fake server with its message
// boxes, and a found update downloaded and installed through fake sudo and
// dpkg, or, on a system without sudo, said to be impossible without a
// password asked for. Also the main window's routing between the two pages.
#include "aboutstackedwidget.h"
#include "checkfailedstackedwidget.h"
#include "config.h"
#include "fakeinstalltools.h"
#include "fakeserver.h"
#include "installationstartfault.h"
#include "messagecapture.h"
#include "mainwindow.h"
#include "modalscript.h"
#include "packagecache.h"
#include "packageinstaller.h"
#include "passworddialog.h"
#include "testenv.h"
#include "updatelog.h"
#include "updatewidget.h"
#include "wrongbusarguments.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

// The password the fake sudo is set up with; it holds spaces and a single quote, and the install
// test checks that its "root pw" start never reaches the update log.
const QString kPassword = QStringLiteral("root pw 'x'");
// Each copy is 28 bytes ("!<arch>\n" is 8, the rest 20), so 200 copies make 5600 bytes; the fake
// server serves exactly these bytes, their MD5 goes into the update reply, and the cached package
// is compared with them byte for byte.
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   2.0\n").repeated(200);

// Lowercase hex, 32 characters, since toHex() writes lowercase digits; this is the form put into
// the update reply's md5 field.
QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// qobject_cast yields null for any other dialog class, so every message box takes the handler's
// other branch.
bool isPasswordDialog(QWidget* dialog)
{
    return qobject_cast<PasswordDialog*>(dialog) != nullptr;
}

// The user's side of the dialogs: message box texts are recorded and
// answered with `confirm`; the password dialog gets `password` or, when it
// is null, is cancelled.
struct User {
    // Picks the button that answers each message box; it plays no part for the password dialog.
    bool confirm = true;
    // Only isNull() is tested, so a null string cancels the password dialog while an empty but
    // non-null one would be typed in and confirmed.
    QString password;
    // Label texts in the order the boxes came, so a test can compare the whole sequence and see
    // that no extra box appeared.
    QStringList messages;
    // Counts password dialogs whether they were answered or cancelled.
    int passwordDialogs = 0;

    // The lambda holds this, so the User must outlive the ModalScript given the handler; each test
    // declares the User before the script, so it is destroyed after it.
    ModalScript::Handler handler()
    {
        return [this](QWidget* dialog) {
            if (isPasswordDialog(dialog)) {
                ++passwordDialogs;
                if (password.isNull()) {
                    // Cancelling goes through toolButton_2 without typing anything into the line
                    // edit.
                    dialog->findChild<QToolButton*>(QStringLiteral("toolButton_2"))->click();
                    return;
                }
                dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(password);
                dialog->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
                return;
            }
            // Read while the box is still open, before any button is clicked.
            messages << dialog->findChild<QLabel*>(QStringLiteral("content_label"))->text();
            // With confirm false the cancel button is tried first; a box whose cancel button is
            // missing or hidden, such as a plain notice, is answered with OK instead, so a notice
            // never stalls a test that declines.
            const char* button = confirm ? "ok_push_button" : "cancel_push_btn";
            auto* b = dialog->findChild<QPushButton*>(QLatin1String(button));
            (b && b->isVisible() ? b : dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button")))->click();
        };
    }
};

// Looked up by object name on each call, so it works for whichever page is passed.
QPushButton* updateButton(AboutStackedWidget& page)
{
    return page.findChild<QPushButton*>(QStringLiteral("update_now_btn"));
}

// Both parts must hold: a disabled button alone, or a visible label alone, is not counted as
// checking. isVisibleTo(&page) judges the label relative to the page, so the answer does not
// depend on the page being on screen.
bool isChecking(AboutStackedWidget& page)
{
    return !updateButton(page)->isEnabled() && page.findChild<QLabel*>(QStringLiteral("loading_label"))->isVisibleTo(&page);
}

// As while a check runs.
void showAsChecking(AboutStackedWidget& page)
{
    // Sets the checking look directly, without any server request, so the status tests start from
    // it with no network reply racing them.
    updateButton(page)->setEnabled(false);
    page.findChild<QLabel*>(QStringLiteral("loading_label"))->show();
}

// Builds the signal the page listens for with one int argument, that is the D-Bus signature "i".
void sendDaemonStatus(int value)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.quillon"),
                                                     QStringLiteral("msgFromDaemonToSettings"));
    signal << value;
    // QVERIFY here returns only from this helper: the failure is recorded, but the caller goes on
    // and then times out waiting for the listener.
    QVERIFY(QDBusConnection::sessionBus().send(signal));
}

// Sends a status signal of any shape and then a marker on another
// interface, on the page's own connection: once the marker is heard, the
// page has handled the status signal.
class ShapeSender : public QObject {
    Q_OBJECT
public:
    // The marker is accepted from any sender and path; only its interface and member must match.
    ShapeSender()
    {
        QDBusConnection::sessionBus().connect(QString(), QString(), QStringLiteral("com.corvane.test"),
                                              QStringLiteral("marker"), this, SLOT(Marker()));
    }
    // The arguments go out as given, so any signature can be produced, including none at all.
    void Send(const QVariantList& args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.quillon"),
                                                         QStringLiteral("msgFromDaemonToSettings"));
        signal.setArguments(args);
        QDBusConnection::sessionBus().send(signal);
    }
    bool Barrier()
    {
        // Counting from the current total lets Barrier be called more than once on the same
        // sender.
        const int before = markers;
        QDBusConnection::sessionBus().send(
            QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.test"), QStringLiteral("marker")));
        // The 120 s limit leaves room for a flood of 10000 signals queued before the marker.
        return QTest::qWaitFor([&] { return markers > before; }, 120000);
    }
    int markers = 0;
public slots:
    void Marker() { ++markers; }
};

// Hears the daemon's status signal on the same connection as the page, so
// once it has heard a value the page has handled it too.
class StatusListener : public QObject {
    Q_OBJECT
public:
    StatusListener()
    {
        // The slot's signature is Heard(int), so QtDBus delivers only signals whose arguments fit
        // it, and other shapes are not counted here.
        QDBusConnection::sessionBus().connect(QString(), QString(), QStringLiteral("com.corvane.quillon"),
                                              QStringLiteral("msgFromDaemonToSettings"), this, SLOT(Heard(int)));
    }
    // Tests wait for this to reach 1 before looking at what the page did with the value.
    int count = 0;
public slots:
    void Heard(int) { ++count; }
};

} // namespace

// QtTest runs initTestCase once, then init before every test function, and each _data function
// feeds its test one row at a time.
class TestAboutPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void versionText_data();
    void versionText();
    void loadingTheFlagIsNoChange();
    void daemonStatus_data();
    void daemonStatus();
    void daemonStatusOfOtherShapesIsIgnored_data();
    void daemonStatusOfOtherShapesIsIgnored();
    void floodOfOtherShapesLeavesThePageAnswering();
    void checkOutcomes_data();
    void checkOutcomes();
    void declinedUpdateLeavesTheWindowHidden_data();
    void declinedUpdateLeavesTheWindowHidden();
    void serverVersionIsShownAsItIs_data();
    void serverVersionIsShownAsItIs();
    void foundUpdateIsDownloadedAndInstalled();
    void updateWithoutSudoAsksNoPassword();
    void updateAgainWhileInstallingKeepsTheInstallation();
    void laterUpdateShowsTheCachedPackageInstalling();
    void pageGoneWhileTheQuestionIsOpen();
    void checkFailedPageLink();
    void mainWindowRoutesBetweenThePages();

private:
    void setUpdateReply(const QJsonObject& reply);
    // Version 1.1.0, served by the fake server with the package's MD5.
    void setNewVersionReply();
    // Started in initTestCase and kept for the whole run; tests replace its scenario, and init
    // clears its record of requests.
    std::unique_ptr<FakeServer> m_server;
};

void TestAboutPage::initTestCase()
{
    // Called first, before the bus, the config or the fake tools are touched.
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // Puts the fake sudo and dpkg in place, set up with kPassword.
    QVERIFY(FakeInstallTools::Install(kPassword));
    // Stops the run unless sudo resolves to the fake bin directory, so no test reaches the
    // system's own sudo.
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("sudo")), TestEnv::fakeBinDir() + QStringLiteral("/sudo"));
    m_server = std::make_unique<FakeServer>(FakeServer::devScenario());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QVERIFY(m_server->writeServerIni());
    Config::Instance();
}

void TestAboutPage::init()
{
    // Repeated before every test because tests change the tools: dpkg's output, holds, or a
    // missing sudo.
    QVERIFY(FakeInstallTools::Install(kPassword));
    TestEnv::clearFakeCalls();
    m_server->clearRequests();
    // An empty package cache means each test's first update downloads; the cached-package test
    // relies on this for its download count of 1.
    QDir(PackageCache::DirPath()).removeRecursively();
    // Removing the log lets the log checks see only the current test's lines.
    QDir(UpdateLog::DirPath()).removeRecursively();
}

void TestAboutPage::setUpdateReply(const QJsonObject& reply)
{
    // Built from the plain dev scenario every time, so a reply set by an earlier test never
    // carries over.
    QJsonObject scenario = FakeServer::devScenario();
    scenario.insert("/manuapi/v1/update", reply);
    // The download path serves kPackage whatever reply is set.
    scenario.insert("/download", FakeServer::bytes(kPackage));
    QVERIFY(m_server->setScenario(scenario));
}

void TestAboutPage::setNewVersionReply()
{
    // The install test expects the package cached under packagedownload/ with the name given in
    // the file parameter, quillon_1.1.0.deb.
    setUpdateReply(FakeServer::envelope("200", QJsonObject{{"update", "true"}, {"version", "1.1.0"},
                                                           {"addr", m_server->url("/download?file=quillon_1.1.0.deb")},
                                                           {"md5", md5Of(kPackage)}}));
}

void TestAboutPage::versionText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("text");
    // Only the first line counts, with a "V" put before it: "3.6.1\nbuild 7\n" gives "V3.6.1".
    QTest::newRow("first line") << QByteArray("3.6.1\nbuild 7\n") << true << "V3.6.1";
    QTest::newRow("no line end") << QByteArray("3.6.1") << true << "V3.6.1";
    QTest::newRow("empty") << QByteArray() << true << "版本未知";
    // An empty first line counts as no version even though the second line holds one.
    QTest::newRow("empty first line") << QByteArray("\n3.6.1\n") << true << "版本未知";
    // The file is never written, so the path does not exist at all.
    QTest::newRow("missing") << QByteArray() << false << "版本未知";
}

void TestAboutPage::versionText()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, text);
    // The directory and its file are removed when the QTemporaryDir leaves scope.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/version.txt");
    if (exists)
        QVERIFY(TestEnv::writeFile(path, content));
    QCOMPARE(AboutStackedWidget::VersionText(path), text);
}

void TestAboutPage::loadingTheFlagIsNoChange()
{
    AboutStackedWidget page;
    auto* box = page.findChild<QCheckBox*>(QStringLiteral("auto_update_checkbox"));
    QVERIFY(box->isChecked());
    // configDir() is joined with a name without a slash, so it ends with one.
    QVERIFY(TestEnv::writeConfigFile(QStringLiteral("config.ini"), "[about]\nenableCheckUpdateAuto=0\n"));
    Config::Instance()->LoadConfig();
    page.LoadConfigInfo();
    QVERIFY(!box->isChecked());
    // Loading a stored 0 unchecks the box but must not count as a change waiting to be saved.
    QVERIFY(!Config::Instance()->PendingChanges().contains(QStringLiteral("enableCheckUpdateAuto")));

    // A click by the user flips the flag to 1 and records a pending change.
    box->click();
    QCOMPARE(Config::Instance()->GetAutoUpdateFlag(), 1);
    QVERIFY(Config::Instance()->PendingChanges().contains(QStringLiteral("enableCheckUpdateAuto")));

    box->click();
    QCOMPARE(Config::Instance()->GetAutoUpdateFlag(), 0);
    // Resetting both the config and the page shows the default, checked, again.
    Config::Instance()->resetDefaultOptionAbout();
    page.ResetConfig();
    QVERIFY(box->isChecked());
    // Removing the file and reloading leaves later tests with the default settings.
    QFile::remove(TestEnv::configDir() + QStringLiteral("config.ini"));
    Config::Instance()->LoadConfig();
}

void TestAboutPage::daemonStatus_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("failedPage");
    QTest::addColumn<bool>("stillChecking");
    // Per value: the message box text expected, whether checkfailed is emitted, and whether the
    // checking look stays; 0 and 3 show a message, 2 shows nothing and ends checking, 5 keeps
    // checking, 7 switches to the failed page.
    QTest::newRow("0") << 0 << "输入法正在升级" << false << false;
    QTest::newRow("2") << 2 << "" << false << false;
    QTest::newRow("3") << 3 << "已是最新版本，无需更新" << false << false;
    QTest::newRow("5") << 5 << "" << false << true;
    QTest::newRow("7") << 7 << "" << true << false;
}

void TestAboutPage::daemonStatus()
{
    QFETCH(int, value);
    QFETCH(QString, message);
    QFETCH(bool, failedPage);
    QFETCH(bool, stillChecking);

    AboutStackedWidget page;
    page.show();
    QSignalSpy failed(&page, &AboutStackedWidget::checkfailed);
    User user;
    ModalScript script(user.handler());
    StatusListener listener;
    showAsChecking(page);
    sendDaemonStatus(value);
    // The listener shares the page's connection, so once it has counted the value the page has
    // handled it too; for rows without a message the next wait passes at once and rests on this
    // one.
    QVERIFY(QTest::qWaitFor([&] { return listener.count == 1; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return message.isEmpty() || user.messages.contains(message); }, 10000));
    // Exactly one box for rows with a message and none otherwise.
    QCOMPARE(user.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(failed.count(), failedPage ? 1 : 0);
    // Every value but 5 ends the checking look.
    QCOMPARE(isChecking(page), stillChecking);
}

void TestAboutPage::daemonStatusOfOtherShapesIsIgnored_data()
{
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("signature");
    // One row for each wrong shape, named by its signature in quotes.
    for (const BusArguments& wrong : WrongBusArguments(QStringLiteral("i")))
        QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(wrong.signature))) << wrong.values << wrong.signature;
}

void TestAboutPage::daemonStatusOfOtherShapesIsIgnored()
{
    QFETCH(QVariantList, args);
    QFETCH(QString, signature);
    AboutStackedWidget page;
    page.show();
    QSignalSpy failed(&page, &AboutStackedWidget::checkfailed);
    User user;
    ModalScript script(user.handler());
    ShapeSender sender;
    showAsChecking(page);
    // Captures debug messages from here on, so the ignore line for this signal can be compared.
    MessageCapture debug(QtDebugMsg);
    sender.Send(args);
    // Once the marker is heard, the page has handled the wrong-shaped signal.
    QVERIFY(sender.Barrier());
    const QString ignored = QStringLiteral("D-Bus signal com.corvane.quillon.msgFromDaemonToSettings ignored: "
                                           "arguments \"%1\", expected \"i\"")
                                .arg(signature);
    // Exactly one debug line names the signal: the ignore text with the received and the expected
    // signature.
    QCOMPARE(debug.texts().filter(QStringLiteral("msgFromDaemonToSettings")), QStringList{ignored});
    QCOMPARE(user.messages, QStringList());
    QCOMPARE(failed.count(), 0);
    // The checking look set above stays, so the wrong shape changed nothing.
    QVERIFY(isChecking(page));
}

void TestAboutPage::floodOfOtherShapesLeavesThePageAnswering()
{
    AboutStackedWidget page;
    page.show();
    User user;
    ModalScript script(user.handler());
    ShapeSender sender;
    const QList<BusArguments> wrong = WrongBusArguments(QStringLiteral("i"));
    {
        // Swallows the flood's debug lines; the capture ends with the block.
        MessageCapture quiet(QtDebugMsg);
        // Cycles through the wrong shapes: with n shapes, send i goes out as shape i mod n, so
        // each shape is sent about 10000 / n times.
        for (int i = 0; i < 10000; ++i)
            sender.Send(wrong.at(i % wrong.size()).values);
        QVERIFY(sender.Barrier());
    }
    QCOMPARE(user.messages, QStringList());
    // A QVariantList holding the int 3 has signature "i", so this is a proper status and must
    // still bring up its message after the flood.
    sender.Send({3});
    QVERIFY(QTest::qWaitFor([&] { return user.messages.contains(QStringLiteral("已是最新版本，无需更新")); }, 10000));
}

void TestAboutPage::checkOutcomes_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("no new version") << FakeServer::envelope("200", QJsonObject{{"update", "false"}}) << "已经是最新版本";
    // The code is the number 200, not the string "200" of the envelope rows, and must be reported
    // as a parameter error.
    QTest::newRow("numeric code") << FakeServer::json(QJsonObject{{"code", 200}, {"result", QJsonObject{}}})
                                  << "请求返回参数异常";
    QTest::newRow("500") << FakeServer::status(500) << "异常错误";
    // The server never answers; the row passes only if the page gives up and shows its message
    // within the 10 s wait.
    QTest::newRow("silence") << FakeServer::silence() << "请求超时";
}

void TestAboutPage::checkOutcomes()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, message);
    setUpdateReply(reply);
    AboutStackedWidget page;
    page.show();
    User user;
    ModalScript script(user.handler());
    updateButton(page)->click();
    // Waits for the first message only; the comparison then shows that no second box came.
    QVERIFY(QTest::qWaitFor([&] { return !user.messages.isEmpty(); }, 10000));
    QCOMPARE(user.messages, QStringList{message});
    QVERIFY(!isChecking(page));
    // Every outcome, failures included, leaves the check's start in the update log.
    QVERIFY(TestEnv::readFile(UpdateLog::FilePath()).contains(":start version check\n"));
}

void TestAboutPage::declinedUpdateLeavesTheWindowHidden_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("passwordDialogs");
    // Declining the question brings no password dialog; confirming and then cancelling the
    // password dialog brings exactly one.
    QTest::newRow("update declined") << false << 0;
    QTest::newRow("password dialog cancelled") << true << 1;
}

void TestAboutPage::declinedUpdateLeavesTheWindowHidden()
{
    QFETCH(bool, confirm);
    QFETCH(int, passwordDialogs);
    setNewVersionReply();
    AboutStackedWidget page;
    page.show();
    User user;
    user.confirm = confirm;
    ModalScript script(user.handler());
    updateButton(page)->click();
    // The script counts every dialog it handled: the question plus any password dialog.
    QVERIFY(QTest::qWaitFor([&] { return script.Handled() == 1 + passwordDialogs; }, 10000));
    // A short extra wait for anything that would still follow, such as a download or the window
    // showing.
    QTest::qWait(200);
    QCOMPARE(user.messages, QStringList{QStringLiteral("检测到新版本1.1.0\n是否更新?")});
    QCOMPARE(user.passwordDialogs, passwordDialogs);
    QVERIFY(!page.UpdateWindow()->isVisible());
    QVERIFY(!isChecking(page));
    // Either way the package is never fetched.
    QCOMPARE(m_server->requests("/download").size(), 0);
}

void TestAboutPage::serverVersionIsShownAsItIs_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << QStringLiteral("<b></b>7.7") << QStringLiteral("<b></b>7.7");
    // U+202E is removed, leaving "7.7"; markup, in the other row, is kept as plain characters.
    QTest::newRow("right-to-left override") << QStringLiteral("\u202E7.7") << QStringLiteral("7.7");
}

// The question names the server's version as text: no markup, and no
// control that turns the sentence around.
void TestAboutPage::serverVersionIsShownAsItIs()
{
    QFETCH(QString, version);
    QFETCH(QString, shown);
    setUpdateReply(FakeServer::envelope("200", QJsonObject{{"update", "true"}, {"version", version},
                                                           {"addr", m_server->url("/download?file=q.deb")},
                                                           {"md5", md5Of(kPackage)}}));
    AboutStackedWidget page;
    page.show();
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    ModalScript script([&](QWidget* dialog) {
        auto* content = dialog->findChild<QLabel*>(QStringLiteral("content_label"));
        text = content->text();
        format = content->textFormat();
        // The question is declined by its cancel button directly, so nothing after it runs.
        dialog->findChild<QPushButton*>(QStringLiteral("cancel_push_btn"))->click();
    });
    updateButton(page)->click();
    QVERIFY(QTest::qWaitFor([&] { return script.Handled() == 1; }, 10000));
    QCOMPARE(text, QStringLiteral("检测到新版本%1\n是否更新?").arg(shown));
    // Plain text format makes the label show "<b></b>" as characters instead of as markup.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(m_server->requests("/download").size(), 0);
}

void TestAboutPage::foundUpdateIsDownloadedAndInstalled()
{
    // The fake dpkg prints this line on stdout, nothing on stderr, and exits with 0.
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "正在设置 fcitx-quillon (1.1.0) ...\n", "", 0));
    setNewVersionReply();
    AboutStackedWidget page;
    page.show();
    User user;
    user.password = kPassword;
    ModalScript script(user.handler());
    updateButton(page)->click();

    // The update window exists before the installation, so its widgets can be taken and watched
    // from the start.
    UpdateWidget* window = page.UpdateWindow();
    auto* label = window->findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(QTest::qWaitFor([&] { return label->text() == QStringLiteral("安装成功"); }, 60000));
    QVERIFY(window->isVisible());
    QCOMPARE(user.messages, QStringList{QStringLiteral("检测到新版本1.1.0\n是否更新?")});
    QCOMPARE(user.passwordDialogs, 1);
    // Waiting for the installer to stop lets the checks below see the finished sudo call and
    // everything it was given.
    QVERIFY(QTest::qWaitFor([&] { return !window->Installer()->IsRunning(); }, 60000));

    const QString path = TestEnv::configDir() + QStringLiteral("packagedownload/quillon_1.1.0.deb");
    QCOMPARE(TestEnv::readFile(path), kPackage);
    // sudo runs once with -S, which makes it read the password from standard input, then dpkg -i
    // on the cached file.
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")), QList<QStringList>{(QStringList{"-S", "dpkg", "-i", path})});
    // The password reaches sudo's input exactly once, as one line.
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
    QVERIFY(FakeInstallTools::Leaks().isEmpty());
    const QByteArray log = TestEnv::readFile(UpdateLog::FilePath());
    QVERIFY(log.contains(":has new verison:1.1.0\n"));
    QVERIFY(log.contains(":download package md5 check succeed\n"));
    QVERIFY(!log.contains("root pw"));
}

// A system without sudo: the user agrees to the update and is told that
// sudo is missing, without being asked for a password first.
void TestAboutPage::updateWithoutSudoAsksNoPassword()
{
    setNewVersionReply();
    // Makes sudo impossible to find; an error text means the fault could not be set up.
    InstallationStartFault noSudo(InstallationStartFault::Kind::SudoMissing);
    QVERIFY2(noSudo.error().isEmpty(), qPrintable(noSudo.error()));
    // Confirms that the installer itself finds no sudo before the page is made.
    QVERIFY(PackageInstaller::SudoPath().isEmpty());
    AboutStackedWidget page;
    page.show();
    User user;
    user.password = kPassword;
    ModalScript script(user.handler());
    updateButton(page)->click();

    UpdateWidget* window = page.UpdateWindow();
    auto* label = window->findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(QTest::qWaitFor([&] { return label->text() == QStringLiteral("安装错误"); }, 60000));
    QVERIFY(window->isVisible());
    QCOMPARE(window->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText(),
             UpdateWidget::SudoMissingNotice());
    QCOMPARE(user.messages, QStringList{QStringLiteral("检测到新版本1.1.0\n是否更新?")});
    // No password is asked for when the installation cannot start.
    QCOMPARE(user.passwordDialogs, 0);
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
    QVERIFY(TestEnv::readFile(UpdateLog::FilePath())
                .contains(":install not started: sudo could not be started: it was not found\n"));
}

// 立即更新 again while sudo still runs the first installation: the user is
// told so, and the installation window keeps the running one's output and
// phase; it then ends as it would have.
void TestAboutPage::updateAgainWhileInstallingKeepsTheInstallation()
{
    // The first line comes out at once; Hold keeps the second back until Release, so dpkg is still
    // running in between.
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "正在解压 fcitx-quillon (1.1.0) ...\n", "", 0));
    QVERIFY(FakeInstallTools::Hold(QStringLiteral("dpkg"), "正在设置 fcitx-quillon (1.1.0) ...\n"));
    setNewVersionReply();
    AboutStackedWidget page;
    page.show();
    User user;
    user.password = kPassword;
    ModalScript script(user.handler());
    updateButton(page)->click();

    UpdateWidget* window = page.UpdateWindow();
    auto* output = window->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* label = window->findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY2(QTest::qWaitFor([&] { return output->toPlainText().contains(QStringLiteral("正在解压")); }, 60000),
             qPrintable(output->toPlainText()));
    // Kept to show that the second click changes neither the output nor the phase.
    const QString running = output->toPlainText();
    const QString phase = label->text();
    // The button stays usable during the installation, so a second click reaches the page.
    QVERIFY(updateButton(page)->isEnabled());

    updateButton(page)->click();
    // Two messages: the first click's question and the second click's notice.
    QVERIFY(QTest::qWaitFor([&] { return user.messages.size() == 2; }, 10000));
    QCOMPARE(output->toPlainText(), running);
    QCOMPARE(label->text(), phase);
    QCOMPARE(user.messages.last(), QStringLiteral("正在安装更新，请等待本次安装结束"));
    QVERIFY(window->isVisible());
    QCOMPARE(user.passwordDialogs, 1);

    QVERIFY(FakeInstallTools::Release(QStringLiteral("dpkg")));
    QVERIFY(QTest::qWaitFor([&] { return label->text() == QStringLiteral("安装成功"); }, 60000));
    // The output grows after the release but keeps what it had, so it was never cleared.
    QVERIFY(output->toPlainText().startsWith(running));
    QVERIFY(QTest::qWaitFor([&] { return !window->Installer()->IsRunning(); }, 60000));
    // One sudo call, one download and one password line: the second click started nothing.
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 1);
    QCOMPARE(m_server->requests("/download").size(), 1);
    QCOMPARE(FakeInstallTools::ReceivedLines(), QStringList{kPassword});
}

// 立即更新 once more after an installation: the package is in the cache and
// installed from there, and while dpkg runs the window shows the
// installation as after a download, not its blank first state.
void TestAboutPage::laterUpdateShowsTheCachedPackageInstalling()
{
    QVERIFY(FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"), "正在解压 fcitx-quillon (1.1.0) ...\n", "", 0));
    setNewVersionReply();
    AboutStackedWidget page;
    page.show();
    User user;
    user.password = kPassword;
    ModalScript script(user.handler());
    // Taken once; the same window object serves both rounds.
    UpdateWidget* window = page.UpdateWindow();
    auto* output = window->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* label = window->findChild<QLabel*>(QStringLiteral("label"));
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));

    // The first update downloads the package, the second finds it cached.
    for (int round = 0; round < 2; ++round) {
        // A hold is set anew each round, before the click.
        QVERIFY(FakeInstallTools::Hold(QStringLiteral("dpkg"), "正在设置 fcitx-quillon (1.1.0) ...\n"));
        updateButton(page)->click();
        QVERIFY2(QTest::qWaitFor([&] {
            return window->isVisible() && output->toPlainText().contains(QStringLiteral("正在解压"));
        }, 60000), qPrintable(output->toPlainText()));
        QCOMPARE(label->text(), QStringLiteral("正在安装..."));
        // A QProgressBar with minimum and maximum both 0 shows a busy indicator instead of a
        // percentage.
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);
        // Stays 1 in both rounds: round one downloads, round two installs from the cache.
        QCOMPARE(m_server->requests("/download").size(), 1);
        QVERIFY(FakeInstallTools::Release(QStringLiteral("dpkg")));
        QVERIFY(QTest::qWaitFor([&] { return label->text() == QStringLiteral("安装成功"); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return !window->Installer()->IsRunning(); }, 60000));
        // ok_button closes the window; the next round must show it again.
        window->findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
        QVERIFY(!window->isVisible());
    }
    // Each round asks for the password and runs sudo, cached package or not.
    QCOMPARE(user.passwordDialogs, 2);
    QCOMPARE(FakeInstallTools::Calls(QStringLiteral("sudo")).size(), 2);
    QVERIFY(TestEnv::readFile(UpdateLog::FilePath()).contains(":local md5 is same with server call install process\n"));
}

// The page goes (its window with it) while "检测到新版本" waits for the user:
// 确定 then starts nothing, and nothing runs on the page that is gone.
void TestAboutPage::pageGoneWhileTheQuestionIsOpen()
{
    setNewVersionReply();
    // QPointer becomes null when the page is deleted, which the wait below relies on.
    QPointer<AboutStackedWidget> page = new AboutStackedWidget;
    page->show();
    User user;
    user.password = kPassword;
    const ModalScript::Handler answer = user.handler();
    // Any dialog other than the password dialog deletes the page before it is answered, so the
    // question is confirmed with its page gone.
    ModalScript script([&](QWidget* dialog) {
        if (!isPasswordDialog(dialog))
            delete page.data();
        answer(dialog);
    });
    updateButton(*page)->click();
    QVERIFY(QTest::qWaitFor([&] { return page.isNull() && !user.messages.isEmpty(); }, 10000));
    // Extra time for anything that would still run after the confirmation.
    QTest::qWait(300);
    QCOMPARE(user.messages, QStringList{QStringLiteral("检测到新版本1.1.0\n是否更新?")});
    // Nothing follows the confirmation: no password dialog, no download, no sudo.
    QCOMPARE(user.passwordDialogs, 0);
    QCOMPARE(m_server->requests("/download").size(), 0);
    QVERIFY(FakeInstallTools::Calls(QStringLiteral("sudo")).isEmpty());
}

void TestAboutPage::checkFailedPageLink()
{
    // The staged package information names no processor: no query.
    QString os;
    QString cpu;
    // Fills os and cpu and returns whether both were found; only then does the link carry a query.
    const bool both = Config::GetInputMethodInfo(os, cpu);
    // With os "x" and cpu "y" the expected link is base + "?os=x&cpu=y&im=fcitx"; otherwise it is
    // the bare base.
    const QString base = Config::Instance()->GetServerUrl() + QStringLiteral("/olm/quillon/version/download");
    QCOMPARE(CheckFailedStackedWidget::DownloadLink(),
             both ? base + QStringLiteral("?os=%1&cpu=%2&im=fcitx").arg(os, cpu) : base);
    CheckFailedStackedWidget page;
    QSignalSpy reupdate(&page, &CheckFailedStackedWidget::reupdate);
    QVERIFY(page.findChild<QLabel*>(QStringLiteral("download_label"))->text().contains(
        QStringLiteral("href=\"%1\">请到官网下载更新包</a>").arg(CheckFailedStackedWidget::DownloadLink())));
    page.findChild<QPushButton*>(QStringLiteral("reupdate_btn"))->click();
    QCOMPARE(reupdate.count(), 1);
    // Neither building the page, reading its link nor clicking reupdate sends any request to the
    // server.
    QCOMPARE(m_server->requestCount(), 0);
}

void TestAboutPage::mainWindowRoutesBetweenThePages()
{
    MainWindow window;
    window.show();
    // Switches the stack to the About page.
    window.findChild<QPushButton*>(QStringLiteral("about_option_button"))->click();
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* about = qobject_cast<AboutStackedWidget*>(stack->currentWidget());
    QVERIFY(about);
    // Emitted by hand to drive the window's routing without a failing check.
    emit about->checkfailed();
    auto* failed = qobject_cast<CheckFailedStackedWidget*>(stack->currentWidget());
    QVERIFY(failed);
    failed->findChild<QPushButton*>(QStringLiteral("reupdate_btn"))->click();
    // reupdate brings back the very same About page object, with its update button usable.
    QCOMPARE(stack->currentWidget(), about);
    QVERIFY(updateButton(*about)->isEnabled());
}

// QTEST_MAIN creates the application object the widgets need and runs the private slots as test
// functions in order.
QTEST_MAIN(TestAboutPage)
#include "tst_aboutpage.moc"
