#pragma once
// What the account page tests share: reading a page's red message line as
// the user sees it, finding its controls, and logging in through the main
// window.

#include "fakeserver.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QTest>
#include <QTextDocumentFragment>
#include <QWidget>

#include <functional>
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

// Opens the account side of a shown main window and logs in through its
// login page as user@example.com; `beforeLogin` runs just before the login
// button is pressed. Returns the window's page stack, or null when the
// login page did not come up.
inline QStackedWidget* logInThroughWindow(QWidget* window, const std::function<void()>& beforeLogin)
{
    auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("account_option_button")), Qt::LeftButton);
    QWidget* login = stack ? stack->currentWidget() : nullptr;
    if (!login || !login->inherits("EnrollStackedWidget"))
        return nullptr;
    fillFields(login, {{"account_lineedit", QStringLiteral("user@example.com")},
                       {"password_lineedit", QStringLiteral("secret1")}});
    beforeLogin();
    QTest::mouseClick(pageButton(login, "login_btn"), Qt::LeftButton);
    return stack;
}

// Rows (reply, message shown) for answers with an HTTP error status: each
// status with the server's own refusal and with a body that is no envelope,
// a success the status denies, and no server at all (an empty reply: the
// test points at an address where nothing listens).
inline void addHttpStatusRows(const QJsonValue& refusal, const QString& refusalShown, const QString& failed)
{
    for (int status : {401, 403, 500}) {
        const QByteArray name = "HTTP " + QByteArray::number(status);
        QTest::newRow((name + " with a refusal").constData()) << FakeServer::json(refusal, status) << refusalShown;
        QTest::newRow((name + " without an envelope").constData())
            << FakeServer::text(QStringLiteral("<html>refused</html>"), status) << failed;
    }
    QTest::newRow("HTTP 500 with a success") << FakeServer::json(FakeServer::envelope("200").value("json"), 500)
                                             << failed;
    QTest::newRow("no connection") << QJsonObject() << failed;
}
