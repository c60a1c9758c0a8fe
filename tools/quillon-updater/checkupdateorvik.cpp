#include "checkupdateorvik.h"

#include "config.h"
#include "msgtodaemon.h"
#include "packagecache.h"
#include "packagedownloader.h"
#include "regularfile.h"
#include "serverrequest.h"
#include "settingsfile.h"
#include "settingsreader.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cjson/cJSON.h>
extern "C" {
#include <iniparser.h>
}

#include <memory>

namespace {

const QString kInfoGroup = QStringLiteral("new_version_info/");

// Owns a loaded ini dictionary; missing keys read as "0". Only a regular
// file is loaded: iniparser opens by name, and its open() of a FIFO would
// wait for good, so it loads the very file looked at here.
class IniDictionary {
public:
    explicit IniDictionary(const QString& path)
        : m_file(path)
        , m_dict(m_file.found() == RegularFile::Found::File
                     ? iniparser_load(QFile::encodeName(m_file.heldPath()).constData())
                     : nullptr)
    {
    }
    ~IniDictionary()
    {
        if (m_dict)
            iniparser_freedict(m_dict);
    }
    IniDictionary(const IniDictionary&) = delete;
    IniDictionary& operator=(const IniDictionary&) = delete;

    bool isLoaded() const { return m_dict != nullptr; }
    QByteArray value(const char* key) const { return QByteArray(iniparser_getstring(m_dict, key, "0")); }

private:
    RegularFile m_file;
    dictionary* m_dict;
};

// A member's text, or nothing when it is missing or not a string.
bool stringMember(const cJSON* object, const char* name, QByteArray& text)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsString(item) || !item->valuestring)
        return false;
    text = QByteArray(item->valuestring);
    return true;
}

} // namespace

CheckUpdateOrvik::CheckUpdateOrvik(QObject* parent)
    : QObject(parent)
    , m_downloader(new PackageDownloader(this))
    , m_updaterIniPath(Config::GetUpdaterIniPath())
{
    // Nothing vouches for this package but the server it came from.
    m_downloader->SetSslConfiguration(Utils::GetQsslConfig());
    connect(m_downloader, &PackageDownloader::finished, this, &CheckUpdateOrvik::OnDownLoadFinished);
}

CheckUpdateOrvik::~CheckUpdateOrvik() = default;

void CheckUpdateOrvik::SendMsgToDaemon(QString msg)
{
    MsgToDaemon::SendMsgToDaemon(msg);
    emit statusSent(msg);
}

bool CheckUpdateOrvik::FileExists(const QByteArray& filepath)
{
    return QFileInfo::exists(QFile::decodeName(filepath));
}

bool CheckUpdateOrvik::GetLocalVersion(QByteArray& version, QByteArray& cpu_type, QByteArray& os_type)
{
    // A directory or a device is no ini file, whatever iniparser makes of it.
    IniDictionary ini(m_updaterIniPath);
    if (!ini.isLoaded())
        return false;
    version = ini.value("package_info:version");
    cpu_type = ini.value("package_info:cpu_type");
    os_type = ini.value("package_info:os_type");
    return true;
}

QString CheckUpdateOrvik::CheckAddress(const QByteArray& version, const QByteArray& cpuType,
                                       const QByteArray& osType, const QByteArray& imFrame) const
{
    auto encoded = [](const QByteArray& value) { return ServerRequest::Encoded(QString::fromUtf8(value)); };
    return Config::Instance()->GetServerUrl() + QStringLiteral("/api/v1/update?version=") + encoded(version)
        + QStringLiteral("&os=") + encoded(osType) + QStringLiteral("&cpu=") + encoded(cpuType)
        + QStringLiteral("&frame=") + (imFrame == "1" ? QStringLiteral("fcitx") : QStringLiteral("ibus"));
}

void CheckUpdateOrvik::CheckUpdate(const QByteArray& imFrame)
{
    QByteArray version;
    QByteArray cpuType;
    if (!GetLocalVersion(version, cpuType, m_osType) || version == "0") {
        SendMsgToDaemon(QStringLiteral("2"));
        return;
    }
    QNetworkRequest request(QUrl(CheckAddress(version, cpuType, m_osType, imFrame)));
    // The system's trusted roots, as for any web server, and the product CA.
    request.setSslConfiguration(PackageDownloader::DefaultSslConfiguration());
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    const ServerRequest::Outcome outcome = ServerRequest::Get(
        request, kCheckTimeoutMs, [this](QNetworkReply* reply) { OncheckFinished(reply); }, &error);
    if (outcome == ServerRequest::Outcome::TimedOut) {
        qDebug() << "update check timed out";
        SendMsgToDaemon(QStringLiteral("2"));
    } else if (outcome == ServerRequest::Outcome::NetworkError) {
        qDebug() << "update check failed, error:" << int(error);
        SendMsgToDaemon(QStringLiteral("2"));
    }
}

void CheckUpdateOrvik::OncheckFinished(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        qDebug() << "status code: " << status.toInt();
    const QByteArray body = reply->readAll();
    // A NUL would cut the C strings the parser hands out (a package address
    // "a\u0000b.deb" would name the package "a"): such an answer is unreadable.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(
        ServerRequest::HoldsNul(body) ? nullptr : cJSON_ParseWithLength(body.constData(), size_t(body.size())),
        &cJSON_Delete);
    if (!root) {
        SendMsgToDaemon(QStringLiteral("2"));
        const char* at = cJSON_GetErrorPtr();
        qDebug() << "Error before: " << (at ? QByteArray(at).left(64) : QByteArray());
        return;
    }
    QByteArray code;
    if (!stringMember(root.get(), "code", code)) {
        SendMsgToDaemon(QStringLiteral("2"));
        qDebug() << "Error: code is empty";
        return;
    }
    QByteArray message;
    stringMember(root.get(), "message", message);
    qDebug() << "code: " << code;
    qDebug() << "message: " << QString::fromUtf8(message);

    const cJSON* result = cJSON_GetObjectItemCaseSensitive(root.get(), "result");
    QByteArray update;
    if (code != "200" || !cJSON_IsObject(result) || !stringMember(result, "update", update))
        return;
    if (update == "false") {
        SendMsgToDaemon(QStringLiteral("1"));
        qDebug() << " client is up-to-date";
        return;
    }
    QByteArray version;
    QByteArray addr;
    if (!stringMember(result, "version", version) || !stringMember(result, "addr", addr))
        return;
    HandleNewVersion(QString::fromUtf8(version), QString::fromUtf8(addr));
}

void CheckUpdateOrvik::HandleNewVersion(const QString& version, const QString& addr)
{
    const QString encoded = QString::fromLatin1(addr.toUtf8().toPercentEncoding());
    if (SaveNewVersionInfo(version, encoded, QString::fromUtf8(m_osType))) {
        QString savedVersion;
        QString path;
        QString os;
        if (GetNewVersionAndPathAndOs(savedVersion, path, os))
            DownloadInstallPackage(path);
    }
    qDebug() << "version: " << version;
    qDebug() << "addr: " << addr;
}

bool CheckUpdateOrvik::SaveNewVersionInfo(const QString& version, const QString& path, const QString& os)
{
    SettingsFile info(Config::GetSaveNewVersionInfoPath());
    // The daemon's digest belongs to the package it verified: a record of
    // another version or address does not inherit it. The address type is
    // the daemon's and stays; the package is named by it (see
    // DownloadInstallPackage).
    const bool sameRecord = info.value(kInfoGroup + QStringLiteral("version")).toString() == version
        && info.value(kInfoGroup + QStringLiteral("path")).toString() == path;
    if (!sameRecord)
        info.remove(kInfoGroup + QStringLiteral("md5"));
    info.setValue(kInfoGroup + QStringLiteral("version"), version);
    info.setValue(kInfoGroup + QStringLiteral("path"), path);
    info.setValue(kInfoGroup + QStringLiteral("os_type"), os);
    if (info.save())
        return true;
    qWarning().noquote() << "new version record left as it was:" << info.errorString();
    return false;
}

QString CheckUpdateOrvik::RecordedAddrType()
{
    return SettingsReader(Config::GetSaveNewVersionInfoPath())->value(kInfoGroup + QStringLiteral("addr_type")).toString();
}

bool CheckUpdateOrvik::GetNewVersionAndPathAndOs(QString& version, QString& path, QString& os)
{
    const QString file = Config::GetSaveNewVersionInfoPath();
    if (!QFileInfo(file).isFile())
        return false;
    IniDictionary ini(file);
    if (!ini.isLoaded())
        return false;
    version = QString::fromUtf8(ini.value("new_version_info:version"));
    path = QString::fromUtf8(QByteArray::fromPercentEncoding(ini.value("new_version_info:path")));
    os = QString::fromUtf8(ini.value("new_version_info:os_type"));
    return true;
}

void CheckUpdateOrvik::DownloadInstallPackage(QString url)
{
    // The place where the daemon keeps its package and the window mode
    // looks for one: the cache, under the name the recorded address type
    // gives the address, as the daemon names it.
    m_packageName = PackageCache::StoreNameFromAddress(url, RecordedAddrType());
    if (m_packageName.isEmpty() || !PackageCache::EnsureDir()) {
        qDebug() << "no place for the package of" << url;
        SendMsgToDaemon(QStringLiteral("2"));
        return;
    }
    m_targetPath = PackageCache::PathFor(m_packageName);
    if (!m_downloader->Start(QUrl(url, QUrl::TolerantMode), m_targetPath)) {
        qDebug() << "download not started:" << m_downloader->ErrorString();
        SendMsgToDaemon(QStringLiteral("2"));
    }
}

void CheckUpdateOrvik::OnDownLoadFinished(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        qDebug() << "status code: " << status.toInt();
    const PackageDownloader::Result result = m_downloader->LastResult();
    if (result != PackageDownloader::Stored) {
        if (result == PackageDownloader::WriteFailed)
            qDebug() << "fileName: " << m_packageName << " errorInfo: " << m_downloader->ErrorString();
        else
            qDebug() << "package not stored:" << m_downloader->ErrorString();
        SendMsgToDaemon(QStringLiteral("2"));
        return;
    }
    m_storedPath = m_targetPath;
    qDebug() << "package stored:" << m_storedPath;
    // The installer takes a cached package only with the digest recorded
    // for it; this one came whole from the product server just now.
    const QString md5 = PackageCache::FileMd5(m_storedPath);
    SettingsFile info(Config::GetSaveNewVersionInfoPath());
    info.setValue(kInfoGroup + QStringLiteral("md5"), md5);
    if (!info.save())
        qWarning().noquote() << "new version record left as it was:" << info.errorString();
    // Packages of earlier checks are obsolete now.
    for (const QString& name : PackageCache::RemoveFiles(m_packageName))
        qDebug() << "removed obsolete package" << name;
    SendMsgToDaemon(QStringLiteral("3"));
}
