/*
 * Asks the update server, once per round of the task thread, whether a newer package exists, and
 * acts on the answer. A round runs Check(): it reads the next-check date from the new-version
 * record, builds the request from the local package ini, and hands a good JSON body to
 * ParseResult(). ParseResult() saves the record through SaveInfo() and then calls
 * DownloadInstallPackage(). That method reuses a matching package already on disk, or streams a
 * fresh one into an AtomicFile that OnDownLoadFinished() commits only when its MD5 equals the
 * server's. A verified package has its digest written to the record and the updater process
 * started, and one QProcess is kept for the checker's whole life.
 */
#include "updatechecker.h"

#include "atomicfile.h"
#include "config.h"
#include "dbusmessager.h"
#include "launchtoken.h"
#include "packagecache.h"
#include "serverrequest.h"
#include "settingsfile.h"
#include "settingsreader.h"
#include "taskinterval.h"
#include "tasklog.h"
#include "utils.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QProcess>
#include <QUrl>

#include <exception>

namespace {

// Prefix of every key in the new-version record, so "version" is stored as
// "new_version_info/version".
const QString kInfoGroup = QStringLiteral("new_version_info/");

// The record is replaced whole or not at all; a record left as it was is
// said in the task's log.
void SaveRecord(SettingsFile& record)
{
    // A failed save is only logged to the update task's log and never thrown, so the round goes on
    // with the record as it was on disk.
    if (!record.save())
        TaskLog::Write(QString::fromLatin1(TaskLog::kUpdateTask),
                       QStringLiteral("new version record left as it was:%1").arg(record.errorString()));
}

// Each query value passes through ServerRequest::Encoded before it is joined into the URL.
QString Enc(const QString& value)
{
    return ServerRequest::Encoded(value);
}

} // namespace

// The updater is the bin directory's program by default; SetUpdaterProgram() can point it
// elsewhere before StartUpdateProcess() runs.
UpdateChecker::UpdateChecker()
    : m_updaterProgram(Utils::GetBinFilePath() + QStringLiteral("quillon-updater-fcitx"))
{
}

UpdateChecker::~UpdateChecker()
{
    // The task thread is stopped first, so no round can touch m_updater while it is killed and
    // deleted below.
    StopAndWait();
    // Only a test releases the checker (the daemon never does); an updater
    // it started still running ends with it.
    if (m_updater && m_updater->state() != QProcess::NotRunning) {
        m_updater->kill();
        // Waits at most 5000 ms for the killed process to end; the QProcess is deleted right after
        // either way.
        m_updater->waitForFinished(5000);
    }
    delete m_updater;
}

int UpdateChecker::DefaultIntervalMinutes() const
{
    return TaskInterval::kUpdateCheck;
}

int UpdateChecker::IntervalMinutes()
{
    // Before OnThreadStart() has stored a positive interval, each call reads the setting afresh;
    // after that the stored value holds until the thread starts again.
    return m_interval > 0 ? m_interval : TaskInterval::ReadMinutes(DefaultIntervalMinutes());
}

void UpdateChecker::OnThreadStart()
{
    // The interval is read once per thread start, so a changed setting only takes effect on the
    // next start.
    m_interval = TaskInterval::ReadMinutes(DefaultIntervalMinutes());
    WriteLog(QStringLiteral("update task initialized time_interval:%1").arg(m_interval));
}

TaskThread::NextRound UpdateChecker::RunRound()
{
    try {
        WriteLog(QStringLiteral("Update task start"));
        Check();
        WriteLog(QStringLiteral("Update task finished"));
        // Any way Check() returns, including "not yet time" and network failures, waits a full
        // interval before the next round.
        return NextRound::AfterInterval;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("when run updatecheck throw exception:%1").arg(QString::fromLocal8Bit(e.what())));
        // An exception thrown anywhere in the round, download included, makes the next round start
        // at once instead of after the interval.
        return NextRound::AtOnce;
    }
}

// ---------------------------------------------------------------- one cycle

int UpdateChecker::Check()
{
    // A record whose next-check date lies in the future skips the whole round, so no request is
    // sent.
    if (!IsTimeToCheckUpdate()) {
        WriteLog(QStringLiteral("has canceled the update window isnot time to check"));
        return 1;
    }
    // TolerantMode lets the parsed URL accept the server address and parameters without strict
    // validation.
    QNetworkRequest request(QUrl(GetUrl(), QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Waits up to kCheckTimeoutMs (20000 ms); the body is read inside the callback, and error is
    // only filled for a network failure.
    const ServerRequest::Outcome outcome = ServerRequest::Get(
        request, kCheckTimeoutMs, [&](QNetworkReply* reply) { body = reply->readAll(); }, &error);
    if (outcome == ServerRequest::Outcome::TimedOut) {
        WriteLog(QStringLiteral("check package new version timeout"));
        return 2;
    }
    if (outcome == ServerRequest::Outcome::NetworkError) {
        WriteLog(QStringLiteral("check server version return error:%1").arg(int(error)));
        return 3;
    }
    WriteLog(QStringLiteral("check package version succeed"));
    // Any outcome other than TimedOut or NetworkError is taken as a reply, so an empty body fails
    // here with 1.
    const int parsed = ParseResult(body);
    if (parsed != 0) {
        WriteLog(QStringLiteral("parser check request failed return:%1").arg(parsed));
    } else {
        WriteLog(QStringLiteral("notify the candibar"));
        Notify();
    }
    // The return is 0 whenever the server answered, even when ParseResult() failed; only the
    // not-time, timeout and network cases differ.
    return 0;
}

bool UpdateChecker::IsTimeToCheckUpdate()
{
    const QString path = Config::GetSaveNewVersionInfoPath();
    if (!QFileInfo::exists(path))
        return true;
    // The date is read as text in ISO form, e.g. "2030-01-15", from the "next_check_time" group.
    const QString text = SettingsReader(path)->value(QStringLiteral("next_check_time/date")).toString();
    if (text.isEmpty()) {
        WriteLog(QStringLiteral("tochek day is empty"));
        return true;
    }
    const QDate today = QDate::currentDate();
    WriteLog(QStringLiteral("tocheck date is %1 currentdate is:%2").arg(text, today.toString(Qt::ISODate)));
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // Today daysTo a date one day ahead gives 1, so the check is held off; today gives 0 and
    // yesterday gives -1, both allowing it. An unparsable date counts as 0 and also allows it.
    const qint64 days = date.isValid() ? today.daysTo(date) : 0;
    WriteLog(QStringLiteral("time interval is %1 days").arg(days));
    return days <= 0;
}

void UpdateChecker::GetLocalVersion()
{
    const QString path = Config::GetUpdaterIniPath();
    // Without the updater ini, the three fields keep what an earlier call stored, or stay empty.
    if (!QFileInfo::exists(path))
        return;
    SettingsReader package(path);
    m_version = package->value(QStringLiteral("package_info/version"), QString()).toString();
    m_cpuType = package->value(QStringLiteral("package_info/cpu_type"), QString()).toString();
    m_osType = package->value(QStringLiteral("package_info/os_type"), QString()).toString();
}

void UpdateChecker::AppendParam()
{
    GetLocalVersion();
    // Appends to m_url as it stands, so the URL must be reset before each call; GetUrl() does
    // that.
    m_url += QStringLiteral("?version=") + Enc(m_version) + QStringLiteral("&os=") + Enc(m_osType)
        + QStringLiteral("&cpu=") + Enc(m_cpuType) + QStringLiteral("&frame=fcitx") + QStringLiteral("&optype=")
        + QString::number(int(OP_TYPE_TASK)) + QStringLiteral("&reqver=2") + QStringLiteral("&clientid=")
        + Enc(Utils::GethostMac());
}

QString UpdateChecker::GetUrl()
{
    // m_url is rebuilt from the server address each round, so the query parameters from a previous
    // round never pile up.
    m_url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/update");
    AppendParam();
    Utils::AddSystemExtraParamer(m_url, OP_TYPE_TASK);
    return m_url;
}

int UpdateChecker::ParseResult(QNetworkReply* reply)
{
    return ParseResult(reply->readAll());
}

int UpdateChecker::ParseResult(const QByteArray& body)
{
    QJsonParseError error;
    // A body that parses but is not an object gives an empty answer and fails the next test with
    // 2.
    const QJsonObject answer = QJsonDocument::fromJson(body, &error).object();
    if (error.error != QJsonParseError::NoError)
        return 1;
    // "code" must be the JSON string "200"; a numeric 200 reads as an empty string through
    // toString() and also returns 2.
    if (!answer.contains(QLatin1String("code")) || answer.value(QLatin1String("code")).toString() != QLatin1String("200")
        || !answer.contains(QLatin1String("result")))
        return 2;
    const QJsonObject result = answer.value(QLatin1String("result")).toObject();
    // Only a missing "update" or the exact string "false" means no new version; any other value
    // goes on to the field checks.
    if (!result.contains(QLatin1String("update")) || result.value(QLatin1String("update")).toString() == QLatin1String("false")) {
        WriteLog(QStringLiteral("server don't have new veriosn"));
        return 3;
    }
    // A field that is absent, empty or not a string returns 4 before anything is saved or fetched.
    for (const char* key : {"version", "addr", "addrtype", "md5"}) {
        if (result.value(QLatin1String(key)).toString().isEmpty())
            return 4;
    }
    const QString version = result.value(QLatin1String("version")).toString();
    const QString addr = result.value(QLatin1String("addr")).toString();
    const QString addrtype = result.value(QLatin1String("addrtype")).toString();
    const QString md5 = result.value(QLatin1String("md5")).toString();
    if (addrtype == QLatin1String("cdn")) {
        WriteLog(QStringLiteral("cdn has new version:%1").arg(version));
    } else if (addrtype == QLatin1String("server")) {
        WriteLog(QStringLiteral("server has new version:%1").arg(version));
    } else {
        // The updater finds no package for any other address type, so
        // fetching one would only leave a file nobody installs.
        WriteLog(QStringLiteral("[ParseResult] addrtype return false"));
        return 4;
    }
    // The record is saved before the download, so its old "md5" is gone before any new file
    // appears in the package directory.
    SaveInfo(addr, version, addrtype);
    DownloadInstallPackage(addr, md5, addrtype);
    return 0;
}

void UpdateChecker::SaveInfo(const QString& path, const QString& version, const QString& addrtype)
{
    SettingsFile info(Config::GetSaveNewVersionInfoPath());
    info.setValue(kInfoGroup + QStringLiteral("version"), version);
    info.setValue(kInfoGroup + QStringLiteral("path"),
                  QString::fromLatin1(path.toLocal8Bit().toPercentEncoding()));
    info.setValue(kInfoGroup + QStringLiteral("os_type"), m_osType);
    info.setValue(kInfoGroup + QStringLiteral("addr_type"), addrtype);
    // A new record has no verified package yet: a digest of an older one
    // must not vouch for whatever lands in the package directory next.
    info.remove(kInfoGroup + QStringLiteral("md5"));
    SaveRecord(info);
}

void UpdateChecker::RecordVerifiedMd5(const QString& md5)
{
    // Opens the record again and adds only the digest, so the keys SaveInfo() wrote stay as they
    // are.
    SettingsFile info(Config::GetSaveNewVersionInfoPath());
    info.setValue(kInfoGroup + QStringLiteral("md5"), md5);
    SaveRecord(info);
}

// ---------------------------------------------------------------- the package

QString UpdateChecker::PackageDir()
{
    return PackageCache::DirPath();
}

void UpdateChecker::DownloadInstallPackage(QString package_addr_url, QString package_md5, QString addrtype)
{
    try {
        m_expectedMd5 = package_md5;
        // The stored file name comes from the address and its type; an empty name ends the attempt
        // with nothing fetched.
        m_packageName = PackageCache::StoreNameFromAddress(package_addr_url, addrtype);
        if (m_packageName.isEmpty()) {
            WriteLog(QStringLiteral("create package file failed"));
            return;
        }
        const QString dir = PackageDir();
        if (!QFileInfo::exists(dir)) {
            WriteLog(QStringLiteral("local doesn't exist packagedownload dir create it"));
            // mkpath creates every missing level of the directory; its result is not checked, and
            // a failure shows up when the file is opened.
            QDir().mkpath(dir);
        }
        const QString packagePath = dir + m_packageName;
        if (QFileInfo::exists(packagePath)) {
            const QString local = Utils::GetFileMD5(packagePath);
            WriteLog(QStringLiteral("local exist the package md5:%1 servermd5:%2").arg(local, m_expectedMd5));
            // A package on disk with the server's digest is reused as it is: its digest is
            // recorded and the updater is started without any download.
            if (local == m_expectedMd5) {
                WriteLog(QStringLiteral("local exist package dont't need to download"));
                RecordVerifiedMd5(local);
                StartUpdateProcess();
                return;
            }
        }
        // Runs only when the local file is missing or has the wrong digest, so earlier files do
        // not stay beside the new download.
        RemovePackagePathContent();
        bool finished = false;
        // Only https addresses are fetched; for any other address finished stays false and the
        // "not valid" line below is logged.
        if (ServerRequest::IsHttpsUrl(package_addr_url)) {
            // The body streams into a file beside its place as it arrives:
            // a package is never held in memory whole.
            m_download = std::make_unique<AtomicFile>(packagePath);
            // A file that cannot be opened stops the attempt before any request is sent.
            if (!m_download->open()) {
                m_download.reset();
                WriteLog(QStringLiteral("create package file failed"));
                return;
            }
            QNetworkRequest request(QUrl(package_addr_url, QUrl::TolerantMode));
            request.setSslConfiguration(Utils::GetQsslConfig());
            // Any HTTP status goes on to the MD5 check, which a wrong body fails.
            const ServerRequest::Outcome outcome = ServerRequest::Get(
                request, ServerRequest::kPackageDownloadTimeoutMs,
                [&](QNetworkReply* reply) {
                    finished = true;
                    OnDownLoadFinished(reply);
                },
                nullptr, ServerRequest::HttpErrors::AreReplies, ServerRequest::kPackageBytes, m_download->device());
            // Whatever was not put in place (a cut or refused body) goes.
            m_download.reset();
            // NotStored ends the attempt with the same log line as a file that could not be
            // created.
            if (outcome == ServerRequest::Outcome::NotStored) {
                WriteLog(QStringLiteral("create package file failed"));
                return;
            }
        }
        // finished is true only when the callback ran, that is, when OnDownLoadFinished() has
        // already handled a reply.
        if (!finished)
            WriteLog(QStringLiteral("ondownload finished status not valid code:%1").arg(0));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("download install packaget throw exception:%1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void UpdateChecker::OnDownLoadFinished(QNetworkReply* reply)
{
    // A reply with no HTTP status at all carries no body to check, so nothing is committed and the
    // download's file is discarded by the caller.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        WriteLog(QStringLiteral("ondownload finished status not valid code:%1").arg(0));
        return;
    }
    // The body is already in the download's file; a reply that did not
    // come through DownloadInstallPackage() brought none there.
    if (!m_download) {
        WriteLog(QStringLiteral("create package file failed"));
        return;
    }
    // An empty expected digest could never match the file's digest, so the package is not
    // committed.
    if (m_expectedMd5.isEmpty()) {
        WriteLog(QStringLiteral("[OnDownLoadFinished] md5 is empty"));
        return;
    }
    // Put in its place only once verified: the directory never holds a
    // package of the wrong digest.
    QString local;
    // The check runs on the temporary file during commit(); local keeps the digest it computed so
    // the branches below can tell the failures apart.
    m_download->setCheck([&](const QString& tempPath) {
        local = Utils::GetFileMD5(tempPath);
        return local == m_expectedMd5;
    });
    if (m_download->commit()) {
        WriteLog(QStringLiteral("download package:%1 succeed").arg(m_packageName));
        RecordVerifiedMd5(local);
        StartUpdateProcess();
        return;
    }
    // An empty local means no digest was computed, so the temporary file is reported as not
    // created.
    if (local.isEmpty()) {
        WriteLog(QStringLiteral("create package file failed"));
        return;
    }
    if (local == m_expectedMd5) {
        // The digest was right; the file could not take the package's name.
        WriteLog(QStringLiteral("download package:%1 md5 matched but the file could not be put in place:%2")
                     .arg(m_packageName, m_download->errorString()));
        return;
    }
    // A wrong digest is only logged here; the uncommitted file is dropped when
    // DownloadInstallPackage() resets m_download.
    WriteLog(QStringLiteral("dwonload file md5 are different from server,localmd5:%1,servermd5:%2")
                 .arg(local, m_expectedMd5));
    WriteLog(QStringLiteral("remove local package file"));
}

void UpdateChecker::RemovePackagePathContent()
{
    // The file of a package download still running elsewhere (the
    // updater's, the installation window's) stays: it holds it until it has
    // renamed it into place.
    for (const QString& name : PackageCache::RemoveFiles())
        WriteLog(QStringLiteral("remove file:%1").arg(name));
}

// ---------------------------------------------------------------- the updater

QString UpdateChecker::UpdaterProgram() const
{
    return m_updaterProgram;
}

void UpdateChecker::SetUpdaterProgram(const QString& program)
{
    m_updaterProgram = program;
}

bool UpdateChecker::IsUpdaterRunning()
{
    if (!m_updater)
        return false;
    // This thread runs no event loop between cycles, so the child's end is
    // only noticed when asked for.
    m_updater->waitForFinished(0);
    return m_updater->state() != QProcess::NotRunning;
}

void UpdateChecker::StartUpdateProcess()
{
    // One QProcess is created on first use and reused on later rounds; the destructor is the only
    // place that deletes it.
    if (!m_updater)
        m_updater = new QProcess();
    // A running updater is left alone, so two updaters are never started from this checker.
    if (IsUpdaterRunning())
        return;
    WriteLog(QStringLiteral("call update windows to show"));
    // Its output goes where the daemon's goes: nobody reads a pipe of it.
    m_updater->setProcessChannelMode(QProcess::ForwardedChannels);
    // With stdin on the null device, the updater gets end of input at once instead of waiting on
    // the daemon's input.
    m_updater->setStandardInputFile(QProcess::nullDevice());
    // The arguments are passed as given: the launch token, "3", and m_tipPosition, which starts as
    // kTipPosition.
    m_updater->start(m_updaterProgram,
                     {QString::fromLatin1(quillon::kLaunchToken), QStringLiteral("3"), QString::number(m_tipPosition)});
}

void UpdateChecker::Notify()
{
    // Sends "has_update" with 1 to the candidate bar over D-Bus, after every successful parse.
    DbusMessager::SendMsgToCandibar(QStringLiteral("has_update"), 1);
}

void UpdateChecker::CheckError(QNetworkReply::NetworkError error_code)
{
    // Logs the enum key's name rather than its number, e.g. "TimeoutError" for
    // QNetworkReply::TimeoutError; this goes to qDebug, not to the task log.
    qDebug() << "check error, code is: "
             << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(int(error_code));
}

void UpdateChecker::WriteLog(QString text)
{
    // Every message of the checker goes to the update task's log.
    TaskLog::Write(QString::fromLatin1(TaskLog::kUpdateTask), text);
}
