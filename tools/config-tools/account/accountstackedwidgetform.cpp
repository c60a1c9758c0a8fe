/*
 * Builds the account page's widget tree in code. A vertical column holds the picture button, the
 * id label, a row of three figure frames and the two buttons, between a stretch of 1 above and 2
 * below. buildFigure creates one framed figure and returns its labels through the pointer
 * arguments, so setupUi stores them in the public members that AccountStackedWidget styles and
 * fills. Every widget gets an object name, which the page's style sheets select on.
 */
#include "accountstackedwidgetform.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QFrame* Ui_AccountStackedWidget::buildFigure(QWidget* page, const char* frameName, const char* logoName,
                                             const char* figureName, const char* unitName, QLabel** logo,
                                             QLabel** figure, QLabel** unit)
{
    auto* frame = new QFrame(page);
    // The name must equal the one in the page's QFrame#name style selector, or the pill style is
    // not applied.
    frame->setObjectName(QLatin1String(frameName));
    // Picture and figure on the first line, the unit under them.
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(14, 6, 14, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    *logo = new QLabel(frame);
    (*logo)->setObjectName(QLatin1String(logoName));
    // Row 0 has the picture in column 0 and the figure in column 1.
    grid->addWidget(*logo, 0, 0);
    *figure = new QLabel(QStringLiteral("0"), frame);
    (*figure)->setObjectName(QLatin1String(figureName));
    grid->addWidget(*figure, 0, 1);
    *unit = new QLabel(frame);
    (*unit)->setObjectName(QLatin1String(unitName));
    // The unit spans both columns of row 1, centred under picture and figure.
    grid->addWidget(*unit, 1, 0, 1, 2, Qt::AlignHCenter);
    // Only the figure column stretches, so extra width goes to the number and the picture keeps
    // its size.
    grid->setColumnStretch(1, 1);
    // The minimum width keeps the three pills from shrinking below a readable size when the row is
    // narrow.
    frame->setMinimumWidth(130);
    return frame;
}

void Ui_AccountStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("AccountStackedWidget"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(10, 30, 10, 30);
    column->setSpacing(14);
    // A stretch of 1 here against 2 at the bottom puts the content somewhat above the vertical
    // centre.
    column->addStretch(1);

    user_logo_btn = new QPushButton(page);
    user_logo_btn->setObjectName(QStringLiteral("user_logo_btn"));
    // The fixed square gives the style-sheet background picture of the page a constant area to
    // centre in.
    user_logo_btn->setFixedSize(135, 135);
    column->addWidget(user_logo_btn, 0, Qt::AlignHCenter);
    user_account_label = new QLabel(QStringLiteral("账号"), page);
    user_account_label->setObjectName(QStringLiteral("user_account_label"));
    user_account_label->setAlignment(Qt::AlignCenter);
    column->addWidget(user_account_label);
    column->addSpacing(6);

    // Stretches at both ends of the row keep the three frames centred as a group, 12 pixels apart.
    auto* figures = new QHBoxLayout();
    figures->setSpacing(12);
    figures->addStretch(1);
    input_speed_frame = buildFigure(page, "input_speed_frame", "inputspeed_logo_label", "input_speed_label",
                                    "input_speed_unit_label", &inputspeed_logo_label, &input_speed_label,
                                    &input_speed_unit_label);
    figures->addWidget(input_speed_frame);
    total_days_frame = buildFigure(page, "total_days_frame", "total_days_logo_label", "total_days_label",
                                   "total_days_unit_label", &total_days_logo_label, &total_days_label,
                                   &total_days_unit_label);
    figures->addWidget(total_days_frame);
    total_character_frame = buildFigure(page, "total_character_frame", "total_character_logo_label",
                                        "total_character_label", "total_character_unit_label",
                                        &total_character_logo_label, &total_character_label,
                                        &total_character_unit_label);
    figures->addWidget(total_character_frame);
    figures->addStretch(1);
    // The row is nested in the column, so the frames sit between the id label and the buttons.
    column->addLayout(figures);
    column->addSpacing(10);

    logout_btn = new QPushButton(page);
    logout_btn->setObjectName(QStringLiteral("logout_btn"));
    column->addWidget(logout_btn, 0, Qt::AlignHCenter);
    reset_passwd_btn = new QPushButton(page);
    reset_passwd_btn->setObjectName(QStringLiteral("reset_passwd_btn"));
    // The narrow fixed width keeps the link button to the size of its short text.
    reset_passwd_btn->setFixedWidth(60);
    column->addWidget(reset_passwd_btn, 0, Qt::AlignHCenter);
    column->addStretch(2);
}
