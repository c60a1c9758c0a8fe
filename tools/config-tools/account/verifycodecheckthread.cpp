#include "verifycodecheckthread.h"

#include "networkhandler.h"

#include <QJsonValue>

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
    QJsonValue result;
    const int code = handler.GetEnvelopeValue(QStringLiteral("/manuapi/v1/user/clientsyyzm"),
                                              QStringLiteral(":/lumora_server.cer"), QStringLiteral("找回密码"),
                                              result, NetworkHandler::kRequestTimeoutMs);
    if (isInterruptionRequested())
        return;
    if (code == NetworkHandler::kSuccess && result.isBool() && result.toBool())
        emit hasthemodules();
}
