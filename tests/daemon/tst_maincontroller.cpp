#include "dbusmsgmanager.h"
#include "inputmethodframeworkmonitor.h"
#include "maincontroller.h"
#include "serverini.h"
#include "taskthread.h"
#include "testenv.h"
#include "wordlibcontroller.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>
#include <QtTest>

class TestMainController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::requireIsolation(); }

    void buildsOnceAndTearsDown()
    {
        // The tasks start talking to the server at once.
        QVERIFY(writeServerIniUnreachable());
        QVERIFY(TestEnv::writeConfigFile(QStringLiteral("wordlib/sys.uwl"), QByteArray(10, 'x')));

        MainController* controller = MainController::Instance();
        QCOMPARE(MainController::Instance(), controller);
        QVERIFY(!controller->parent());

        QVERIFY(!QFileInfo::exists(TestEnv::configDir() + QStringLiteral("wordlib/sys.uwl")));
        QVERIFY(controller->GetDbusMsgManager());
        QVERIFY(controller->GetWordlibController());
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QString::fromLatin1(DbusMsgManager::kService)));
        InputMethodFrameworkMonitor* monitor = controller->GetFrameworkMonitor();
        QVERIFY(monitor && monitor->IsStarted());
        QVERIFY(monitor->Timer() && monitor->Timer()->isActive());

        // The periodic tasks, in the order they were started, each running.
        QStringList tasks;
        for (TaskThread* task : controller->StartedTasks()) {
            tasks << QString::fromLatin1(task->metaObject()->className());
            QVERIFY(task->isRunning());
        }
        QCOMPARE(tasks.mid(0, 2), (QStringList{"StatsInfoUploader", "UpdateChecker"}));
        QVERIFY(tasks.indexOf("BakServerCheckTask") > tasks.indexOf("UpdateChecker"));

        // Not something the daemon does, but an owner that releases the
        // controller must get an orderly teardown and a fresh instance later.
        delete controller;
        MainController* again = MainController::Instance();
        QVERIFY(again);
        delete again;
    }
};

QTEST_GUILESS_MAIN(TestMainController)
#include "tst_maincontroller.moc"
