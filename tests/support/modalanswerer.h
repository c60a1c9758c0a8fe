#pragma once
// Answers every modal dialog the code under test opens, from the event loop
// of its exec(): notices are recorded and answered from a queue (default
// OK), file dialogs and other dialogs by the test's actions. Polling the
// active modal widget works whatever the dialog's focus or window manager.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

class ModalAnswerer : public QObject {
public:
    using FileAction = std::function<void(QFileDialog*)>;
    using Answer = std::function<void(QWidget*)>;

    ModalAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(20);
    }
    // The next notice is answered with OK (true) or 取消 (false) ...
    void AnswerNext(bool ok)
    {
        const char* button = ok ? "ok_push_button" : "cancel_push_btn";
        AnswerNextBy([button](QWidget* modal) { Press(modal, button); });
    }
    // ... or by the test's own action (a key press, say).
    void AnswerNextBy(Answer answer) { m_answers << std::move(answer); }
    void OnFileDialog(FileAction action) { m_fileAction = std::move(action); }
    // Dialogs that are neither notices nor file dialogs.
    void OnOtherDialog(Answer action) { m_otherAction = std::move(action); }
    QStringList Notices() const { return m_notices; }
    bool WaitForNotices(int n, int timeoutMs = 60000) const
    {
        return QTest::qWaitFor([this, n] { return m_notices.size() >= n; }, timeoutMs);
    }

private:
    static void Press(QWidget* modal, const char* button)
    {
        if (auto* push = modal->findChild<QPushButton*>(QString::fromLatin1(button)))
            push->click();
        else
            modal->close();
    }

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_handled)
            return;
        m_handled = modal;
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (m_fileAction)
                m_fileAction(files);
            else
                files->reject();
            return;
        }
        auto* content = modal->findChild<QLabel*>(QStringLiteral("content_label"));
        if (!content && m_otherAction) {
            m_otherAction(modal);
            return;
        }
        m_notices << (content ? content->text() : QStringLiteral("<unknown dialog>"));
        if (m_answers.isEmpty())
            Press(modal, "ok_push_button");
        else
            m_answers.takeFirst()(modal);
    }

    QTimer m_timer;
    QPointer<QWidget> m_handled;
    QList<Answer> m_answers;
    QStringList m_notices;
    FileAction m_fileAction;
    Answer m_otherAction;
};
