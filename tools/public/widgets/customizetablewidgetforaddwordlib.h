#pragma once

#include <QString>
#include <QTableWidget>

// The grid of the word-library page; its look comes from the page.
class CustomizeTablewidgetForAddWordlib : public QTableWidget {
public:
    explicit CustomizeTablewidgetForAddWordlib(QWidget* parent = nullptr);
    ~CustomizeTablewidgetForAddWordlib() override;

private:
    QString m_styleSheet;
    QString m_scrollBarStyleSheet;
};
