/*
 * Drives a running Qt program from its own standard input. A socket notifier on descriptor 0 wakes
 * onInput, which gathers bytes into whole lines and hands each non-empty one to run. run splits
 * the line into a command, a widget name and the rest, finds the widget by object name among all
 * of the application's widgets, acts on it and answers with one line that say writes straight to
 * standard output. Everything runs on the program's own event loop, so the handlers of a click or
 * close run inside run, before the next command of the buffer is taken.
 */
#include "programhand.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QWindow>

#include <algorithm>

#include <unistd.h>

// The notifier is a child of the hand and lives as long as it does; it fires whenever standard
// input has bytes or has reached its end.
ProgramHand::ProgramHand(QObject* parent)
    : QObject(parent)
    , m_input(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_input, &QSocketNotifier::activated, this, &ProgramHand::onInput);
}

void ProgramHand::onInput()
{
    // At most 4096 bytes per wake-up; a line split over two reads waits in m_pending until its
    // newline arrives.
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero means the test closed its side and a negative count is a read error; either way the
    // notifier is switched off, since a descriptor at its end stays readable and would wake the
    // loop again and again.
    if (got <= 0) {
        m_input->setEnabled(false);
        return;
    }
    m_pending.append(buffer, int(got));
    int end;
    // Example: m_pending "shown ok\nclick a" gives "shown ok" to run and keeps "click a" for a
    // later read.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // trimmed() also drops a "\r" before the newline, and blank lines are skipped.
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            run(line);
    }
}

void ProgramHand::run(const QByteArray& line)
{
    // Example: "click cell 2" gives command "click", rest "cell 2", then name "cell" and argument
    // "2". "page" takes no name, so it is answered before the rest is split.
    const int space = line.indexOf(' ');
    const QByteArray command = space < 0 ? line : line.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
    if (command == "page") {
        QWidget* stack = find("stackedWidget");
        auto* pages = qobject_cast<QStackedWidget*>(stack);
        // "none" when no QStackedWidget has the name "stackedWidget" or it has no current page.
        QWidget* page = pages ? pages->currentWidget() : nullptr;
        say("page " + QByteArray(page ? page->metaObject()->className() : "none"));
        return;
    }
    // For "type" the argument is everything after the name, spaces included.
    const int split = rest.indexOf(' ');
    const QByteArray name = split < 0 ? rest : rest.left(split);
    const QByteArray argument = split < 0 ? QByteArray() : rest.mid(split + 1);
    if (command == "click") {
        // An absent or non-numeric argument fails toInt and turns into -1, the first visible
        // match.
        bool numbered = false;
        const int index = argument.toInt(&numbered);
        // find gives null for an index past the last visible match, which is answered "missing".
        auto* button = qobject_cast<QAbstractButton*>(find(name, numbered ? index : -1));
        if (!button)
            return say("missing " + name);
        // Said before the click, so the test can tell the button was reached even when the program
        // ends inside click().
        say("clicking " + name);
        button->click();
        return say("clicked " + name);
    }
    if (command == "close") {
        QWidget* widget = find(name);
        // The close event goes to the native window, so a window that has none yet counts as
        // missing.
        if (!widget || !widget->window()->windowHandle())
            return say("missing " + name);
        say("closing " + name);
        // "closed" only means the event was delivered; the program may ignore it and keep the
        // window open.
        askToClose(widget->window());
        return say("closed " + name);
    }
    if (command == "enter") {
        QWidget* widget = find(name);
        if (!widget)
            return say("missing " + name);
        // Press and release are sent at once, synchronously, as a real key would send them; "\r"
        // is the text the Return key types.
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(widget, &key);
        }
        return say("entered " + name);
    }
    if (command == "type") {
        // A null widget fails every cast below and falls through to "missing".
        QWidget* widget = find(name);
        const QString text = QString::fromUtf8(argument);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(text);
        else if (auto* box = qobject_cast<QTextEdit*>(widget))
            box->setPlainText(text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            plain->setPlainText(text);
        else
            return say("missing " + name);
        return say("typed " + name);
    }
    if (command == "shown") {
        QWidget* widget = find(name);
        if (!widget)
            return say("missing " + name);
        // isVisible() is also false when any ancestor is hidden.
        return say("shown " + name + (widget->isVisible() ? " yes" : " no"));
    }
    if (command == "text") {
        QWidget* widget = find(name);
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* box = qobject_cast<QTextEdit*>(widget))
            text = box->toPlainText();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            text = plain->toPlainText();
        else
            return say("missing " + name);
        // One line per answer, whatever the text holds.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        // Backslashes are doubled before line breaks are replaced, so the two stay apart: a
        // backslash followed by "n" comes out as "\\n", a line break as "\n".
        return say("text " + name + ' ' + text.toUtf8());
    }
    say("unknown " + command);
}

QWidget* ProgramHand::find(const QByteArray& name, int index)
{
    // Each call scans every widget of the application, so it sees windows and dialogs opened since
    // the last command.
    QWidget* hidden = nullptr;
    QWidgetList visible;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->objectName().toUtf8() != name)
            continue;
        if (widget->isVisible())
            visible << widget;
        else if (!hidden)
            hidden = widget;
    }
    // Without an index: the first visible match in allWidgets() order, else the first hidden one,
    // else null.
    if (index < 0)
        return visible.isEmpty() ? hidden : visible.first();
    // With an index hidden matches are never chosen. Sorted by global top-left corner, y first,
    // then x: corners (0,10), (50,0) and (0,0) come out as (0,0), (50,0), (0,10), so index 1 is
    // the one at (50,0).
    std::sort(visible.begin(), visible.end(), [](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapToGlobal(QPoint());
        const QPoint pb = b->mapToGlobal(QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    // value() gives null for an index out of range.
    return visible.value(index);
}

void ProgramHand::askToClose(QWidget* window)
{
    // A window manager's close reaches the program as a close event on the
    // native window, which Qt hands to the widget as a spontaneous close;
    // close() would be the program closing its own window.
    QCloseEvent event;
    QCoreApplication::sendEvent(window->windowHandle(), &event);
}

void ProgramHand::say(const QByteArray& line)
{
    // Straight to the descriptor: the test reads it while the program may
    // end at any moment after.
    const QByteArray whole = line + '\n';
    qint64 written = 0;
    // write may take only part of the line; the loop goes on from where it stopped and gives up on
    // zero or an error, dropping the rest.
    while (written < whole.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, whole.constData() + written, size_t(whole.size() - written));
        if (n <= 0)
            return;
        written += n;
    }
}
