/*
 * Talks to the dictionary server for the daemon's word-library tasks: a reachability probe, the
 * system library's update query with its full and incremental downloads, the professional library
 * list and download, and the user library's query, download and upload. Every exchange goes
 * through ServerRequest with its own timeout, and each answer is mapped to an integer code that
 * the callers compare. Downloads stream into a run directory of the work directory and are checked
 * there before AtomicFile puts them in place, the system library also under its LibraryLock. The
 * handler owns the run directory for incremental blocks and removes it when it is destroyed.
 */
#include "networkhandler.h"

#include "atomicfile.h"
#include "config.h"
#include "librarylock.h"
#include "serverrequest.h"
#include "utils.h"
#include "wordlibvalidity.h"
#include "workdir.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QUrl>

#include <exception>

// Assigned inside Instance()'s static initializer, so it stays null until the first Instance()
// call.
NetworkHandler* NetworkHandler::m_ginstance = nullptr;

namespace {

using Outcome = ServerRequest::Outcome;
using HttpErrors = ServerRequest::HttpErrors;

QString Enc(const QString& value)
{
    return ServerRequest::Encoded(value);
}

void Log(const QString& text)
{
    Utils::WriteLogToFile(text);
}

QNetworkRequest SecureRequest(const QString& url)
{
    // TolerantMode accepts characters that are not encoded instead of making the URL invalid;
    // every request built here carries the daemon's TLS configuration.
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    return request;
}

int HttpStatus(QNetworkReply* reply)
{
    // 0 when the reply has no status attribute, as when no HTTP answer arrived.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A library download from an https address, written to `sink` as it
// arrives and bounded in size and time. True when it finished; `status` is
// the HTTP status (0 when nothing answered, the address is refused or the
// body was refused), `notStored` whether the sink failed.
bool FetchFile(const QString& url, QIODevice* sink, int& status, QString& disposition, bool* notStored = nullptr)
{
    // Outputs are reset first, so the early return for an address that is not https reports status
    // 0 and notStored false.
    status = 0;
    if (notStored)
        *notStored = false;
    if (!ServerRequest::IsHttpsUrl(url))
        return false;
    ServerRequest::Received received;
    const Outcome outcome = ServerRequest::Download(SecureRequest(url), ServerRequest::kLibraryDownloadTimeoutMs,
                                                    ServerRequest::kLibraryBytes, sink, &received);
    if (notStored)
        *notStored = outcome == Outcome::NotStored;
    // A download that timed out, failed or was refused returns false with status still 0; only a
    // finished one copies the status and the Content-Disposition value out.
    if (outcome != Outcome::Finished)
        return false;
    status = received.status;
    disposition = QString::fromUtf8(received.disposition);
    return true;
}

// The file name part of a "name=value" header, or "" when the header is
// not of that form (exactly one "=").
bool SplitDisposition(const QString& header, QString* value)
{
    // "attachment; filename=a.uwl" splits into two pieces and yields "a.uwl"; a header with no
    // '=', or with two of them as in "filename=a=b", is rejected.
    const QStringList pieces = header.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (pieces.size() != 2)
        return false;
    *value = pieces.at(1);
    return true;
}

QString WithSlash(QString dir)
{
    // An empty directory stays empty rather than becoming "/", so joining a name to it never
    // produces a root path.
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

NetworkHandler::NetworkHandler(QObject* parent)
    : QObject(parent)
{
}

NetworkHandler::~NetworkHandler()
{
    // Only the run directory the handler created itself is removed; one given through
    // SetBlockArchiveDir belongs to the caller.
    if (!m_ownBlockDir.isEmpty())
        WorkDir().removeRunDir(m_ownBlockDir);
}

NetworkHandler* NetworkHandler::Instance()
{
    // A function-local static is initialised once even when first callers race, and the assignment
    // inside its initializer records the same pointer in m_ginstance.
    static NetworkHandler* const instance = (m_ginstance = new NetworkHandler(nullptr));
    return instance;
}

// ---------------------------------------------------------------- request core

bool NetworkHandler::GetRequesetHeader(QString& base)
{
    // Returns true for any configured value, an empty one included.
    base = Config::Instance()->GetServerUrl();
    return true;
}

bool NetworkHandler::GenerateRequest(QString path, QNetworkRequest& request)
{
    QString base;
    if (!GetRequesetHeader(base)) {
        Log(QStringLiteral("配置文件中的服务器地址信息不完整"));
        return false;
    }
    // The parameters are looked for in the path only: the server address is
    // joined afterwards.
    Utils::AddSystemExtraParamer(path, OP_TYPE_TASK);
    // The base is joined as it stands, so a base ending in '/' gives a double slash before the
    // path. Callers set the TLS configuration themselves after this returns.
    request = QNetworkRequest(QUrl(base + path, QUrl::TolerantMode));
    return true;
}

int NetworkHandler::ParserRequestReply(QNetworkReply* reply, QString name, QJsonObject& result)
{
    // A parsed "result" is never undefined, so undefined means "none given".
    QJsonValue value(QJsonValue::Undefined);
    // Only code 0 with a "result" present replaces the caller's object; on any other outcome the
    // object keeps what it held.
    const int code = ParserRequestReplyStr(reply, name, value);
    if (code == 0 && !value.isUndefined())
        result = value.toObject();
    return code;
}

int NetworkHandler::ParserRequestReplyStr(QNetworkReply* reply, QString name, QJsonValue& result)
{
    QString codeText;
    bool complete = false;
    // The body is read in full here, so the caller cannot read it again. At most one line is
    // logged: not JSON, code or message missing, or a nonzero code; a complete envelope with code
    // 0 logs nothing.
    const int code = ServerRequest::ParseEnvelope(reply->readAll(), result, &codeText, &complete);
    if (code == ServerRequest::kEnvelopeNotJson)
        Log(QStringLiteral("%1返回的json数据失败").arg(name));
    else if (!complete)
        Log(QStringLiteral("%1返回的json数据不包含code和message").arg(name));
    else if (code != 0)
        Log(QStringLiteral("%1返回值为code:%2").arg(name, codeText));
    return code;
}

// ---------------------------------------------------------------- probe

int NetworkHandler::test_network_connection(QString base, QString version, int fromos, QString clientid,
                                            QString date)
{
    // The probe sends fixed values, an input count of 0 and an empty loginid, alongside the
    // caller's encoded client id, version and date.
    const QString url = base
        + QStringLiteral("/taskapi/v1/stat/notifyinputcount?clientid=%1&version=%2&inputcount=%3&date=%4&fromos=%5&loginid=%6")
              .arg(Enc(clientid), Enc(version), QString::number(0), Enc(date), QString::number(fromos), QString());
    qDebug() << url;
    int status = 0;
    // A server that accepts and stays silent is waited for up to the
    // probe's own limit and counts as timed out, not as a network error.
    const Outcome outcome = ServerRequest::Get(
        SecureRequest(url), kProbeTimeoutMs, [&](QNetworkReply* reply) { status = HttpStatus(reply); }, nullptr,
        HttpErrors::AreReplies, ServerRequest::kEnvelopeBytes, nullptr, ServerRequest::Silence::WaitsForTimeOut);
    // HTTP error statuses count as replies, so a 503 reaches the callback and ends as 3. Codes: 0
    // for HTTP 200, 1 timed out, 2 network failure, 3 any other answer.
    if (outcome == Outcome::TimedOut)
        return 1;
    if (outcome == Outcome::NetworkError)
        return 2;
    return status == 200 ? 0 : 3;
}

// ---------------------------------------------------------------- system word library

int NetworkHandler::check_system_wordlib_update(QString md5, QString& url, QString& md5Out)
{
    QNetworkRequest request;
    // The caller's MD5 goes into the query encoded; a request that cannot be built is Unknown.
    if (!GenerateRequest(QStringLiteral("/taskapi/v1/dict/main?md5=%1&optype=1&reqver=2").arg(Enc(md5)), request))
        return RequestOutcome::Unknown;
    request.setSslConfiguration(Utils::GetQsslConfig());

    QByteArray body;
    // Uses ServerRequest's defaults for error handling and body size, unlike the probe and the
    // downloads.
    const Outcome outcome =
        ServerRequest::Get(request, kSysUpdateTimeoutMs, [&](QNetworkReply* reply) { body = reply->readAll(); });
    if (outcome == Outcome::TimedOut)
        return RequestOutcome::Timeout;
    if (outcome == Outcome::NetworkError)
        return RequestOutcome::ReplyCodeError;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty or truncated body is ParseJsonError; valid JSON that is not an object reads as an
    // empty object below and ends as Unknown.
    if (error.error != QJsonParseError::NoError)
        return RequestOutcome::ParseJsonError;

    // The envelope's "code" is not examined: "result" is the answer.
    const QJsonObject result = document.object().value(QLatin1String("result")).toObject();
    const QString update = result.value(QLatin1String("update")).toString();
    // "update" is compared as a string: a JSON boolean reads as "" through toString() and ends as
    // Unknown. A "false" answer returns Succeed and leaves url and md5Out as they were.
    if (update == QLatin1String("false"))
        return RequestOutcome::Succeed;
    if (update != QLatin1String("true"))
        return RequestOutcome::Unknown;

    QString address;
    // Any addrtype other than "cdn", a missing one included, selects a task-API address built from
    // the dictionary id, the host MAC as client id, the login id and the version.
    if (result.value(QLatin1String("addrtype")).toString() != QLatin1String("cdn")) {
        QString base;
        GetRequesetHeader(base);
        address = base
            + QStringLiteral("/taskapi/v1/dict/downloadmain?dictid=%1&clientid=%2&loginid=%3&version=%4&optype=1&reqver=2")
                  .arg(Enc(result.value(QLatin1String("id")).toString()), Enc(Utils::GethostMac()),
                       Enc(Config::GetLoginId()), Enc(Utils::GetVersion()));
    } else {
        address = result.value(QLatin1String("addr")).toString();
    }
    // Both kinds of address get the extra parameters, the CDN one included.
    Utils::AddSystemExtraParamer(address, OP_TYPE_TASK);
    url = address;
    md5Out = result.value(QLatin1String("md5")).toString();
    return RequestOutcome::Succeed;
}

int NetworkHandler::download_full_sys_wordlib(QString url, QString md5)
{
    // Read here, so a library written during the download stays.
    return download_full_sys_wordlib(url, md5, LibraryLock::Stamp::Of(SysWordlibPath()));
}

int NetworkHandler::download_full_sys_wordlib(const QString& url, const QString& md5,
                                              const LibraryLock::Stamp& readAs, int lockWaitMs)
{
    if (!ServerRequest::IsHttpsUrl(url))
        return RequestOutcome::ReplyCodeError;
    // The library directory is created before the download, so the lock and the final copy have a
    // directory to work in even for a first library.
    QDir().mkpath(Config::wordLibDirPath(0));
    // Beside the library only the holder of its lock writes, so the body
    // goes to a file of this run in the work directory as it arrives.
    WorkDir work;
    // ensure() is asked first; a work directory that cannot be made gives an empty run path and
    // the Unknown return below.
    const QString run = work.ensure() ? work.createRunDir(QStringLiteral("sysfull-")) : QString();
    if (run.isEmpty()) {
        Log(QStringLiteral("sys.uwl not downloaded, work directory unusable:%1").arg(work.errorString()));
        return RequestOutcome::Unknown;
    }
    const int result = FullSysWordlibVia(run, url, md5, readAs, lockWaitMs);
    // Removed after every outcome, success included, because by then the body has been copied
    // beside the library or abandoned.
    work.removeRunDir(run);
    return result;
}

QString NetworkHandler::SysWordlibPath()
{
    return Config::wordLibDirPath(0) + QStringLiteral("sys.uwl");
}

int NetworkHandler::FullSysWordlibVia(const QString& run, const QString& url, const QString& md5,
                                      const LibraryLock::Stamp& readAs, int lockWaitMs)
{
    QFile body;
    // The body file is opened before any request, so a run directory that cannot be written costs
    // no network traffic.
    if (!WorkDir(run).openForWrite(body, QStringLiteral("sys.uwl")))
        return RequestOutcome::Unknown;
    const QString bodyPath = WorkDir(run).filePath(QStringLiteral("sys.uwl"));
    const Outcome outcome = ServerRequest::Get(SecureRequest(url), kFullDownloadTimeoutMs, [](QNetworkReply*) {},
                                               nullptr, HttpErrors::AreNetworkErrors, ServerRequest::kLibraryBytes,
                                               &body);
    // A transfer that finished counts as not stored when flush() fails or the body is empty.
    const bool stored = outcome == Outcome::Finished && body.flush() && body.size() > 0;
    body.close();
    if (outcome == Outcome::TimedOut)
        return RequestOutcome::Timeout;
    if (outcome == Outcome::NetworkError)
        return RequestOutcome::ReplyCodeError;
    if (!stored)
        return RequestOutcome::Unknown;

    // Only the library the server named takes the place of the one the
    // engine loads, checked once more in its copy beside it.
    const AtomicFile::Check verified = [&md5](const QString& path) {
        return Utils::GetFileMD5(path) == md5 && Utils::IsWholeWordLibFile(path);
    };
    // A corrupted body returns before the lock is requested, so no other writer waits for it.
    if (!verified(bodyPath))
        return RequestOutcome::DownloadCorrupted;
    LibraryLock lock(SysWordlibPath());
    // The wait ends after lockWaitMs; a holder that keeps the lock longer leaves the library
    // unchanged and the result Unknown.
    if (!lock.Acquire(lockWaitMs)) {
        Log(QStringLiteral("sys.uwl is being written by another program, left as it is"));
        return RequestOutcome::Unknown;
    }
    // Compared and replaced where the lock was taken: a library written
    // since it was read keeps what its writer put in.
    if (LibraryLock::Stamp::Of(lock.Path()) != readAs) {
        Log(QStringLiteral("sys.uwl changed during the download, left as it is"));
        return RequestOutcome::Unknown;
    }
    QString error;
    // Still under the lock, which lives to the end of the method; a copy error is logged with its
    // text and ends as Unknown.
    if (!AtomicFile::copyFile(bodyPath, lock.Path(), true, verified, &error)) {
        Log(QStringLiteral("sys.uwlerrorInfo:%1").arg(error));
        return RequestOutcome::Unknown;
    }
    return RequestOutcome::Succeed;
}

int NetworkHandler::DownloadSysWordlibBlockFromServer(QString clientid, QString loginid,
                                                      QVector<WORDLIB_BLOCK_INFO> blocks)
{
    // Any std::exception thrown while the request is built or run becomes ThrowException instead
    // of reaching the caller.
    try {
        QStringList numbers;
        // Blocks 3 (server), 4 (cdn) and 7 (empty addrtype) give blockList "3,7" before encoding;
        // when no block qualifies the list is sent empty.
        for (const WORDLIB_BLOCK_INFO& block : blocks) {
            // CDN blocks are fetched by the caller itself.
            if (block.addrtype.isEmpty() || block.addrtype == QLatin1String("server"))
                numbers << QString::number(block.block);
        }
        const QString path =
            QStringLiteral("/taskapi/v1/dict/downloadmainincrement?blockList=%1&clientid=%2&loginid=%3&version=%4&fromos=%5&reqver=2")
                .arg(Enc(numbers.join(QLatin1Char(','))), Enc(clientid), Enc(loginid), Enc(Utils::GetVersion()),
                     QString::number(Utils::GetOSTypeIndex()));
        QNetworkRequest request;
        if (!GenerateRequest(path, request))
            return RequestOutcome::MakeUrlError;
        request.setSslConfiguration(Utils::GetQsslConfig());
        qDebug() << request.url().toString();

        const QString dir = BlockArchiveDir();
        QFile archive;
        // The archive always has the fixed name tmp.zip in the block directory; an empty
        // directory, from a work directory that could not be used, is Unknown.
        if (dir.isEmpty() || !WorkDir(dir).openForWrite(archive, QStringLiteral("tmp.zip")))
            return RequestOutcome::Unknown;
        const QString archivePath = WorkDir(dir).filePath(QStringLiteral("tmp.zip"));
        // The archive is written as it arrives; a refused or broken one is
        // not left behind for the merge to find.
        const Outcome outcome = ServerRequest::Get(request, kBlockDownloadTimeoutMs, [](QNetworkReply*) {}, nullptr,
                                                   HttpErrors::AreNetworkErrors, ServerRequest::kLibraryBytes,
                                                   &archive);
        // Unlike the full library, an empty archive still counts as stored once the transfer
        // finished and flushed.
        const bool stored = outcome == Outcome::Finished && archive.flush();
        archive.close();
        if (!stored)
            QFile::remove(archivePath);
        if (outcome == Outcome::TimedOut)
            return RequestOutcome::Timeout;
        if (outcome == Outcome::NetworkError)
            return RequestOutcome::ReplyCodeError;
        // A finished transfer whose flush failed returns Unknown with the file already removed.
        return stored ? RequestOutcome::Succeed : RequestOutcome::Unknown;
    } catch (const std::exception& e) {
        Log(QStringLiteral("download block throw exception:%1").arg(QString::fromLocal8Bit(e.what())));
        return RequestOutcome::ThrowException;
    }
}

void NetworkHandler::SetBlockArchiveDir(const QString& dir)
{
    // A directory given here is used as it is and never removed by the handler; an empty one sends
    // later calls back to the handler's own run directory.
    m_blockDir = WithSlash(dir);
}

QString NetworkHandler::BlockArchiveDir()
{
    if (!m_blockDir.isEmpty())
        return m_blockDir;
    // Two passes (or two tasks) never share an archive: each handler has
    // its own run directory in the work directory.
    if (m_ownBlockDir.isEmpty()) {
        WorkDir work;
        // When creation fails the failure is logged and the member stays empty, so the next call
        // tries again.
        m_ownBlockDir = work.createRunDir(QStringLiteral("blocks-"));
        if (m_ownBlockDir.isEmpty())
            Log(QStringLiteral("blocks not downloaded, work directory unusable:%1").arg(work.errorString()));
    }
    return m_ownBlockDir;
}

QString NetworkHandler::BlockArchivePath()
{
    const QString dir = BlockArchiveDir();
    // Empty when no directory could be had, never a bare "tmp.zip" relative to the current
    // directory.
    return dir.isEmpty() ? QString() : dir + QStringLiteral("tmp.zip");
}

// ---------------------------------------------------------------- professional word libraries

int NetworkHandler::get_profess_wordlib_list(QVector<WordlibListInfo>& list)
{
    QNetworkRequest request;
    // -1 covers both a request that cannot be built and a body that is not JSON.
    if (!GenerateRequest(QStringLiteral("/taskapi/v1/dict/dictlist"), request))
        return -1;
    request.setSslConfiguration(Utils::GetQsslConfig());

    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    const Outcome outcome = ServerRequest::Get(
        request, kListTimeoutMs, [&](QNetworkReply* reply) { body = reply->readAll(); }, &error);
    // A timeout returns kListTimedOut; a network failure returns the Qt error number itself,
    // logged first.
    if (outcome == Outcome::TimedOut)
        return kListTimedOut;
    if (outcome == Outcome::NetworkError) {
        Log(QStringLiteral("get profess wordlib list error:%1").arg(int(error)));
        return int(error);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Log(QStringLiteral("%1返回的json数据失败").arg(QStringLiteral("get profess wordlib list")));
        return -1;
    }
    // JSON that is not an array yields no entries and still returns 0.
    const QJsonArray entries = document.array();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        // Entries without fileName or viewName are skipped; the other fields default to empty
        // strings.
        if (!entry.contains(QLatin1String("fileName")) || !entry.contains(QLatin1String("viewName")))
            continue;
        WordlibListInfo info;
        // The server's name gets ".uwl" appended, so "law" is stored as "law.uwl".
        info.fileName = entry.value(QLatin1String("fileName")).toString() + QStringLiteral(".uwl");
        info.viewName = entry.value(QLatin1String("viewName")).toString();
        info.downloadUrl = entry.value(QLatin1String("downloadUrl")).toString();
        info.type = entry.value(QLatin1String("type")).toString();
        info.md5 = entry.value(QLatin1String("md5")).toString();
        // autopublish is true only for the string "true"; a JSON boolean reads as "" and becomes
        // false.
        info.autopublish = entry.value(QLatin1String("autopublish")).toString() == QLatin1String("true");
        // Appended, so a list passed in with items keeps them ahead of the new ones.
        list.append(info);
    }
    return 0;
}

int NetworkHandler::DownloadFileFromWeb(QString url, QString dir, QString target, QString fileName)
{
    Q_UNUSED(target);
    // The library's name may come with the answer, so the body first goes
    // to a file of this run in the work directory.
    WorkDir work;
    const QString run = work.ensure() ? work.createRunDir(QStringLiteral("profdl-")) : QString();
    if (run.isEmpty()) {
        Log(QStringLiteral("%1 not downloaded, work directory unusable:%2").arg(fileName, work.errorString()));
        return -2;
    }
    // WithSlash lets a directory given without its trailing '/' still be joined with the file
    // name.
    const int result = DownloadLibraryVia(run, url, WithSlash(dir), fileName);
    work.removeRunDir(run);
    return result;
}

// Codes: 0 installed, -1 no finished transfer with HTTP 200, -2 a local file failure, -3 no usable
// file name.
int NetworkHandler::DownloadLibraryVia(const QString& run, const QString& url, const QString& dir,
                                       const QString& fileName)
{
    QFile body;
    int status = 0;
    QString disposition;
    bool notStored = false;
    const bool opened = WorkDir(run).openForWrite(body, QStringLiteral("download"));
    const QString bodyPath = WorkDir(run).filePath(QStringLiteral("download"));
    // FetchFile runs only when the body file opened; an address that is not https makes it return
    // false with status 0, which ends as -1.
    const bool fetched = opened && FetchFile(url, &body, status, disposition, &notStored);
    body.close();
    // A sink failure is checked before the status, so a disk error is -2 even when the server also
    // answered badly.
    if (!opened || notStored) {
        Log(QStringLiteral("%1errorInfo:%2").arg(fileName, body.errorString()));
        return -2;
    }
    if (!fetched || status != 200) {
        Log(QStringLiteral("下载安装包返回值为code:%1").arg(status));
        return -1;
    }
    QString headerName;
    // The header must split into two pieces even when the caller supplied the name, so an answer
    // without a usable Content-Disposition is -3.
    if (!SplitDisposition(disposition, &headerName))
        return -3;
    // A non-empty fileName takes precedence over the header's name; either one passes through
    // SafeFileName, and an empty result is -3.
    const QString name = ServerRequest::SafeFileName(fileName.isEmpty() ? headerName : fileName);
    if (name.isEmpty())
        return -3;

    // Put in place only once checked; the old library becomes the backup
    // only once the new one is complete.
    AtomicFile out(dir + name);
    out.setKeepBackup(true);
    out.setBackupSuffix(kProfessBackupSuffix);
    out.setCheck([](const QString& tempPath) { return Utils::IsWholeWordLibFile(tempPath); });
    // The three steps short-circuit, so commit(), the step that puts the library in place, runs
    // only after open and a full copy succeeded.
    if (out.open() && out.copyContentFrom(bodyPath) && out.commit())
        return 0;
    Log(QStringLiteral("%1errorInfo:%2").arg(name, out.errorString()));
    return -2;
}

// ---------------------------------------------------------------- user word library

int NetworkHandler::GetCurrentUserUserwordlibMD5(const QString& loginid, const QString& clientid, QString& md5,
                                                 QString& addr, QString& clientidOut)
{
    QNetworkRequest request;
    const QString path = QStringLiteral("/taskapi/v1/dict/customdownload?loginid=%1&clientid=%2&fromos=%3")
                             .arg(Enc(loginid), Enc(clientid), QString::number(Utils::GetOSTypeIndex()));
    if (!GenerateRequest(path, request))
        return RequestOutcome::Unknown;
    request.setSslConfiguration(Utils::GetQsslConfig());

    QByteArray body;
    const Outcome outcome =
        ServerRequest::Get(request, kUserQueryTimeoutMs, [&](QNetworkReply* reply) { body = reply->readAll(); });
    if (outcome == Outcome::TimedOut)
        return RequestOutcome::Timeout;
    if (outcome == Outcome::NetworkError)
        return RequestOutcome::ReplyCodeError;
    QJsonParseError error;
    const QJsonObject answer = QJsonDocument::fromJson(body, &error).object();
    if (error.error != QJsonParseError::NoError)
        return RequestOutcome::ParseJsonError;
    // A missing code or message is ReplyFieldError, checked before the code's value.
    if (!answer.contains(QLatin1String("code")) || !answer.contains(QLatin1String("message")))
        return RequestOutcome::ReplyFieldError;
    // Only the string "200" counts; a numeric 200 reads as "" through toString() and ends as 5.
    if (answer.value(QLatin1String("code")).toString() != QLatin1String("200")
        || !answer.contains(QLatin1String("newinfo")))
        return 5;   // the server has no copy for this user
    const QJsonObject info = answer.value(QLatin1String("newinfo")).toObject();
    md5 = info.value(QLatin1String("md5")).toString();
    addr = info.value(QLatin1String("addr")).toString();
    clientidOut = info.value(QLatin1String("clientid")).toString();
    // Fields missing inside newinfo come back as empty strings with Succeed.
    return RequestOutcome::Succeed;
}

int NetworkHandler::DownloadFileFromWeb(QString url, QString path)
{
    // An address that is not https is refused before the target file is opened.
    if (!ServerRequest::IsHttpsUrl(url))
        return RequestOutcome::ReplyCodeError;
    // The body is written through out.device() and is put in place only by the commit() at the
    // end.
    AtomicFile out(path);
    if (!out.open()) {
        Log(QStringLiteral("%1errorInfo:%2").arg(QFileInfo(path).fileName(), out.errorString()));
        return RequestOutcome::ReplyFieldError;
    }
    int status = 0;
    QString disposition;
    bool notStored = false;
    const bool fetched = FetchFile(url, out.device(), status, disposition, &notStored);
    if (notStored) {
        Log(QStringLiteral("%1errorInfo:%2").arg(QFileInfo(path).fileName(), out.device()->errorString()));
        return RequestOutcome::ReplyFieldError;
    }
    if (!fetched || status != 200)
        return RequestOutcome::ReplyCodeError;

    ConfigItemStruct item;
    // The scheme is taken from the configuration's server_scheme item and is "https" when the item
    // is absent.
    const QString scheme = Config::Instance()->GetConfigItemByJson(QStringLiteral("server_scheme"), item)
        ? item.value
        : QStringLiteral("https");
    QString name = QFileInfo(path).fileName();
    const QRegularExpression withQuery(
        QStringLiteral("^%1://.*\\?.*=.*$").arg(QRegularExpression::escape(scheme)));
    if (withQuery.match(url).hasMatch()) {
        QString headerName;
        if (!SplitDisposition(disposition, &headerName))
            return RequestOutcome::ParseJsonError;
        // name only feeds the log line below; the header's name is used only when path has no file
        // name of its own.
        if (name.isEmpty())
            name = headerName;
    }
    if (!out.commit()) {
        Log(QStringLiteral("%1errorInfo:%2").arg(name, out.errorString()));
        return RequestOutcome::ReplyFieldError;
    }
    return RequestOutcome::Succeed;
}

int NetworkHandler::UploadCustomWordlib(QString loginid, QString clientid, QString filePath, QString& md5)
{
    // A missing file or an empty client id is InputParamError; an empty loginid is allowed.
    if (!QFileInfo(filePath).isFile() || clientid.isEmpty())
        return RequestOutcome::InputParamError;
    // Nothing damaged leaves the machine, and what is sent is what was
    // judged: the library is read once, tested, and those bytes go.
    const WordlibValidity::Reading library = WordlibValidity::Read(filePath);
    // Undecided, a library that could not be read to a verdict, is kept apart from one that was
    // read and found not sound.
    if (library.result == WordlibValidity::Undecided)
        return RequestOutcome::LibraryUnreadable;
    if (library.result != WordlibValidity::Valid)
        return RequestOutcome::LibraryNotSound;

    // Declared before the exchange so that it outlives the reply.
    QHttpMultiPart multipart(QHttpMultiPart::FormDataType);
    auto addPart = [&](const QString& disposition, const QByteArray& data) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        part.setBody(data);
        multipart.append(part);
    };
    // The dict part carries the file's base name and the checked bytes; loginid and clientid go as
    // UTF-8 text and fromos as a decimal number.
    addPart(QStringLiteral("form-data; name=\"dict\";filename=\"%1\"").arg(QFileInfo(filePath).fileName()),
            library.bytes);
    addPart(QStringLiteral("form-data; name=\"loginid\""), loginid.toUtf8());
    addPart(QStringLiteral("form-data; name=\"clientid\""), clientid.toUtf8());
    addPart(QStringLiteral("form-data; name=\"fromos\""), QByteArray::number(Utils::GetOSTypeIndex()));

    QNetworkRequest request;
    if (!GenerateRequest(QStringLiteral("/taskapi/v1/dict/customupload"), request))
        return RequestOutcome::Unknown;
    request.setSslConfiguration(Utils::GetQsslConfig());

    QJsonObject result;
    int code = 0;
    // The send function posts the multipart through the manager that ServerRequest supplies, and
    // the reply callback parses the envelope into code and result.
    const Outcome outcome = ServerRequest::Exchange(
        request, kUploadTimeoutMs,
        [&](QNetworkAccessManager& manager, const QNetworkRequest& r) { return manager.post(r, &multipart); },
        [&](QNetworkReply* reply) { code = ParserRequestReply(reply, QStringLiteral("上传用户词库"), result); });
    if (outcome == Outcome::TimedOut)
        return RequestOutcome::Timeout;
    if (outcome == Outcome::NetworkError)
        return RequestOutcome::ReplyCodeError;
    // md5 is set only for code 0; a nonzero server code is returned to the caller unchanged.
    if (code == 0)
        md5 = result.value(QLatin1String("md5")).toString();
    return code;
}

// ---------------------------------------------------------------- unused by the daemon

bool NetworkHandler::canVisitWeb()
{
    // Always true, without any lookup.
    return true;
}

bool NetworkHandler::IsNetworkConnected()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        // An interface counts only when it is up and running; loopback never counts.
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

bool NetworkHandler::SetSSlConfigToRequest(QNetworkRequest& request, QString caPath)
{
    if (caPath.isEmpty()) {
        // An empty path selects the system CA set; otherwise the file is read as DER, and a file
        // that cannot be opened leaves the request unchanged and returns false.
        request.setSslConfiguration(Utils::GetQsslConfigWithSystemCas());
        return true;
    }
    QFile file(caPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration config = Utils::GetQsslConfig();
    config.setCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Der));
    request.setSslConfiguration(config);
    return true;
}

void NetworkHandler::onLookupHost(QHostInfo hostInfo)
{
    // Stored before the signal is emitted, so a slot that reads m_reachable sees the new value.
    m_reachable = hostInfo.error() == QHostInfo::NoError;
    emit networkStatusResult(m_reachable);
}
