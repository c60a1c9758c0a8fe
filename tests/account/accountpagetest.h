#pragma once
// What the account page tests share: reading a page's red message line as
// the user sees it, finding its controls, and the login state file.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTextDocumentFragment>
#include <QWidget>

inline QString shownMessage(const QWidget* page, const char* labelName)
{
    const QLabel* label = page->findChild<QLabel*>(QLatin1String(labelName));
    return label ? QTextDocumentFragment::fromHtml(label->text()).toPlainText().trimmed() : QStringLiteral("<no label>");
}

inline QLineEdit* edit(const QWidget* page, const char* name)
{
    return page->findChild<QLineEdit*>(QLatin1String(name));
}

inline QPushButton* pageButton(const QWidget* page, const char* name)
{
    return page->findChild<QPushButton*>(QLatin1String(name));
}

inline QString figure(const QWidget* page, const char* name)
{
    const QLabel* label = page->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}
