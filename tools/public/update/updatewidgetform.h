#pragma once

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QWidget;

// The controls of the package download and installation window: the
// progress bar and the phase label in the top row, the installer's output
// below, the OK button at the bottom right.
class Ui_updateWidget {
public:
    QProgressBar* progressBar = nullptr;
    QLabel* label = nullptr;
    QTextEdit* textEdit = nullptr;
    QPushButton* ok_button = nullptr;

    void setupUi(QWidget* updateWidget);
};
