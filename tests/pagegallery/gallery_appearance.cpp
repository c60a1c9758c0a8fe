// The appearance page (top and preview), the candidate-window preview on its
// own in a few settings, and the notices of Apply and OK.
#include "galleryregistry.h"

#include "config.h"
#include "corereasontext.h"
#include "customizemessageboxdialog.h"
#include "savefailurenotice.h"
#include "stylepreviewwidght.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

struct PreviewSample {
    int fontHeight;
    int candidates;
    QMap<QString, int> colours; // only the ones that differ from the sample settings
};

// The store holds the sample settings again once the preview has copied them.
QWidget* PreviewIn(const PreviewSample& sample)
{
    Config* config = Config::Instance();
    config->setFontHeight(sample.fontHeight);
    config->SetCandidatesNum(sample.candidates);
    QMap<QString, int> colours = config->GetColorMap();
    for (auto it = sample.colours.cbegin(); it != sample.colours.cend(); ++it)
        colours.insert(it.key(), it.value());
    config->SetColorMap(colours);
    auto* preview = new StylePreviewWidght;
    config->LoadConfig();
    return preview;
}

// The page's lower half: fonts, colours and the preview. Other pages have
// a "scrollArea" too: the page's own is taken.
QWidget* AppearancePageScrolledDown()
{
    return MainWindowOnPage("skin_option_button", [](QWidget* window) {
        auto* page = window->findChild<QWidget*>(QStringLiteral("SkinConfigStackedWidget"));
        auto* area = page->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        area->widget()->adjustSize();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    });
}

int Rgb(int red, int green, int blue)
{
    return StylePreviewWidght::TransFormColorToInt(QColor(red, green, blue));
}

} // namespace

QUILLON_GALLERY_SHOT(appearance_page, [] { return MainWindowOnPage("skin_option_button"); });

QUILLON_GALLERY_SHOT(appearance_page_preview, [] { return AppearancePageScrolledDown(); });

// Fonts the settings name but the machine lacks: both boxes show the names.
QUILLON_GALLERY_SHOT(appearance_page_fonts_not_installed, [] {
    Config* config = Config::Instance();
    config->setChineseFont(QStringLiteral("方正兰亭黑"));
    config->setEnglishFont(QStringLiteral("Quillon Missing Sans"));
    QWidget* window = AppearancePageScrolledDown();
    config->LoadConfig();
    return window;
});

QUILLON_GALLERY_SHOT(appearance_preview_default, [] { return PreviewIn({18, 5, {}}); });

// A Chinese family the machine lacks: the hanzi come from a fallback font,
// and the pinyin and the numbers still stand on their baselines.
QUILLON_GALLERY_SHOT(appearance_preview_chinese_font_not_installed, [] {
    Config::Instance()->setChineseFont(QStringLiteral("Quillon Missing Hei"));
    return PreviewIn({28, 5, {}});
});

QUILLON_GALLERY_SHOT(appearance_preview_small_three, [] { return PreviewIn({14, 3, {}}); });

QUILLON_GALLERY_SHOT(appearance_preview_large_nine_dark, [] {
    return PreviewIn({28, 9,
                      {{QStringLiteral("main_background_color"), Rgb(40, 44, 52)},
                       {QStringLiteral("main_line_color"), Rgb(97, 175, 239)},
                       {QStringLiteral("compose_string_color"), Rgb(229, 192, 123)},
                       {QStringLiteral("compose_caret_color"), Rgb(224, 108, 117)},
                       {QStringLiteral("cell_background_color"), Rgb(97, 175, 239)},
                       {QStringLiteral("candidate_selected_color"), Rgb(255, 255, 255)},
                       {QStringLiteral("candidate_string_color"), Rgb(171, 178, 191)}}});
});

// The notices of Apply and OK, as MsgBoxUtils::NoticeMsgBox shows them.
namespace {

QWidget* Notice(const char* text)
{
    auto* dialog = new CustomizeMessageBoxDialog(QString::fromUtf8(text));
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(false);
    return dialog;
}

} // namespace

QUILLON_GALLERY_SHOT(apply_key_conflict_notice, [] { return Notice("“中英文切换键”和“二三候选键”定义冲突，\n请重新设置！"); });
QUILLON_GALLERY_SHOT(apply_bad_domain_notice, [] { return Notice("域名非法，请重新设置！"); });
QUILLON_GALLERY_SHOT(apply_save_failed_notice, [] {
    return Notice(SaveFailureNotice::Text(QString()).toUtf8().constData());
});
// A save the file-size limit cut: the reason names the file, in full.
QUILLON_GALLERY_SHOT(apply_save_failed_size_limit_notice, [] {
    return SaveFailedNotice(AtomicFile::Reason::TooLarge, QStringLiteral("/home/user/.config/fcitx-quillon/config.ini"));
});
// fcitx's own file may not be written: the candidate count waits for the next 应用.
QUILLON_GALLERY_SHOT(apply_fcitx_count_save_failed_notice, [] {
    return SaveFailedNotice(AtomicFile::Reason::CannotReplace, QStringLiteral("/home/user/.config/fcitx/config"));
});
