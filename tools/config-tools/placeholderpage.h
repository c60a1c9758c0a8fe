#pragma once

#include <QWidget>

class QLabel;

// A page whose own controls are not there yet: it shows its title, so the
// side navigation can be used and seen. Each page of the tool replaces its
// base with its real form.
class PlaceholderPage : public QWidget {
    Q_OBJECT

public:
    PlaceholderPage(const QString& title, QWidget* parent);
    ~PlaceholderPage() override;

protected:
    // A line of text under the title (e.g. the login id on the account page).
    void SetDetail(const QString& text);

private:
    QLabel* m_detail = nullptr;
};
