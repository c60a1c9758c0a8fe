// The advanced settings page, top, its shortcut rows, other options and bottom, with the domain
// section the settings file can ask for; the warning when fcitx's configuration tool is missing.
#include "galleryregistry.h"

#include "config.h"
#include "configstackedwidget.h"
#include "modestackedwidget.h"

#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

namespace {

QWidget* AdvancedPageScrolledDown()
{
    return MainWindowOnPage("advanced_option_button", [](QWidget* window) {
        auto* page = window->findChild<QWidget*>(QStringLiteral("AdvancedConfigStackedWidget"));
        auto* area = page->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        area->widget()->adjustSize();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    });
}

// The page scrolled so that the section titled by `title` stands near the
// top: the room around a section is seen whole.
QWidget* AdvancedPageAtSection(const char* title)
{
    return MainWindowOnPage("advanced_option_button", [title](QWidget* window) {
        auto* page = window->findChild<QWidget*>(QStringLiteral("AdvancedConfigStackedWidget"));
        auto* area = page->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        area->widget()->adjustSize();
        auto* label = area->widget()->findChild<QLabel*>(QLatin1String(title));
        area->verticalScrollBar()->setValue(label->mapTo(area->widget(), QPoint(0, 0)).y() - 20);
    });
}

} // namespace

QUILLON_GALLERY_SHOT(advanced_page, [] { return MainWindowOnPage("advanced_option_button"); });

// 快捷键 beside the middle of its shortcut rows, as every row label stands
// beside the middle of its row.
QUILLON_GALLERY_SHOT(advanced_page_shortcuts, [] { return AdvancedPageAtSection("charactersetLabel_2"); });

// 其它选项 with its hidden pick-word row: the section stands as the others do.
QUILLON_GALLERY_SHOT(advanced_page_other_options, [] { return AdvancedPageAtSection("other_set_head_label"); });

QUILLON_GALLERY_SHOT(advanced_page_bottom, [] { return AdvancedPageScrolledDown(); });

QUILLON_GALLERY_SHOT(advanced_page_bottom_with_domain, [] {
    Config* config = Config::Instance();
    const int before = config->show_domain_option();
    config->set_show_domain_option(1);
    QWidget* window = AdvancedPageScrolledDown();
    config->set_show_domain_option(before);
    return window;
});

QUILLON_GALLERY_SHOT(advanced_fcitx_tool_missing, [] {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("fcitx配置工具不存在！"),
                                QMessageBox::Ok);
    return box;
});

// The older display page, which no side button opens: built on its own at
// the size of its form.
QUILLON_GALLERY_SHOT(older_display_page, [] {
    auto* page = new ConfigStackedWidget;
    page->resize(575, 802);
    return static_cast<QWidget*>(page);
});

// The older input-mode page, which no side button opens either.
QUILLON_GALLERY_SHOT(older_mode_page, [] {
    auto* page = new ModeStackedWidget;
    page->resize(685, 584);
    return static_cast<QWidget*>(page);
});

namespace {

// A help button's tooltip as the older input-mode page shows it: its rich
// text with the pictures, in the tooltip's colours and font. The page is
// built first, so its pictures are among the resources.
QWidget* ModeTooltip(const QString& text)
{
    delete new ModeStackedWidget;
    auto* tip = new QLabel(text);
    tip->setTextFormat(Qt::RichText);
    tip->setPalette(QToolTip::palette());
    tip->setAutoFillBackground(true);
    tip->setFont(QToolTip::font());
    tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip->setMargin(4);
    tip->adjustSize();
    return tip;
}

} // namespace

QUILLON_GALLERY_SHOT(older_mode_umode_tooltip, [] { return ModeTooltip(ModeStackedWidget::umodeToolTip); });

QUILLON_GALLERY_SHOT(older_mode_imode_tooltip, [] { return ModeTooltip(ModeStackedWidget::imodeToolTip); });
