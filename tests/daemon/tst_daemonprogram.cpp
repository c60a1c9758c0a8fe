#include "programrun.h"
#include "serverini.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QtTest>

namespace {

const QString kService = QStringLiteral("com.corvane.quillon");

class Observer : public QObject
{
    Q_OBJECT
public:
    Observer()
    {
        QDBusConnection::sessionBus().connect(QString(), QString(), kService,
                                              QStringLiteral("msgFromDaemonToSettings"), this,
                                              SLOT(onAnswer(QDBusMessage)));
    }
    void sendSettings(int frame, int msg)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), kService,
                                                         QStringLiteral("msgFromSettingsToDaemon"));
        signal << frame << msg;
        QDBusConnection::sessionBus().send(signal);
    }

    QList<int> answers;
    QStringList paths;

public slots:
    void onAnswer(const QDBusMessage& msg)
    {
        paths << msg.path();
        answers << msg.arguments().value(0).toInt();
    }
};

} // namespace

class TestDaemonProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnv::requireIsolation();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // Nothing the daemon starts may reach a real server.
        QVERIFY(writeServerIniUnreachable());
        m_program = TestEnv::program(QStringLiteral("quillon-daemon-fcitx"));
        QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    }

    void cleanupTestCase()
    {
        if (m_first.state() != QProcess::NotRunning) {
            m_first.terminate();
            if (!m_first.waitForFinished(10000))
                m_first.kill();
            m_first.waitForFinished(10000);
        }
    }

    void startsAndOwnsTheService()
    {
        // A broken system library is gone before the service is registered.
        QVERIFY(TestEnv::writeConfigFile(QStringLiteral("wordlib/sys.uwl"), QByteArray(1024, 'x')));
        m_first.setProcessChannelMode(QProcess::ForwardedChannels);
        m_first.start(m_program, QStringList());
        QVERIFY(m_first.waitForStarted(10000));
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(kService), 20000);
        QCOMPARE(bus->servicePid(kService).value(), uint(m_first.processId()));
        QVERIFY(!QFileInfo::exists(TestEnv::configDir() + QStringLiteral("wordlib/sys.uwl")));

        const QString log = QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("config_tools.log")));
        QVERIFY2(log.contains(QStringLiteral(" quillon-daemon-fcitx-start\r\n")), qPrintable(log));
    }

    void answersTheSettingsQuery()
    {
        Observer observer;
        observer.sendSettings(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers.size(), 1, 10000);
        QCOMPARE(observer.answers, QList<int>{5});
        QCOMPARE(observer.paths, QStringList{QStringLiteral("/")});

        // None of these is answered; the final query shows they were handled.
        observer.sendSettings(1, 0);
        observer.sendSettings(0, 1);
        observer.sendSettings(0, 2);
        observer.sendSettings(0, 3);
        observer.sendSettings(0, 4);
        observer.sendSettings(0, -1);
        observer.sendSettings(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers.size(), 2, 10000);
        QCOMPARE(observer.answers, QList<int>({5, 5}));
        QCOMPARE(m_first.state(), QProcess::Running);
    }

    void exportedSlotAnswersAsMethod()
    {
        Observer observer;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), QString(),
                                                           QStringLiteral("MsgToSettings"));
        call << 7;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers, QList<int>{7}, 10000);
    }

    void secondInstanceLeaves()
    {
        const ProgramRun second = runProgram(m_program, QStringList(), 30000);
        QVERIFY2(second.finishedNormally(), qPrintable(second.errorString));
        QCOMPARE(second.exitCode, 0);

        QCOMPARE(m_first.state(), QProcess::Running);
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QCOMPARE(bus->servicePid(kService).value(), uint(m_first.processId()));
        Observer observer;
        observer.sendSettings(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers, QList<int>{5}, 10000);

        // The newcomer logged its start and nothing else.
        const QString log = QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("config_tools.log")));
        QCOMPARE(log.count(QStringLiteral("quillon-daemon-fcitx-start")), 2);
    }

private:
    QString m_program;
    QProcess m_first;
};

QTEST_GUILESS_MAIN(TestDaemonProgram)
#include "tst_daemonprogram.moc"
