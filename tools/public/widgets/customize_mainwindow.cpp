/*
 * Builds the frameless main window base, with a one-pixel grey border drawn by its style sheet.
 */
#include "customize_mainwindow.h"

CustomizeMainWindow::CustomizeMainWindow(QWidget* parent)
    : FramelessWindow<QMainWindow>(parent)
{
    setStyleSheet(QStringLiteral("QMainWindow {border: 1px solid rgb(128,128,128);}"));
    setWindowFlags(Qt::FramelessWindowHint);
}

CustomizeMainWindow::~CustomizeMainWindow() = default;
