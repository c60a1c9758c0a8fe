/*
 * Builds the update window's widgets in code: the progress bar and the phase label share a top
 * row, the read-only output area fills the middle, and the OK button stands alone at the bottom
 * right.
 */
#include "updatewidgetform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

void Ui_updateWidget::setupUi(QWidget* updateWidget)
{
    updateWidget->setObjectName(QStringLiteral("updateWidget"));
    updateWidget->resize(600, 383);
    // The height may grow from 383 to 429, but the width never goes past 600.
    updateWidget->setMaximumSize(600, 429);

    progressBar = new QProgressBar(updateWidget);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(0);
    label = new QLabel(QStringLiteral("TextLabel"), updateWidget);
    label->setObjectName(QStringLiteral("label"));
    // Room for the longest phase text, so the bar does not jump.
    label->setMinimumWidth(110);
    textEdit = new QTextEdit(updateWidget);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setReadOnly(true);
    ok_button = new QPushButton(QStringLiteral("确定"), updateWidget);
    ok_button->setObjectName(QStringLiteral("ok_button"));
    ok_button->setMinimumSize(100, 31);
    ok_button->setProperty("type", QStringLiteral("normal"));

    auto* top = new QHBoxLayout;
    // Stretch factor 1 gives the bar all the spare width beside the label.
    top->addWidget(progressBar, 1);
    top->addWidget(label);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok_button);
    auto* layout = new QVBoxLayout(updateWidget);
    layout->addLayout(top);
    // Factor 1 gives any extra height to the output area rather than to the button rows.
    layout->addWidget(textEdit, 1);
    layout->addLayout(bottom);
}
