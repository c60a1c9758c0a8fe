/*
 * Runs one round per interval on a TaskThread. A round fetches the server's professional library
 * list, keeps only entries whose names pass IsUsableWordlibName, removes repeated names from the
 * saved selection, and queues each entry whose local copy is missing or differs by MD5. Each
 * queued entry is downloaded into its own work directory, checked against the list's MD5, and
 * swapped in under a LibraryLock by an AtomicFile that keeps the old copy as backup. Autopublish
 * entries go to the cloud directory and are then added to the selection, which is reloaded before
 * it is written and announced only after it is saved. A failed save is kept in
 * UnsavedAutopublishRecord so a later round can select the library again.
 */
#include "professwordlibupdatetask.h"

#include "atomicfile.h"
#include "config.h"
#include "configbus.h"
#include "serverrequest.h"
#include "taskinterval.h"
#include "tasklog.h"
#include "unsavedautopublishrecord.h"
#include "utils.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>

ProfessWordlibUpdateTask::ProfessWordlibUpdateTask(QObject* parent)
    : TaskThread(parent)
{
}

ProfessWordlibUpdateTask::~ProfessWordlibUpdateTask()
{
    StopAndWait();
}

void ProfessWordlibUpdateTask::SetHooks(const Hooks& hooks)
{
    m_hooks = hooks;
}

int ProfessWordlibUpdateTask::DefaultIntervalMinutes() const
{
    return TaskInterval::kWordlibTasks;
}

void ProfessWordlibUpdateTask::task_sleep()
{
    TaskThread::task_sleep();
}

TaskThread::NextRound ProfessWordlibUpdateTask::RunRound()
{
    // While m_running is false, a round ends the loop without doing any work.
    if (!m_running)
        return NextRound::Never;
    try {
        RunCycle();
    } catch (const std::exception& e) {
        Utils::WriteLogToFile(QStringLiteral("profess wordlib update task trow exception:%1")
                                  .arg(QString::fromLocal8Bit(e.what())));
        return NextRound::Never;
    } catch (...) {
        Utils::WriteLogToFile(QStringLiteral("profess wordlib update task trow exception:%1").arg(QStringLiteral("unknown")));
        return NextRound::Never;
    }
    return NextRound::AfterInterval;
}

QString ProfessWordlibUpdateTask::InstalledDir() const
{
    // An empty hook directory means the installed word-library path.
    return m_hooks.installedDir.isEmpty() ? Utils::GetInstalledWordlibPath() : m_hooks.installedDir;
}

QString ProfessWordlibUpdateTask::CloudDir() const
{
    return Utils::GetConfigDirPath() + QStringLiteral("wordlib/cloud/");
}

void ProfessWordlibUpdateTask::Notify(const QString& name, const QVariant& value)
{
    // A notify hook replaces the ConfigBus signal entirely. With neither a hook nor a bus
    // instance, the change is dropped.
    if (m_hooks.notify) {
        m_hooks.notify(name, value);
        return;
    }
    if (ConfigBus* bus = ConfigBus::instance())
        bus->valueChanged(name, value.toString());
}

void ProfessWordlibUpdateTask::WriteLog(const QString& text)
{
    TaskLog::Write(QString::fromLatin1(TaskLog::kProfessUpdateTask), text);
}

bool ProfessWordlibUpdateTask::IsUsableWordlibName(const QString& fileName)
{
    // The name must be one that SafeFileName leaves unchanged, must end in ".uwl" and must have
    // something before that suffix.
    if (ServerRequest::SafeFileName(fileName) != fileName || !fileName.endsWith(QLatin1String(".uwl"))
        || fileName == QLatin1String(".uwl"))
        return false;
    for (const QChar c : fileName) {
        // A comma would split the name into two entries of the comma-joined selection. Control
        // characters and backslashes are refused as well.
        if (c.category() == QChar::Other_Control || c == QLatin1Char(',') || c == QLatin1Char('\\'))
            return false;
    }
    // The user's and the system's own libraries are never a professional one.
    static const QStringList reserved = {QStringLiteral("user.uwl"), QStringLiteral("sys.uwl"),
                                         QStringLiteral("syscloud.uwl")};
    // The match ignores case, so "User.UWL" is refused too.
    return !reserved.contains(fileName, Qt::CaseInsensitive);
}

QStringList ProfessWordlibUpdateTask::DistinctParts(const QStringList& parts)
{
    // The set tracks names already seen while the list keeps their first order: ["a", "b", "a"]
    // gives ["a", "b"].
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& part : parts) {
        if (!seen.contains(part)) {
            seen.insert(part);
            distinct << part;
        }
    }
    return distinct;
}

void ProfessWordlibUpdateTask::RunCycle()
{
    // Both lists are rebuilt each round, so ServerList and DownloadQueue show only this round's
    // result.
    m_serverList.clear();
    m_downloadQueue.clear();
    QVector<WordlibListInfo> listed;
    NetworkHandler::Instance()->get_profess_wordlib_list(listed);
    for (const WordlibListInfo& entry : listed) {
        if (IsUsableWordlibName(entry.fileName))
            m_serverList.append(entry);
        else
            WriteLog(QStringLiteral("%1 is not a usable wordlib name, skipped").arg(entry.fileName));
    }
    // The configuration is reloaded before repeated names are filtered and before the selection is
    // read, so changes the settings tool made since the last round are seen.
    Config::Instance()->LoadConfig();
    FilterRepeatWordlibNameItem();

    const QStringList selected = Config::Instance()->SelectedWordlibs().split(QLatin1Char(','));
    for (const WordlibListInfo& entry : qAsConst(m_serverList)) {
        // Entries that are neither selected nor autopublish are skipped. An empty selection splits
        // into one empty part, which no usable name can match.
        if (!selected.contains(entry.fileName) && !entry.autopublish)
            continue;
        const QString installed = InstalledDir() + entry.fileName;
        // An installed file takes precedence over autopublish: such an entry is only logged and
        // never downloaded over the installed copy. A selected installed library is queued only
        // when its MD5 differs from the list's.
        if (QFileInfo::exists(installed)) {
            if (entry.autopublish) {
                WriteLog(QStringLiteral("%1 autopublish wordlib conflict with system wordlib").arg(entry.fileName));
            } else if (Utils::GetFileMD5(installed) != entry.md5) {
                WriteLog(QStringLiteral("%1 hasupdate").arg(entry.fileName));
                m_downloadQueue.append(entry);
            }
        } else if (entry.autopublish) {
            const QString cloud = CloudDir() + entry.fileName;
            // A missing cloud copy, or one with a different MD5, is queued for download.
            if (!QFileInfo::exists(cloud) || Utils::GetFileMD5(cloud) != entry.md5) {
                WriteLog(QStringLiteral("auto publish wordlib:%1").arg(entry.fileName));
                m_downloadQueue.append(entry);
            } else {
                WriteLog(QStringLiteral("%1 local alreay has cloud wordlib").arg(entry.fileName));
                // Unselected, it is the user's choice, unless this daemon
                // itself selected it and could not save that.
                if (UnsavedAutopublishRecord().Holds(entry.fileName))
                    AddToSelection(entry.fileName);
            }
        }
    }
    if (!m_downloadQueue.isEmpty())
        download_wordlib_from_server();
}

bool ProfessWordlibUpdateTask::DownloadChecked(const WordlibListInfo& entry, const QString& target)
{
    // The target directory is checked first, so nothing is downloaded to a place it could not
    // replace.
    if (!QFileInfo(QFileInfo(target).absolutePath()).isWritable()) {
        WriteLog(QStringLiteral("%1 cannot be updated: its directory is not writable").arg(target));
        return false;
    }
    WorkDir workDir;
    // Each download gets its own run directory, which is removed at the end whatever the outcome.
    const QString run = workDir.ensure() ? workDir.createRunDir(QStringLiteral("profess-")) : QString();
    if (run.isEmpty()) {
        WriteLog(QStringLiteral("%1 not downloaded, work directory unusable:%2").arg(entry.fileName,
                                                                                    workDir.errorString()));
        return false;
    }
    bool replaced = false;
    const int r = NetworkHandler::Instance()->DownloadFileFromWeb(entry.downloadUrl, run, run + entry.fileName,
                                                                  entry.fileName);
    const QString fetched = run + entry.fileName;
    if (r != 0) {
        WriteLog(QStringLiteral("download %1 failed:%2").arg(entry.fileName).arg(r));
    } else if (Utils::GetFileMD5(fetched) != entry.md5) {
        WriteLog(QStringLiteral("download %1 md5 differs from the list, not used").arg(entry.fileName));
    } else {
        QString error;
        LibraryLock lock(target);
        // Waits up to lockWaitMs for the library. When the wait runs out, the old copy stays, and
        // a later round finds the MD5 still different and queues the entry again.
        if (lock.Acquire(m_hooks.lockWaitMs))
            replaced = Replace(lock.Path(), fetched, &error);
        else
            error = QStringLiteral("the library is being written by another program");
        if (!replaced)
            WriteLog(QStringLiteral("replace %1 failed:%2").arg(target, error));
    }
    workDir.removeRunDir(run);
    return replaced;
}

bool ProfessWordlibUpdateTask::Replace(const QString& library, const QString& fetched, QString* error)
{
    // The library it replaces stays beside it as the professional
    // download's own backup.
    AtomicFile out(library);
    out.setKeepBackup(true);
    out.setBackupSuffix(NetworkHandler::kProfessBackupSuffix);
    // The calls short-circuit: a failed open skips the copy, and a failed copy skips the commit.
    // The error text is taken in every case.
    const bool replaced = out.open() && out.copyContentFrom(fetched) && out.commit();
    *error = out.errorString();
    return replaced;
}

int ProfessWordlibUpdateTask::download_wordlib_from_server()
{
    // The cloud directory is created first, because a missing one would fail DownloadChecked's
    // writability test for every autopublish entry.
    QDir().mkpath(CloudDir());
    for (const WordlibListInfo& entry : qAsConst(m_downloadQueue)) {
        const QString dir = entry.autopublish ? CloudDir() : InstalledDir();
        // Only an autopublish library that was actually replaced is added to the selection.
        if (DownloadChecked(entry, dir + entry.fileName) && entry.autopublish)
            AddToSelection(entry.fileName);
    }
    // Returns 1 whatever the downloads did.
    return 1;
}

void ProfessWordlibUpdateTask::AddToSelection(const QString& fileName)
{
    // The hook runs before the reload, so a test can change the selection at the point where the
    // settings tool might.
    if (m_hooks.beforeSelectionWrite)
        m_hooks.beforeSelectionWrite();
    // The record and the selection are those of the login the save is for.
    UnsavedAutopublishRecord unsaved;
    // The settings tool may have changed the selection while we downloaded.
    Config* config = Config::Instance();
    config->LoadConfig();
    const QStringList parts = config->SelectedWordlibs().split(QLatin1Char(','));
    QStringList distinct = DistinctParts(parts);
    if (distinct.contains(fileName)) {
        // The name is already selected, by the user or by an earlier save, so only its record as
        // unsaved is cleared.
        ForgetUnsaved(unsaved, fileName);
        return;
    }
    distinct << fileName;
    // Writing the distinct list also drops any repeats added since the round's filtering.
    config->SetSelectedWordlibs(distinct.join(QLatin1Char(',')));
    // The engine is told only of a selection the settings file holds; one
    // that was not saved is made again by a later round, which knows of it
    // from the daemon's own record alone.
    if (!config->SaveWordlibConfig()) {
        // No notification is sent here. The name is remembered, so a later round that finds the
        // cloud copy current still selects it.
        WriteLog(QStringLiteral("autopublish wordlib:%1 not enabled, the selection was not saved:%2")
                     .arg(fileName, config->SaveFailure()));
        if (!unsaved.Remember(fileName))
            WriteLog(QStringLiteral("autopublish wordlib:%1 not remembered for a later round, the record was not "
                                    "saved:%2")
                         .arg(fileName, unsaved.Failure()));
        return;
    }
    ForgetUnsaved(unsaved, fileName);
    Notify(QStringLiteral("loadWordlib"), QString());
    WriteLog(QStringLiteral("make autopublish wordlib:%1 work").arg(fileName));
}

void ProfessWordlibUpdateTask::ForgetUnsaved(UnsavedAutopublishRecord& unsaved, const QString& fileName)
{
    if (!unsaved.Forget(fileName))
        WriteLog(QStringLiteral("autopublish wordlib:%1 still remembered as not enabled, the record was not "
                                "saved:%2")
                     .arg(fileName, unsaved.Failure()));
}

void ProfessWordlibUpdateTask::FilterRepeatWordlibNameItem()
{
    Config* config = Config::Instance();
    const QStringList parts = config->SelectedWordlibs().split(QLatin1Char(','));
    const QStringList distinct = DistinctParts(parts);
    // Example: "a,b,a" has three parts and two distinct ones, so "a,b" is saved. With no repeats,
    // nothing is written.
    if (distinct.size() >= parts.size())
        return;
    config->SetSelectedWordlibs(distinct.join(QLatin1Char(',')));
    if (!config->SaveWordlibConfig()) {
        WriteLog(QStringLiteral("repeated wordlib names not removed, the selection was not saved:%1")
                     .arg(config->SaveFailure()));
        return;
    }
    // The engine reloads only once the file holds the shortened selection.
    Notify(QStringLiteral("loadWordlib"), QString());
}
