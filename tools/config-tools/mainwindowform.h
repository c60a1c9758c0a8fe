#pragma once

class QFrame;
class QLabel;
class QLayout;
class QMainWindow;
class QPushButton;
class QStackedWidget;
class QWidget;
class StyleSheetableWidget;

// The widgets of the main window: title bar, side buttons, page area and
// the bottom buttons. Object names are part of the look (the style sheet
// and the tests find widgets by them).
class Ui_MainWindow {
public:
    StyleSheetableWidget* centralWidget = nullptr;
    QWidget* widget = nullptr;
    QLabel* label_logo = nullptr;
    QLabel* label_title = nullptr;
    QPushButton* miniBtn = nullptr;
    QPushButton* close_push_button = nullptr;

    QPushButton* config_option_button = nullptr;
    QPushButton* advanced_option_button = nullptr;
    QPushButton* skin_option_button = nullptr;
    QPushButton* wubi_option_button = nullptr;
    QPushButton* wordlib_option_button = nullptr;
    QPushButton* account_option_button = nullptr;
    QPushButton* about_option_button = nullptr;
    QPushButton* feedback_option_button = nullptr;
    QPushButton* resetconfigbtn = nullptr;

    QFrame* line = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QPushButton* confirm_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* apply_button = nullptr;

    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

private:
    QWidget* buildTitleBar(QWidget* parent);
    QLayout* buildSideColumn(QWidget* parent);
    QLayout* buildPageColumn(QWidget* parent);
};
