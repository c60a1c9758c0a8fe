#pragma once

#include <QString>
#include <QTextEdit>

// The text box of the phrase dialogs and the file viewers: light grey,
// with a thin rounded scroll bar.
class CustomizeQTextEdit : public QTextEdit {
public:
    explicit CustomizeQTextEdit(QWidget* parent = nullptr);
    ~CustomizeQTextEdit() override;

private:
    QString m_styleSheet;
    QString m_scrollBarStyleSheet;
};
