// The advanced settings page, top and bottom, with the domain section the
// settings file can ask for; the warning when fcitx's configuration tool is missing.
#include "galleryregistry.h"

#include "config.h"
#include "configstackedwidget.h"
#include "modestackedwidget.h"

#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>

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

} // namespace

QUILLON_GALLERY_SHOT(advanced_page, [] { return MainWindowOnPage("advanced_option_button"); });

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
