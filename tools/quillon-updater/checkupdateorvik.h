#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class PackageDownloader;
class QNetworkReply;

// The silent mode: asks the product server whether a newer package exists
// for the installed one ("updater.ini"), records a newer one in
// "new_version_info.ini", fetches the package into the package cache, where
// the window mode and the daemon look for it, and reports each outcome on
// the session bus (MsgToDaemon): "1" up to date, "2" failed, "3" stored. A
// stored package replaces the cache's content as a whole and its MD5 is
// recorded as "md5" of the record, which the installer checks.
//
// The check waits at most kCheckTimeoutMs inside CheckUpdate; the download
// then goes on in the program's event loop. Only a whole body that came with
// an HTTP 2xx status is stored; nothing checks it against a digest here, so
// it is fetched from servers of the product CA only.
class CheckUpdateOrvik : public QObject {
    Q_OBJECT

public:
    static constexpr int kCheckTimeoutMs = 2000;

    explicit CheckUpdateOrvik(QObject* parent = nullptr);
    ~CheckUpdateOrvik() override;

    // The check's address for the installed version and the frame selector.
    QString CheckAddress(const QByteArray& version, const QByteArray& cpuType, const QByteArray& osType,
                         const QByteArray& imFrame) const;

    // [new_version_info] "version", "path" (percent-decoded) and "os_type";
    // missing keys read as "0". False when the file cannot be read.
    bool GetNewVersionAndPathAndOs(QString& version, QString& path, QString& os);
    // Writes the three keys (`path` already percent-encoded); the file's
    // other keys and groups stay ("addr_type" too), except a package digest
    // that belonged to another version or address. False when the file
    // cannot be made.
    bool SaveNewVersionInfo(const QString& version, const QString& path, const QString& os);
    void DownloadInstallPackage(QString url);
    void SendMsgToDaemon(QString msg);

    // The installed package information (default Config::GetUpdaterIniPath()).
    void SetUpdaterIniPath(const QString& path) { m_updaterIniPath = path; }
    // Where the last package was stored; "" while none is.
    QString StoredPackagePath() const { return m_storedPath; }
    PackageDownloader* Downloader() const { return m_downloader; }

signals:
    // Every status as it is sent.
    void statusSent(const QString& msg);

public slots:
    void CheckUpdate(const QByteArray& imFrame);
    void OncheckFinished(QNetworkReply* reply);
    bool GetLocalVersion(QByteArray& version, QByteArray& cpu_type, QByteArray& os_type);
    bool FileExists(const QByteArray& filepath);
    // The end of the object's own download (its downloader's reply; the
    // body went to the cache as it arrived).
    void OnDownLoadFinished(QNetworkReply* reply);

private:
    void HandleNewVersion(const QString& version, const QString& addr);
    // "addr_type" of the new-version record.
    QString RecordedAddrType();

    PackageDownloader* m_downloader = nullptr;
    QByteArray m_osType;
    QString m_packageName;
    QString m_updaterIniPath;
    QString m_targetPath;
    QString m_storedPath;
};
