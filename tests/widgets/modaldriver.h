#pragma once

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on the next modal dialog once it is running, from the event loop of
// its exec(). Should the action leave the dialog open, a watchdog closes it
// after a few seconds and records that, so a test can never hang.
class ModalDriver {
public:
    using Action = std::function<void(QWidget* dialog)>;

    explicit ModalDriver(Action action)
        : m_action(std::move(action))
    {
        Poll(0);
    }

    bool ActionRan() const { return m_ran; }
    bool NeededWatchdog() const { return m_watchdog; }

private:
    void Poll(int attempt)
    {
        QTimer::singleShot(attempt == 0 ? 0 : 10, &m_context, [this, attempt] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) {
                if (attempt < 500)
                    Poll(attempt + 1);
                return;
            }
            m_ran = true;
            QPointer<QWidget> guard(dialog);
            m_action(dialog);
            QTimer::singleShot(5000, &m_context, [this, guard] {
                if (guard && guard->isVisible()) {
                    m_watchdog = true;
                    guard->close();
                }
            });
        });
    }

    // The timers run in this object's context, so a driver that goes out of
    // scope takes its pending polls and watchdog with it.
    QObject m_context;
    Action m_action;
    bool m_ran = false;
    bool m_watchdog = false;
};
