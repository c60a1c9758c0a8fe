/*
 * Checks the update server for a new package and reports the result only through signals.
 * CheckTheVersion builds the request with the app's SSL settings and runs it through the server
 * client's bounded Exchange. When the reply arrives in time, the callback passes it to
 * OnCheckFinished and then ParseCheckResult. Otherwise the exchange's outcome alone chooses the
 * error code. The last successful parse leaves the version, address and MD5 in the three members,
 * which the getters return.
 */
#include "newversionchecker.h"

#include "networkhandler.h"
#include "updatelog.h"
#include "utils.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <exception>

namespace {

// The server client's bounded exchange, for a request built here.
class VersionExchange : public NetworkHandler {
public:
    using NetworkHandler::Exchange;
};

// A missing key, or a value that is not a string (a number, for instance), reads as empty.
QString textOf(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

NewVersionChecker::NewVersionChecker(QObject* parent)
    : QObject(parent)
{
}

NewVersionChecker::~NewVersionChecker() = default;

QString NewVersionChecker::GetVersionCheckUrl()
{
    return NetworkHandler::GetVersionCheckUrl();
}

int NewVersionChecker::CheckTheVersion()
{
    try {
        QNetworkRequest request(QUrl(GetVersionCheckUrl(), QUrl::TolerantMode));
        request.setSslConfiguration(Utils::GetQsslConfig());
        VersionExchange exchange;
        // Set only from inside the callback, which tells a reply that was judged apart from a
        // timeout or a failure with no reply.
        bool evaluated = false;
        const int outcome = exchange.Exchange(request, kTimeoutMs, [&](QNetworkReply* reply) {
            evaluated = true;
            OnCheckFinished(reply);
            return 0;
        });
        // The callback has already emitted the outcome, so nothing more is signalled.
        if (evaluated)
            return 0;
        if (outcome == NetworkHandler::kTimedOut) {
            UpdateLog::Write(QStringLiteral("check new version timeout"));
            emit checkError(-1);
        } else {
            UpdateLog::Write(QStringLiteral("check new version reply status_code error"));
            emit checkError(-4);
        }
        return 0;
    } catch (const std::exception&) {
        qDebug() << "check the version throw exception";
        return 1;
    }
}

void NewVersionChecker::OnCheckFinished(QNetworkReply* reply)
{
    // A reply without any HTTP status counts the same as a network error: -4.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        || reply->error() != QNetworkReply::NoError) {
        UpdateLog::Write(QStringLiteral("check new version reply status_code error"));
        emit checkError(-4);
        return;
    }
    UpdateLog::Write(QStringLiteral("version check finished"));
    ParseCheckResult(reply->readAll());
}

void NewVersionChecker::ParseCheckResult(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        emit checkError(-3);
        return;
    }
    const QJsonObject answer = document.object();
    // "code" must be the string "200"; a JSON number 200 reads as empty and gives -3.
    if (!answer.contains(QLatin1String("code")) || textOf(answer, "code") != QLatin1String("200")
        || !answer.contains(QLatin1String("result"))) {
        emit checkError(-3);
        return;
    }
    const QJsonObject result = answer.value(QLatin1String("result")).toObject();
    const QJsonValue update = result.value(QLatin1String("update"));
    // "false" as a JSON value means the same as the text.
    if (!result.contains(QLatin1String("update")) || update.toString() == QLatin1String("false")
        || (update.isBool() && !update.toBool())) {
        emit checkSucceed(2);
        return;
    }
    if (textOf(result, "version").isEmpty() || textOf(result, "addr").isEmpty()) {
        emit checkError(-3);
        return;
    }
    // Stored before the MD5 check, so a reply refused for a missing MD5 still replaces the
    // previous address and version.
    m_downloadUrl = textOf(result, "addr");
    m_newVersion = textOf(result, "version");
    m_packageMd5 = textOf(result, "md5");
    if (m_packageMd5.isEmpty()) {
        emit checkError(-3);
        return;
    }
    UpdateLog::Write(QStringLiteral("has new verison:%1").arg(m_newVersion));
    emit checkSucceed(1);
}
