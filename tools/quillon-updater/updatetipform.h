#pragma once

class QLabel;
class QPushButton;
class QWidget;

// The controls of the update tip: the banner with its close button, the
// question, and the "取消", "近7天不显示" and "更新" buttons in the bottom row.
class Ui_UpdateTip {
public:
    QWidget* main_widget = nullptr;
    QWidget* widget = nullptr;
    QPushButton* close_button = nullptr;
    QLabel* label = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* not_display_button = nullptr;
    QPushButton* update_button = nullptr;

    void setupUi(QWidget* tip);
};
