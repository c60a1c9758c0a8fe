#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// Shown instead of the About page when the daemon reported a failed update
// check: a link to the package download page of the product's site and a
// button back to the About page.
class CheckFailedStackedWidget : public QWidget {
    Q_OBJECT

public:
    explicit CheckFailedStackedWidget(QWidget* parent = nullptr);
    ~CheckFailedStackedWidget() override;

    // The download page of the configured server, for this machine's
    // system and processor when the installation names both.
    static QString DownloadLink();

signals:
    void reupdate();

public slots:
    void ReUpdateSlot();

private:
    void InitWidget();
    void ConnectSignalToSlot();

    QLabel* m_titleLabel = nullptr;
    QLabel* m_downloadLabel = nullptr;
    QPushButton* m_reupdateButton = nullptr;
};
