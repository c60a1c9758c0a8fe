/*
 * Serves the word-library page in three separate flows. The list fetch blocks its caller, fills
 * m_serverList from the JSON array and returns one ListResult. The download handles one library at
 * a time: it streams into an AtomicFile and names the file only after its MD5 matches, then emits
 * WordlibDownloadDone. The delete of the user's server copy runs on the thread pool with its own
 * network manager and event loop. DownloadWordlib and OnDownloadWordlibDone share the
 * current-download fields, so a download may start only after the previous one has signalled; the
 * page reads the failure getters after that signal.
 */
#include "wordlibnetworker.h"

#include "atomicfile.h"
#include "config.h"
#include "corereasontext.h"
#include "qreplytimeout.h"
#include "replyreceiver.h"
#include "serverrequest.h"
#include "utils.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QtConcurrent>
#include <QUrl>

#include <algorithm>

namespace {

const char kListPath[] = "/manuapi/v1/dict/dictlist";
const char kDeletePath[] = "/manuapi/v1/dict/customDelete";
const char kSuffix[] = ".uwl";

// Network errors that stand for an HTTP status the server sent (4xx and 5xx).
bool CameWithHttpStatus(int networkError)
{
    // Relies on the order of QNetworkReply::NetworkError: Qt maps HTTP 4xx and 5xx statuses to the
    // content range (201–299) and the server range (401–499). Connection, proxy and TLS errors lie
    // outside both ranges.
    return (networkError >= QNetworkReply::ContentAccessDenied && networkError <= QNetworkReply::UnknownContentError)
        || (networkError >= QNetworkReply::InternalServerError && networkError <= QNetworkReply::UnknownServerError);
}

bool SameServer(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(443) == b.port(443);
}

} // namespace

WordlibNetworker::WordlibNetworker(QObject* parent)
    : NetworkHandler(parent)
{
    Init();
}

WordlibNetworker::~WordlibNetworker() = default;

void WordlibNetworker::Init()
{
    // Owned through its parent; downloads go through it, while each delete builds its own manager
    // on its pool thread.
    m_manager = new QNetworkAccessManager(this);
}

// ---------------------------------------------------------------- list

int WordlibNetworker::GetWordlibInfoFromServer()
{
    QNetworkRequest request;
    // For example, an OS index of 2 gives "/manuapi/v1/dict/dictlist?fromos=2".
    const QString path = QLatin1String(kListPath) + QStringLiteral("?fromos=") + QString::number(Utils::GetOSTypeIndex());
    // When no request can be built, the caller gets the same result as for a connection that never
    // answered.
    if (!GenerateRequest(path, request))
        return kListNoStatus;
    request.setSslConfiguration(Utils::GetQsslConfig());

    // What reading the finished reply came to, kept apart from the network
    // error numbers Exchange returns, which share the same small values.
    int readResult = -1;
    // Reset first, so an exchange that never reaches the callback reports 0.
    m_listHttpStatus = 0;
    const int outcome = Exchange(
        request, kListTimeoutMs,
        [&](QNetworkReply* reply) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            m_listHttpStatus = status.toInt();
            if (!status.isValid())
                readResult = kListNoStatus;
            else if (status.toInt() != 200)
                readResult = kListBadStatus;
            else
                readResult = PhraseJsonInfo(reply->readAll()) ? kListFetched : kListNotJson;
            return 0;
        },
        {}, HttpErrors::AreReplies);
    // Once the callback has run, what it read decides, whatever Exchange returned.
    if (readResult >= 0)
        return readResult;
    if (outcome == kTimedOut)
        return kListTimedOut;
    // For example, ContentNotFoundError (203) gives kListBadStatus, while HostNotFoundError (3)
    // gives kListNoStatus.
    return CameWithHttpStatus(outcome) ? kListBadStatus : kListNoStatus;
}

int WordlibNetworker::LastListHttpStatus() const
{
    return m_listHttpStatus;
}

WordlibList WordlibNetworker::GetWordlibInfo() const
{
    return m_serverList;
}

bool WordlibNetworker::PhraseJsonInfo(const QByteArray& body)
{
    // Cleared before parsing, so a body that is not JSON leaves an empty list rather than the
    // previous one.
    m_serverList.clear();
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    // A document that holds an object instead of an array yields an empty array: the call returns
    // true with an empty list.
    QJsonArray elements = document.array();
    for (int i = 0; i < elements.size(); ++i) {
        tagWORDLIB_INFO info;
        // Elements that fail the checks are dropped without notice; the rest are keyed by their
        // checked file name.
        if (FillDataToWordlibInfoEntity(info, elements[i]))
            m_serverList.insert(info.fileName, info);
    }
    // Emitted on whatever thread runs the fetch.
    emit GetWordlibInfoDone();
    return true;
}

QString WordlibNetworker::SafeLibraryFileName(const QString& serverName)
{
    // For example, "sifa" becomes "sifa.uwl", while "a/b", ".x" and "user.bak" all give an empty
    // name.
    QString name = serverName;
    if (!name.endsWith(QLatin1String(kSuffix)))
        name += QLatin1String(kSuffix);
    if (name == QLatin1String("syscloud.uwl"))
        return QString();
    // One plain file name: no directory part, no hidden file, nothing that
    // would split the comma-separated selection, no control characters.
    if (name.startsWith(QLatin1Char('.')) || name.toUtf8().size() > 255)
        return QString();
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(',') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return QString();
    }
    // The work files of the user and system libraries share the work
    // directory; a download must never take their names.
    const QString baseName = name.left(name.indexOf(QLatin1Char('.')));
    if (baseName == QLatin1String("user") || baseName == QLatin1String("sys") || baseName == QLatin1String("syscloud"))
        return QString();
    return name;
}

bool WordlibNetworker::FillDataToWordlibInfoEntity(tagWORDLIB_INFO& info, QJsonValueRef value)
{
    if (!value.isObject())
        return false;
    const QJsonObject element = value.toObject();
    // All five keys must be present, even though "type" is never read.
    for (const char* key : {"fileName", "viewName", "downloadUrl", "md5", "type"}) {
        if (!element.contains(QLatin1String(key)))
            return false;
    }
    const QString fileName = SafeLibraryFileName(element.value(QLatin1String("fileName")).toString());
    if (fileName.isEmpty())
        return false;
    info.fileName = fileName;
    info.viewName = ServerRequest::ShownText(element.value(QLatin1String("viewName")).toString());
    info.downloadUrl = element.value(QLatin1String("downloadUrl")).toString();
    info.md5 = element.value(QLatin1String("md5")).toString();
    // Marks the entry as one the server offers, as opposed to a library installed locally.
    info.isCloud = true;
    return true;
}

// ---------------------------------------------------------------- download

QString WordlibNetworker::DownloadedFilePath(const QString& fileName)
{
    // The same path the AtomicFile commits to, and the path VerifyMD5 checks when given none.
    return WorkDir().filePath(fileName);
}

void WordlibNetworker::SetDownloadSsl(QNetworkRequest& request)
{
    // The product server is trusted through its own CA only; a download
    // host elsewhere (a CDN) through the system CAs as well. The peer is
    // verified either way.
    if (SameServer(request.url(), Config::Instance()->domain()))
        request.setSslConfiguration(Utils::GetQsslConfig());
    else
        SetSSlConfigToRequest(request, QString());
}

void WordlibNetworker::DownloadWordlib(const tagWORDLIB_INFO& info)
{
    // The record is kept for VerifyMD5 and for the failure text; the failure fields are reset so a
    // previous download's outcome is not reported again.
    m_currentDownload = info;
    m_downloadFailure = kDownloadSucceeded;
    m_downloadHttpStatus = 0;
    m_downloadWriteReason.clear();
    const QUrl url(info.downloadUrl, QUrl::TolerantMode);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        Utils::WriteLogToFile(QStringLiteral("refusing download address of %1").arg(info.fileName));
        // Queued (later = true), so the signal never arrives while the caller is still inside
        // DownloadWordlib.
        Fail(kDownloadBadAddress, true);
        return;
    }
    // The library goes to disk as it arrives; it replaces an earlier one of
    // the same name only once it is complete and its digest checked on disk.
    WorkDir work;
    const QString target = DownloadedFilePath(info.fileName);
    m_downloadFile.reset(new AtomicFile(target));
    const bool usable = work.ensure();
    if (!usable || !m_downloadFile->open()) {
        Utils::WriteLogToFile(QStringLiteral("open file error:%1").arg(target));
        qDebug() << "fileName: " << target << " errorInfo: "
                 << (usable ? m_downloadFile->errorString() : work.errorString());
        // Moved out so no download file remains current; the file is discarded when it goes out of
        // scope at the return.
        const std::unique_ptr<AtomicFile> file = std::move(m_downloadFile);
        if (usable)
            FailUnwritable(*file, true);
        else
            FailUnwritable(work, true);
        return;
    }
    QNetworkRequest request(url);
    SetDownloadSsl(request);
    // A download that receives nothing for a while, takes too long in all or
    // grows past any real library ends as failed, so the page's queue never
    // waits for ever.
    request.setTransferTimeout(ServerRequest::Limit(kStallTimeoutMs));
    QNetworkReply* reply = m_manager->get(ReplyReceiver::Unencoded(request));
    m_downloadReply = reply;
    // The receiver writes the body into the file's device, up to the library byte limit.
    m_downloadReceiver = new ReplyReceiver(reply, ServerRequest::kLibraryBytes, m_downloadFile->device());
    m_downloadTimeout = new QReplyTimeout(reply, ServerRequest::Limit(ServerRequest::kLibraryDownloadTimeoutMs));
    // The reply is captured so that OnDownloadWordlibDone can tell the current download from any
    // other reply.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { OnDownloadWordlibDone(reply); });
}

WordlibNetworker::DownloadFailure WordlibNetworker::FailureOf(QNetworkReply* reply, int httpStatus) const
{
    // The order of the checks decides the failure. A 404 is a bad status even if it also timed
    // out; no status and no other sign gives kDownloadNoServer.
    if (httpStatus != 0 && httpStatus != 200)
        return kDownloadBadStatus;
    if ((m_downloadTimeout && m_downloadTimeout->isTimeout()) || reply->error() == QNetworkReply::TimeoutError)
        return kDownloadTimedOut;
    if (m_downloadReceiver && m_downloadReceiver->sinkFailed())
        return kDownloadNotWritable;
    if (m_downloadReceiver && (m_downloadReceiver->isTooLarge() || m_downloadReceiver->isEncoded()))
        return kDownloadUnreadable;
    return kDownloadNoServer;
}

void WordlibNetworker::OnDownloadWordlibDone(QNetworkReply* reply)
{
    // Any reply other than the current download's is ignored.
    if (!reply || reply != m_downloadReply)
        return;
    // Cleared first, so a second finished signal from the same reply is ignored; deleteLater is
    // used because this runs inside the reply's own signal.
    m_downloadReply.clear();
    reply->deleteLater();
    disconnect(reply, nullptr, this, nullptr);
    // Discarded unless committed below.
    const std::unique_ptr<AtomicFile> file = std::move(m_downloadFile);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Stored on success as well, for LastDownloadHttpStatus.
    m_downloadHttpStatus = status.toInt();
    Utils::WriteLogToFile(QStringLiteral("download attribute code is %1").arg(status.toInt()));
    if (!status.isValid() || reply->error() != QNetworkReply::NoError || !file) {
        Utils::WriteLogToFile(
            QStringLiteral("statusCode is %1 ,replyError is:%2").arg(status.toInt()).arg(int(reply->error())));
        const DownloadFailure failure = FailureOf(reply, m_downloadHttpStatus);
        // A write failure with the file still at hand reports that file's own reason.
        if (failure == kDownloadNotWritable && file)
            FailUnwritable(*file);
        else
            Fail(failure);
        return;
    }
    // Checked before the file takes its name, so a wrong download never
    // lies where the page takes libraries from.
    bool digestMatches = true;
    // The check runs on the temporary path before the rename. digestMatches records whether the
    // digest or something else refused the commit.
    file->setCheck([&](const QString& temp) { return digestMatches = VerifyMD5(temp); });
    if (!file->commit()) {
        if (!digestMatches) {
            Utils::WriteLogToFile(QStringLiteral("verifyMd5 error"));
            qDebug() << "MD5值校验错误！";
            Fail(kDownloadMd5Mismatch);
        } else {
            Utils::WriteLogToFile(QStringLiteral("open file error:%1").arg(file->targetPath()));
            qDebug() << "fileName: " << file->targetPath() << " errorInfo: " << file->errorString();
            FailUnwritable(*file);
        }
        return;
    }
    Utils::WriteLogToFile(QStringLiteral("download succeed"));
    // 0 reports success; it is emitted directly, since this already runs from the event loop.
    SendSignal(0);
}

void WordlibNetworker::Fail(DownloadFailure failure, bool later)
{
    m_downloadFailure = failure;
    if (later)
        SendSignalLater(1);
    else
        SendSignal(1);
}

// The user is told which folder or file would not take the library and
// why, as the imports tell it.
void WordlibNetworker::FailUnwritable(const WorkDir& work, bool later)
{
    QString dir = work.path();
    // The folder named to the user is path() with its last character dropped.
    dir.chop(1);
    m_downloadWriteReason =
        QStringLiteral("没有可用的临时文件夹，%1").arg(CoreReasonText::Work(work.reason(), work.unsafety(), dir));
    Fail(kDownloadNotWritable, later);
}

void WordlibNetworker::FailUnwritable(const AtomicFile& file, bool later)
{
    // A write the disk refused during the transfer leaves no reason of the
    // file's own until its commit, which never comes.
    const QString path = file.reasonPath().isEmpty() ? file.targetPath() : file.reasonPath();
    // A file that gives no reason is reported as one that could not be written.
    m_downloadWriteReason = file.reason() == AtomicFile::Reason::None
        ? CoreReasonText::Replace(AtomicFile::Reason::CannotWrite, path)
        : CoreReasonText::Replace(file.reason(), path);
    Fail(kDownloadNotWritable, later);
}

bool WordlibNetworker::VerifyMD5(const QString& path) const
{
    const QString file = path.isEmpty() ? DownloadedFilePath(m_currentDownload.fileName) : path;
    const QString local = Utils::GetFileMD5(file);
    Utils::WriteLogToFile(QStringLiteral("localmd5:%1,servermd5:%2").arg(local, m_currentDownload.md5));
    // An unreadable file yields an empty digest, which never matches, not even an empty MD5 in the
    // list.
    return !local.isEmpty() && local == m_currentDownload.md5;
}

void WordlibNetworker::SendSignal(int code)
{
    emit WordlibDownloadDone(code);
}

void WordlibNetworker::SendSignalLater(int code)
{
    // The lambda runs on a later pass of this object's event loop.
    QMetaObject::invokeMethod(this, [this, code] { SendSignal(code); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- delete

void WordlibNetworker::ClearUserWordlib(const QString& loginId)
{
    QNetworkRequest request;
    // Without a request, the failure is signalled at once on the calling thread.
    if (!GenerateRequest(QLatin1String(kDeletePath), request)) {
        Utils::WriteLogToFile(QStringLiteral("delete of the server's user library not sent: no server address"));
        emit ClearUserWordlibDone(false);
        return;
    }
    request.setSslConfiguration(Utils::GetQsslConfig());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(ServerRequest::Limit(kStallTimeoutMs));
    // For example, loginId "a b" with OS index 2 gives "loginId=a%20b&fromos=2".
    const QByteArray body = QByteArrayLiteral("loginId=") + QUrl::toPercentEncoding(loginId)
        + QByteArrayLiteral("&fromos=") + QByteArray::number(Utils::GetOSTypeIndex());
    // Off the GUI thread, so that the program's end can wait for it without
    // running its own event loop.
    m_clears.erase(std::remove_if(m_clears.begin(), m_clears.end(),
                                  [](const QFuture<bool>& clear) { return clear.isFinished(); }),
                   m_clears.end());
    // The request and the body are copied into the task, which outlives this call.
    const QFuture<bool> clear = QtConcurrent::run([request, body] { return SendDelete(request, body); });
    // After the finished deletes are pruned just above, m_clears holds only the pending ones;
    // IsClearingUserWordlib polls it.
    m_clears.push_back(clear);
    auto* watcher = new QFutureWatcher<bool>(this);
    // The result reaches this object's thread through the watcher, which is deleted once it has
    // been read.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        emit ClearUserWordlibDone(watcher->result());
    });
    // The future is set after the connect, so the finished signal cannot be missed.
    watcher->setFuture(clear);
}

bool WordlibNetworker::IsClearingUserWordlib() const
{
    return std::any_of(m_clears.cbegin(), m_clears.cend(), [](const QFuture<bool>& clear) { return !clear.isFinished(); });
}

bool WordlibNetworker::SendDelete(const QNetworkRequest& request, const QByteArray& body)
{
    // A local manager, because a QNetworkAccessManager belongs to the thread that creates it, here
    // the pool thread.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(ReplyReceiver::Unencoded(request), body);
    // The answer is an envelope: read like every other, never beyond its
    // bound in size or time, so an endless one ends as a failure.
    auto* receiver = new ReplyReceiver(reply, ServerRequest::kEnvelopeBytes);
    auto* timeout = new QReplyTimeout(reply, ServerRequest::Limit(kClearTimeoutMs));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is entered only if the reply has not finished yet; a finished reply would not
    // signal again.
    if (!reply->isFinished())
        loop.exec();
    const bool deleted = ClearAnswered(reply, *receiver, *timeout);
    delete reply;
    return deleted;
}

bool WordlibNetworker::ClearAnswered(QNetworkReply* reply, const ReplyReceiver& receiver,
                                     const QReplyTimeout& timeout)
{
    QString why;
    // Timeout, size, encoding and network error are checked in that order, and only an answer that
    // passes all four is parsed.
    if (timeout.isTimeout())
        why = QStringLiteral("no whole answer within %1 ms").arg(ServerRequest::Limit(kClearTimeoutMs));
    else if (receiver.isTooLarge())
        why = QStringLiteral("an answer of more than %1 bytes").arg(ServerRequest::kEnvelopeBytes);
    else if (receiver.isEncoded())
        why = QStringLiteral("an encoded answer");
    else if (reply->error() != QNetworkReply::NoError)
        why = QStringLiteral("%1 (%2)").arg(int(reply->error())).arg(reply->errorString());
    if (why.isEmpty()) {
        QJsonValue result;
        // Only the envelope's success code counts as deleted; any other code is logged.
        const int code = ParseEnvelope(reply->readAll(), result);
        if (code == kSuccess) {
            Utils::WriteLogToFile(QStringLiteral("server's user library deleted"));
            return true;
        }
        why = QStringLiteral("answer code %1").arg(code);
    }
    Utils::WriteLogToFile(QStringLiteral("delete of the server's user library failed: %1").arg(why));
    return false;
}
