/*
 * Uploads the local user word library to the server on a timer, after asking the input engine to
 * save it first. A round starts in UploadWordlib, which marks the uploader busy, sends
 * "saveUserWordlib" and arms the single-shot m_saveWait. AfterSavedUserWordlib then passes the
 * round through gates before DoHttp sends the library: input today, a regular library file, a
 * server MD5 that differs, a positive word count in the header, and a successful MD5 query. The
 * round ends through SetStatusUnWorkingAndNodownlod, which frees the file and form, clears the
 * busy flag and starts the repeating timer the first time; SetStatusUnWorking also emits Done.
 * When a logged-in user's server copy was last written by another client, nothing is sent and the
 * static isUesrwordlibDownload is set instead.
 */
#include "userwordlibuploader.h"

#include "config.h"
#include "formpart.h"
#include "configbus.h"
#include "errorcodemap.h"
#include "networkhandler.h"
#include "regularfile.h"
#include "serverrequest.h"
#include "settingsreader.h"
#include "taskinterval.h"
#include "tasklog.h"
#include "utils.h"
#include "wordlibvalidity.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <exception>

// Set to true in place of an upload when the server's copy differs from the local one and was last
// written by another client id.
bool UserWordlibUploader::isUesrwordlibDownload = false;

namespace {

// Limit for the GET that reads the server's MD5 and client id; a timeout counts as a failed query
// and ends the round with Done.
const int kMd5QueryTimeoutMs = 20000;
// The upload had no limit of its own; a stalled one still ends.
const int kUploadTimeoutMs = 0;

} // namespace

UserWordlibUploader::UserWordlibUploader(QObject* parent)
    : QObject(parent)
{
    Init();
}

// Releases whatever a round may still hold: the library file, a form not yet handed to a reply,
// and the repeating timer, which has no parent.
UserWordlibUploader::~UserWordlibUploader()
{
    CloseUserWordlib();
    delete m_multipart;
    delete m_timer;
}

// m_saveWait fires once per round, giving the engine time to write the library before it is read;
// the interval is read here once, and StartTimer uses that value.
void UserWordlibUploader::Init()
{
    m_manager = new QNetworkAccessManager(this);
    m_saveWait.setSingleShot(true);
    connect(&m_saveWait, &QTimer::timeout, this, &UserWordlibUploader::AfterSavedUserWordlib);
    SetUploadUserWorlibInterval();
}

void UserWordlibUploader::SetUploadUserWorlibInterval()
{
    const int minutes = TaskInterval::ReadMinutes(TaskInterval::kWordlibTasks);
    m_interval = quint32(TaskInterval::ToMilliseconds(minutes));
}

void UserWordlibUploader::Start()
{
    UploadWordlib();
}

void UserWordlibUploader::OnTimeUp()
{
    UploadWordlib();
}

// A missing account/userWordLib key reads as 1, so automatic upload is on unless the setting is 0.
bool UserWordlibUploader::IsAutoUploadUserWordlib()
{
    SettingsReader settings(Config::configFilePath());
    return settings->value(QStringLiteral("account/userWordLib"), 1).toInt() != 0;
}

QString UserWordlibUploader::GetUserWordlibPath()
{
    const QString id = Config::GetLoginId();
    const QString dir = Config::configDirPath() + QStringLiteral("wordlib/");
    // Example: login id "abc" gives <config dir>wordlib/abc/user.uwl; with no login the library
    // sits directly in wordlib/.
    return id.isEmpty() ? dir + QStringLiteral("user.uwl") : dir + id + QStringLiteral("/user.uwl");
}

void UserWordlibUploader::WriteLogToFile(const QString& text)
{
    TaskLog::Write(QString::fromLatin1(TaskLog::kUserWordlibUpdate), text);
}

QString UserWordlibUploader::GetUploadUrl()
{
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/customupload");
    Utils::AddSystemExtraParamer(url, 1);
    return url;
}

QString UserWordlibUploader::GetUserWordlibMd5Url()
{
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/customdownload")
                  + QStringLiteral("?loginid=") + ServerRequest::Encoded(m_loginId) + QStringLiteral("&clientid=")
                  + ServerRequest::Encoded(m_clientId);
    Utils::AddSystemExtraParamer(url, 1);
    return url;
}

void UserWordlibUploader::UploadWordlib()
{
    // While a round is waiting on the save or the upload, further calls from Start or the timer do
    // nothing, so rounds never overlap.
    if (IsWorking())
        return;
    SetStatusWorking();
    // The read does not wait on any answer from the engine, only on m_saveWaitMs passing.
    if (ConfigBus* bus = ConfigBus::instance())
        bus->valueChanged(QStringLiteral("saveUserWordlib"), QString());
    m_saveWait.start(m_saveWaitMs);
}

void UserWordlibUploader::AfterSavedUserWordlib()
{
    // No input today means nothing new to send, so the round ends quietly without Done.
    if (Config::GetTodayInputCount() < 1) {
        SetStatusUnWorkingAndNodownlod();
        return;
    }
    // m_file only carries the path through the round; CloseUserWordlib frees it when the status
    // resets.
    m_file = new QFile(GetUserWordlibPath());
    // Only a regular file is read from here on (never waited on).
    const RegularFile::Found found = RegularFile(m_file->fileName()).found();
    // A missing library ends the round with Done; a path that exists but is not a regular file is
    // also logged.
    if (found != RegularFile::Found::File) {
        qDebug() << "打开用户词库失败 或 用户词库不存在！";
        if (found == RegularFile::Found::NotRegular)
            WriteLogToFile(RegularFile::Why(found, m_file->fileName()));
        SetStatusUnWorking();
        return;
    }
    // Code 0 means the server's MD5 already equals the local file, so there is nothing to send; a
    // header word count of zero or less also stops the round. Both exits skip Done.
    if (CompareLocalUserWordlibWithServer() == 0 || !AnalysisUwl(m_file->fileName(), m_wordCount)) {
        SetStatusUnWorkingAndNodownlod();
        return;
    }
    QString md5, clientId;
    // This second query supplies the client id that last wrote the server's copy; if it fails, the
    // round ends with Done.
    if (!GetUserWordlibMd5(md5, clientId)) {
        SetStatusUnWorking();
        return;
    }
    if (Utils::GetFileMD5(m_file->fileName()).toLower() == md5) {
        SetStatusUnWorkingAndNodownlod();
        return;
    }
    // Upload when nobody is logged in or this client wrote the server's copy. Otherwise the server
    // holds another machine's words, so the round flags a download rather than overwriting them.
    if (m_loginId.isEmpty() || clientId == m_clientId) {
        DoHttp();
        return;
    }
    isUesrwordlibDownload = true;
    SetStatusUnWorking();
}

// Returns 3 when the library is missing, 1 when the query fails, 2 when the server has no MD5, 0
// when it matches the local file, 4 when it differs and 5 on an exception; the caller stops only
// on 0.
int UserWordlibUploader::CompareLocalUserWordlibWithServer()
{
    try {
        const QString path = GetUserWordlibPath();
        if (!QFileInfo::exists(path)) {
            WriteLogToFile(QStringLiteral("when compare user wordlib md5 local user.uwl doesn't exist"));
            return 3;
        }
        WriteLogToFile(QStringLiteral("when compare user wordlib md5 local user.uwl  exist"));
        const QString loginId = Config::GetLoginId();
        const QString clientId = Utils::GethostMac();
        QString md5, addr, lastClient;
        NetworkHandler handler;
        // Without a login, the MAC address stands in as the login id, as it does in the upload
        // form.
        const int code = handler.GetCurrentUserUserwordlibMD5(loginId.isEmpty() ? clientId : loginId, clientId, md5,
                                                              addr, lastClient);
        if (code != 0) {
            WriteLogToFile(QStringLiteral("get server user wordlib md5 error:%1:%2").arg(code).arg(Errorcode_Map.value(code)));
            return 1;
        }
        if (md5.isEmpty()) {
            WriteLogToFile(QStringLiteral("server user wordlib md5 is empty"));
            return 2;
        }
        if (md5 == Utils::GetFileMD5(path)) {
            WriteLogToFile(QStringLiteral("user.wordlib server md5 is same with local file md5"));
            return 0;
        }
        return 4;
    } catch (const std::exception& e) {
        WriteLogToFile(QStringLiteral("%1 throw exception:%2")
                           .arg(QStringLiteral("CompareLocalUserWordlibWithServer"), QString::fromLocal8Bit(e.what())));
        return 5;
    }
}

// Reads the 32-bit little-endian word count at byte 68 of the 72-byte header; bytes 10 00 00 00
// there give 16. A shorter file fails. A count with the top bit set becomes negative after the int
// cast and fails too.
bool UserWordlibUploader::AnalysisUwl(const QString& path, int& wordCount)
{
    QFile file;
    if (!RegularFile(path).open(file))
        return false;
    const QByteArray header = file.read(72);
    if (header.size() < 72)
        return false;
    const uchar* p = reinterpret_cast<const uchar*>(header.constData()) + 68;
    wordCount = int(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
    return wordCount > 0;
}

// Fills md5 and clientId only on success, which needs the reply's code to be the string "200" and
// newinfo to carry both fields non-empty; a code sent as a JSON number reads as empty and fails.
bool UserWordlibUploader::GetUserWordlibMd5(QString& md5, QString& clientId)
{
    QNetworkRequest request{QUrl(GetUserWordlibMd5Url())};
    request.setSslConfiguration(Utils::GetQsslConfig());
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    const ServerRequest::Outcome outcome = ServerRequest::Get(
        request, kMd5QueryTimeoutMs, [&](QNetworkReply* reply) { body = reply->readAll(); }, &error);
    if (outcome == ServerRequest::Outcome::TimedOut) {
        qDebug() << "get server UserWordlibMd5 timeout";
        return false;
    }
    if (outcome == ServerRequest::Outcome::NetworkError) {
        qDebug() << "get server UserWordlibMd5 fail! return error:" << error;
        return false;
    }
    qDebug() << "get server UserWordlibMd5 succeed";
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonObject info = root.value(QStringLiteral("newinfo")).toObject();
    const QString m = info.value(QStringLiteral("md5")).toString();
    const QString c = info.value(QStringLiteral("clientid")).toString();
    if (root.value(QStringLiteral("code")).toString() != QLatin1String("200") || m.isEmpty() || c.isEmpty())
        return false;
    md5 = m;
    clientId = c;
    return true;
}

void UserWordlibUploader::DoHttp()
{
    // Nothing damaged leaves the machine, and what is sent is what was
    // judged: the library is read once, tested, and those bytes go.
    const WordlibValidity::Reading library = WordlibValidity::Read(m_file->fileName());
    if (library.result != WordlibValidity::Valid) {
        WriteLogToFile(library.result == WordlibValidity::Undecided
                           ? QStringLiteral("user.uwl could not be read, nothing uploaded")
                           : QStringLiteral("user.uwl fails the validity test, nothing uploaded"));
        SetStatusUnWorking();
        return;
    }
    // Drops a form left from an earlier round before building a new one.
    delete m_multipart;
    m_multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"dict\";filename=\"user.uwl\""));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    filePart.setBody(library.bytes);
    m_multipart->append(filePart);
    const QString loginId = Config::GetLoginId();
    // loginid falls back to the MAC address, while clientid is always the MAC, matching the ids
    // used in CompareLocalUserWordlibWithServer.
    m_multipart->append(FormPart::Text("loginid", (loginId.isEmpty() ? Utils::GethostMac() : loginId).toUtf8()));
    // m_wordCount comes from the header read by AfterSavedUserWordlib.
    m_multipart->append(FormPart::Text("wordCount", QByteArray::number(m_wordCount)));
    m_multipart->append(FormPart::Text("clientid", Utils::GethostMac().toUtf8()));
    m_multipart->append(FormPart::Text("fromos", QByteArray::number(Utils::GetOSTypeIndex())));

    QNetworkRequest request{QUrl(GetUploadUrl())};
    request.setSslConfiguration(Utils::GetQsslConfig());
    qDebug() << "post the upload request!";
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    m_errorText.clear();
    const ServerRequest::Outcome outcome = ServerRequest::Exchange(
        request, kUploadTimeoutMs,
        ServerRequest::NotingErrorText(
            [this](QNetworkAccessManager& manager, const QNetworkRequest& r) { return PostUpload(manager, r); },
            &m_errorText),
        [this](QNetworkReply* reply) { OnUploadDone(reply); }, &error);
    // A timeout is reported as TimeoutError; any other failure passes on the error the exchange
    // recorded.
    if (outcome != ServerRequest::Outcome::Finished)
        UploadError(outcome == ServerRequest::Outcome::TimedOut ? QNetworkReply::TimeoutError : error);
}

QNetworkReply* UserWordlibUploader::PostUpload(QNetworkAccessManager& manager, const QNetworkRequest& request)
{
    QNetworkReply* reply = manager.post(request, m_multipart);
    // The reply reads the body until it is gone, which is after the cycle
    // has ended: the body goes with it.
    m_multipart->setParent(reply);
    // Cleared so that the destructor and SetStatusUnWorkingAndNodownlod do not delete the form the
    // reply now owns.
    m_multipart = nullptr;
    return reply;
}

// Logs the HTTP status, when there is one, and the server's message, then ends the round with
// Done; a null reply still ends the round.
void UserWordlibUploader::OnUploadDone(QNetworkReply* reply)
{
    if (reply) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            qDebug() << "Upload User Wordlib Status Code: " << status.toInt();
        ParseUploadFeedBack(reply->readAll());
    }
    SetStatusUnWorking();
}

void UserWordlibUploader::UploadError(QNetworkReply::NetworkError error_code)
{
    // The reply's own words say more than its code; the code stands in only
    // where no reply said anything.
    if (m_errorText.isEmpty())
        qDebug() << "upload user wordlib error:" << error_code;
    else
        qDebug().noquote() << m_errorText;
    SetStatusUnWorking();
}

// The code is read through toVariant, so a number counts as well as a string; returns true only
// when code and message are both present.
bool UserWordlibUploader::ParseUploadFeedBack(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qDebug() << "Parse Upload User Wordlib Feedback Error";
        return false;
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("code")).toVariant().toString().isEmpty()) {
        qDebug() << "Parse Upload User Wordlib Feedback [code] Error";
        return false;
    }
    const QString message = root.value(QStringLiteral("message")).toString();
    if (message.isEmpty()) {
        qDebug() << "Parse Upload User Wordlib Feedback [message] Error";
        return false;
    }
    qDebug() << ("Upload User Wordlib Feedback Message [ " + message + " ] ");
    return true;
}

void UserWordlibUploader::StartTimer()
{
    // Created once, at the end of the first round; it repeats from then on, and later rounds come
    // from it.
    if (m_timer)
        return;
    m_timer = new QTimer();
    connect(m_timer, &QTimer::timeout, this, &UserWordlibUploader::OnTimeUp);
    // QTimer takes an int, so an interval above 2^31-1 ms is cut to that value.
    m_timer->start(int(qMin<quint32>(m_interval, 0x7fffffff)));
}

void UserWordlibUploader::SetStatusWorking()
{
    m_working.storeRelease(1);
}

void UserWordlibUploader::CloseUserWordlib()
{
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
}

// Resets after a round: drops the file and any form not handed to a reply, clears the busy flag
// and makes sure the repeating timer runs, all without emitting Done.
void UserWordlibUploader::SetStatusUnWorkingAndNodownlod()
{
    CloseUserWordlib();
    delete m_multipart;
    m_multipart = nullptr;
    m_working.storeRelease(0);
    StartTimer();
}

// Performs the same reset, then emits Done for listeners waiting on the round's end.
void UserWordlibUploader::SetStatusUnWorking()
{
    SetStatusUnWorkingAndNodownlod();
    emit Done();
}
