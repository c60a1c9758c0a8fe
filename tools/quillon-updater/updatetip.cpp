#include "updatetip.h"

#include "config.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be expanded at global namespace.
static void initUpdaterResources()
{
    Q_INIT_RESOURCE(updater);
}

void UpdateTip::InitResources()
{
    static const bool done = (initUpdaterResources(), true);
    Q_UNUSED(done);
}

QString UpdateTip::StyleSheet()
{
    InitResources();
    QFile style(QStringLiteral(":/style.qss"));
    return style.open(QIODevice::ReadOnly) ? QString::fromUtf8(style.readAll()) : QString();
}

UpdateTip::UpdateTip(QWidget* parent, UpdateTipPosition position)
    : QWidget(parent)
{
    Q_UNUSED(position);
    InitResources();
    BuildForm();
}

QPushButton* UpdateTip::BottomButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setProperty("type", QStringLiteral("normal"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(100, 36);
    return button;
}

void UpdateTip::BuildForm()
{
    setObjectName(QStringLiteral("UpdateTip"));
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("Tessel拼音输入法"));

    auto* mainWidget = new QWidget(this);
    mainWidget->setObjectName(QStringLiteral("main_widget"));
    // Without it a plain widget ignores the style sheet's background.
    mainWidget->setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(mainWidget);

    auto* banner = new QWidget(mainWidget);
    banner->setObjectName(QStringLiteral("widget"));
    banner->setFixedSize(kWidth, 210);
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet(QStringLiteral("background-image: url(:/image/background_rect.png);"));
    auto* close = new QPushButton(banner);
    close->setObjectName(QStringLiteral("close_button"));
    close->setFlat(true);
    close->setGeometry(390, 5, 25, 25);
    close->setStyleSheet(QStringLiteral(
        " QPushButton {  image : url(:/image/close_white.png);  border : 0px solid; width: 25px; height:25px; } "));
    close->setToolTip(QStringLiteral("关闭"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);

    auto* label = new QLabel(QStringLiteral("有更新，是否下载更新?"), mainWidget);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);

    QPushButton* cancel = BottomButton(QStringLiteral("cancel_button"), QStringLiteral("取消"));
    QPushButton* notDisplay = BottomButton(QStringLiteral("not_display_button"), QStringLiteral("近7天不显示"));
    notDisplay->setFixedWidth(130);
    QPushButton* update = BottomButton(QStringLiteral("update_button"), QStringLiteral("更新"));

    auto* labelRow = new QHBoxLayout;
    labelRow->addStretch();
    labelRow->addWidget(label);
    labelRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 10);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(notDisplay);
    buttons->addStretch();
    buttons->addWidget(update);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(mainWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    layout->addStretch();
    layout->addLayout(labelRow);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &UpdateTip::OnCancelButtonClicked);
    connect(cancel, &QPushButton::clicked, this, &UpdateTip::OnCancelButtonClicked);
    connect(notDisplay, &QPushButton::clicked, this, &UpdateTip::OnNotDisplayRecentClicked);
    connect(update, &QPushButton::clicked, this, &UpdateTip::OnUpdateButtonClicked);
}

bool UpdateTip::Postpone(int days, const QDate& today)
{
    QSettings info(Config::GetSaveNewVersionInfoPath(), QSettings::IniFormat);
    info.setValue(QStringLiteral("next_check_time/date"), today.addDays(days).toString(Qt::ISODate));
    info.sync();
    return info.status() == QSettings::NoError;
}

void UpdateTip::OnCancelButtonClicked()
{
    Postpone(1);
    emit SignalCancel();
}

void UpdateTip::OnNotDisplayRecentClicked()
{
    Postpone(7);
    emit SignalCancel();
}

void UpdateTip::OnUpdateButtonClicked()
{
    emit SignalUpdate();
}
