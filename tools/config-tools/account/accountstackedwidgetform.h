#pragma once

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The controls of the account page: the user's picture and id, three
// figures of the user's typing, the logout button and the password link.
class Ui_AccountStackedWidget {
public:
    QPushButton* user_logo_btn = nullptr;
    QLabel* user_account_label = nullptr;
    QFrame* input_speed_frame = nullptr;
    QFrame* total_days_frame = nullptr;
    QFrame* total_character_frame = nullptr;
    QLabel* inputspeed_logo_label = nullptr;
    QLabel* total_days_logo_label = nullptr;
    QLabel* total_character_logo_label = nullptr;
    QLabel* input_speed_label = nullptr;
    QLabel* total_days_label = nullptr;
    QLabel* total_character_label = nullptr;
    QLabel* input_speed_unit_label = nullptr;
    QLabel* total_days_unit_label = nullptr;
    QLabel* total_character_unit_label = nullptr;
    QPushButton* logout_btn = nullptr;
    QPushButton* reset_passwd_btn = nullptr;

    void setupUi(QWidget* page);

private:
    // One pill: picture, figure and unit side by side.
    QFrame* buildFigure(QWidget* page, const char* frameName, const char* logoName, const char* figureName,
                        const char* unitName, QLabel** logo, QLabel** figure, QLabel** unit);
};
