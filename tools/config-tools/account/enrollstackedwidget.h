#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <memory>

class QKeyEvent;
class Ui_EnrollStackedWidget;
class VerifyCodeCheckThread;

// The login page, shown while nobody is logged in. The login request runs on
// the global thread pool; a successful login is stored in Config and
// announced with loginSucceeded(). The forgot-password link appears only when
// the server says it offers password recovery.
class EnrollStackedWidget : public QWidget {
    Q_OBJECT

public:
    // Result codes of the login request.
    enum LoginResult {
        kLoginOk = 0,
        kLoginTimedOut = 1,
        kLoginNoAnswer = 2,
        kLoginNotJson = 3,
        kLoginBadEnvelope = 4,
        kLoginNoResult = 5,
        kLoginRefused = 6,
        kLoginNetworkTimeout = 7,
    };
    static const int kLoginTimeoutMs = 5000;

    explicit EnrollStackedWidget(QWidget* parent = nullptr);
    ~EnrollStackedWidget() override;

    // The login request (worker thread): fills the page's texts, returns a LoginResult.
    int SendRequestToServer(QString account, QString password);

signals:
    void loginSucceeded();
    void switchToRegister();

public slots:
    void keyReleaseEvent(QKeyEvent* event) override;
    void ResetWidget();
    void OnLoginBtnClickedSlot();
    void OnToRegisterBtnClickedSlot();
    bool CheckAccountPattern(QString account);
    bool CheckPasswordPattern(QString password);
    void OpenWebSiteLink();
    void ShowTheForgetPasswordBtn();
    void SlotLoginprocessFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitWidget();
    void ConnectSignalToSlot();
    void ShowtoolTip(const QString& text);
    // Stores the login in Config; false, with why, when a file was left as
    // it was: then the user stays logged out (an id stored without the
    // login counts for nothing).
    bool StoreLogin(QString* why);

    std::unique_ptr<Ui_EnrollStackedWidget> ui;
    bool m_submitKeyPressed = false;
    VerifyCodeCheckThread* m_probe = nullptr;
    QFutureWatcher<int>* m_loginWatcher = nullptr;
    // Written by the running request, read only after it has finished.
    QString m_userName;
    QString m_loginId;
    QString m_clientId;
    QString m_message;
};
