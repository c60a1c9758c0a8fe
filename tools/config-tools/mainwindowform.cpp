/*
 * Builds the settings window's widget tree by hand, fixed at 750×550. setupUi names and sizes the
 * window, then stacks the title bar above a body row: the side column, a vertical rule and the
 * page column. retranslateUi sets every visible text last. The three helpers in the anonymous
 * namespace give each kind of button its size and style property. The build methods both fill the
 * public pointers and return their piece to setupUi's layouts, so setupUi must run before any of
 * those pointers is used, and retranslateUi needs them all filled.
 */
#include "mainwindowform.h"

#include "stylesheetablewidget.h"

#include <QCoreApplication>
#include <QVariant>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Title-bar buttons are flat 32×32 squares that never take focus, so minimising or closing leaves
// keyboard focus where it was.
QPushButton* titleButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(32, 32);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    return button;
}

// Side buttons get only their size and icon size here; their text comes from retranslateUi and
// their icons from the window.
QPushButton* sideButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(165, 45);
    button->setIconSize(QSize(16, 16));
    return button;
}

// The "type" property is what the style sheet selects on to draw the bottom buttons alike.
QPushButton* bottomButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(85, 31);
    button->setProperty("type", QStringLiteral("normalBtn"));
    return button;
}

} // namespace

void Ui_MainWindow::setupUi(QMainWindow* window)
{
    // A name the caller already gave is kept; only an unnamed window becomes "MainWindow", the
    // name the style sheet and tests look for.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    // Equal minimum and maximum sizes pin the window at 750×550, so it cannot be resized.
    window->resize(750, 550);
    window->setMinimumSize(750, 550);
    window->setMaximumSize(750, 550);
    window->setWindowOpacity(1.0);
    window->setIconSize(QSize(16, 16));

    centralWidget = new StyleSheetableWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // The central widget is two pixels smaller each way than the window it fills.
    centralWidget->setMinimumSize(748, 548);
    centralWidget->setMaximumSize(748, 548);
    auto* central = new QVBoxLayout(centralWidget);
    central->setSpacing(0);
    central->setContentsMargins(0, 0, 0, 0);
    central->addWidget(buildTitleBar(centralWidget));

    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    // Stretch factors 1 and 5 split the width left beside the rule: the side column takes one
    // sixth, the page column five sixths, and the rule (stretch 0) keeps its own width.
    body->addLayout(buildSideColumn(centralWidget), 1);
    line = new QFrame(centralWidget);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    body->addWidget(line, 0);
    body->addLayout(buildPageColumn(centralWidget), 5);
    central->addLayout(body);

    window->setCentralWidget(centralWidget);
    // Runs last because it writes into widgets built above; before them it would reach null
    // pointers.
    retranslateUi(window);
}

QWidget* Ui_MainWindow::buildTitleBar(QWidget* parent)
{
    // The member named `widget` is the title bar itself.
    widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("widget"));
    auto* bar = new QHBoxLayout(widget);
    bar->setSpacing(6);
    bar->setContentsMargins(11, 11, 11, 11);
    bar->addItem(new QSpacerItem(22, 17, QSizePolicy::Fixed, QSizePolicy::Minimum));

    label_logo = new QLabel(widget);
    label_logo->setObjectName(QStringLiteral("label_logo"));
    label_logo->setFixedSize(25, 25);
    bar->addWidget(label_logo);

    label_title = new QLabel(widget);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setProperty("type", QStringLiteral("h2"));
    bar->addWidget(label_title);
    // The expanding spacer pushes the minimise and close buttons to the right edge.
    bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    miniBtn = titleButton(widget, "miniBtn");
    miniBtn->setProperty("type", QStringLiteral("minbtn"));
    bar->addWidget(miniBtn);
    close_push_button = titleButton(widget, "close_push_button");
    bar->addWidget(close_push_button);
    return widget;
}

QLayout* Ui_MainWindow::buildSideColumn(QWidget* parent)
{
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    config_option_button = sideButton(parent, "config_option_button");
    advanced_option_button = sideButton(parent, "advanced_option_button");
    skin_option_button = sideButton(parent, "skin_option_button");
    wubi_option_button = sideButton(parent, "wubi_option_button");
    wordlib_option_button = sideButton(parent, "wordlib_option_button");
    account_option_button = sideButton(parent, "account_option_button");
    about_option_button = sideButton(parent, "about_option_button");
    feedback_option_button = sideButton(parent, "feedback_option_button");
    // The list's order is the top-to-bottom order of the side buttons; the expanding spacer after
    // them takes the spare height, so the reset button sits near the bottom with a fixed 30-pixel
    // gap below it.
    for (QPushButton* button : {config_option_button, advanced_option_button, skin_option_button,
                                wubi_option_button, wordlib_option_button, account_option_button,
                                about_option_button, feedback_option_button})
        column->addWidget(button);
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    resetconfigbtn = new QPushButton(parent);
    resetconfigbtn->setObjectName(QStringLiteral("resetconfigbtn"));
    resetconfigbtn->setProperty("type", QStringLiteral("puretextbtn"));
    column->addWidget(resetconfigbtn);
    column->addItem(new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed));
    return column;
}

QLayout* Ui_MainWindow::buildPageColumn(QWidget* parent)
{
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    // The stacked widget takes all the height above the bottom row; the pages are added to it
    // later.
    stackedWidget = new QStackedWidget(parent);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    column->addWidget(stackedWidget);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(15);
    // The expanding spacer on the left pushes the buttons right, in the order OK, Cancel, Apply,
    // with 20 pixels above and below and a fixed 15-pixel gap at the right edge.
    bottom->setContentsMargins(0, 20, 0, 20);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    confirm_button = bottomButton(parent, "confirm_button");
    cancel_button = bottomButton(parent, "cancel_button");
    apply_button = bottomButton(parent, "apply_button");
    bottom->addWidget(confirm_button);
    bottom->addWidget(cancel_button);
    bottom->addWidget(apply_button);
    bottom->addItem(new QSpacerItem(15, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    column->addLayout(bottom);
    return column;
}

void Ui_MainWindow::retranslateUi(QMainWindow* window)
{
    // Every text is looked up under the "MainWindow" context, so a translation must use that
    // context; without one the text shows as written here.
    auto tr = [](const char* text) { return QCoreApplication::translate("MainWindow", text); };
    window->setWindowTitle(tr("设置中心"));
    label_title->setText(tr("Tessel拼音输入法"));
    close_push_button->setToolTip(tr("关闭"));
    config_option_button->setText(tr("基本"));
    advanced_option_button->setText(tr("高级"));
    skin_option_button->setText(tr("外观"));
    wubi_option_button->setText(tr("五笔"));
    wordlib_option_button->setText(tr("词库"));
    account_option_button->setText(tr("账户"));
    about_option_button->setText(tr("关于"));
    feedback_option_button->setText(tr("反馈"));
    resetconfigbtn->setText(tr("恢复本页默认设置"));
    confirm_button->setText(tr("确定"));
    cancel_button->setText(tr("取消"));
    apply_button->setText(tr("应用"));
}
