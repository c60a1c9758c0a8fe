#pragma once

#include <QWidget>

#include <memory>

class QTimer;
class Ui_AccountStackedWidget;

// The account page of a logged-in user: the login id, three figures of the
// user's typing from the input engine's statistics file (refreshed every
// 2000 ms), the logout and the way to the change-password page.
class AccountStackedWidget : public QWidget {
    Q_OBJECT

public:
    static const int kStatsRefreshMs = 2000;

    explicit AccountStackedWidget(QWidget* parent = nullptr);
    ~AccountStackedWidget() override;

    // The statistics file of the logged-in user, "" while nobody is.
    static QString GetStatsFileAddr();

signals:
    void logoutSucceed();
    void toResetPasswd();

public slots:
    void UpdateShow();
    // Saves the user's settings, marks the state logged out and announces
    // it; a save that fails is said, and the page stays logged in.
    void LogoutSlot();
    void ResetPasswdSlot();
    void UpdateStatsInfoSlot();

private:
    void InitWidget();
    void InitConfig();
    void ConnectSignalToSlot();
    void StartUpdateStatsInfo();

    std::unique_ptr<Ui_AccountStackedWidget> ui;
    QTimer* m_statsTimer = nullptr;
};
