#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// Pieces every phrase dialog shares: the white title band with its title and
// close button, and the buttons in the tool's look.
namespace PhraseDialogParts {

struct TitleBand {
    QWidget* band;
    QLabel* title;
    QPushButton* close;
};

TitleBand MakeTitleBand(QWidget* dialog, const QString& title);
QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text, const char* type = "normalBtn");
// Buttons at the right end of a row.
QHBoxLayout* ButtonRow(QPushButton* first, QPushButton* second = nullptr);

} // namespace PhraseDialogParts
