/*
 * Carries the settings tool's requests to its server and reads the answers. A request is built
 * from the configured domain and a path, given a TLS configuration, and sent through Exchange,
 * which waits on ServerRequest::Exchange and turns its outcome into one int code. Each caller
 * passes a reader for the reply: ParserRequestReply and ParserRequestReplyStr unwrap the server's
 * envelope, and codeOnlyAnswer reads a bare "code". Form posts, multipart uploads (files streamed
 * from disk, or bytes in memory) and the version check share that path, while getTmpFile downloads
 * a library into a held file beside its target. One instance serves the process through
 * Instance().
 */
#include "networkhandler.h"

#include "config.h"
#include "leftoversweep.h"
#include "regularfile.h"
#include "serverrequest.h"
#include "settingsreader.h"
#include "tempfilelock.h"
#include "utils.h"
#include "wordlibvalidity.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkConfigurationManager>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QUrl>

#include <exception>
#include <memory>

namespace {

// The version check's parameters use the same encoding as ServerRequest's own requests.
QString percentEncoded(const QString& value)
{
    return ServerRequest::Encoded(value);
}

// Reads DER certificates; a file that cannot be opened gives an empty list.
QList<QSslCertificate> certificatesFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Der);
}

} // namespace

NetworkHandler::NetworkHandler(QObject* parent)
    : QObject(parent)
{
}

NetworkHandler::~NetworkHandler() = default;

// Made on the first call, with no parent, and never deleted, so every caller shares one object and
// its m_reachable.
NetworkHandler* NetworkHandler::Instance()
{
    static NetworkHandler* const instance = new NetworkHandler(nullptr);
    return instance;
}

// ---------------------------------------------------------------- requests

bool NetworkHandler::GetRequesetHeader(QString& header)
{
    // Never fails: the header is the configured domain as text, and GenerateRequest puts the path
    // after it.
    header = Config::Instance()->domain().toString();
    return true;
}

bool NetworkHandler::GenerateRequest(QString path, QNetworkRequest& request)
{
    QString header;
    if (!GetRequesetHeader(header))
        return false;
    // The parameters are looked for in the path only: the server address is
    // joined afterwards.
    Utils::AddSystemExtraParamer(path, OP_TYPE_USER);
    // The domain and the path are joined as text and parsed leniently into one URL.
    request = QNetworkRequest(QUrl(header + path, QUrl::TolerantMode));
    return true;
}

bool NetworkHandler::SetSSlConfigToRequest(QNetworkRequest& request, const QString& certPath)
{
    // The shared set-up (TLS 1.2 or later, peer verified, product CA) is the
    // base of both forms; it also makes the product CA resource readable.
    if (certPath.isEmpty()) {
        // With no certificate file the request trusts the shared set-up together with the system's
        // CAs.
        request.setSslConfiguration(Utils::GetQsslConfigWithSystemCas());
        return true;
    }
    // A missing certificate file stops the request here; callers report it as kNoCertificate and
    // send nothing.
    if (!QFileInfo::exists(certPath))
        return false;
    QSslConfiguration config = Utils::GetQsslConfig();
    // The file's certificates become the whole CA list, so the server must chain to one of them.
    config.setCaCertificates(certificatesFromFile(certPath));
    request.setSslConfiguration(config);
    return true;
}

// ---------------------------------------------------------------- envelope

int NetworkHandler::ParseEnvelope(const QByteArray& body, QJsonValue& result)
{
    return ServerRequest::ParseEnvelope(body, result);
}

int NetworkHandler::ParserRequestReply(QNetworkReply* reply, const QString& label, QJsonObject& result)
{
    // A parsed "result" is never undefined, so undefined means "none given".
    QJsonValue value(QJsonValue::Undefined);
    // The caller's object is overwritten only on kSuccess with a result actually given; on any
    // other code it keeps what it held.
    const int code = ParserRequestReplyStr(reply, label, value);
    if (code == kSuccess && !value.isUndefined())
        result = value.toObject();
    return code;
}

int NetworkHandler::ParserRequestReplyStr(QNetworkReply* reply, const QString& label, QJsonValue& result)
{
    Q_UNUSED(label);
    QJsonValue value = result;
    const int code = ParseEnvelope(reply->readAll(), value);
    // A network or HTTP error wins only when the body carried no server code of its own (success,
    // not JSON, no envelope). A server error code inside a readable envelope is returned instead,
    // even on an error status. When the error wins, `result` is left untouched.
    const QNetworkReply::NetworkError statusError = reply->error();
    if (statusError != QNetworkReply::NoError
        && (code == kSuccess || code == kNotJson || code == kBadEnvelope))
        return int(statusError);
    result = value;
    return code;
}

// ---------------------------------------------------------------- the wait

int NetworkHandler::Exchange(const QNetworkRequest& request, int timeoutMs,
                             const std::function<int(QNetworkReply*)>& read, const SendFunction& send,
                             HttpErrors httpErrors)
{
    int result = kSuccess;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Without a send function of the caller's the request goes out as a GET.
    const ServerRequest::Send get = [](QNetworkAccessManager& manager, const QNetworkRequest& r) { return manager.get(r); };
    // The reader's code counts only when the exchange finished; a timeout gives kTimedOut, a
    // network failure the reply's error number, and an unstored answer kNotStored.
    switch (ServerRequest::Exchange(request, timeoutMs, send ? send : get,
                                    [&](QNetworkReply* reply) { result = read(reply); }, &error, httpErrors)) {
    case ServerRequest::Outcome::TimedOut:
        return kTimedOut;
    case ServerRequest::Outcome::NetworkError:
        return int(error);
    case ServerRequest::Outcome::NotStored:
        return kNotStored;
    case ServerRequest::Outcome::Finished:
        break;
    }
    return result;
}

int NetworkHandler::SendGet(const QString& path, const QString& certPath, int timeoutMs,
                            const std::function<int(QNetworkReply*)>& read, HttpErrors httpErrors)
{
    QNetworkRequest request;
    // A request that cannot be built, or whose certificate file is missing, is never sent.
    if (!GenerateRequest(path, request))
        return kRequestNotBuilt;
    if (!SetSSlConfigToRequest(request, certPath))
        return kNoCertificate;
    return Exchange(request, timeoutMs, read, {}, httpErrors);
}

int NetworkHandler::GetEnvelope(const QString& path, const QString& certPath, const QString& label,
                                QJsonObject& result, int timeoutMs)
{
    return SendGet(
        path, certPath, timeoutMs, [&](QNetworkReply* reply) { return ParserRequestReply(reply, label, result); },
        HttpErrors::AreReplies);
}

int NetworkHandler::GetEnvelopeValue(const QString& path, const QString& certPath, const QString& label,
                                     QJsonValue& result, int timeoutMs)
{
    return SendGet(
        path, certPath, timeoutMs, [&](QNetworkReply* reply) { return ParserRequestReplyStr(reply, label, result); },
        HttpErrors::AreReplies);
}

// ---------------------------------------------------------------- version check

QString NetworkHandler::GetVersionCheckUrl()
{
    // Missing keys in the updater file give empty strings, which still go out as empty parameters.
    SettingsReader package(Config::GetUpdaterIniPath());
    const QString version = package->value(QStringLiteral("package_info/version"), QString()).toString();
    const QString cpu = package->value(QStringLiteral("package_info/cpu_type"), QString()).toString();
    const QString os = package->value(QStringLiteral("package_info/os_type"), QString()).toString();

    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/manuapi/v1/update")
        + QStringLiteral("?version=") + percentEncoded(version)
        + QStringLiteral("&os=") + percentEncoded(os)
        + QStringLiteral("&cpu=") + percentEncoded(cpu)
        + QStringLiteral("&frame=fcitx")
        + QStringLiteral("&optype=") + QString::number(int(OP_TYPE_USER));
    // The common parameters are appended to the finished URL, query included.
    Utils::AddSystemExtraParamer(url, OP_TYPE_USER);
    return url;
}

int NetworkHandler::CheckNewVersion(bool& update, QString& version)
{
    // Any standard exception during the check becomes kVersionNoResult.
    try {
        QNetworkRequest request(QUrl(GetVersionCheckUrl(), QUrl::TolerantMode));
        // Only the shared set-up is trusted here, without the system's CAs that
        // SetSSlConfigToRequest adds for an empty path.
        request.setSslConfiguration(Utils::GetQsslConfig());

        // The reading's own outcome, kept apart from the network error values
        // that share the same small numbers.
        int readOutcome = -1;
        QJsonObject answer;
        const int outcome = Exchange(request, kRequestTimeoutMs, [&](QNetworkReply* reply) {
            // A reply without an HTTP status got no answer from the server, even though the
            // exchange finished.
            if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                readOutcome = kVersionNoAnswer;
                // The reader always gives Exchange 0; its real finding goes into readOutcome.
                return 0;
            }
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
            readOutcome = error.error == QJsonParseError::NoError ? int(kVersionAnswerRead) : int(kVersionNotJson);
            answer = document.object();
            return 0;
        });
        // The timeout is checked first; any other failed exchange never ran the reader, leaves
        // readOutcome at -1, and is reported as kVersionNoAnswer.
        if (outcome == kTimedOut)
            return kVersionTimedOut;
        if (readOutcome < 0)
            return kVersionNoAnswer;
        if (readOutcome != kVersionAnswerRead)
            return readOutcome;
        // The answer's "code" is not consulted: a "result" is the answer.
        if (!answer.contains(QLatin1String("result")))
            return kVersionNoResult;
        const QJsonObject result = answer.value(QLatin1String("result")).toObject();
        // `update` is only ever set to true, never cleared, and only for the string "true": a JSON
        // boolean true reads as empty text here and does not count.
        if (result.contains(QLatin1String("update"))
            && result.value(QLatin1String("update")).toString() == QLatin1String("true"))
            update = true;
        // `version` keeps the caller's value when the answer names none.
        if (result.contains(QLatin1String("version")))
            version = result.value(QLatin1String("version")).toString();
        return kVersionAnswerRead;
    } catch (const std::exception& e) {
        qDebug() << "check the version throw exception" << e.what();
        return kVersionNoResult;
    }
}

// ---------------------------------------------------------------- reachability

bool NetworkHandler::canVisitWeb()
{
    return true;
}

void NetworkHandler::onLookupHost(QHostInfo hostInfo)
{
    // Any lookup error counts as unreachable; the result is kept and announced.
    m_reachable = hostInfo.error() == QHostInfo::NoError;
    emit networkStatusResult(m_reachable);
}

// ---------------------------------------------------------------- form bodies

QByteArray NetworkHandler::FormBody(const FormFields& fields)
{
    // Fields are joined in order with '&'; only values are percent-encoded. For example, {"a","x
    // y"},{"b","1"} gives "a=x%20y&b=1".
    QByteArray body;
    for (const auto& field : fields) {
        if (!body.isEmpty())
            body += '&';
        body += field.first.toUtf8() + '=' + QUrl::toPercentEncoding(field.second);
    }
    return body;
}

QString NetworkHandler::PasswordDigest(const QString& password)
{
    // The lower-case hex text of the MD5 digest of the password's UTF-8 bytes.
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

NetworkHandler::FormFields NetworkHandler::ChangePasswordForm(const QString& loginId, const QString& oldPassword,
                                                          const QString& newPassword)
{
    // Both passwords travel as digests, never as typed.
    return {{QStringLiteral("loginid"), loginId},
            {QStringLiteral("oldPassword"), PasswordDigest(oldPassword)},
            {QStringLiteral("newPassword"), PasswordDigest(newPassword)},
            {QStringLiteral("fromos"), QString::number(Utils::GetOSTypeIndex())}};
}

void NetworkHandler::SetFormContentType(QNetworkRequest& request)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
}

int NetworkHandler::PostForm(QNetworkRequest request, const QByteArray& body, int timeoutMs,
                             const std::function<int(QNetworkReply*)>& read, HttpErrors httpErrors)
{
    // The request is a copy, so the caller's request keeps its own headers.
    SetFormContentType(request);
    // The body is captured by value, so it lives as long as the send function does.
    return Exchange(
        request, timeoutMs, read,
        [body](QNetworkAccessManager& manager, const QNetworkRequest& r) { return manager.post(r, body); },
        httpErrors);
}

int NetworkHandler::GetRequest(const QNetworkRequest& request, int timeoutMs,
                               const std::function<int(QNetworkReply*)>& read, HttpErrors httpErrors)
{
    return Exchange(request, timeoutMs, read, {}, httpErrors);
}

// ---------------------------------------------------------------- further operations

namespace {

QString osNumber()
{
    return QString::number(Utils::GetOSTypeIndex());
}

QHttpPart textPart(const QString& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    part.setBody(value.toUtf8());
    return part;
}

// A file part's header. The file name is quoted text: a quote or backslash
// is escaped and a line break dropped, so no name can end the header or add
// fields of its own.
QHttpPart filePart(const QString& name, QString fileName)
{
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again. For example, a"b\c becomes a\"b\\c.
    fileName.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .remove(QLatin1Char('\r'))
        .remove(QLatin1Char('\n'));
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\";filename=\"%2\"").arg(name, fileName));
    return part;
}

// Adds a part streaming `path` under `fileName` (default: the file's own
// name); false when the file cannot be read, so that an upload never
// replaces the server's copy with nothing.
bool addFilePart(QHttpMultiPart* multiPart, const QString& name, const QString& path,
                 const QString& fileName = QString())
{
    // Never waited on: only a regular file goes up.
    auto* file = new QFile(multiPart);
    if (!RegularFile(path).open(*file))
        return false;
    // Only a null name means the file's own name; an empty but non-null name is sent empty.
    QHttpPart part = filePart(name, fileName.isNull() ? QFileInfo(path).fileName() : fileName);
    part.setBodyDevice(file);
    multiPart->append(part);
    return true;
}

// The answers of the statistics and feedback uploads are read by "code"
// alone. A code that is neither decimal text nor a whole JSON number is no
// success either.
int codeOnlyAnswer(QNetworkReply* reply)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    // -2 when the body is not JSON, -3 when "code" is missing or no whole number, 0 for 200, any
    // other code as it is. For example, "200" and 200 both give 0, 200.5 gives -3, and 404 gives
    // 404.
    if (error.error != QJsonParseError::NoError)
        return -2;
    const QJsonValue code = document.object().value(QLatin1String("code"));
    bool isNumber = false;
    int number = code.toString().toInt(&isNumber, 10);
    if (code.isDouble()) {
        number = code.toInt();
        isNumber = double(number) == code.toDouble();
    }
    if (!isNumber)
        return -3;
    return number == 200 ? 0 : number;
}

// The multipart body lives exactly as long as the reply that sends it.
ServerRequest::Send postingMultipart(QHttpMultiPart* multiPart)
{
    return [multiPart](QNetworkAccessManager& manager, const QNetworkRequest& r) {
        // Handing the multipart to the reply means it is deleted with the reply and never before
        // the body is sent.
        QNetworkReply* reply = manager.post(r, multiPart);
        multiPart->setParent(reply);
        return reply;
    };
}

QString quoted(const QString& value)
{
    // Percent-encodes the whole value, '/' and '&' included, so it cannot break out of its query
    // parameter.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

int NetworkHandler::PostOperationForm(const QString& path, const FormFields& fields, int timeoutMs,
                                      const std::function<int(QNetworkReply*)>& read, HttpErrors httpErrors)
{
    // Form posts always trust the system's CAs (empty certificate path).
    QNetworkRequest request;
    if (!GenerateRequest(path, request))
        return kRequestNotBuilt;
    if (!SetSSlConfigToRequest(request, QString()))
        return kNoCertificate;
    return PostForm(request, FormBody(fields), timeoutMs, read, httpErrors);
}

int NetworkHandler::PostOperationMultipart(const QString& path, QHttpMultiPart* multiPart,
                                           const std::function<int(QNetworkReply*)>& read,
                                           const QString& certPath, HttpErrors httpErrors)
{
    QNetworkRequest request;
    // No reply will own the multipart now, so it is deleted here; a missing certificate file is
    // reported as kRequestNotBuilt too.
    if (!GenerateRequest(path, request) || !SetSSlConfigToRequest(request, certPath)) {
        delete multiPart;
        return kRequestNotBuilt;
    }
    return Exchange(request, kRequestTimeoutMs, read, postingMultipart(multiPart), httpErrors);
}

int NetworkHandler::AskForUpdate(const QString& path, const QString& label, int timeoutMs,
                                 const std::function<void(const QJsonObject&)>& onUpdate)
{
    QJsonObject result;
    const int code = GetEnvelope(path, QString(), label, result, timeoutMs);
    if (code != kSuccess)
        return code;
    // "false" gives 1 without calling `onUpdate`; "true" calls it and gives kSuccess; any other
    // value, or none, gives kSuccess without the call.
    const QString update = result.value(QLatin1String("update")).toString();
    if (update == QLatin1String("false"))
        return 1;
    if (update == QLatin1String("true"))
        onUpdate(result);
    return kSuccess;
}

int NetworkHandler::ChangeUserPassword(const QString& loginId, const QString& oldPassword,
                                       const QString& newPassword)
{
    return PostOperationForm(QStringLiteral("/manuapi/v1/user/changePassword"),
                             ChangePasswordForm(loginId, oldPassword, newPassword), kRequestTimeoutMs,
                             [this](QNetworkReply* reply) {
                                 QJsonObject result;
                                 return ParserRequestReply(reply, QStringLiteral("修改用户密码"), result);
                             },
                             HttpErrors::AreReplies);
}

int NetworkHandler::DownloadHighFrequencyWordlib(const QString& md5, const QString& name, QString& addr)
{
    // The MD5 and the name are percent-encoded before they go into the path.
    const QString path = QStringLiteral("/manuapi/v1/dict/highfrequency?[{md5:\"%1\",name:\"%2\"}]")
                             .arg(quoted(md5), quoted(name));
    return AskForUpdate(path, QStringLiteral("下载高频词库"), kRequestTimeoutMs, [&](const QJsonObject& result) {
        addr = result.value(QLatin1String("dicts")).toObject().value(QLatin1String("addr")).toString();
    });
}

int NetworkHandler::CheckSystemWordlib(const QString& md5, QString& id, QString& newMd5)
{
    const QString path = QStringLiteral("/manuapi/v1/dict/main?md5=%1&fromos=%2").arg(quoted(md5), osNumber());
    return AskForUpdate(path, QStringLiteral("检查系统词库"), kRequestTimeoutMs, [&](const QJsonObject& result) {
        id = result.value(QLatin1String("id")).toString();
        newMd5 = result.value(QLatin1String("md5")).toString();
    });
}

int NetworkHandler::GetSystemWordlibVersionInfo(const QString& md5, SystemWordlibInfoStru& info)
{
    const QString path = QStringLiteral("/manuapi/v1/dict/maindetail?md5=%1&fromos=%2").arg(quoted(md5), osNumber());
    QJsonObject result;
    const int code = GetEnvelope(path, QString(), QStringLiteral("获取系统词库信息"), result);
    if (code != kSuccess)
        return code;
    info.date = result.value(QLatin1String("date")).toString();
    info.name = result.value(QLatin1String("name")).toString();
    // "valid" and "date" are read as numbers; a value of another type reads as 0, and "date" is
    // read as text as well.
    info.valid = result.value(QLatin1String("valid")).toInt();
    info.dateValue = result.value(QLatin1String("date")).toInt();
    info.id = result.value(QLatin1String("id")).toString();
    return kSuccess;
}

int NetworkHandler::CheckCommonWordlib(const QString& md5, const QString& name, QString& addr)
{
    // The operating system goes inside "params" as its type text, so the
    // common parameters add no "fromos" of their own.
    const QString path = QStringLiteral("/manuapi/v1/dict/common?params=[{md5:\"%1\",name:\"%2\"}&fromos=%3]")
                             .arg(quoted(md5), quoted(name), quoted(Utils::GetOSType()));
    return AskForUpdate(path, QStringLiteral("检查控制台自定义词库"), 0, [&](const QJsonObject& result) {
        addr = result.value(QLatin1String("dicts")).toObject().value(QLatin1String("addr")).toString();
    });
}

int NetworkHandler::DownloadCutomPhraseFile(const QString& loginId, QString& time, bool& update, QString& addr)
{
    const FormFields fields{{QStringLiteral("loginid"), loginId},
                            {QStringLiteral("time"), QStringLiteral("-1")},
                            {QStringLiteral("fromos"), osNumber()}};
    QJsonObject result;
    const int code = PostOperationForm(QStringLiteral("/manuapi/v1/usercfg/getUserword"), fields, kRequestTimeoutMs,
                                       [&](QNetworkReply* reply) {
                                           return ParserRequestReply(reply, QStringLiteral("下载用户自定义短语"), result);
                                       },
                                       HttpErrors::AreReplies);
    if (code != kSuccess)
        return code;
    addr = result.value(QLatin1String("wordfileaddr")).toString();
    time = result.value(QLatin1String("time")).toString();
    // The update is true only when the answer has the string "true".
    update = result.value(QLatin1String("update")).toString() == QLatin1String("true");
    return kSuccess;
}

int NetworkHandler::UploadInputStatsCount(const QString& clientId, const QString& loginId, const QString& version,
                                          const QString& date, int inputCount)
{
    FormFields fields{{QStringLiteral("clientid"), clientId}};
    // The login field is left out entirely when nobody is logged in.
    if (!loginId.isEmpty())
        fields.append({QStringLiteral("loginid"), loginId});
    fields.append({QStringLiteral("version"), version});
    fields.append({QStringLiteral("inputcount"), QString::number(inputCount)});
    fields.append({QStringLiteral("date"), date});
    fields.append({QStringLiteral("fromos"), osNumber()});
    return PostOperationForm(QStringLiteral("/manuapi/v1/stat/notifyinputcount"), fields, kRequestTimeoutMs,
                             codeOnlyAnswer);
}

int NetworkHandler::GetSysWordlibIncreInfo(const QString& md5, QString& body)
{
    const QString path = QStringLiteral("/manuapi/v1/dict/mainincrement?md5=%1&fromos=%2").arg(quoted(md5), osNumber());
    // The whole reply body is handed back as text, unwrapped; the reader always reports success.
    return SendGet(path, QString(), kRequestTimeoutMs, [&](QNetworkReply* reply) {
        body = QString::fromUtf8(reply->readAll());
        return int(kSuccess);
    });
}

namespace {

// The parts shared by the two file uploads of a user's files.
QHttpMultiPart* userFileUpload(const QString& fileField, const QString& loginId, const QString& time,
                               const QString& filePath)
{
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // An unreadable file means no upload at all, so the server's copy is never replaced by an
    // empty part.
    if (!addFilePart(multiPart, fileField, filePath)) {
        delete multiPart;
        return nullptr;
    }
    multiPart->append(textPart(QStringLiteral("loginid"), loginId));
    multiPart->append(textPart(QStringLiteral("time"), time));
    multiPart->append(textPart(QStringLiteral("fromos"), osNumber()));
    return multiPart;
}

} // namespace

int NetworkHandler::UploadUserFile(const QString& path, const QString& fileField, const QString& label,
                                   const QString& loginId, const QString& time, const QString& filePath)
{
    QHttpMultiPart* multiPart = userFileUpload(fileField, loginId, time, filePath);
    if (!multiPart)
        return kRequestNotBuilt;
    return PostOperationMultipart(
        path, multiPart,
        [this, label](QNetworkReply* reply) {
            QJsonObject result;
            return ParserRequestReply(reply, label, result);
        },
        QString(), HttpErrors::AreReplies);
}

int NetworkHandler::UploadUserConfigFile(const QString& loginId, const QString& time, const QString& filePath)
{
    return UploadUserFile(QStringLiteral("/manuapi/v1/usercfg/uploadConfig"), QStringLiteral("configFile"),
                          QStringLiteral("上传用户配置文件"), loginId, time, filePath);
}

int NetworkHandler::UploadCustomPhraseFile(const QString& loginId, const QString& time, const QString& filePath)
{
    return UploadUserFile(QStringLiteral("/manuapi/v1/usercfg/uploadUserword"), QStringLiteral("wordFile"),
                          QStringLiteral("上传用户自定义短语"), loginId, time, filePath);
}

QHttpMultiPart* NetworkHandler::FeedbackBody(const FormFields& fields, const QList<FeedbackAttachment>& attachments)
{
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& field : fields)
        multiPart->append(textPart(field.first, field.second));
    const QString name = QStringLiteral("attachList");
    for (const FeedbackAttachment& attachment : attachments) {
        // An attachment without a path is sent from its in-memory bytes under its given name; one
        // with a path is streamed from the file.
        if (attachment.path.isEmpty()) {
            QHttpPart part = filePart(name, attachment.fileName);
            part.setBody(attachment.data);
            multiPart->append(part);
        } else if (!addFilePart(multiPart, name, attachment.path, attachment.fileName)) {
            delete multiPart;
            return nullptr;
        }
    }
    return multiPart;
}

int NetworkHandler::PostFeedback(QHttpMultiPart* body, const QString& certPath)
{
    if (!body)
        return kRequestNotBuilt;
    return PostOperationMultipart(QStringLiteral("/manuapi/v1/feedback/submitfeedback"), body, codeOnlyAnswer,
                                  certPath);
}

int NetworkHandler::UploadFeedbackInfo(const QString& version, const QString& clientId, const QString& loginId,
                                       const QString& title, const QString& content, const QString& type,
                                       const QStringList& filePaths)
{
    const FormFields fields{{QStringLiteral("version"), version}, {QStringLiteral("clientid"), clientId},
                            {QStringLiteral("loginid"), loginId}, {QStringLiteral("title"), title},
                            {QStringLiteral("content"), content}, {QStringLiteral("type"), type},
                            {QStringLiteral("fromos"), osNumber()}};
    QList<FeedbackAttachment> files;
    for (const QString& path : filePaths)
        files.append(FeedbackAttachment{QFileInfo(path).fileName(), path, {}});
    return PostFeedback(FeedbackBody(fields, files), QString());
}

bool NetworkHandler::IsNetworkConnected()
{
    try {
        // Qt 5 has no other way of asking the system whether it is online.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QNetworkConfigurationManager manager;
        return manager.isOnline();
        QT_WARNING_POP
    } catch (const std::exception& e) {
        qDebug() << e.what();
        return false;
    }
}

int NetworkHandler::UserAccountLogin(const QString&, const QString&)
{
    return 0;
}

int NetworkHandler::UserPhoneLogin(const QString&, const QString&)
{
    return 0;
}

int NetworkHandler::RegisterUserAccount(const QString&, const QString&)
{
    return 0;
}

int NetworkHandler::GetVerificationCode(const QString&)
{
    return 0;
}

int NetworkHandler::DownloadUserConfigFile(const QString&, QString&, bool&, QString&)
{
    return 0;
}

int NetworkHandler::DownloadFullSysWordlib(const QString&, const QString&, const QString&)
{
    return 0;
}

int NetworkHandler::get_profess_wordlib_list(QVector<WordlibListInfo>&)
{
    return 0;
}

// ---------------------------------------------------------------- the user's own word library

namespace {

const char kProductCertificate[] = ":/lumora_server.cer";

// The name after the only "=" of a Content-Disposition header; false when
// the header does not split into exactly two pieces there.
bool dispositionName(const QByteArray& header, QString* name)
{
    // The header is cut at its first NUL byte before it is decoded.
    const int nul = header.indexOf('\0');
    // For example, 'attachment; filename="a.bin"' splits into two pieces and gives a.bin; a header
    // with no '=' or with two of them gives false.
    const QStringList pieces = QString::fromUtf8(nul < 0 ? header : header.left(nul)).split(QLatin1Char('='));
    if (pieces.size() != 2)
        return false;
    *name = pieces.at(1).trimmed();
    // Only a matching pair of outer quotes is removed; a lone quote stays part of the name.
    if (name->size() >= 2 && name->startsWith(QLatin1Char('"')) && name->endsWith(QLatin1Char('"')))
        *name = name->mid(1, name->size() - 2);
    return true;
}

// The file a library download goes to beside the libraries, held from its
// creation on (see TempFileLock): a settings tool that starts meanwhile,
// while this one is too busy to answer, sweeps only the files of downloads
// that died.
std::unique_ptr<QTemporaryFile> heldDownloadFile(const QString& dir, TempFileLock& lock)
{
    std::unique_ptr<QTemporaryFile> file;
    // The first callback makes and opens the file and returns its descriptor, or -1. A negative
    // result from makeHeld means no held file, and the caller gets nullptr. The second callback
    // drops the file object, which removes the file with it.
    const int fd = lock.makeHeld(
        [&] {
            file = std::make_unique<QTemporaryFile>(dir + QLatin1Char('/') + LeftoverSweep::DownloadFileTemplate());
            if (!file->open())
                return -1;
            // Qt may make the file without a name and give it one when
            // asked: the lock is for the file a sweep can see.
            file->fileName();
            return int(file->handle());
        },
        [&](int) { file.reset(); });
    if (fd < 0)
        return nullptr;
    return file;
}

} // namespace

int NetworkHandler::DownloadCustomWordlib(const QString& loginId, const QString& clientId, QString& address)
{
    const QString path = QStringLiteral("/manuapi/v1/dict/customdownload?loginid=%1&clientid=%2&fromos=%3")
                             .arg(quoted(loginId), quoted(clientId), osNumber());
    QJsonValue result;
    // The envelope's result is a plain value; its text is the address, and a non-string result
    // gives an empty address.
    const int code = GetEnvelopeValue(path, QLatin1String(kProductCertificate), QStringLiteral("下载词库"), result);
    if (code != kSuccess)
        return code;
    address = result.toString();
    return kSuccess;
}

int NetworkHandler::UploadCustomWordlib(const QString& loginId, const QString& clientId, const QString& filePath,
                                        QString& md5, int wordCount)
{
    // Without a regular file or a client id nothing is read and nothing is sent.
    if (!QFileInfo(filePath).isFile() || clientId.isEmpty())
        return kRequestNotBuilt;
    // Nothing damaged leaves the machine, and what is sent is what was
    // judged: the library is read once, tested, and those bytes go.
    const WordlibValidity::Reading library = WordlibValidity::Read(filePath);
    if (library.result == WordlibValidity::Undecided)
        return kLibraryUnreadable;
    if (library.result != WordlibValidity::Valid)
        return library.empty ? kLibraryEmpty : kLibraryDamaged;
    QNetworkRequest request;
    if (!GenerateRequest(QStringLiteral("/manuapi/v1/dict/customupload"), request))
        return kRequestNotBuilt;
    if (!SetSSlConfigToRequest(request, QLatin1String(kProductCertificate)))
        return kNoCertificate;
    // The multipart is made only once the request is ready, so none of the early returns above has
    // one to delete.
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart dict = filePart(QStringLiteral("dict"), QFileInfo(filePath).fileName());
    dict.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    // The very bytes the validity test judged are sent; the file is not read a second time.
    dict.setBody(library.bytes);
    multiPart->append(dict);
    multiPart->append(textPart(QStringLiteral("loginid"), loginId));
    multiPart->append(textPart(QStringLiteral("wordCount"), QString::number(wordCount)));
    multiPart->append(textPart(QStringLiteral("clientid"), clientId));
    multiPart->append(textPart(QStringLiteral("fromos"), osNumber()));
    QJsonObject result;
    const int code = Exchange(
        request, kUploadTimeoutMs,
        [&](QNetworkReply* reply) { return ParserRequestReply(reply, QStringLiteral("上传用户词库"), result); },
        postingMultipart(multiPart), HttpErrors::AreReplies);
    // `md5` changes only on success.
    if (code == kSuccess)
        md5 = result.value(QLatin1String("md5")).toString();
    return code;
}

int NetworkHandler::getTmpFile(const QString& url, const QString& fileName, const QString& dir, QString& targetPath,
                               QString& tmpPath)
{
    // This overload holds the download only until it returns.
    TempFileLock held;
    return getTmpFile(url, fileName, dir, targetPath, tmpPath, held);
}

int NetworkHandler::getTmpFile(const QString& url, const QString& fileName, const QString& dir, QString& targetPath,
                               QString& tmpPath, TempFileLock& held)
{
    // -1: not HTTPS, or a transfer that did not end with status 200. -2: no local file could be
    // made or kept. -3: no usable name, or an exception. `targetPath` and `tmpPath` are set only
    // on kSuccess.
    try {
        // The library is installed from what arrives here, so it comes only
        // over a verified connection; a server that stops sending is given up.
        if (!ServerRequest::IsHttpsUrl(url))
            return -1;
        QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
        // An empty certificate path never fails, so the result is not checked.
        SetSSlConfigToRequest(request, QString());
        // The body goes to a file of its own beside the target as it
        // arrives (the name may come with the answer), bounded in size and
        // time; it only takes the temporary name once all is well. It is
        // held under both names for as long as `held` is.
        const std::unique_ptr<QTemporaryFile> body = heldDownloadFile(dir, held);
        if (!body)
            return -2;
        ServerRequest::Received received;
        const ServerRequest::Outcome outcome = ServerRequest::Download(
            request, ServerRequest::kLibraryDownloadTimeoutMs, ServerRequest::kLibraryBytes, body.get(), &received);
        if (outcome == ServerRequest::Outcome::NotStored)
            return -2;
        if (outcome != ServerRequest::Outcome::Finished || received.status != 200)
            return -1;
        const QByteArray& disposition = received.disposition;

        const QString scheme = QUrl(url, QUrl::TolerantMode).scheme();
        const QRegularExpression withQuery(QStringLiteral("^%1://.*\\?.*=.*").arg(QRegularExpression::escape(scheme)));
        QString name = fileName;
        if (withQuery.match(url).hasMatch()) {
            QString headerName;
            if (!dispositionName(disposition, &headerName))
                return -3;
            // A name the caller gave wins over the header's, though the header must still parse.
            if (name.isEmpty())
                name = headerName;
        } else if (name.isEmpty()) {
            name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
        }
        // A name that SafeFileName reduces to nothing is refused.
        name = ServerRequest::SafeFileName(name);
        if (name.isEmpty())
            return -3;

        const QString target = QDir::toNativeSeparators(dir + QStringLiteral("//") + name);
        // For example, dir "/d" and name "a.bin" give the target "/d//a.bin" and the temporary
        // name "/d//a.bin.tmp.tools".
        const QString tmp = target + QStringLiteral(".tmp.tools");
        // The lock goes along with the rename (see TempFileLock).
        if (!ServerRequest::KeepDownload(*body, tmp))
            return -2;
        targetPath = target;
        tmpPath = tmp;
        return kSuccess;
    } catch (const std::exception&) {
        return -3;
    }
}
