#pragma once

#include <QThread>

// Asks the server once whether it offers password recovery; reports only a
// plain yes. Every failure is silent.
class VerifyCodeCheckThread : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;
    // Ends a running question at once (its wait is left) and waits for the
    // thread, so the owner can go away safely.
    void Stop();

signals:
    void hasthemodules();

protected:
    void run() override;
};
