/*
 * Test helpers that make the real word-library tool a second writer against a library while the
 * writer under test works. MadeWords builds word lists; StartAppend writes them one per line to a
 * fresh temporary file and launches the tool with -append; Finish waits for the exit status; Words
 * and Missing read the library back. AppendAtStep is called with each step's name; at its chosen
 * step it probes the lock once and starts the tool. WorkDirLeftovers, HiddenBeside and Described
 * report what runs leave behind or print, for checks and failure messages.
 */
#include "writerstest.h"

#include "librarylock.h"
#include "testenv.h"
#include "uwlfixture.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace writers {

namespace {

// Characters whose reading the tool knows without doubt.
const QString kChars = QStringLiteral("天地山水日月星云风雨花草木火土金石田春秋");

} // namespace

QSet<QString> Words(const QString& path)
{
    QSet<QString> words;
    for (const QString& line : uwlfixture::WordLines(path))
        words << line.section(QLatin1Char(' '), 0, 0);
    return words;
}

QStringList Missing(const QSet<QString>& expected, const QString& path)
{
    // Reading the library once into a set keeps each lookup below cheap and makes a repeated
    // expected word count only once.
    const QSet<QString> present = Words(path);
    QStringList missing;
    for (const QString& word : expected)
        if (!present.contains(word))
            missing << word;
    missing.sort();
    return missing;
}

QStringList MadeWords(int from, int count)
{
    QStringList words;
    const int n = kChars.size();
    for (int i = from; i < from + count; ++i)
        words << QString(kChars.at((i / n) % n)) + kChars.at(i % n) + (i >= n * n ? QString(kChars.at(i / (n * n) % n)) : QString());
    return words;
}

std::unique_ptr<QProcess> StartAppend(const QStringList& words, const QString& library)
{
    const QString text = TestEnv::tmpDir() + QStringLiteral("/append-%1.txt").arg(QUuid::createUuid().toString(QUuid::Id128));
    QFile file(text);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write((words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    auto run = std::make_unique<QProcess>();
    // What it prints stays for the message of a failed check.
    run->setProcessChannelMode(QProcess::SeparateChannels);
    run->start(TestEnv::program(QStringLiteral("quillon-wl-tool")), {QStringLiteral("-append"), text, library});
    // A tool that does not start within 60 seconds yields null, and the text file is left in the
    // temporary directory.
    return run->waitForStarted(60000) ? std::move(run) : nullptr;
}

int Finish(QProcess& run)
{
    // A run that has already ended is not waited on; a timeout or a crash both give -1.
    if (run.state() != QProcess::NotRunning && !run.waitForFinished(600000))
        return -1;
    return run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
}

bool LockIsFree(const QString& library)
{
    LibraryLock probe(library);
    return probe.Acquire(0);
}

bool LockedStep(const char* step)
{
    const QByteArray name(step);
    return name == "copy" || name == "merge" || name == "replace";
}

AppendAtStep::AppendAtStep(const QByteArray& step, const QStringList& words, const QString& library)
    : m_step(step), m_words(words), m_library(library)
{
}

void AppendAtStep::operator()(const char* at)
{
    // Only the first call naming the chosen step acts; once the tool is started, later calls do
    // nothing.
    if (m_tool || m_step != at)
        return;
    // The lock is probed before the tool starts, so the tool cannot be the holder seen here.
    m_lockWasFree = LockIsFree(m_library);
    m_tool = StartAppend(m_words, m_library);
    // At a locked step the hook runs inside the writer that holds the lock, so waiting here would
    // stall it; the tool is left running and m_statusInStep stays -2.
    if (m_tool && !LockedStep(at))
        m_statusInStep = Finish(*m_tool);
}

QStringList WorkDirLeftovers()
{
    // The tool keeps the last run's files for a look under fixed names;
    // they are replaced, never added to.
    static const QStringList kept{QStringLiteral("wordlib_middle_file.txt"),
                                  QStringLiteral("wordlib_only_hz.txt"), QStringLiteral("tessel_middle.txt"),
                                  QStringLiteral("tmp_user.uwl")};
    QDir work(WorkDir::defaultPath());
    // Hidden and system entries are listed too, so dot files count as leftovers.
    QStringList left = work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : kept)
        left.removeAll(name);
    return left;
}

} // namespace writers

namespace writers {

QStringList HiddenBeside(const QString& library)
{
    // Only names starting with a dot are matched; sorting keeps comparisons with expected lists
    // independent of directory order.
    QStringList hidden = QFileInfo(library).dir().entryList({QStringLiteral(".*")},
                                                            QDir::Files | QDir::Hidden | QDir::System);
    hidden.sort();
    return hidden;
}

QString Described(QProcess& run)
{
    // Output is read at call time, so text already read elsewhere does not appear.
    return QStringLiteral("status %1 (%2), output: %3 %4")
        .arg(run.exitCode())
        .arg(run.exitStatus() == QProcess::NormalExit ? QStringLiteral("exited") : QStringLiteral("crashed"))
        .arg(QString::fromUtf8(run.readAllStandardOutput()), QString::fromUtf8(run.readAllStandardError()));
}

} // namespace writers
