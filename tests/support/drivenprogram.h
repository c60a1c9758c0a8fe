#pragma once
// A widget program started with a hand in it (programhand/): the test clicks
// and types in the real program as its user would, through the program's
// standard input, and reads what the hand did on its standard output.
//
//   DrivenProgram tool;
//   QVERIFY(tool.start(TestEnv::program("quillon-config-tools"), {token}));
//   QVERIFY2(!tool.command("click account_option_button", "clicked").isEmpty(), qPrintable(tool.seen()));

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class DrivenProgram {
public:
    DrivenProgram();
    ~DrivenProgram();  // a program still running is stopped
    DrivenProgram(const DrivenProgram&) = delete;
    DrivenProgram& operator=(const DrivenProgram&) = delete;

    // Starts `program` with the hand; false when it did not start.
    bool start(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    QProcess& process() { return *m_process; }
    qint64 pid() const { return m_pid; }

    // Sends one command (see ProgramHand) and waits at most `timeoutMs` for
    // the hand's line that begins with `reply`; that line, or empty when
    // none came (the program ended, or the time ran out).
    QByteArray command(const QByteArray& line, const QByteArray& reply, int timeoutMs = 30000);
    // command(), waiting for the first line that begins with one of
    // `replies` (a widget not there yet is "missing NAME").
    QByteArray ask(const QByteArray& line, const QList<QByteArray>& replies, int timeoutMs = 30000);
    // What the widget `name` shows (the hand's "text"); a null string when
    // there is no such widget, or the hand said nothing in `timeoutMs`.
    QString text(const QByteArray& name, int timeoutMs = 30000);
    // Asks, handling events in between, until the widget `name` is shown
    // or `timeoutMs` have passed; whether it was (a warning with what was
    // seen when not).
    bool waitUntilShown(const QByteArray& name, int timeoutMs);
    // Every line of the hand so far, and the program's standard error, for
    // a failure's message.
    QString seen() const;
    // The program's standard error so far (kept: seen() does not take it).
    QByteArray standardError() const;

private:
    QByteArray waitForLine(const QList<QByteArray>& replies, int timeoutMs);

    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    QByteArray m_lines;
    mutable QByteArray m_err;
};
