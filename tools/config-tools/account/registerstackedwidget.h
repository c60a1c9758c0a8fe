#pragma once

#include "accountrequest.h"

#include <QWidget>

#include <memory>

class QKeyEvent;
class QNetworkReply;
class Ui_RegisterStackedWidget;

// The registration page: an account (mobile number or e-mail address) and a
// password typed twice, checked while typing and sent to the server; the
// answer is awaited on the GUI thread. Registering does not log in.
class RegisterStackedWidget : public QWidget {
    Q_OBJECT

public:
    static const int kRegisterTimeoutMs = 10000;

    explicit RegisterStackedWidget(QWidget* parent = nullptr);
    ~RegisterStackedWidget() override;

signals:
    void RegisterSucceed();
    void switchToLogin();

public slots:
    void keyReleaseEvent(QKeyEvent* event) override;
    bool CheckAccountPattern(QString account);
    bool CheckPasswordPattern(QString password);
    bool CheckConfirmPasswordPattern(QString password);
    // Reads a finished reply and hands its answer on.
    void onRegisterReplyFinished(QNetworkReply* reply);
    void OnRegisterBtnClicked();
    void OnLoginBtnClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitWidget();
    void ConnectSignalToSlot();
    void SetTipInfo(const QString& text);
    void ResetWidget();
    void SendRequestToSever();
    void OnRegisterAnswer(const AccountRequest::Answer& answer);

    std::unique_ptr<Ui_RegisterStackedWidget> ui;
    bool m_submitKeyPressed = false;
};
