#include "toviewphrasedialog.h"

#include "generalstyledefiner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ToViewPhraseDialog::ToViewPhraseDialog(QWidget* parent)
    : CustomizeQWidget(parent)
{
    setObjectName(QStringLiteral("ToViewPhraseDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(585, 444);
    setStyleSheet(QStringLiteral("#ToViewPhraseDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 1, 1, 15);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("自定义短语"), this);
    title->setObjectName(QStringLiteral("title_label"));
    title->setProperty("type", QStringLiteral("h1"));
    title->setFixedHeight(40);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("close_push_button"));
    close->setProperty("type", QStringLiteral("closeBtn"));
    close->setFixedSize(30, 30);
    connect(close, &QPushButton::clicked, this, &ToViewPhraseDialog::close);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);
    layout->addStretch(1);
}

ToViewPhraseDialog::~ToViewPhraseDialog() = default;
