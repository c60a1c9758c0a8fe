#include "networkhandler.h"

#include "config.h"
#include "serverrequest.h"
#include "utils.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <exception>

namespace {

QString percentEncoded(const QString& value)
{
    return ServerRequest::Encoded(value);
}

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

NetworkHandler* NetworkHandler::Instance()
{
    static NetworkHandler* const instance = new NetworkHandler(nullptr);
    return instance;
}

// ---------------------------------------------------------------- requests

bool NetworkHandler::GetRequesetHeader(QString& header)
{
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
    request = QNetworkRequest(QUrl(header + path, QUrl::TolerantMode));
    return true;
}

bool NetworkHandler::SetSSlConfigToRequest(QNetworkRequest& request, const QString& certPath)
{
    // The shared set-up (TLS 1.2 or later, peer verified, product CA) is the
    // base of both forms; it also makes the product CA resource readable.
    QSslConfiguration config = Utils::GetQsslConfig();
    if (!certPath.isEmpty()) {
        if (!QFileInfo::exists(certPath))
            return false;
        config.setCaCertificates(certificatesFromFile(certPath));
    } else {
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + config.caCertificates());
    }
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
    const int code = ParserRequestReplyStr(reply, label, value);
    if (code == kSuccess && !value.isUndefined())
        result = value.toObject();
    return code;
}

int NetworkHandler::ParserRequestReplyStr(QNetworkReply* reply, const QString& label, QJsonValue& result)
{
    Q_UNUSED(label);
    return ParseEnvelope(reply->readAll(), result);
}

// ---------------------------------------------------------------- the wait

int NetworkHandler::Exchange(const QNetworkRequest& request, int timeoutMs,
                             const std::function<int(QNetworkReply*)>& read)
{
    int result = kSuccess;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    switch (ServerRequest::Get(request, timeoutMs, [&](QNetworkReply* reply) { result = read(reply); }, &error)) {
    case ServerRequest::Outcome::TimedOut:
        return kTimedOut;
    case ServerRequest::Outcome::NetworkError:
        return int(error);
    case ServerRequest::Outcome::Finished:
        break;
    }
    return result;
}

int NetworkHandler::SendGet(const QString& path, const QString& certPath, int timeoutMs,
                            const std::function<int(QNetworkReply*)>& read)
{
    QNetworkRequest request;
    if (!GenerateRequest(path, request))
        return kRequestNotBuilt;
    if (!SetSSlConfigToRequest(request, certPath))
        return kNoCertificate;
    return Exchange(request, timeoutMs, read);
}

int NetworkHandler::GetEnvelope(const QString& path, const QString& certPath, const QString& label,
                                QJsonObject& result, int timeoutMs)
{
    return SendGet(path, certPath, timeoutMs,
                   [&](QNetworkReply* reply) { return ParserRequestReply(reply, label, result); });
}

int NetworkHandler::GetEnvelopeValue(const QString& path, const QString& certPath, const QString& label,
                                     QJsonValue& result, int timeoutMs)
{
    return SendGet(path, certPath, timeoutMs,
                   [&](QNetworkReply* reply) { return ParserRequestReplyStr(reply, label, result); });
}

// ---------------------------------------------------------------- version check

QString NetworkHandler::GetVersionCheckUrl()
{
    QSettings package(Config::GetUpdaterIniPath(), QSettings::IniFormat);
    const QString version = package.value(QStringLiteral("package_info/version"), QString()).toString();
    const QString cpu = package.value(QStringLiteral("package_info/cpu_type"), QString()).toString();
    const QString os = package.value(QStringLiteral("package_info/os_type"), QString()).toString();

    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/manuapi/v1/update")
        + QStringLiteral("?version=") + percentEncoded(version)
        + QStringLiteral("&os=") + percentEncoded(os)
        + QStringLiteral("&cpu=") + percentEncoded(cpu)
        + QStringLiteral("&frame=fcitx")
        + QStringLiteral("&optype=") + QString::number(int(OP_TYPE_USER));
    Utils::AddSystemExtraParamer(url, OP_TYPE_USER);
    return url;
}

int NetworkHandler::CheckNewVersion(bool& update, QString& version)
{
    try {
        QNetworkRequest request(QUrl(GetVersionCheckUrl(), QUrl::TolerantMode));
        request.setSslConfiguration(Utils::GetQsslConfig());

        // The reading's own outcome, kept apart from the network error values
        // that share the same small numbers.
        int readOutcome = -1;
        QJsonObject answer;
        const int outcome = Exchange(request, kRequestTimeoutMs, [&](QNetworkReply* reply) {
            if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                readOutcome = kVersionNoAnswer;
                return 0;
            }
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
            readOutcome = error.error == QJsonParseError::NoError ? int(kVersionAnswerRead) : int(kVersionNotJson);
            answer = document.object();
            return 0;
        });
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
        if (result.contains(QLatin1String("update"))
            && result.value(QLatin1String("update")).toString() == QLatin1String("true"))
            update = true;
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
    m_reachable = hostInfo.error() == QHostInfo::NoError;
    emit networkStatusResult(m_reachable);
}
