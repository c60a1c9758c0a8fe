/*
 * Builds the tip's widget tree by hand. An outer layout holds one styled main widget, in which a
 * fixed-height banner with a hand-placed close button sits above a centred question and a bottom
 * row of three buttons.
 */
#include "updatetipform.h"

#include "updatetip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace {

// The banner's height; the other 100 of the tip's 310 pixels hold the question and the button row.
const int kBannerHeight = 210;

// A button of the bottom row; the style sheet draws it by its "type".
QPushButton* bottomButton(const char* name, const QString& text)
{
    // Created without a parent: the row's layout, once nested in main_widget's layout, makes
    // main_widget its parent.
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setProperty("type", QStringLiteral("normal"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(100, 36);
    return button;
}

} // namespace

void Ui_UpdateTip::setupUi(QWidget* tip)
{
    tip->setObjectName(QStringLiteral("UpdateTip"));
    tip->setFixedSize(UpdateTip::kWidth, UpdateTip::kHeight);
    tip->setWindowTitle(QStringLiteral("Tessel拼音输入法"));

    main_widget = new QWidget(tip);
    main_widget->setObjectName(QStringLiteral("main_widget"));
    // Without it a plain widget ignores the style sheet's background.
    main_widget->setAttribute(Qt::WA_StyledBackground);
    // Zero margins and spacing let main_widget fill the whole fixed-size tip.
    auto* outer = new QVBoxLayout(tip);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(main_widget);

    widget = new QWidget(main_widget);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setFixedSize(UpdateTip::kWidth, kBannerHeight);
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(QStringLiteral("background-image: url(:/image/background_rect.png);"));
    close_button = new QPushButton(widget);
    close_button->setObjectName(QStringLiteral("close_button"));
    close_button->setFlat(true);
    // Placed by hand, not by a layout: x 390 plus width 25 ends at 415, 11 pixels inside the
    // 426-wide banner.
    close_button->setGeometry(390, 5, 25, 25);
    close_button->setStyleSheet(QStringLiteral(
        " QPushButton {  image : url(:/image/close_white.png);  border : 0px solid; width: 25px; height:25px; } "));
    close_button->setToolTip(QStringLiteral("关闭"));
    close_button->setCursor(Qt::PointingHandCursor);
    close_button->setFocusPolicy(Qt::NoFocus);

    label = new QLabel(QStringLiteral("有更新，是否下载更新?"), main_widget);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);

    cancel_button = bottomButton("cancel_button", QStringLiteral("取消"));
    not_display_button = bottomButton("not_display_button", QStringLiteral("近7天不显示"));
    // Wider than the 100-pixel minimum of the other two, for its longer text.
    not_display_button->setFixedWidth(130);
    update_button = bottomButton("update_button", QStringLiteral("更新"));

    auto* labelRow = new QHBoxLayout;
    labelRow->addStretch();
    labelRow->addWidget(label);
    labelRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 10);
    // Equal stretches before, between and after the buttons share the spare width, spreading the
    // three across the row.
    buttons->addStretch();
    buttons->addWidget(cancel_button);
    buttons->addStretch();
    buttons->addWidget(not_display_button);
    buttons->addStretch();
    buttons->addWidget(update_button);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(main_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(widget);
    // These stretches split the height below the banner around the question and push the button
    // row to the bottom.
    layout->addStretch();
    layout->addLayout(labelRow);
    layout->addStretch();
    layout->addLayout(buttons);
}
