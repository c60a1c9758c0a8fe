#include "serverrequest.h"

#include <QAtomicInt>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>

#include "qreplytimeout.h"
#include "replyreceiver.h"

#include <cstdio>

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
                                               QNetworkReply::NetworkError* error, HttpErrors httpErrors,
                                               qint64 maxBytes, QIODevice* sink, Silence silence)
{
    if (error)
        *error = QNetworkReply::NoError;
    const int total = Limit(timeoutMs);
    QNetworkRequest bounded = ReplyReceiver::Unencoded(request);
    // The stall limit matters only where the total limit is longer, and
    // never cuts short a wait whose total limit is the request's own.
    const int stall = Limit(kStallTimeoutMs);
    const bool stallHolds =
        total <= 0 || (total > stall && silence == Silence::StallIsNetworkError);
    if (bounded.transferTimeout() == 0 && stallHolds)
        bounded.setTransferTimeout(stall);

    // Manager, reply and time-out belong to this call; the reply and its
    // time-out go away with the manager at the end.
    QNetworkAccessManager manager;
    QPointer<QNetworkReply> reply = send(manager, bounded);
    if (!reply) {
        if (error)
            *error = QNetworkReply::UnknownNetworkError;
        return Outcome::NetworkError;
    }
    // Created before anything else listens to the reply, so the last
    // piece of a body reaches the sink before the wait ends.
    QPointer<ReplyReceiver> receiver = new ReplyReceiver(reply, maxBytes, sink);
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
    if (receiver && receiver->sinkFailed())
        return Outcome::NotStored;
    if (receiver && (receiver->isTooLarge() || receiver->isEncoded())) {
        if (error)
            *error = QNetworkReply::OperationCanceledError;
        return Outcome::NetworkError;
    }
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
                                          QNetworkReply::NetworkError* error, HttpErrors httpErrors,
                                          qint64 maxBytes, QIODevice* sink, Silence silence)
{
    return Exchange(
        request, timeoutMs,
        [](QNetworkAccessManager& manager, const QNetworkRequest& r) { return manager.get(r); }, read,
        error, httpErrors, maxBytes, sink, silence);
}

ServerRequest::Outcome ServerRequest::Download(const QNetworkRequest& request, int timeoutMs, qint64 maxBytes,
                                               QIODevice* sink, Received* received,
                                               QNetworkReply::NetworkError* error)
{
    Received answer;
    const Outcome outcome = Get(
        request, timeoutMs,
        [&](QNetworkReply* reply) {
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.disposition = reply->rawHeader("Content-Disposition");
        },
        error, HttpErrors::AreReplies, maxBytes, sink);
    if (received)
        *received = answer;
    return outcome;
}

bool ServerRequest::KeepDownload(QTemporaryFile& file, const QString& path)
{
    if (!file.flush()
        || ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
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

QString ServerRequest::ShownText(const QString& text)
{
    if (text.size() <= kShownTextChars)
        return text;
    int keep = kShownTextChars - 1;
    // A character outside the basic plane is never split in two.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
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

ServerRequest::Send ServerRequest::NotingErrorText(const Send& send, QString* errorText)
{
    return [send, errorText](QNetworkAccessManager& manager, const QNetworkRequest& request) {
        QNetworkReply* reply = send(manager, request);
        if (reply) {
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, errorText] {
                *errorText = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
            });
        }
        return reply;
    };
}
