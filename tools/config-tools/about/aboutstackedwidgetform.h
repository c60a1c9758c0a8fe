#pragma once

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

// The widgets of the About page, top to bottom: the picture with the
// version, the name and the busy animation on it, "立即更新" and the
// automatic-update switch, the maker's contact rows and the rights line.
// Object names are part of the look (the style sheet and the tests find
// widgets by them).
class Ui_AboutStackedWidget {
public:
    QWidget* logo_widget = nullptr;
    QLabel* version_label = nullptr;
    QLabel* name_label = nullptr;
    QLabel* loading_label = nullptr;
    QPushButton* update_now_btn = nullptr;
    QCheckBox* auto_update_checkbox = nullptr;
    QWidget* contact_widget = nullptr;
    QLabel* phone_logo_label = nullptr;
    QLabel* phone_content_label = nullptr;
    QLabel* web_address_logo = nullptr;
    QLabel* web_address_content_label = nullptr;
    QLabel* phone2_logo_label = nullptr;
    QLabel* phone2_content_label = nullptr;
    QLabel* ime_address_logo = nullptr;
    QLabel* ime_address_content_label = nullptr;
    QLabel* rights_label = nullptr;

    void setupUi(QWidget* page);

private:
    void SetUpLogo(QWidget* page);
    void SetUpUpdateRow(QWidget* page);
    void SetUpContactRows(QWidget* page);
};
