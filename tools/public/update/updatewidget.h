#pragma once

#include "packageinstaller.h"
#include "updatevariant.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class PackageDownloader;
class PasswordDialog;
class QNetworkReply;
class Ui_updateWidget;

// The window that fetches a new package, checks it against its MD5 and
// installs it with the administrator password (PackageInstaller: one sudo
// process per installation). Its label and bar show the phase (downloading,
// installing, success, error) and its log area the installer's output.
//
// Settings tool: the About page keeps one window and, for every confirmed
// update, calls SetDownloadUrl, SetPassword, SetPackageMd5, StartUpdate and
// shows it. Updater: the window is built with the updater's main window as
// parent once the user chose to update; it reads "new_version_info.ini",
// installs a package the daemon left in the cache at once, or downloads it
// when the main window emits SignalDownloadPacakge().
class UpdateWidget : public QWidget {
    Q_OBJECT

public:
    explicit UpdateWidget(QWidget* parent = nullptr, UpdateVariant variant = UpdateVariant::SettingsTool);
    ~UpdateWidget() override;

    UpdateVariant Variant() const { return m_variant; }

    void SetDownloadUrl(const QString& url);
    // Kept until sudo's first prompt of the next installation, then dropped.
    void SetPassword(const QString& password);
    void SetPackageMd5(const QString& md5);
    // One installation: a cached package with the expected MD5 is installed
    // at once, anything else in the cache is removed and the package fetched.
    // False, with the window left as it is, while the window's download or
    // installation still runs (IsBusy()).
    bool StartUpdate();
    // A download or an installation of this window is still running.
    bool IsBusy() const;

    // What the user is told when an installation is under way (this
    // window's, or one that another start of either program began) and no
    // second one is started. The window says it in its label and its log
    // area, with an empty bar: nothing of its own ran, nothing failed.
    static QString InstallationUnderWayNotice();
    // What the window says when an installation ended without its end
    // being seen (its outcome is unknown).
    static QString OutcomeUnknownNotice();
    // What the window says when no folder may hold the installation's files,
    // or its disk has no room for them (`why`: the folder and what stands
    // there).
    static QString NoPlaceNotice(const QString& why);
    // What the window says when the system has no sudo to install with.
    static QString SudoMissingNotice();
    // What the window says when anything else kept the installation from
    // being started (`why`: what could not be done).
    static QString NotStartedNotice(const QString& why);
    // For a start of either program: the ends of installations that ended
    // while nobody followed them (the program that started one was gone)
    // and that nobody logged yet, in `variant`'s log. One that ends later
    // while this program runs is logged before its next installation
    // begins (PackageInstaller::earlierEnded()).
    static void LogEndOfEarlierInstallation(UpdateVariant variant);

    // The program is leaving: the window goes at once, with a password
    // question it has open, and no question is asked any more.
    void HideOnLeaving();
    // The last of the program's steps on its way out: an installation under
    // way runs on whatever the program does; the program follows it to its
    // end and logs its end as at any other time. Past the installer's bound
    // the program leaves it running, and the next start logs its end. A
    // download is only abandoned.
    void EndInstallationOnLeaving();

    // Where the package is kept in the cache; "" when the address gives no
    // usable file name (or, in the updater, the address type is unknown).
    QString GetPackageSavePath();
    void RemovePackagePathContent();
    void DoInstall();
    void InstallDone(bool ok);

    // The updater's values from "new_version_info.ini"; each missing key
    // reads as "0". The address is percent-decoded.
    static void GetNewVersionAndPathAndOs(QString& version, QString& path, QString& os, QString& addrType);

    PackageDownloader* Downloader() const { return m_downloader; }
    PackageInstaller* Installer() const { return m_installer; }

signals:
    // Never emitted by the window; the updater's main window listens to it.
    void to_exit();
    // The install command has been started (the updater reports it).
    void installStarted();

public slots:
    // The end of the window's own download (its downloader's reply; the
    // body went to the cache as it arrived): judges and installs it.
    void OnDownLoadFinished(QNetworkReply* reply);
    void LoadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // Have the installer read what sudo wrote to its standard output and
    // standard error by now (the installer reads them as they come as well).
    void OnReadOutPut();
    void OnReadError();
    void OnConfirmButtonClicked();
    void DownloadPacakge();
    void SlotInstallWhenPackageIsDownloaded();

private:
    // Installer output for the log area.
    void AppendOutput(const QString& text);
    // The end of an installation the installer ran: its result in the log
    // area, then in label, bar and button.
    void OnInstallFinished(PackageInstaller::Outcome outcome);
    void ShowOutcomeUnknown();
    // Another start's installation runs: this window's is not started.
    void ShowAnotherInstallation();
    // An installation's end: a full bar without percentage, the button
    // enabled, the password gone.
    void ShowEnded();
    void ForgetPassword();
    void ResetDisplay();
    // The installing phase: "正在安装..." beside a busy bar.
    void ShowInstalling();
    void ShowDownloadFailed();
    // The window's words for an installation its installer did not start:
    // what stands in the way. "安装包下载异常" only for a package that is
    // not the one announced.
    QString NotStartedText() const;
    void LogWriteFailed();
    void Log(const QString& text);
    static void LogFor(UpdateVariant variant, const QString& text);
    // The log's line for an installation's end.
    static QString EndLine(PackageInstaller::Outcome outcome);
    bool ProvidePassword(bool retry, QString& password);

    UpdateVariant m_variant;
    std::unique_ptr<Ui_updateWidget> ui;
    PackageDownloader* m_downloader = nullptr;
    PackageInstaller* m_installer = nullptr;

    QString m_downloadUrl;
    QString m_osType;
    QString m_expectedMd5;
    QString m_password;
    bool m_passwordSet = false;
    // The updater's package naming.
    QString m_addrType;
    // The retry question while it is open.
    QPointer<PasswordDialog> m_question;
};
