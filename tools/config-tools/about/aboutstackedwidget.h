#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <memory>

class NewVersionChecker;
class QMovie;
class Ui_AboutStackedWidget;
class UpdateWidget;

// The About page: product name and installed version, the maker's contact
// rows, the automatic-update switch and "立即更新", which checks for a new
// version and, once the user agrees and gives the administrator password,
// hands the package to the installation window; on a system without sudo
// no password is asked for, and the window says why nothing can be
// installed. It also follows the
// daemon's status signal on the session bus and asks the main window for
// the check-failed page through checkfailed(). The check runs on the global
// thread pool, so the window goes on working while the page waits.
class AboutStackedWidget : public QWidget {
    Q_OBJECT

public:
    explicit AboutStackedWidget(QWidget* parent = nullptr);
    ~AboutStackedWidget() override;

    void LoadConfigInfo();
    void DownloadAndInstallNewPackage(QString url, QString md5);
    // One line in the settings tool's update log.
    static void WriteLog(QString text);
    // "V" + the first line of the version file, or "版本未知".
    static QString VersionText(const QString& versionFilePath);

    NewVersionChecker* Checker() const { return m_checker; }
    // The installation window, built on first use.
    UpdateWidget* UpdateWindow();
    // The program is leaving: the installation window goes with the main
    // window.
    void HideOnLeaving();
    // The program's way out: an installation under way is let end before
    // the process does (UpdateWidget::EndInstallationOnLeaving).
    void EndStepsUnderWay();

signals:
    void checkfailed();

public slots:
    void OnReceiveMessage(int receivedValue);
    void ResetConfig();
    void UpdateNowSlot();
    void AutoUpdateCheckStateChangedSlot(int state);
    void OnCheckError(int errorCode);
    void OnCheckSucceed(int succeedCode);
    void OnCheckRunFinished();

private:
    void InitDbus();
    void InitWidget();
    void InitConfig();
    void ConnectSignalToSlot();
    void SetNormalStatus();
    void EndChecking();
    // While an installation is under way (or the update window still
    // downloads): says so, with the window in front when it is this page's,
    // and returns true.
    bool TellInstallationRunning();

    std::unique_ptr<Ui_AboutStackedWidget> ui;
    QMovie* m_loadingMovie = nullptr;
    NewVersionChecker* m_checker = nullptr;
    UpdateWidget* m_updateWidget = nullptr;
    QFutureWatcher<int>* m_checkRun = nullptr;
    // From the click until the check's outcome (or its end without one).
    bool m_checking = false;
};
