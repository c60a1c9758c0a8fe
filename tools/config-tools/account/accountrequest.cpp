/*
 * Sends one form POST through NetworkHandler and turns what comes back into an Answer. Post builds
 * the request for the path and sets the SSL configuration. It then hands PostForm a callback that
 * runs ReadAnswer on the finished reply, where HTTP error statuses arrive as replies with their
 * bodies kept. A time-out reported outside the callback sets timedOut, and any other outcome with
 * no reply read becomes networkError.
 */
#include "accountrequest.h"

#include "networkhandler.h"
#include "utils.h"

#include <QNetworkReply>

bool AccountRequest::Answer::RanOutOfTime() const
{
    return timedOut || networkError == QNetworkReply::TimeoutError;
}

bool AccountRequest::LogStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    qDebug() << "status code: " << status.toInt();
    return true;
}

AccountRequest::Answer AccountRequest::ReadAnswer(QNetworkReply* reply)
{
    Answer answer;
    answer.hasStatus = LogStatus(reply);
    // A refusal (401, 403, 500 ...) still carries the server's own answer;
    // the pages read it like any other.
    answer.statusIsError = answer.hasStatus && reply->error() != QNetworkReply::NoError;
    // Only a reply with no HTTP status keeps its network error, so a 403 answer leaves
    // networkError at 0.
    if (!answer.hasStatus)
        answer.networkError = reply->error();
    answer.body = reply->readAll();
    return answer;
}

AccountRequest::Answer AccountRequest::Post(const QString& path, const QByteArray& formBody, int timeoutMs)
{
    Answer answer;
    NetworkHandler handler;
    QNetworkRequest request;
    // A path that yields no request is reported as ProtocolUnknownError, and nothing is sent.
    if (!handler.GenerateRequest(path, request)) {
        answer.networkError = QNetworkReply::ProtocolUnknownError;
        return answer;
    }
    request.setSslConfiguration(Utils::GetQsslConfig());
    bool read = false;
    // The callback fills answer by reference; read records whether it ran, since outcome alone
    // does not tell.
    const int outcome = handler.PostForm(request, formBody, timeoutMs, [&](QNetworkReply* reply) {
        read = true;
        answer = ReadAnswer(reply);
        return 0;
    }, ServerRequest::HttpErrors::AreReplies);
    if (outcome == NetworkHandler::kTimedOut)
        answer.timedOut = true;
    else if (!read)
        answer.networkError = outcome;
    return answer;
}
