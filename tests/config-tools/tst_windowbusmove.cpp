// The settings window after its bus came back on another connection: every
// notice it sends (应用, a setting for the engine, a notice to the panel)
// goes out on the connection that came back and none on the old one, and
// what it listens to ("to_show", the daemon's status signal) is heard there,
// once, and no longer on the old one. The move is made by hand here: a
// second private bus stands for the bus that came back. And a bus that
// stops answering calls holds the GUI thread one bound at most.
#include "aboutstackedwidget.h"
#include "boundedbuscall.h"
#include "busobserver.h"
#include "config.h"
#include "configbus.h"
#include "dbusmessager.h"
#include "mainwindow.h"
#include "privatebus.h"
#include "quillon_interface.h"
#include "serverini.h"
#include "sessionbusprobe.h"
#include "sessionconnection.h"
#include "silentbus.h"
#include "strictbussignal.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const char kCameBack[] = "came-back";
const char kPeer[] = "peer-on-the-new-bus";
const char kMarkerInterface[] = "com.corvane.quillontest.barrier";
const char kNeverAnswers[] = "never-answers-calls";
// A call that is not left to Qt's own bound (25 s) ends within its own
// (5 s), even on a loaded machine.
constexpr int kNotHungMs = 20000;

// A peer's signal, then a marker from the same peer: once the window's own
// connection has heard the marker, it has handled the signal before it.
class Barrier : public QObject {
    Q_OBJECT
public:
    Barrier(const QDBusConnection& listener, const QDBusConnection& peer)
        : m_peer(peer)
    {
        QDBusConnection(listener).connect(QString(), QString(), QLatin1String(kMarkerInterface),
                                          QStringLiteral("mark"), this, SLOT(onMark()));
    }
    bool send(const QDBusMessage& message)
    {
        const int wanted = m_marks + 1;
        if (!m_peer.send(message)
            || !m_peer.send(QDBusMessage::createSignal(QStringLiteral("/"), QLatin1String(kMarkerInterface),
                                                       QStringLiteral("mark"))))
            return false;
        return QTest::qWaitFor([&] { return m_marks >= wanted; }, 30000);
    }
public slots:
    void onMark() { ++m_marks; }

private:
    QDBusConnection m_peer;
    int m_marks = 0;
};

QDBusMessage daemonStatus(int value)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.quillon"),
                                                     QStringLiteral("msgFromDaemonToSettings"));
    signal << value;
    return signal;
}

QDBusMessage toShow()
{
    return QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.quillon"),
                                      QStringLiteral("to_show"));
}

// What a row of noticesGoOutOnTheBusThatCameBack does, and the lines an
// observer of the engine's and the panel's interfaces sees for it.
struct NoticeRow {
    const char* name;
    std::function<QStringList(MainWindow*)> act;
};

const QList<NoticeRow>& noticeRows()
{
    static const QList<NoticeRow> rows = {
        {"应用",
         [](MainWindow* window) {
             const QString value = Config::Instance()->GetUModeFlag() == 0 ? QStringLiteral("1") : QStringLiteral("0");
             Config::Instance()->SetUModeFlag(value.toInt());
             window->findChild<QPushButton*>(QStringLiteral("apply_button"))->click();
             return QStringList{QStringLiteral("panel enableumode i:") + value,
                                QStringLiteral("engine enableumode i:") + value,
                                QStringLiteral("engine loadWordlib s:")};
         }},
        {"a setting for the engine",
         [](MainWindow*) {
             ConfigBus::instance()->valueChanged(QStringLiteral("clientid"), QStringLiteral("c1"));
             return QStringList{QStringLiteral("engine clientid s:c1")};
         }},
        {"a notice to the panel",
         [](MainWindow*) {
             DbusMessager::SendCandibarIntChange(QStringLiteral("font_height"), 20);
             return QStringList{QStringLiteral("panel candibar_config_int s:font_height i:20")};
         }},
    };
    return rows;
}

} // namespace

class TestWindowBusMove : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyUseIsOnTheBusThatCameBack();
    void noticesGoOutOnTheBusThatCameBack_data();
    void noticesGoOutOnTheBusThatCameBack();
    void toShowIsHeardOnTheBusThatCameBack();
    void daemonStatusIsHeardOnceOnTheBusThatCameBack();
    void panelCallOnABusThatNeverAnswers();

private:
    PrivateBus m_newBus{TestEnv::root() + QStringLiteral("/bus-that-came-back")};
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AboutStackedWidget> m_about;
    std::unique_ptr<BusObserver> m_oldObserver;
    std::unique_ptr<BusObserver> m_newObserver;
    QDBusConnection m_oldPeer{QString()};
    QDBusConnection m_newPeer{QString()};
};

void TestWindowBusMove::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(writeServerIniUnreachable());
    Config::Instance()->LoadConfig();
    QVERIFY(ConfigBus::instance()->init());
    // Built on the bus the process started with, as the window is.
    m_window = std::make_unique<MainWindow>();
    m_about = std::make_unique<AboutStackedWidget>();

    QVERIFY(m_newBus.start());
    QVERIFY(QDBusConnection::connectToBus(m_newBus.address(), QLatin1String(kCameBack)).isConnected());
    SessionConnection::Instance()->moveTo(QLatin1String(kCameBack));
    QCOMPARE(SessionConnection::Bus().name(), QLatin1String(kCameBack));

    m_oldObserver = std::make_unique<BusObserver>(SessionBusProbe::SessionAddress(), QStringLiteral("old-observer"));
    m_newObserver = std::make_unique<BusObserver>(m_newBus.address(), QStringLiteral("new-observer"));
    QVERIFY(m_oldObserver->isConnected());
    QVERIFY(m_newObserver->isConnected());
    m_oldPeer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer-on-the-old-bus"));
    m_newPeer = QDBusConnection::connectToBus(m_newBus.address(), QLatin1String(kPeer));
    QVERIFY(m_oldPeer.isConnected());
    QVERIFY(m_newPeer.isConnected());
}

void TestWindowBusMove::cleanupTestCase()
{
    m_about.reset();
    m_window.reset();
    SessionConnection::Instance()->moveTo(QString());
}

// The proxies go with the listeners; none is left on the old connection.
void TestWindowBusMove::everyUseIsOnTheBusThatCameBack()
{
    for (QObject* owner : {static_cast<QObject*>(m_window.get()), static_cast<QObject*>(m_about.get())}) {
        const auto proxies = owner->findChildren<ComCorvaneQuillonInterface*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(proxies.size(), 1);
        QCOMPARE(proxies.first()->connection().name(), QLatin1String(kCameBack));
        QCOMPARE(owner->findChildren<StrictBusSignal*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }
}

void TestWindowBusMove::noticesGoOutOnTheBusThatCameBack_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < noticeRows().size(); ++i)
        QTest::newRow(noticeRows().at(i).name) << i;
}

void TestWindowBusMove::noticesGoOutOnTheBusThatCameBack()
{
    QFETCH(int, row);
    bool ok = false;
    m_newObserver->takeAll(&ok);
    QVERIFY(ok);
    const QStringList expected = noticeRows().at(row).act(m_window.get());
    QCOMPARE(m_newObserver->takeAll(&ok), expected);
    QVERIFY(ok);
    // Whatever went out on the old connection arrived before this marker.
    QCOMPARE(m_oldObserver->takeAll(QDBusConnection::sessionBus(), &ok), QStringList());
    QVERIFY(ok);
}

void TestWindowBusMove::toShowIsHeardOnTheBusThatCameBack()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->hide();
    Barrier old(QDBusConnection::sessionBus(), m_oldPeer);
    QVERIFY(old.send(toShow()));
    QVERIFY2(m_window->isHidden(), "the window still listens on the connection it left");
    Barrier current(SessionConnection::Bus(), m_newPeer);
    QVERIFY(current.send(toShow()));
    QVERIFY(m_window->isVisible());
    m_window->hide();
}

void TestWindowBusMove::daemonStatusIsHeardOnceOnTheBusThatCameBack()
{
    // Any value the page does not know means a failed check.
    const int failed = 7;
    QSignalSpy checkFailed(m_about.get(), &AboutStackedWidget::checkfailed);
    Barrier old(QDBusConnection::sessionBus(), m_oldPeer);
    QVERIFY(old.send(daemonStatus(failed)));
    QCOMPARE(checkFailed.count(), 0);
    Barrier current(SessionConnection::Bus(), m_newPeer);
    QVERIFY(current.send(daemonStatus(failed)));
    QCOMPARE(checkFailed.count(), 1);
}

// The window's bus completes the greeting and then never answers a call.
// The notice that is a call (the panel's font size) holds the GUI thread
// one bound at most, where Qt would wait 25 s. A call to a peer that gets
// no answer is that peer's silence as far as the window can tell: the
// connection stays in use, and only a call to the bus itself judges the
// bus.
void TestWindowBusMove::panelCallOnABusThatNeverAnswers()
{
    SilentBus dropping(TestEnv::root() + QStringLiteral("/never-answers-calls"), SilentBus::Mode::NeverAnswersCalls,
                       m_newBus.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(dropping.isListening());
    QVERIFY(QDBusConnection::connectToBus(dropping.address(), QLatin1String(kNeverAnswers)).isConnected());
    SessionConnection::Instance()->moveTo(QLatin1String(kNeverAnswers));
    const auto back = qScopeGuard([] { SessionConnection::Instance()->moveTo(QLatin1String(kCameBack)); });
    QElapsedTimer clock;
    clock.start();
    DbusMessager::SendCandibarFontSize(QString(), 16);
    qInfo("the GUI thread was held %lld ms", clock.elapsed());
    QVERIFY2(clock.elapsed() < kNotHungMs, "the call waited as long as Qt's own bound");
    QVERIFY(!BoundedBusCall::IsGivenUp(QLatin1String(kNeverAnswers)));
    QCOMPARE(SessionConnection::Bus().name(), QLatin1String(kNeverAnswers));
}

QTEST_MAIN(TestWindowBusMove)
#include "tst_windowbusmove.moc"
