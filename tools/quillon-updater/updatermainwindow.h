#pragma once

#include "framelessdrag.h"
#include "updatetip.h"

#include <QMainWindow>
#include <QPointer>
#include <QSslConfiguration>

#include "updatewidget.h"

namespace updater {

// The updater's window: first the frameless update tip at the position the
// command line gave, then, once the user chose to update and gave the
// administrator password, the installation window (UpdateWidget in its
// updater variant) in a normal frame; on a system without sudo no password
// is asked for, and that window says why nothing can be installed. Closing
// it ends the program, once an installation under way has ended (one that
// waits for a password nobody can give is ended first). While an installation of any start of
// either program runs, 更新 says so and leaves the tip as it is.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kInstallWidth = 600;
    static constexpr int kInstallHeight = 400;

    MainWindow(QWidget* parent, UpdateTipPosition position);
    ~MainWindow() override;

    // Top-left corner of a window of `window` size: centred for position 0,
    // else in the bottom-right corner, lifted by the top edge of the
    // available area.
    static QPoint TipPlace(UpdateTipPosition position, const QSize& desktop, int availableTop, const QSize& window);
    // TLS for the installation window's package download: the product CA
    // and the system's CAs, peer and host verified, TLS 1.2 or later.
    static QSslConfiguration GetQsslConfig();

    // Turns the window into the installation window (normally after the
    // password dialog was accepted): the package is installed at once when
    // the cache holds it, else once SignalDownloadPacakge() is emitted.
    void ShowInstallWindow(const QString& password);

    // The program's way out: the window goes at once; an installation
    // under way (which runs on whatever the program does) is followed to
    // its end, and its end written, before the process ends.
    void EndStepsUnderWay();

    UpdateTip* Tip() const { return m_tip; }
    UpdateWidget* InstallWindow() const { return m_updateWidget; }

signals:
    void SignalDownloadPacakge();
    // The window has closed: the program ends.
    void windowClosed();

public slots:
    void OnCancelButtonClicked();
    void OnUpdateButtonClicked();
    void OnExit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool AskPassword(QString& password);
    // While an installation is under way: says so and returns true.
    bool TellInstallationUnderWay();

    QPointer<UpdateWidget> m_updateWidget;
    QPointer<UpdateTip> m_tip;
    FramelessDrag m_drag;
};

} // namespace updater
