#include "serverrequest.h"

#include <QAtomicInt>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include "qreplytimeout.h"

namespace {

QAtomicInt g_waitCap(0);

// The whole answer arrived, only its HTTP status is an error one. A transfer
// cut short (dropped, stalled, aborted) is a network error even when its
// status line had arrived.
bool IsHttpStatusError(QNetworkReply* reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = int(reply->error());
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

void ServerRequest::SetWaitCapForTesting(int ms)
{
    g_waitCap.storeRelaxed(ms > 0 ? ms : 0);
}

int ServerRequest::Limit(int ms)
{
    // No total limit (0) stays none; the stall limit is capped separately.
    const int cap = g_waitCap.loadRelaxed();
    return cap > 0 && ms > cap ? cap : ms;
}

ServerRequest::Outcome ServerRequest::Exchange(const QNetworkRequest& request, int timeoutMs,
                                               const Send& send, const Read& read,
                                               QNetworkReply::NetworkError* error, HttpErrors httpErrors)
{
    if (error)
        *error = QNetworkReply::NoError;
    const int total = Limit(timeoutMs);
    QNetworkRequest bounded(request);
    if (total <= 0 && bounded.transferTimeout() == 0) {
        bounded.setTransferTimeout(Limit(kStallTimeoutMs));
    }

    // Manager, reply and time-out belong to this call; the reply and its
    // time-out go away with the manager at the end.
    QNetworkAccessManager manager;
    QPointer<QNetworkReply> reply = send(manager, bounded);
    if (!reply) {
        if (error)
            *error = QNetworkReply::UnknownNetworkError;
        return Outcome::NetworkError;
    }
    QPointer<QReplyTimeout> timeout;
    if (total > 0)
        timeout = new QReplyTimeout(reply, total);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (timeout)
        QObject::connect(timeout, &QReplyTimeout::timeout, &loop, &QEventLoop::quit);
    if (reply->isRunning())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // A timed-out reply reports "cancelled"; the time-out is what happened.
    if ((timeout && timeout->isTimeout()) || !reply)
        return Outcome::TimedOut;
    const bool readAnyway = httpErrors == HttpErrors::AreReplies && IsHttpStatusError(reply);
    if (reply->error() != QNetworkReply::NoError && !readAnyway) {
        if (error)
            *error = reply->error();
        return Outcome::NetworkError;
    }
    read(reply);
    return Outcome::Finished;
}

ServerRequest::Outcome ServerRequest::Get(const QNetworkRequest& request, int timeoutMs, const Read& read,
                                          QNetworkReply::NetworkError* error, HttpErrors httpErrors)
{
    return Exchange(
        request, timeoutMs,
        [](QNetworkAccessManager& manager, const QNetworkRequest& r) { return manager.get(r); }, read,
        error, httpErrors);
}

int ServerRequest::ParseEnvelope(const QByteArray& body, QJsonValue& result, QString* codeText,
                                 bool* hasCodeAndMessage)
{
    if (codeText)
        codeText->clear();
    if (hasCodeAndMessage)
        *hasCodeAndMessage = false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return kEnvelopeNotJson;
    const QJsonObject envelope = document.object();
    if (!envelope.contains(QLatin1String("code")) || !envelope.contains(QLatin1String("message")))
        return kEnvelopeMalformed;
    if (hasCodeAndMessage)
        *hasCodeAndMessage = true;
    const QString text = envelope.value(QLatin1String("code")).toString();
    if (codeText)
        *codeText = text;
    if (text == QLatin1String("200")) {
        if (envelope.contains(QLatin1String("result")))
            result = envelope.value(QLatin1String("result"));
        return kEnvelopeSuccess;
    }
    // A code that is not a decimal text (a JSON number included) cannot be
    // told from success, so the envelope counts as malformed rather than as
    // a success without a result.
    bool isNumber = false;
    const int number = text.toInt(&isNumber, 10);
    return isNumber ? number : kEnvelopeMalformed;
}

bool ServerRequest::HoldsNul(const QByteArray& json)
{
    bool inString = false;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '\0')
            return true;
        if (c == '"') {
            inString = !inString;
        } else if (inString && c == '\\' && i + 1 < json.size()) {
            // Skip the escaped character; "\u" is followed by four hex digits.
            ++i;
            if (json.at(i) == 'u' && json.mid(i + 1, 4) == "0000")
                return true;
        }
    }
    return false;
}

QString ServerRequest::Encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ServerRequest::SafeFileName(const QString& name)
{
    QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (last == QLatin1String(".") || last == QLatin1String("..") || last.contains(QChar(0)))
        return QString();
    return last;
}

bool ServerRequest::IsHttpsUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    return parsed.isValid() && parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !parsed.host().isEmpty();
}
