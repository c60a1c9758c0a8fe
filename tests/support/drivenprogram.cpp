/*
 * Runs a widget program with the hand plugin loaded and talks to it line by line. ask() writes one
 * command to standard input, and waitForLine() reads standard output until a line starts with an
 * expected reply, keeping every line read for seen(). command(), waitUntilShown() and text() are
 * built on ask(). Standard error is read separately and accumulated in m_err across calls.
 */
#include "drivenprogram.h"

#include "signalprocess.h"
#include "waitfor.h"

#include <QDeadlineTimer>

#include <signal.h>

DrivenProgram::DrivenProgram()
    : m_process(std::make_unique<QProcess>())
{
}

DrivenProgram::~DrivenProgram()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    SignalProcess(m_process->processId(), SIGCONT);
    m_process->kill();
    m_process->waitForFinished(10000);
}

bool DrivenProgram::start(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcessEnvironment withHand = env;
    // These two variables make Qt load the generic plugin named quillonhand from the hand's
    // directory when the program starts; without it nothing answers the commands.
    withHand.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(QUILLON_PROGRAM_HAND_DIR));
    withHand.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("quillonhand"));
    m_process->setProcessEnvironment(withHand);
    // Separate channels keep the program's standard error out of the stream the hand's replies are
    // read from.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program, args);
    if (!m_process->waitForStarted(30000))
        return false;
    m_pid = m_process->processId();
    return true;
}

QByteArray DrivenProgram::command(const QByteArray& line, const QByteArray& reply, int timeoutMs)
{
    return ask(line, {reply}, timeoutMs);
}

QByteArray DrivenProgram::ask(const QByteArray& line, const QList<QByteArray>& replies, int timeoutMs)
{
    // A program that is not running, or a failed write, gives the same empty result as a reply
    // that never came.
    if (m_process->state() != QProcess::Running || m_process->write(line + '\n') < 0)
        return QByteArray();
    return waitForLine(replies, timeoutMs);
}

bool DrivenProgram::waitUntilShown(const QByteArray& name, int timeoutMs)
{
    // "missing NAME" comes back at once, so each ask is short. Only a reply ending in " yes"
    // counts, and waitFor asks again until the time is up.
    const bool shown = waitFor(
        [&] { return ask("shown " + name, {"shown " + name, "missing " + name}).endsWith(" yes"); }, timeoutMs);
    if (!shown)
        qWarning("%s was not shown: %s", name.constData(), qPrintable(seen()));
    return shown;
}

QString DrivenProgram::text(const QByteArray& name, int timeoutMs)
{
    const QByteArray head = "text " + name + ' ';
    // A widget not there (yet) is said at once.
    const QByteArray line = ask("text " + name, {"text " + name, "missing " + name}, timeoutMs);
    // waitForLine trims, so an empty widget text arrives as just "text NAME" and yields an empty
    // string. "missing NAME", or a line for a longer name such as "text NAMEX ...", gives a null
    // string.
    if (!line.startsWith(head) && line != head.trimmed())
        return QString();
    // The hand writes a line break "\n" and a backslash "\\".
    const QString said = QString::fromUtf8(line.mid(head.size()));
    // Starts empty rather than null, so an empty widget text differs from no widget.
    QString text = QStringLiteral("");
    for (int i = 0; i < said.size(); ++i) {
        // A lone backslash at the very end is kept as it is. For example, a\nb becomes a, a line
        // break, b, and a\\b becomes a\b.
        const bool escaped = said.at(i) == QLatin1Char('\\') && i + 1 < said.size();
        if (!escaped) {
            text += said.at(i);
            continue;
        }
        const QChar next = said.at(++i);
        text += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
    }
    return text;
}

QByteArray DrivenProgram::waitForLine(const QList<QByteArray>& replies, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (m_process->canReadLine()) {
            const QByteArray got = m_process->readLine().trimmed();
            m_lines += got + '\n';
            for (const QByteArray& reply : replies) {
                // Prefix match on the trimmed line; a line matching no reply is read past but
                // stays in m_lines.
                if (got.startsWith(reply))
                    return got;
            }
        }
        if (deadline.hasExpired() || m_process->state() != QProcess::Running)
            return QByteArray();
        // Waits in slices between 1 and 200 ms, so the deadline and the process state are checked
        // again after each slice.
        m_process->waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 200)));
    }
}

QByteArray DrivenProgram::standardError() const
{
    // readAllStandardError() takes the data out of the process, so it is appended here; otherwise
    // a later call would lose what an earlier one read.
    m_err += m_process->readAllStandardError();
    return m_err;
}

QString DrivenProgram::seen() const
{
    return QStringLiteral("the hand said:\n%1\nstandard error:\n%2")
        .arg(QString::fromUtf8(m_lines), QString::fromUtf8(standardError()));
}
