#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

// The candidate panel's font-size method, served from a thread of its own so
// that a blocking call from the test's main thread can be answered; or, as
// a panel that hangs, taken and never answered.
class FakePanel : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.corvane.candibar")
public:
    enum class Answers { Always, Never };
    explicit FakePanel(Answers answers = Answers::Always);
    ~FakePanel() override;
    // Claims "com.corvane.quillon.velmar" and exports the object at "/".
    bool start();
    void stop();
    QList<int> takeSizes();

public slots:
    Q_SCRIPTABLE void ChangeCandiBarSize(int size);

private:
    QThread m_thread;
    QDBusConnection m_connection;
    QMutex m_mutex;
    QList<int> m_sizes;
    bool m_started = false;
    const Answers m_answers;
};
