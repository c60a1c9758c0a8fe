#pragma once
// What the account page tests share: reading a page's red message line as
// the user sees it, finding its controls, and the login state file.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTextDocumentFragment>
#include <QWidget>

#include <initializer_list>
#include <utility>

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

// Types nothing: sets each named field's text.
inline void fillFields(const QWidget* page, std::initializer_list<std::pair<const char*, QString>> fields)
{
    for (const auto& field : fields)
        edit(page, field.first)->setText(field.second);
}
