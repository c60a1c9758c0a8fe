#pragma once
// Answers the modal dialogs that come up one after another (message box,
// then password dialog, ...): each dialog running its exec() is handed to
// the handler once. A dialog the handler leaves open is closed after a
// few seconds and counted, so a test can never hang.

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalScript : public QObject {
public:
    using Handler = std::function<void(QWidget* dialog)>;

    explicit ModalScript(Handler handler)
        : m_handler(std::move(handler))
    {
        connect(&m_poll, &QTimer::timeout, this, &ModalScript::Poll);
        m_poll.start(10);
    }

    int Handled() const { return m_handled; }
    int Watchdogs() const { return m_watchdogs; }

private:
    void Poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || m_seen.contains(dialog))
            return;
        m_seen.insert(dialog);
        // A later dialog may be given the address of one that has gone.
        connect(dialog, &QObject::destroyed, this, [this, dialog] { m_seen.remove(dialog); });
        ++m_handled;
        QPointer<QWidget> guard(dialog);
        // Act from the dialog's own loop, not from inside this poll.
        QTimer::singleShot(0, this, [this, guard] {
            if (guard)
                m_handler(guard);
        });
        QTimer::singleShot(5000, this, [this, guard] {
            if (guard && guard->isVisible()) {
                ++m_watchdogs;
                guard->close();
            }
        });
    }

    Handler m_handler;
    QTimer m_poll;
    QSet<QWidget*> m_seen;
    int m_handled = 0;
    int m_watchdogs = 0;
};
