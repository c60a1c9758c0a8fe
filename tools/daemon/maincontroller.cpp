/*
 * Builds the daemon's long-lived objects inside the constructor and owns them through raw
 * pointers, starting each the moment it is created, in the order Init() lists them. A test may
 * install an observer that hears each object's name as it starts. The destructor asks every task
 * to stop before it joins and deletes any of them.
 */
#include "maincontroller.h"

#include "bakserverchecktask.h"
#include "dbusmsgmanager.h"
#include "inputmethodframeworkmonitor.h"
#include "professwordlibupdatetask.h"
#include "statsinfouploader.h"
#include "syswordlibincretask.h"
#include "taskthread.h"
#include "updatechecker.h"
#include "userwordlibupdatetask.h"
#include "utils.h"
#include "wordlibcontroller.h"

#include <QFile>
#include <QFileInfo>

MainController* MainController::m_instance = nullptr;

namespace {
MainController::StartObserver& startObserver()
{
    static MainController::StartObserver observer;
    return observer;
}
} // namespace

void MainController::SetStartObserverForTests(StartObserver observer)
{
    startObserver() = std::move(observer);
}

void MainController::Started(const void* object, const char* name)
{
    // A null object is not reported, so a task slot that stays empty gives the observer no name.
    if (object && startObserver())
        startObserver()(QString::fromLatin1(name));
}

MainController* MainController::Instance()
{
    // Only main() calls this, on the main thread, before any worker exists.
    if (!m_instance)
        m_instance = new MainController(nullptr);
    return m_instance;
}

MainController::MainController(QObject* parent)
    : QObject(parent)
{
    Init();
}

MainController::~MainController()
{
    // The daemon never gets here; an owner that does (a test) must not
    // delete a running thread, so each task is stopped and joined first.
    for (TaskThread* task : {m_statsInfoUploader, m_updateChecker, m_professWordlibUpdateTask,
                             m_bakServerCheckTask, m_sysWordlibIncreTask, m_userWordlibUpdateTask}) {
        // Every task is asked to stop before any is joined, so all of them can wind down at once
        // while the StopAndWait calls below join them one by one.
        if (task)
            task->RequestStop();
    }
    // Disconnected before anything is deleted, so no CheckUpdate sent during the teardown reaches
    // a receiver that is already gone.
    if (m_dbusMsgManager)
        disconnect(m_dbusMsgManager, &DbusMsgManager::CheckUpdate, nullptr, nullptr);
    delete m_wordlibController;
    delete m_dbusMsgManager;
    StopAndDelete(m_statsInfoUploader);
    delete m_frameworkMonitor;
    StopAndDelete(m_updateChecker);
    StopAndDelete(m_professWordlibUpdateTask);
    StopAndDelete(m_bakServerCheckTask);
    StopAndDelete(m_sysWordlibIncreTask);
    StopAndDelete(m_userWordlibUpdateTask);
    // Only the registered instance clears the static pointer; destroying another controller built
    // directly leaves Instance() untouched.
    if (m_instance == this)
        m_instance = nullptr;
}

void MainController::Init()
{
    // Runs before any worker exists, so an undersized sys.uwl is gone before the system
    // word-library task starts.
    RemoveErrorSysUwl();

    m_dbusMsgManager = new DbusMsgManager();
    Started(m_dbusMsgManager, "DbusMsgManager");

    // Its input-record uploader runs a first pass synchronously, before any
    // of the following workers exists.
    m_wordlibController = new WordlibController();
    m_wordlibController->Start();
    Started(m_wordlibController, "WordlibController");

    // The periodic tasks start in this order.
    StartTask(m_statsInfoUploader, new StatsInfoUploader(), "StatsInfoUploader");
    m_frameworkMonitor = new InputMethodFrameworkMonitor();
    m_frameworkMonitor->StartMonitor();
    Started(m_frameworkMonitor, "InputMethodFrameworkMonitor");
    StartTask(m_updateChecker, new UpdateChecker(), "UpdateChecker");
    StartTask(m_professWordlibUpdateTask, new ProfessWordlibUpdateTask(), "ProfessWordlibUpdateTask");
    StartTask(m_bakServerCheckTask, new BakServerCheckTask(), "BakServerCheckTask");
    StartTask(m_sysWordlibIncreTask, new SysWordlibIncreTask(), "SysWordlibIncreTask");
    StartTask(m_userWordlibUpdateTask, new UserWordlibUpdateTask(), "UserWordlibUpdateTask");
}

QList<TaskThread*> MainController::StartedTasks() const
{
    QList<TaskThread*> tasks;
    for (TaskThread* task : {m_statsInfoUploader, m_updateChecker, m_professWordlibUpdateTask, m_bakServerCheckTask,
                             m_sysWordlibIncreTask, m_userWordlibUpdateTask}) {
        if (task)
            tasks.append(task);
    }
    return tasks;
}

void MainController::Start()
{
    // Everything was started while it was built.
}

void MainController::RemoveErrorSysUwl()
{
    const QString path = Utils::GetConfigDirPath() + QStringLiteral("wordlib/sys.uwl");
    const QFileInfo info(path);
    // isFile() skips directories and missing paths; a file of exactly 6999999 bytes is removed,
    // one of 7000000 is kept.
    if (info.isFile() && info.size() <= kMaxBrokenSysUwlSize)
        QFile::remove(path);
}

void MainController::StartTask(TaskThread*& slot, TaskThread* task, const char* name)
{
    // A null task leaves the slot null, is not started and is not reported.
    slot = task;
    if (task)
        task->start();
    Started(task, name);
}

void MainController::StopAndDelete(TaskThread*& task)
{
    if (!task)
        return;
    // Joined before it is deleted, because a running thread must not be deleted; the slot is then
    // nulled, so a second call does nothing.
    task->StopAndWait();
    delete task;
    task = nullptr;
}
