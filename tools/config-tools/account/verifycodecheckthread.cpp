/*
 * Asks the server once, from a worker thread, whether password recovery is offered. hasthemodules
 * is emitted only for a successful answer whose result is the boolean true. Stop requests
 * interruption, quits the thread's event loops and joins the thread. run checks for interruption
 * after the wait, so a question that was stopped emits nothing.
 */
#include "verifycodecheckthread.h"

#include "accountrequest.h"
#include "networkhandler.h"

#include <QJsonValue>
#include <QNetworkReply>
#include <QNetworkRequest>

void VerifyCodeCheckThread::Stop()
{
    requestInterruption();
    // Leaves every event loop of the thread, the request's wait included.
    quit();
    wait();
}

void VerifyCodeCheckThread::run()
{
    NetworkHandler handler;
    QNetworkRequest request;
    // If no request can be made, or no certificate can be set on it, the thread ends without
    // emitting.
    if (!handler.GenerateRequest(QStringLiteral("/manuapi/v1/user/clientsyyzm"), request)
        || !handler.SetSSlConfigToRequest(request, QStringLiteral(":/lumora_server.cer")))
        return;
    // The account questions all declare a form, this body-less one too.
    NetworkHandler::SetFormContentType(request);
    QJsonValue result;
    const int code = handler.GetRequest(
        request, NetworkHandler::kRequestTimeoutMs,
        [&](QNetworkReply* reply) {
            AccountRequest::LogStatus(reply);
            return handler.ParserRequestReplyStr(reply, QStringLiteral("找回密码"), result);
        },
        ServerRequest::HttpErrors::AreReplies);
    if (isInterruptionRequested())
        return;
    if (code == NetworkHandler::kSuccess && result.isBool() && result.toBool())
        emit hasthemodules();
}
