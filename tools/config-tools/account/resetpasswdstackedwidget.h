#pragma once

#include "placeholderpage.h"

// Stands in for the change-password page until its controls are built; it offers what the main
// window uses of it.
class ResetPasswdStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit ResetPasswdStackedWidget(QWidget* parent = nullptr);
    ~ResetPasswdStackedWidget() override;

    void SetShow();
    bool IsShow() const;

signals:
    void switchToAccountWidget();
    void switchToLogin();

private:
    bool m_show = false;
};
