#pragma once

#include "accountrequest.h"

#include <QWidget>

#include <memory>

class QKeyEvent;
class QNetworkReply;
class QShowEvent;
class Ui_ResetPasswdStackedWidget;

// The change-password page of the logged-in user. While its show flag is
// set, the account button leads here instead of to the account page, so an
// unfinished change is not lost by visiting another page. A successful
// change logs the user out in Config and asks for the login page (or, when
// the logout could not be saved, says why and asks for the account page).
class ResetPasswdStackedWidget : public QWidget {
    Q_OBJECT

public:
    static const int kChangeTimeoutMs = 10000;

    explicit ResetPasswdStackedWidget(QWidget* parent = nullptr);
    ~ResetPasswdStackedWidget() override;

    void SetShow();
    bool IsShow() const;

signals:
    void switchToLogin();
    void switchToAccountWidget();

public slots:
    void SetUnShow();
    void keyReleaseEvent(QKeyEvent* event) override;
    bool CheckOldPasswdPattern(const QString& password);
    bool CheckPasswordPattern(QString password);
    bool CheckConfirmPasswordPattern(QString password);
    // Reads a finished reply and hands its answer on.
    void onRegisterReplyFinished(QNetworkReply* reply);
    void OnConfirmButtonClicked();
    void OnReturnButtonClicked();
    // Empties the three fields, their marks and the message line: the page
    // keeps nothing of an attempt once it is left (返回, a successful
    // change, a logout), so the next account never finds it filled.
    void ResetWidget();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Every opening of the page starts in 旧密码, the first field to fill.
    void showEvent(QShowEvent* event) override;

private:
    void InitWidget();
    void ConnectSignalToSlot();
    void SetTipInfo(const QString& text);
    void SendRequestToSever();
    void OnChangeAnswer(const AccountRequest::Answer& answer);
    // The logout after a change; when the files do not take it, the user
    // is told and the account page comes back, still logged in.
    void AfterResetPasswd();

    std::unique_ptr<Ui_ResetPasswdStackedWidget> ui;
    bool m_submitKeyPressed = false;
    bool m_show = false;
};
