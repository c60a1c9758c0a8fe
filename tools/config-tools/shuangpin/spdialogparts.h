#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Pieces the shuangpin dialogs share.
namespace SpDialogParts {

// The title bar of a frameless dialog: a widget (property "type"
// "window_title_widget") holding the title label "logo_title_label" and
// the close button "close_btn".
struct TitleBar {
    QWidget* bar = nullptr;
    QLabel* title = nullptr;
    QPushButton* close = nullptr;
};
// The dialog's whole surface: the title bar at the top, then `body`, the
// layout that takes the dialog's controls.
struct TitledDialog {
    TitleBar title;
    QVBoxLayout* body = nullptr;
};
TitledDialog MakeTitledDialog(QWidget* dialog, const QString& barName, const QString& text);

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, const char* type);
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const char* type = "h2");
// A combo box whose list opens in a list view.
QComboBox* MakeCombo(QWidget* parent, const QString& name);

// Gives the dialog its object name, a translucent background and its
// border rule "#<name>...{ border }" in the given spacing.
void ApplyBorder(QWidget* dialog, const QString& pattern);

} // namespace SpDialogParts
