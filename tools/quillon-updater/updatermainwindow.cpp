#include "updatermainwindow.h"

#include "msgboxutils.h"
#include "msgtodaemon.h"
#include "packagedownloader.h"
#include "packageinstaller.h"
#include "passworddialog.h"
#include "updatewidget.h"
#include "utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

namespace updater {

namespace {

QSize desktopSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

int availableTop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().top() : 0;
}

} // namespace

MainWindow::MainWindow(QWidget* parent, UpdateTipPosition position)
    : QMainWindow(parent)
    , m_tip(new UpdateTip(this, position))
{
    connect(m_tip, &UpdateTip::SignalCancel, this, &MainWindow::OnCancelButtonClicked);
    connect(m_tip, &UpdateTip::SignalUpdate, this, &MainWindow::OnUpdateButtonClicked);
    setCentralWidget(m_tip);

    setFixedSize(UpdateTip::kWidth, UpdateTip::kHeight);
    setWindowTitle(QStringLiteral("Tessel拼音输入法升级程序"));
    setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    move(TipPlace(position, desktopSize(), availableTop(), size()));
    qDebug() << "update tip at" << pos().x() << pos().y();
    // The system's CAs are read while the tip waits for the user, not when
    // the download starts.
    Utils::PreloadSystemCaCertificates();
    // An installation whose program was gone before it ended (killed, its
    // display lost) has its end in the debug output from this start on.
    UpdateWidget::LogEndOfEarlierInstallation(UpdateVariant::Updater);
}

MainWindow::~MainWindow() = default;

QPoint MainWindow::TipPlace(UpdateTipPosition position, const QSize& desktop, int availableTop, const QSize& window)
{
    if (position == 0)
        return QPoint((desktop.width() - window.width()) / 2, (desktop.height() - window.height()) / 2);
    return QPoint(desktop.width() - window.width(), desktop.height() - window.height() - availableTop);
}

QSslConfiguration MainWindow::GetQsslConfig()
{
    // The same roots as the settings tool's installation window: the
    // package may come from a content network, and what arrives is
    // installed only with the MD5 the daemon verified.
    return Utils::GetQsslConfigWithSystemCas();
}

void MainWindow::OnCancelButtonClicked()
{
    close();
}

void MainWindow::OnExit()
{
    close();
}

void MainWindow::OnUpdateButtonClicked()
{
    // One installation at a time, whichever start of either program began
    // it: the tip stays, for a later 更新.
    if (TellInstallationUnderWay())
        return;
    // The tip is still inside its button's signal: let it go later.
    m_tip->hide();
    m_tip->deleteLater();
    hide();
    QString password;
    // Without sudo nothing can be installed: the installation window says
    // so when its installation cannot start, and no password is asked for
    // in vain.
    if (!PackageInstaller::SudoPath().isEmpty() && !AskPassword(password)) {
        close();
        return;
    }
    ShowInstallWindow(password);
    password.fill(QChar(0));
    emit SignalDownloadPacakge();
}

bool MainWindow::TellInstallationUnderWay()
{
    if (!PackageInstaller::UnderWay())
        return false;
    MsgBoxUtils::NoticeMsgBox(UpdateWidget::InstallationUnderWayNotice(), QStringLiteral("系统提示"), false);
    return true;
}

bool MainWindow::AskPassword(QString& password)
{
    // No window of the program is visible once the dialog closes; the
    // framework must not take that for the end of the program.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    PasswordDialog dialog(nullptr, UpdateVariant::Updater);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    password = dialog.GetPassword();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    return accepted;
}

void MainWindow::ShowInstallWindow(const QString& password)
{
    show();
    setMinimumSize(kInstallWidth, 346);
    setMaximumSize(kInstallWidth, 346);
    const QSize desktop = desktopSize();
    move((desktop.width() - kInstallWidth) / 2, (desktop.height() - 346) / 2);

    // A package the daemon left in the cache is installed from within the
    // constructor; a download waits for SignalDownloadPacakge().
    m_updateWidget = new UpdateWidget(this, UpdateVariant::Updater);
    m_updateWidget->Downloader()->SetSslConfiguration(GetQsslConfig());
    m_updateWidget->SetPassword(password);
    connect(m_updateWidget, &UpdateWidget::to_exit, this, &MainWindow::OnExit);
    connect(m_updateWidget, &UpdateWidget::installStarted, this,
            [] { MsgToDaemon::SendMsgToDaemon(QStringLiteral("0")); });
    if (m_updateWidget->Installer()->IsRunning())
        MsgToDaemon::SendMsgToDaemon(QStringLiteral("0"));

    setFixedSize(kInstallWidth, kInstallHeight);
    setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
    if (!isVisible())
        show();
    setCentralWidget(m_updateWidget);
}

void MainWindow::EndStepsUnderWay()
{
    hide();
    if (m_updateWidget)
        m_updateWidget->EndInstallationOnLeaving();
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    m_drag.Press(event);
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.Move(this, event);
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.Release(event);
    QMainWindow::mouseReleaseEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit windowClosed();
}

} // namespace updater
