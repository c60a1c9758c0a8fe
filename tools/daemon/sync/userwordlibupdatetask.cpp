#include "userwordlibupdatetask.h"

#include "libraryclear.h"

#include "atomicfile.h"
#include "config.h"
#include "configbus.h"
#include "damagedlibrary.h"
#include "errorcodemap.h"
#include "libraryclear.h"
#include "networkhandler.h"
#include "processrunner.h"
#include "taskinterval.h"
#include "tasklog.h"
#include "utils.h"
#include "wayout.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <exception>

namespace {

const char* const kBak = ".bak";
const char* const kLeftForTheEnd = "the daemon is ending, user.uwl left as it is";

// A private directory of the work directory for one operation's files,
// removed with everything in it when the operation ends.
class RunDir
{
public:
    RunDir()
    {
        if (m_workDir.ensure())
            m_path = m_workDir.createRunDir(QStringLiteral("userwl-"));
    }
    ~RunDir()
    {
        if (!m_path.isEmpty())
            m_workDir.removeRunDir(m_path);
    }
    bool ok() const { return !m_path.isEmpty(); }
    QString file(const QString& name) const { return m_path + name; }
    QString errorString() const { return m_workDir.errorString(); }

private:
    WorkDir m_workDir;
    QString m_path;
};

} // namespace

// Holds the engine from writing the user library while it is read for a merge
// and replaced; lets it write again whatever way the operation ends, the
// daemon's own end included (a signal's end runs no destructor): what the
// hold owes is a debt of the way out.
class UserWordlibUpdateTask::EngineHold
{
public:
    explicit EngineHold(UserWordlibUpdateTask* task)
        : m_debt(QStringLiteral("the engine held from saving the user library"),
                 [task] { task->Notify(QStringLiteral("userWordlibCanSave"), 1); },
                 [task] { task->Notify(QStringLiteral("userWordlibCanSave"), 0); })
    {
    }
    // False when the daemon is leaving: the engine was not held, and nothing
    // that needs the hold may start.
    bool Held() const { return m_debt.owed(); }

private:
    WayOut::Debt m_debt;
};

UserWordlibUpdateTask::UserWordlibUpdateTask(QObject* parent)
    : TaskThread(parent)
{
}

UserWordlibUpdateTask::~UserWordlibUpdateTask()
{
    StopAndWait();
}

void UserWordlibUpdateTask::SetHooks(const Hooks& hooks)
{
    m_hooks = hooks;
}

int UserWordlibUpdateTask::DefaultIntervalMinutes() const
{
    return TaskInterval::kWordlibTasks;
}

void UserWordlibUpdateTask::task_sleep()
{
    TaskThread::task_sleep();
}

void UserWordlibUpdateTask::OnThreadStart()
{
    WriteLogToFile(QStringLiteral("<<<<<<user wordlib update task initialized interval:%1min>>>>>>")
                       .arg(TaskInterval::Bounded(IntervalMinutes(), DefaultIntervalMinutes())));
}

TaskThread::NextRound UserWordlibUpdateTask::RunRound()
{
    WriteLogToFile(QStringLiteral("-----------------------------------"));
    BeginRound();
    const int restored = RestoreUserWordlib();
    WriteLogToFile(QStringLiteral("Restore user wordlib return:%1").arg(restored));
    try {
        update_user_wordlib();
    } catch (const std::exception& e) {
        WriteLogToFile(QStringLiteral("update user wordlib throw exception:%1").arg(QString::fromLocal8Bit(e.what())));
    }
    return NextRound::AfterInterval;
}

UserWordlibUpdateTask::Account UserWordlibUpdateTask::CurrentAccount()
{
    Account account;
    const QString id = Config::GetLoginId();
    account.loggedIn = Config::IsLogin() && !id.isEmpty();
    account.loginId = account.loggedIn ? id : QString();
    account.clientId = Utils::GethostMac();
    account.path = UserWordlibPathFor(account.loggedIn, account.loginId);
    return account;
}

QString UserWordlibUpdateTask::UserWordlibPathFor(bool loggedIn, const QString& loginId)
{
    const QString dir = Config::configDirPath() + QStringLiteral("wordlib/");
    return loggedIn ? dir + loginId + QStringLiteral("/user.uwl") : dir + QStringLiteral("user.uwl");
}

void UserWordlibUpdateTask::BeginRound()
{
    m_account = CurrentAccount();
    m_libraryPresent = QFileInfo::exists(m_account.path);
    m_leftDamaged = false;
    m_uploadEndsRestore = false;
}

void UserWordlibUpdateTask::WriteLogToFile(const QString& text)
{
    TaskLog::Write(QString::fromLatin1(TaskLog::kUserWordlibUpdate), text);
}

void UserWordlibUpdateTask::Notify(const QString& name, const QVariant& value)
{
    if (m_hooks.notify) {
        m_hooks.notify(name, value);
        return;
    }
    ConfigBus* bus = ConfigBus::instance();
    if (!bus)
        return;
    if (value.type() == QVariant::Int)
        bus->valueChanged(name, value.toInt());
    else
        bus->valueChanged(name, value.toString());
}

void UserWordlibUpdateTask::Step(const char* name)
{
    if (m_hooks.step)
        m_hooks.step(name);
}

void UserWordlibUpdateTask::Pause(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

bool UserWordlibUpdateTask::LoginUnchanged()
{
    const Account now = CurrentAccount();
    if (now.loggedIn == m_account.loggedIn && now.loginId == m_account.loginId)
        return true;
    WriteLogToFile(QStringLiteral("login state changed during the cycle, user wordlib left alone"));
    return false;
}

WordlibValidity::Result UserWordlibUpdateTask::IsWordlibValid(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return WordlibValidity::Invalid;
    WriteLogToFile(QStringLiteral("%1 filesize is: %2").arg(path).arg(info.size()));
    if (!WordlibValidity::HasLibrarySize(info.size())) {
        WriteLogToFile(QStringLiteral("filesize is unvalid"));
        return WordlibValidity::Invalid;
    }
    int words = 0;
    QString why;
    const WordlibValidity::Result result = WordlibValidity::Check(path, &words, &why);
    if (result == WordlibValidity::Undecided)
        WriteLogToFile(QStringLiteral("validity of %1 undecided: %2").arg(path, why));
    else
        WriteLogToFile(QStringLiteral("wordlib word count is: %1").arg(words));
    return result;
}

bool UserWordlibUpdateTask::DamagedAfterSecondLook(const QString& path)
{
    WordlibValidity::Result state = IsWordlibValid(path);
    if (state == WordlibValidity::Invalid) {
        // The engine may be caught in the middle of a save: look again.
        Pause(m_hooks.recheckPauseMs);
        state = IsWordlibValid(path);
    }
    return state == WordlibValidity::Invalid;
}

bool UserWordlibUpdateTask::MoveAside(const QString& path)
{
    if (DamagedLibrary::MoveAside(path))
        return true;
    WriteLogToFile(QStringLiteral("cannot move %1 aside").arg(path));
    return false;
}

bool UserWordlibUpdateTask::KeepDamagedCopy(const QString& path)
{
    QString error;
    if (DamagedLibrary::KeepCopy(path, &error))
        return true;
    WriteLogToFile(QStringLiteral("cannot keep the damaged user.uwl aside, user.uwl left as it is:%1").arg(error));
    return false;
}

bool UserWordlibUpdateTask::LockLibrary(LibraryLock& lock)
{
    if (lock.Acquire(m_hooks.lockWaitMs))
        return true;
    WriteLogToFile(QStringLiteral("user.uwl is being written by another program, left alone"));
    return false;
}

int UserWordlibUpdateTask::RestoreUserWordlib()
{
    m_leftDamaged = false;
    try {
        const QString path = m_account.path;
        if (!QFileInfo::exists(path)) {
            // The server's copy decides what a missing library becomes: an
            // old backup put back here would be uploaded over newer words.
            WriteLogToFile(QStringLiteral("%1 local user.uwl doesn't exist").arg(QStringLiteral("RestoreUserWordlib")));
            m_libraryPresent = false;
            return 1;
        }
        LibraryLock lock(path);
        if (!LockLibrary(lock))
            return 0;
        // Repaired where the lock was taken: a link re-pointed since leads
        // to a library another writer may hold.
        const int result = RepairLocked(lock.Path());
        m_libraryPresent = QFileInfo::exists(path);
        return result;
    } catch (...) {
        return 1;
    }
}

int UserWordlibUpdateTask::RepairLocked(const QString& path)
{
    const QString bak = path + QLatin1String(kBak);
    if (!QFileInfo::exists(path))
        return 1;
    if (!WordlibValidity::HasLibrarySize(QFileInfo(path).size())) {
        // No library has that size: no test can say otherwise.
        WriteLogToFile(QStringLiteral("when restore user.uwl size is not valid"));
    } else if (!DamagedAfterSecondLook(path)) {
        return 0;   // sound, or undecided: nothing is touched
    }

    Step("repair");
    // Until it is aside or replaced, the damaged library is what is there.
    m_leftDamaged = true;
    if (!QFileInfo::exists(bak)) {
        WriteLogToFile(QStringLiteral("bak file doesn't exist"));
        if (LoginUnchanged() && MoveAside(path))
            m_leftDamaged = false;
        return 0;
    }
    const WordlibValidity::Result bakState = IsWordlibValid(bak);
    if (bakState == WordlibValidity::Undecided)
        return 0;
    if (!LoginUnchanged())
        return 0;
    if (bakState == WordlibValidity::Valid) {
        WriteLogToFile(QStringLiteral("user.uwl is error and user.uwl.bak is ok "));
        EngineHold hold(this);
        if (!hold.Held()) {
            WriteLogToFile(QLatin1String(kLeftForTheEnd));
            return 0;
        }
        // The backup is copied over the damaged library in one step; the
        // damaged one is kept aside first, or the library is left as it is.
        if (!KeepDamagedCopy(path))
            return 0;
        // The marker goes first: a daemon stopped right after the restore
        // still merges the server's copy in before it uploads.
        SetRestoredFromBackup(path, true);
        if (ReplaceUserWordlib(bak, false, false))
            m_leftDamaged = false;
        else
            SetRestoredFromBackup(path, false);
    } else {
        WriteLogToFile(QStringLiteral("user.uwl is error and user.uwl.bak is error "));
        if (MoveAside(path))
            m_leftDamaged = false;
        DamagedLibrary::MoveAside(bak);
    }
    return 0;
}

bool UserWordlibUpdateTask::ReplaceUserWordlib(const QString& source, bool keepBackup, bool noReplace)
{
    if (!LoginUnchanged())
        return false;
    Step("replace");
    AtomicFile out(m_account.path);
    out.setKeepBackup(keepBackup);
    out.setNoReplace(noReplace);
    out.setCheck([](const QString& temp) { return WordlibValidity::Check(temp) == WordlibValidity::Valid; });
    if (!out.open() || !out.copyContentFrom(source)) {
        WriteLogToFile(QStringLiteral("replace user.uwl failed:%1").arg(out.errorString()));
        out.cancel();
        return false;
    }
    // The replacement and the engine's notice of it are one step of the way
    // out: a daemon that ends meanwhile either replaces nothing or has told
    // the engine to reload before the hold is let go.
    bool replaced = false;
    const bool stepped = WayOut::Instance()->RunStep([&] {
        replaced = out.commit();
        if (!replaced)
            return;
        Step("replaced");
        Notify(QStringLiteral("loadWordlib"), QString());
    });
    if (!replaced) {
        WriteLogToFile(stepped ? QStringLiteral("replace user.uwl failed:%1").arg(out.errorString())
                               : QLatin1String(kLeftForTheEnd));
        out.cancel();
        return false;
    }
    return true;
}

QString UserWordlibUpdateTask::RestoredMarker(const QString& library)
{
    return library + QLatin1String(LibraryClear::kRestoredSuffix);
}

QString UserWordlibUpdateTask::MarkedLibrary() const
{
    // Beside the file a link leads to: where the marker was made and where
    // a clear removes it.
    const QByteArray library = LibraryLock::LibraryOf(QFile::encodeName(m_account.path));
    return library.isEmpty() ? m_account.path : QFile::decodeName(library);
}

bool UserWordlibUpdateTask::RestoredFromBackup() const
{
    return QFileInfo::exists(RestoredMarker(MarkedLibrary()));
}

void UserWordlibUpdateTask::SetRestoredFromBackup(const QString& library, bool restored)
{
    const QString path = RestoredMarker(library);
    if (!restored) {
        QFile::remove(path);
        return;
    }
    QFile marker;
    QString error;
    if (!WorkDir::openNoFollow(marker, path, false, 0600, &error))
        WriteLogToFile(QStringLiteral("cannot write %1:%2").arg(path, error));
}

void UserWordlibUpdateTask::RemoveStaleWorkFiles()
{
    // Work files of this task beside the library, left by an earlier run that
    // was stopped; they are never used again.
    for (const char* suffix : {".tmp", ".tmp.combine", ".tmp.combine.bak"}) {
        const QString stale = m_account.path + QLatin1String(suffix);
        if (QFileInfo(stale).isFile() && QFile::remove(stale))
            WriteLogToFile(QStringLiteral("removed stale work file %1").arg(stale));
    }
}

int UserWordlibUpdateTask::QueryServer(QString& md5, QString& addr, QString& lastClientId)
{
    NetworkHandler handler;
    return handler.GetCurrentUserUserwordlibMD5(m_account.loginId, m_account.clientId, md5, addr, lastClientId);
}

int UserWordlibUpdateTask::Upload()
{
    Step("upload");
    NetworkHandler handler;
    QString md5;
    const int code = handler.UploadCustomWordlib(m_account.loginId, m_account.clientId, m_account.path, md5);
    if (code == RequestOutcome::LibraryNotSound)
        WriteLogToFile(QStringLiteral("user.uwl fails the validity test, nothing uploaded"));
    else if (code == RequestOutcome::LibraryUnreadable)
        WriteLogToFile(QStringLiteral("user.uwl could not be read, nothing uploaded"));
    else if (code == 0 && m_uploadEndsRestore)
        SetRestoredFromBackup(MarkedLibrary(), false);
    return code;
}

void UserWordlibUpdateTask::NothingToMerge()
{
    WriteLogToFile(QStringLiteral("user.uwl goes up over the server copy"));
    m_uploadEndsRestore = true;
}

bool UserWordlibUpdateTask::combine_wordlib(const QString& first, const QString& other, const QString& dest)
{
    const QString tool = m_hooks.mergeTool.isEmpty()
                             ? Utils::GetBinFilePath() + QStringLiteral("quillon-merge-wordlib")
                             : m_hooks.mergeTool;
    const ProcessResult result = ProcessRunner::run(tool, {first, other, dest}, m_hooks.mergeTimeoutMs);
    if (!result.started() || result.status == ProcessResult::Status::TimedOut
        || result.status == ProcessResult::Status::Crashed) {
        WriteLogToFile(QStringLiteral("merge tool did not finish:%1").arg(result.errorString));
        return false;
    }
    return QFileInfo(dest).isFile();
}

bool UserWordlibUpdateTask::combine_wordlib(const QString& target, const QString& other)
{
    return combine_wordlib(target, other, target);
}

int UserWordlibUpdateTask::DownloadAndCombineUserWordlib()
{
    try {
        QString md5, addr, lastClientId;
        const int code = QueryServer(md5, addr, lastClientId);
        if (code != 0 || md5.isEmpty() || addr.isEmpty()) {
            WriteLogToFile(QStringLiteral("get server info error code:%1,md5:%2,url:%3").arg(code).arg(md5, addr));
            return 4;
        }
        WriteLogToFile(QStringLiteral("DownloadAndCombineUserWordlib when download get server info succeed"));
        RemoveStaleWorkFiles();
        RunDir run;
        if (!run.ok()) {
            WriteLogToFile(QStringLiteral("work directory unusable:%1").arg(run.errorString()));
            return 1;
        }
        Step("download");
        const QString server = run.file(QStringLiteral("server.uwl"));
        NetworkHandler handler;
        const int downloaded = handler.DownloadFileFromWeb(addr, server);
        if (downloaded != 0) {
            WriteLogToFile(QStringLiteral("download useruwl failed return:%1").arg(downloaded));
            return 1;
        }
        // A copy that is not what the server holds (cut or altered on the
        // way) says nothing of it: the next round asks again.
        if (Utils::GetFileMD5(server) != md5) {
            WriteLogToFile(QStringLiteral("download useruwl file is not valid"));
            return 3;
        }
        const WordlibValidity::Result serverState = IsWordlibValid(server);
        if (serverState == WordlibValidity::Invalid) {
            // What the server holds is no library: no word of it to keep.
            WriteLogToFile(QStringLiteral("server copy of user.uwl is no word library, not merged"));
            return kServerCopyNoLibrary;
        }
        if (serverState != WordlibValidity::Valid) {
            WriteLogToFile(QStringLiteral("download useruwl file is not valid"));
            return 3;
        }
        WriteLogToFile(QStringLiteral("download user.uwl succeed"));

        const QString path = m_account.path;
        // From here to the replacement no other program may write the
        // library: what is merged is what gets replaced.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return 2;
        LibraryLock lock(path);
        if (!LockLibrary(lock))
            return 2;
        // What is read is what the lock is for (the replacement goes there
        // too), whatever a link on the way leads to by now.
        const QString library = lock.Path();
        EngineHold hold(this);
        if (!hold.Held()) {
            WriteLogToFile(QLatin1String(kLeftForTheEnd));
            return 2;
        }
        if (!QFileInfo::exists(library)) {
            if (m_libraryPresent) {
                // Removed during the round: a clear, which the server's copy
                // must not undo.
                WriteLogToFile(QStringLiteral("user.uwl was removed during the cycle, server copy not installed"));
                return 2;
            }
            if (!ReplaceUserWordlib(server, false, true))
                return 2;
            SetRestoredFromBackup(library, false);
            return 0;
        }
        Step("copy");
        const QString local = run.file(QStringLiteral("local.uwl"));
        QString why;
        if (!AtomicFile::copyFile(library, local, false, AtomicFile::Check(), &why)) {
            WriteLogToFile(QStringLiteral("copy local user.uwl failed:%1").arg(why));
            return 2;
        }
        // Nothing is merged into a library that is no library: the merge
        // would stand in for it, with the damaged one as its backup.
        if (IsWordlibValid(local) != WordlibValidity::Valid) {
            WriteLogToFile(QStringLiteral("user.uwl is damaged, server copy not merged into it"));
            return 2;
        }
        Step("merge");
        const QString merged = run.file(QStringLiteral("merged.uwl"));
        if (!combine_wordlib(local, server, merged) || IsWordlibValid(merged) != WordlibValidity::Valid) {
            WriteLogToFile(QStringLiteral("combine server user.uwl and local user.uwl failed"));
            return 2;
        }
        WriteLogToFile(QStringLiteral("combine server user.uwl and local user.uwl succeed"));
        if (!ReplaceUserWordlib(merged, true, false))
            return 2;
        SetRestoredFromBackup(library, false);
        return 0;
    } catch (const std::exception& e) {
        WriteLogToFile(QStringLiteral("download and combine wordlib throw exception:%1").arg(QString::fromLocal8Bit(e.what())));
        return 5;
    }
}

int UserWordlibUpdateTask::update_user_wordlib()
{
    const QString path = m_account.path;
    if (m_leftDamaged) {
        // Neither sent nor merged into; the next round repairs it again.
        WriteLogToFile(QStringLiteral("user.uwl is damaged and could not be repaired, nothing uploaded"));
        return 2;
    }
    if (!QFileInfo::exists(path)) {
        if (m_libraryPresent) {
            WriteLogToFile(QStringLiteral("user.uwl was removed during the cycle, left alone"));
            return 2;
        }
        const int d = DownloadAndCombineUserWordlib();
        if (d != 0)
            WriteLogToFile(QStringLiteral("when local user.uwl doesn't exist downloadandcombine return:%1").arg(d));
        return d;
    }
    WriteLogToFile(QStringLiteral("%1 Local User wordlib exists").arg(QStringLiteral("update_user_wordlib")));

    // The engine writes what it holds in memory first, so the comparison
    // and the upload see the library as the user has it.
    Notify(QStringLiteral("saveUserWordlib"), QString());
    Pause(m_hooks.saveWaitMs);

    QString md5, addr, lastClientId;
    const int code = QueryServer(md5, addr, lastClientId);
    if (code != 0) {
        WriteLogToFile(QStringLiteral("get server user wordlib md5 error:%1:%2").arg(code).arg(Errorcode_Map.value(code)));
        return 1;
    }
    if (md5.isEmpty()) {
        WriteLogToFile(QStringLiteral("server user wordlib md5 is empty"));
        return 2;
    }
    const QString local = Utils::GetFileMD5(path);
    if (local == md5) {
        WriteLogToFile(QStringLiteral("user.wordlib server md5:%1 is same with local file md5:%2").arg(md5, local));
        return 0;
    }
    if (!LoginUnchanged())
        return 1;
    if (m_account.loggedIn) {
        const int v = LoginedUpdateUserWordlib();
        WriteLogToFile(QStringLiteral("logined state process return:%1").arg(v));
        return 0;
    }
    WriteLogToFile(QStringLiteral("unlogined state update user wordlib"));
    if (!MergeBeforeUpload())
        return 2;
    const int u = Upload();
    if (u == 0) {
        WriteLogToFile(QStringLiteral("unlogined state upload user wordlib succeed"));
        return 0;
    }
    if (u == 710) {
        const int d = DownloadAndCombineUserWordlib();
        WriteLogToFile(QStringLiteral("unlogined state upload wordlib return 710 download and combine:%1").arg(d));
        return 1;
    }
    WriteLogToFile(QStringLiteral("unlogined state upload user wordlib error:%1").arg(u));
    return 2;
}

// A library brought back from its backup lacks what was added since; the
// server's copy still has it, so it is merged in before anything is sent.
bool UserWordlibUpdateTask::MergeBeforeUpload()
{
    if (!RestoredFromBackup())
        return true;
    WriteLogToFile(QStringLiteral("user.uwl came from user.uwl.bak, server copy merged before upload"));
    const int d = DownloadAndCombineUserWordlib();
    if (d == kServerCopyNoLibrary) {
        NothingToMerge();
        return true;
    }
    if (d != 0) {
        WriteLogToFile(QStringLiteral("merge before upload failed:%1, nothing uploaded").arg(d));
        return false;
    }
    return true;
}

int UserWordlibUpdateTask::LoginedUpdateUserWordlib()
{
    QString md5, addr, lastClientId;
    const int code = QueryServer(md5, addr, lastClientId);
    if (code != 0) {
        WriteLogToFile(QStringLiteral("logined state get last upload clientid error:%1").arg(code));
        return 1;
    }
    const bool samePc = lastClientId == m_account.clientId;
    if (samePc) {
        WriteLogToFile(QStringLiteral("last time upload at the same pc"));
        if (!MergeBeforeUpload())
            return 2;
    } else {
        WriteLogToFile(QStringLiteral("last time upload in a different pc"));
        const int e = DownloadAndCombineUserWordlib();
        if (e == kServerCopyNoLibrary) {
            NothingToMerge();
        } else if (e != 0) {
            WriteLogToFile(QStringLiteral("logined state download and combine wordlib error:%1").arg(e));
            return 2;
        }
    }
    if (!LoginUnchanged())
        return 1;
    const int u = Upload();
    if (u == 0) {
        WriteLogToFile(QStringLiteral("logined state upload wordlib succeed"));
        return 0;
    }
    if (u == 710) {
        WriteLogToFile(QStringLiteral("logined state upload wordlib return 710"));
        if (samePc)
            return DownloadAndCombineUserWordlib() == 0 ? 0 : 710;
        WriteLogToFile(QStringLiteral("download and replace wordlib return:%1").arg(-1));
        return 710;
    }
    WriteLogToFile(QStringLiteral("unlogined state upload user worlid error-ret:%1").arg(u));
    return u;
}
