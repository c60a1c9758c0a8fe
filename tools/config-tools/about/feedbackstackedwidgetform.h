#pragma once

class CustomTextEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

// The widgets of the feedback page: the header, the four feedback types,
// the text box with its counter and the three buttons. Object names are
// part of the look (the style sheet and the tests find widgets by them).
class Ui_FeedbackStackedWidget {
public:
    QLabel* feedback_label = nullptr;
    QLabel* feedback_set_label = nullptr;
    QRadioButton* bug_radio_btn = nullptr;
    QRadioButton* improve_radio_btn = nullptr;
    QRadioButton* function_radio_btn = nullptr;
    QRadioButton* other_radio_btn = nullptr;
    QWidget* text_widget = nullptr;
    CustomTextEdit* textEdit = nullptr;
    QLabel* countLabel = nullptr;
    QPushButton* insertImageBtn = nullptr;
    QPushButton* web_feedback_btn = nullptr;
    QPushButton* feedback_submit_btn = nullptr;

    void setupUi(QWidget* page);
};
