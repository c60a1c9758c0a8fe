/*
 * Drives the MainController singleton through one full creation and teardown in an isolated
 * environment. Before Instance() is first called, the test writes a server configuration that
 * cannot be reached and a 10-byte dummy system library, and installs a start observer that records
 * the name of each component as it starts. It then checks the order of starts, the registered bus
 * name, the running framework monitor timer, the six running task threads, and that deleting the
 * instance lets Instance() build a new one.
 */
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
    // Refuses to run unless the test environment is isolated, because this test writes
    // configuration files and registers a bus name.
    void initTestCase() { TestEnv::requireIsolation(); }

    void buildsOnceAndTearsDown()
    {
        // The tasks start talking to the server at once.
        QVERIFY(writeServerIniUnreachable());
        // The 10-byte file is not a real library. After construction it no longer exists, as the
        // check below shows.
        QVERIFY(TestEnv::writeConfigFile(QStringLiteral("wordlib/sys.uwl"), QByteArray(10, 'x')));

        QStringList started;
        // The observer captures started by reference, so it is cleared right after the first
        // Instance() call. Later calls cannot then reach it, and it never outlives the local list.
        MainController::SetStartObserverForTests([&started](const QString& name) { started << name; });
        MainController* controller = MainController::Instance();
        MainController::SetStartObserverForTests(nullptr);
        // A second call returns the same pointer, and the instance has no QObject parent, so only
        // an explicit delete destroys it.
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

        // Everything is created and started in this order, as it happened.
        QCOMPARE(started, (QStringList{"DbusMsgManager", "WordlibController", "StatsInfoUploader",
                                       "InputMethodFrameworkMonitor", "UpdateChecker", "ProfessWordlibUpdateTask",
                                       "BakServerCheckTask", "SysWordlibIncreTask", "UserWordlibUpdateTask"}));
        // Nine components report a start, but only six are task threads, and each of those must
        // already be running when Instance() returns.
        const QList<TaskThread*> tasks = controller->StartedTasks();
        QCOMPARE(tasks.size(), 6);
        for (TaskThread* task : tasks)
            QVERIFY2(task->isRunning(), task->metaObject()->className());

        // Not something the daemon does, but an owner that releases the
        // controller must get an orderly teardown and a fresh instance later.
        delete controller;
        // After the delete, Instance() builds a new non-null controller instead of returning the
        // destroyed one.
        MainController* again = MainController::Instance();
        QVERIFY(again);
        delete again;
    }
};

QTEST_GUILESS_MAIN(TestMainController)
#include "tst_maincontroller.moc"
