#pragma once

#include <QList>
#include <QObject>

#include <functional>

class DbusMsgManager;
class InputMethodFrameworkMonitor;
class TaskThread;
class WordlibController;

// Builds every long-lived object of the daemon, in a fixed order, inside the
// first call of Instance(), and owns them. The daemon never releases it: it
// runs until its process ends.
class MainController : public QObject
{
    Q_OBJECT
public:
    static MainController* Instance();

    explicit MainController(QObject* parent);
    ~MainController() override;

    void Init();
    void Start();

    // Removes the user's system word library when it is too small to be a
    // whole one; the system word-library task restores it from the installed
    // copy.
    static void RemoveErrorSysUwl();
    static constexpr qint64 kMaxBrokenSysUwlSize = 6999999;

    WordlibController* GetWordlibController() const { return m_wordlibController; }
    DbusMsgManager* GetDbusMsgManager() const { return m_dbusMsgManager; }
    InputMethodFrameworkMonitor* GetFrameworkMonitor() const { return m_frameworkMonitor; }
    // The periodic tasks that were started.
    QList<TaskThread*> StartedTasks() const;

    // Told the name of each object Init() creates, at the moment it is
    // created and started, so a test sees the real start-up order. Empty: nobody.
    using StartObserver = std::function<void(const QString& name)>;
    static void SetStartObserverForTests(StartObserver observer);

private:
    // Stores the task in its slot before starting it, as every worker is.
    static void StartTask(TaskThread*& slot, TaskThread* task, const char* name);
    static void Started(const void* object, const char* name);
    static void StopAndDelete(TaskThread*& task);

    static MainController* m_instance;

    // Owning pointers, in declaration order. A task whose class is not part
    // of this build keeps its slot empty.
    WordlibController* m_wordlibController = nullptr;
    DbusMsgManager* m_dbusMsgManager = nullptr;
    TaskThread* m_statsInfoUploader = nullptr;
    InputMethodFrameworkMonitor* m_frameworkMonitor = nullptr;
    TaskThread* m_professWordlibUpdateTask = nullptr;
    TaskThread* m_updateChecker = nullptr;
    TaskThread* m_bakServerCheckTask = nullptr;
    TaskThread* m_sysWordlibIncreTask = nullptr;
    TaskThread* m_userWordlibUpdateTask = nullptr;
};
