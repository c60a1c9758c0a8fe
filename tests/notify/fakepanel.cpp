/*
 * Serves the panel's font-size method from a worker thread and records each size it receives.
 * start() starts the thread, moves the object onto it, exports its scriptable slots at "/" and
 * claims the service name. stop() undoes these in reverse order and joins the thread. The slot
 * runs on the worker thread, so the size list is shared with takeSizes() under the mutex.
 */
#include "fakepanel.h"

#include <QMutexLocker>

namespace {
const char kConnectionName[] = "quillon-test-fake-panel";
const char kService[] = "com.corvane.quillon.velmar";
}

FakePanel::FakePanel(Answers answers)
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
    , m_answers(answers)
{
}

FakePanel::~FakePanel()
{
    stop();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool FakePanel::start()
{
    // A second start returns true without moving or registering again.
    if (m_started)
        return true;
    m_thread.start();
    moveToThread(&m_thread);
    m_started = m_connection.registerObject("/", this, QDBusConnection::ExportScriptableSlots)
        && m_connection.registerService(kService);
    return m_started;
}

void FakePanel::stop()
{
    if (!m_started)
        return;
    m_connection.unregisterService(kService);
    m_connection.unregisterObject("/");
    m_thread.quit();
    m_thread.wait();
    m_started = false;
}

QList<int> FakePanel::takeSizes()
{
    QMutexLocker lock(&m_mutex);
    const QList<int> sizes = m_sizes;
    m_sizes.clear();
    return sizes;
}

void FakePanel::ChangeCandiBarSize(int size)
{
    QMutexLocker lock(&m_mutex);
    m_sizes << size;
    // Taken, and no answer ever sent.
    if (m_answers == Answers::Never)
        setDelayedReply(true);
}
