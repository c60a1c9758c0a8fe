/*
 * Points the generic WordlibDownloader at the user library. The request URL carries the login id,
 * or the host MAC when there is no login. The "result" field of the reply gives the download path,
 * and the save directory is chosen per login. OnDownloadWordlibDone drops the download whenever a
 * local user.uwl exists, and in every case tells the engine to reload.
 */
#include "userwordlibdownloader.h"

#include "config.h"
#include "configbus.h"
#include "serverrequest.h"
#include "settingsreader.h"
#include "utils.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>

UserWordlibDownloader::UserWordlibDownloader()
    : WordlibDownloader(nullptr)
{
}

QString UserWordlibDownloader::GetRequestParam()
{
    const QString loginId = Config::GetLoginId();
    // With no login, the host MAC goes out as loginid, so it matches the clientid parameter.
    return loginId.isEmpty() ? Utils::GethostMac() : loginId;
}

QString UserWordlibDownloader::GetRequestUrl()
{
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/customdownload?")
        + QStringLiteral("loginid=") + ServerRequest::Encoded(GetRequestParam())
        + QStringLiteral("&clientid=") + ServerRequest::Encoded(Utils::GethostMac())
        + QStringLiteral("&fromos=") + QString::number(Utils::GetOSTypeIndex());
    Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
    return url;
}

bool UserWordlibDownloader::ParseQueryPathReply(const QByteArray& reply, QString& path)
{
    // path is cleared first, so every false return leaves it empty.
    path.clear();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "Parse Wordlib [" << GetWordlibName() << "] Download Path Faild!";
        SetStatisUnworking();
        return false;
    }
    const QJsonObject answer = document.object();
    // "code" must be the JSON string "200"; a numeric 200 gives an empty string from toString and
    // is rejected.
    if (!answer.contains(QLatin1String("code"))
        || answer.value(QLatin1String("code")).toString() != QLatin1String("200")) {
        SetStatisUnworking();
        return false;
    }
    const QString result = answer.value(QLatin1String("result")).toString();
    if (result.isEmpty()) {
        SetStatisUnworking();
        return false;
    }
    path = result;
    return true;
}

bool UserWordlibDownloader::IsAutoSynchronize()
{
    SettingsReader settings(Config::configFilePath());
    // A missing key defaults to 1, so syncing stays on unless the setting is 0.
    return settings->value(QStringLiteral("account/userWordLib"), 1).toInt() != 0;
}

QString UserWordlibDownloader::GetWordlibSavePath()
{
    const QString loginId = Config::GetLoginId();
    QString dir = Config::configDirPath() + QStringLiteral("wordlib/");
    // For example, login id "abc" gives "<configDir>/wordlib/abc/", and no login gives
    // "<configDir>/wordlib/".
    if (!loginId.isEmpty())
        dir += loginId + QStringLiteral("/");
    return dir;
}

void UserWordlibDownloader::OnDownloadWordlibDone(QNetworkReply* reply)
{
    if (QFileInfo::exists(LibraryPath())) {
        // Words typed since the last upload are only in the local library.
        disconnect(m_manager, &QNetworkAccessManager::finished, nullptr, nullptr);
        // Here the reply is consumed instead of being passed to the base, so the downloaded copy
        // is dropped and the existing library stays.
        reply->deleteLater();
        DiscardDownload();
        SetStatisUnworking();
        Utils::WriteLogToFile(QStringLiteral("user.uwl exists, the server copy is not put in its place"));
    } else {
        WordlibDownloader::OnDownloadWordlibDone(reply);
    }
    // The reload notice is sent on both branches, even when nothing was replaced.
    ConfigBus::instance()->valueChanged(QStringLiteral("loadWordlib"), QString());
}

void UserWordlibDownloader::NotifyEngineUserLogin()
{
    QString id;
    // A login is announced only when the client id is present and non-empty.
    if (Config::GetClientInfo(id) && !id.isEmpty())
        ConfigBus::instance()->valueChanged(QStringLiteral("login"), id);
}
