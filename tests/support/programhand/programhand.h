#pragma once
// A user's hand on a running program, for the tests that drive the real
// settings tool: loaded into it as one of Qt's generic plugins (see
// ProgramHandPlugin), it reads one command a line from the program's
// standard input and says what it did on the program's standard output.
//
//   click NAME [N]    says "clicking NAME", clicks the button of that object
//                     name, then says "clicked NAME" (not at all when the
//                     click never returns: the program ended in it)
//   type NAME TEXT    sets the text of that line edit or text box; "typed NAME"
//   shown NAME        "shown NAME yes" or "shown NAME no": whether it is visible
//   text NAME         "text NAME TEXT": what that label, button, line edit or
//                     text box shows, a line break written "\n" and a
//                     backslash "\\" (DrivenProgram::text reads it)
//   page              "page CLASS": the class of the main window's page
//   close NAME        says "closing NAME", asks the window that holds the
//                     widget of that name to close as a window manager does
//                     (Alt+F4, the desktop's close), then "closed NAME"
//   enter NAME        presses Enter in that widget (a file dialog's name
//                     line takes the name typed there); "entered NAME"
//
// A name that no widget has (or no widget of the kind): "missing NAME".
// Where several widgets have the name, a visible one is taken; with N, the
// N-th visible one (from 0) in reading order, top to bottom, then left to
// right (the cells of a grid).

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class QWidget;

class ProgramHand : public QObject {
    Q_OBJECT
public:
    explicit ProgramHand(QObject* parent = nullptr);

private:
    void onInput();
    void run(const QByteArray& line);
    static QWidget* find(const QByteArray& name, int index = -1);
    static void askToClose(QWidget* widget);
    static void say(const QByteArray& line);

    QSocketNotifier* m_input = nullptr;
    QByteArray m_pending;
};
