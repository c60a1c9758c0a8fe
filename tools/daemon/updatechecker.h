#pragma once

#include "taskthread.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <memory>

class AtomicFile;
class QProcess;

// Asks the server at start and once per interval whether a newer package
// exists. When one does, it records it in "new_version_info.ini", fetches
// the package into "packagedownload/", keeps it only once its MD5 is the one
// the server named (and then writes that digest as "md5" for the
// installer), starts the updater in window mode and tells the candidate
// panel. A next-check date that the updater wrote holds checks off until
// that day.
class UpdateChecker : public TaskThread
{
    Q_OBJECT
public:
    static const int kCheckTimeoutMs = 20000;
    // The updater's tip position argument.
    static const int kTipPosition = 1;

    UpdateChecker();
    ~UpdateChecker() override;

    // One cycle; an exception is logged and the next cycle starts at once.
    NextRound RunRound() override;
    int DefaultIntervalMinutes() const override;
    // Read once, when the thread starts.
    int IntervalMinutes() override;

    bool IsTimeToCheckUpdate();
    void GetLocalVersion();
    void AppendParam();
    QString GetUrl();
    // 0 a new package was named (record saved, package handled); 1 body not
    // JSON; 2 "code" not "200" or no "result"; 3 no newer package; 4 a field
    // missing or an unknown "addrtype".
    int ParseResult(const QByteArray& body);
    // The same for the reply's body, read whole.
    int ParseResult(QNetworkReply* reply);
    void SaveInfo(const QString& path, const QString& version, const QString& addrtype);
    void RemovePackagePathContent();
    void StartUpdateProcess();
    void Notify();
    void WriteLog(QString text);

    static QString PackageDir();
    // The updater started in window mode; the bin directory's
    // "quillon-updater-fcitx" unless a test names another.
    QString UpdaterProgram() const;
    void SetUpdaterProgram(const QString& program);
    // Whether an updater started by this checker still runs.
    bool IsUpdaterRunning();

private slots:
    // 0 the server was asked; 1 not yet time; 2 timed out; 3 network error.
    int Check();
    void CheckError(QNetworkReply::NetworkError error_code);

public slots:
    void DownloadInstallPackage(QString package_addr_url, QString package_md5, QString addrtype);
    void OnDownLoadFinished(QNetworkReply* reply);

protected:
    void OnThreadStart() override;

private:
    void RecordVerifiedMd5(const QString& md5);

    QString m_version;
    QString m_cpuType;
    QString m_osType;
    QString m_url;
    QString m_packageName;
    QString m_expectedMd5;
    // The running download's file, beside the package's place.
    std::unique_ptr<AtomicFile> m_download;
    QProcess* m_updater = nullptr;
    int m_tipPosition = kTipPosition;
    int m_interval = 0;
    QString m_updaterProgram;
};
