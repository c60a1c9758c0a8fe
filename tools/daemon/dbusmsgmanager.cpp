#include "dbusmsgmanager.h"

#include "boundedbuscall.h"
#include "quillon_adaptor.h"
#include "quillon_interface.h"
#include "sessionconnection.h"
#include "strictbussignal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>

const char* const DbusMsgManager::kService = "com.corvane.quillon";
const char* const DbusMsgManager::kInterface = "com.corvane.quillon";
const char* const DbusMsgManager::kPath = "/";

namespace {
// Settings message codes.
constexpr int kMsgQueryDaemon = 0;
constexpr int kMsgCheckUpdate = 1;
constexpr int kMsgLogin = 2;
constexpr int kMsgLogout = 3;
constexpr int kAnswerDaemonRunning = 5;
// Engine message code: the number of typed characters.
constexpr int kEngineInputCount = 1;
} // namespace

DbusMsgManager::DbusMsgManager()
    : QObject(nullptr)
{
    Init();
}

void DbusMsgManager::Init()
{
    // Nobody is notified when the bus refuses one of these: the daemon keeps
    // running without the service, which is what a second owner of the name
    // should see.
    QDBusConnection bus = SessionConnection::Bus();
    new QuillonAdaptor(this);
    bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportAllSlots);
    // Bounded: a bus that is only slow is waited for a while, one that takes
    // the request and never answers counts as not working, and the daemon
    // ends as when its bus goes.
    BoundedBusCall::RequestName(bus, QString::fromLatin1(kService), BoundedBusCall::kDoNotQueue);
    new ComCorvaneQuillonInterface(QString(), QString(), bus, this);
    // Exactly two 32-bit integers each; anything else any bus peer sends
    // under these names is dropped.
    StrictBusSignal::Listen(bus, QString::fromLatin1(kInterface), QStringLiteral("msgFromSettingsToDaemon"),
                            QStringLiteral("ii"), this, [this](const QVariantList& args) {
                                OnReceiveMsgFromSettings(args.at(0).toInt(), args.at(1).toInt());
                            });
    StrictBusSignal::Listen(bus, QString::fromLatin1(kInterface), QStringLiteral("msgFromEngineToDaemon"),
                            QStringLiteral("ii"), this, [this](const QVariantList& args) {
                                OnReceiveMsgFromEngine(args.at(0).toInt(), args.at(1).toInt());
                            });
}

void DbusMsgManager::OnReceiveMsgFromSettings(int input_frame, int msg_info)
{
    qDebug() << "收到dbus消息，消息为: " << msg_info << " 框架为：" << input_frame;
    if (JudgeInputFrame(input_frame))
        HandleMsgFromSettings(msg_info);
}

bool DbusMsgManager::JudgeInputFrame(int input_frame)
{
    // 0 is the framework this daemon is built for.
    return input_frame == 0;
}

void DbusMsgManager::HandleMsgFromSettings(int msg)
{
    switch (msg) {
    case kMsgQueryDaemon:
        MsgToSettings(kAnswerDaemonRunning);
        break;
    case kMsgCheckUpdate:
        emit CheckUpdate();
        break;
    case kMsgLogin:
    case kMsgLogout:
        emit UpdateWordlib(msg);
        break;
    default:
        break;
    }
}

void DbusMsgManager::MsgToSettings(int msg)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface),
                                                     QStringLiteral("msgFromDaemonToSettings"));
    signal << msg;
    SessionConnection::Bus().send(signal);
}

void DbusMsgManager::OnReceiveMsgFromEngine(int msg_info, int input_num)
{
    if (msg_info != kEngineInputCount)
        return;
    qDebug() << "引擎输入消息,输入数为：" << input_num;
    emit StatisticInputInfo(input_num);
}
