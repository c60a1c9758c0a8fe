/*
 * Decides once per calendar day whether to probe the backup server addresses, by comparing the day
 * stored under "check/lastchecktime" in server.ini with today. A round that probes reads the JSON
 * address list, tries each entry in list order, and adopts the first one that answers unless it is
 * already the server in use. Adopting means storing the domain, saving it, setting the client type
 * from the entry's name, announcing "loadWordlib" on the config bus and reloading the config. The
 * check time is written after every probing round, whatever the probe found. Each sleep reads the
 * interval again.
 */
#include "bakserverchecktask.h"

#include "config.h"
#include "configbus.h"
#include "networkhandler.h"
#include "regularfile.h"
#include "settingsfile.h"
#include "settingsreader.h"
#include "taskinterval.h"
#include "tasklog.h"
#include "utils.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

const char BakServerCheckTask::kProbeClientId[] = "5f3c9a1e7b2d4c6e8a0f1b3d5e7c9a2b";

namespace {

QString ServerIniPath()
{
    return Config::configDirPath() + QStringLiteral("server.ini");
}

QString Today()
{
    // Both the check and the record use this one string, so they always agree on the format; the
    // comparison is plain string equality.
    return QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
}

} // namespace

BakServerCheckTask::BakServerCheckTask()
    : m_addrListPath(Config::GetServerAddrListFilePath())
{
}

BakServerCheckTask::~BakServerCheckTask()
{
    StopAndWait();
}

int BakServerCheckTask::DefaultIntervalMinutes() const
{
    return TaskInterval::kBakServerCheck;
}

void BakServerCheckTask::task_sleep()
{
    const int minutes = IntervalMinutes();
    WriteLog(QStringLiteral("time interval is %1 min").arg(minutes));
    SleepMinutes(minutes);
}

TaskThread::NextRound BakServerCheckTask::RunRound()
{
    if (is_able_to_check()) {
        check_to_get_valid_addr();
        // Whatever the probe found: at most one probe a day.
        RecordCheckTime();
    } else {
        WriteLog(QStringLiteral("today has checked the valid server addr"));
    }
    return NextRound::AfterInterval;
}

bool BakServerCheckTask::is_able_to_check()
{
    SettingsReader server(ServerIniPath());
    // A missing file or key reads as an empty string, which never equals today, so the first round
    // always probes.
    return server->value(QStringLiteral("check/lastchecktime"), QString()).toString() != Today();
}

void BakServerCheckTask::RecordCheckTime()
{
    SettingsFile server(ServerIniPath());
    server.setValue(QStringLiteral("check/lastchecktime"), Today());
    // If the save fails, the old day stays, so a later round on the same day probes again.
    if (!server.save())
        WriteLog(QStringLiteral("check time left as it was:%1").arg(server.errorString()));
}

QList<ADDR_INFO> BakServerCheckTask::parser_addr_list(QString path)
{
    QList<ADDR_INFO> list;
    RegularFile::Found found = RegularFile::Found::Missing;
    const QByteArray bytes = RegularFile::Read(path, &found);
    // A missing file returns an empty list without a log line; only a path that exists but is no
    // regular file is logged.
    if (found != RegularFile::Found::File) {
        if (found == RegularFile::Found::NotRegular)
            WriteLog(RegularFile::Why(found, path));
        return list;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Bad JSON also yields an empty list, which the caller logs as a list without addresses.
    if (error.error != QJsonParseError::NoError)
        return list;
    const QJsonObject members = document.object();
    // Members are named "0", "1", ... up to the member count; a missing
    // number is skipped, a name that is no such number never read.
    for (int i = 0; i < members.size(); ++i) {
        // For example, members "0" and "2" give size 2: "0" is read, "1" is skipped as missing,
        // and "2" is never reached.
        const QString name = QString::number(i);
        if (!members.contains(name))
            continue;
        const QJsonObject entry = members.value(name).toObject();
        ADDR_INFO info;
        info.addrname = entry.value(QLatin1String("addrname")).toString();
        info.scheme = entry.value(QLatin1String("scheme")).toString();
        info.port = entry.value(QLatin1String("port")).toInt(0);
        QByteArray host = QByteArray::fromBase64(entry.value(QLatin1String("addr")).toString().toLatin1());
        // Everything from the first NUL byte on is dropped, so only the bytes before it become the
        // host.
        const int nul = host.indexOf('\0');
        if (nul >= 0)
            host.truncate(nul);
        info.addr = QString::fromUtf8(host);
        list.append(info);
    }
    return list;
}

void BakServerCheckTask::check_to_get_valid_addr()
{
    Config* config = Config::Instance();
    if (!QFileInfo::exists(m_addrListPath)) {
        WriteLog(QStringLiteral("%1 file doesn't exist").arg(m_addrListPath));
        return;
    }
    const QList<ADDR_INFO> list = parser_addr_list(m_addrListPath);
    if (list.isEmpty()) {
        WriteLog(QStringLiteral("addr_list.json don't have addr"));
        return;
    }
    for (const ADDR_INFO& entry : list) {
        const QString url = QStringLiteral("%1://%2:%3").arg(entry.scheme, entry.addr).arg(entry.port);
        int result = 0;
        {
            NetworkHandler handler;
            result = handler.test_network_connection(
                url, Utils::GetVersion(), Utils::GetOSTypeIndex(), QString::fromLatin1(kProbeClientId),
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-M-d hh:mm:ss")));
        }
        // A nonzero result counts as no answer, and the next entry is tried.
        if (result != 0)
            continue;
        WriteLog(QStringLiteral("domain:%1 request succeed").arg(url));
        // The first answering entry ends the walk even when it is the current server, so later
        // entries are not probed.
        if (url == config->GetServerUrl())
            return;
        config->set_domain(entry.scheme, entry.addr, entry.port);
        config->SaveLocalServerAddr();
        config->SetCurrentClientType(entry.addrname);
        ConfigBus::instance()->valueChanged(QStringLiteral("loadWordlib"), QString());
        config->LoadConfig();
        return;
    }
    // Reached only when no entry answered; the configuration is left unchanged.
    WriteLog(QStringLiteral("doesn't have valid server addr"));
}

void BakServerCheckTask::WriteLog(QString text)
{
    TaskLog::Write(QString::fromLatin1(TaskLog::kBakCheckTask), text);
}

QString BakServerCheckTask::AddrListPath() const
{
    return m_addrListPath;
}

void BakServerCheckTask::SetAddrListPath(const QString& path)
{
    m_addrListPath = path;
}
