#pragma once
// Answers every modal dialog the code under test opens, from the event loop
// of its exec(): notices are recorded and answered from a queue (default
// OK), file dialogs and other dialogs by the test's actions. Polling the
// active modal widget works whatever the dialog's focus or window manager.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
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
    // A file dialog still open this many polls after its answer is answered
    // again, and rejected after this many answers.
    static constexpr int kStillOpenPolls = 10;
    static constexpr int kFileAnswers = 3;

    static void Press(QWidget* modal, const char* button)
    {
        if (auto* push = modal->findChild<QPushButton*>(QString::fromLatin1(button)))
            push->click();
        else
            modal->close();
    }

    // Every answer runs after the poll has returned: a box that the answer
    // opens (QFileDialog's own "File not found", a notice that a click
    // brings) is modal in its turn, and a timer whose slot is still running
    // never fires inside it, so nothing would answer that box and exec()
    // would never return.
    void Defer(QWidget* modal, Answer answer)
    {
        m_answering = true;
        const QPointer<QWidget> target(modal);
        QTimer::singleShot(0, this, [this, target, answer] {
            m_answering = false;
            if (target)
                answer(target);
        });
    }

    // A file dialog that is still open after its answer (the answer met a
    // name the dialog refused) is answered again, and rejected in the end:
    // the test then fails on what it was told instead of hanging in exec().
    void AnswerFileDialog(QFileDialog* files)
    {
        if (files != m_fileDialog) {
            m_fileDialog = files;
            m_fileAnswers = 0;
        }
        if (!m_fileAction) {
            Defer(files, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
            return;
        }
        if (++m_fileAnswers > kFileAnswers) {
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            m_notices << QStringLiteral("<file dialog left open: \"%1\" in %2, selected %3>")
                             .arg(name ? name->text() : QString(), files->directory().absolutePath(),
                                  files->selectedFiles().join(QLatin1Char('|')));
            Defer(files, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
            return;
        }
        const FileAction action = m_fileAction;
        Defer(files, [action](QWidget* dialog) { action(static_cast<QFileDialog*>(dialog)); });
    }

    void Poll()
    {
        if (m_answering)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal == m_handled) {
            auto* files = qobject_cast<QFileDialog*>(modal);
            if (files && ++m_stillOpen >= kStillOpenPolls) {
                m_stillOpen = 0;
                AnswerFileDialog(files);
            }
            return;
        }
        m_handled = modal;
        m_stillOpen = 0;
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            AnswerFileDialog(files);
            return;
        }
        // A dialog acted on is on top again once a notice its action opened
        // has closed, while the action still runs: it is not acted on twice.
        if (m_actedOn.contains(modal))
            return;
        auto* content = modal->findChild<QLabel*>(QStringLiteral("content_label"));
        if (!content && m_otherAction) {
            m_actedOn << modal;
            Defer(modal, m_otherAction);
            return;
        }
        QString text = content ? content->text() : QStringLiteral("<unknown dialog>");
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text = QStringLiteral("<message box: %1>").arg(box->text());
        m_notices << text;
        if (m_answers.isEmpty())
            Defer(modal, [](QWidget* box) { Press(box, "ok_push_button"); });
        else
            Defer(modal, m_answers.takeFirst());
    }

    QTimer m_timer;
    QPointer<QWidget> m_handled;
    QList<QPointer<QWidget>> m_actedOn;
    QPointer<QFileDialog> m_fileDialog;
    int m_fileAnswers = 0;
    int m_stillOpen = 0;
    bool m_answering = false;
    QList<Answer> m_answers;
    QStringList m_notices;
    FileAction m_fileAction;
    Answer m_otherAction;
};
