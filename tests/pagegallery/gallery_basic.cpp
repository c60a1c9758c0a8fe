// The basic and wubi pages in the main window, and the dialogs they open.
#include "galleryregistry.h"

#include "config.h"
#include "fuzzydialog.h"
#include "phonecorrectdlg.h"
#include "suggestsetwidget.h"
#include "toviewphrasedialog.h"


namespace {

// Every sub-button of the basic page is visible only with its option on.
void AllOptionsOn()
{
    Config* config = Config::Instance();
    config->SetPInyinMode(PINYIN_MODE_SHUANGPIN);
    config->SetFuzzySwitch(1);
    config->SetPhraseSuggestionFlag(1);
    config->SetIsUseCustomizePhrase(1);
}

} // namespace

QUILLON_GALLERY_SHOT(basic_page, [] { return MainWindowOnPage("config_option_button"); });
QUILLON_GALLERY_SHOT(basic_page_all_options, [] {
                         AllOptionsOn();
                         QWidget* window = MainWindowOnPage("config_option_button");
                         // The shots that follow see the defaults again.
                         Config::Instance()->resetDefaultOptionBasic();
                         Config::Instance()->SetFuzzySwitch(0);
                         return window;
                     });
QUILLON_GALLERY_SHOT(wubi_page, [] { return MainWindowOnPage("wubi_option_button"); });
QUILLON_GALLERY_SHOT(fuzzy_dialog, [] {
                         auto* dialog = new FuzzyDialog;
                         dialog->SetInitValue(1 | 16 | 512);
                         return dialog;
                     });
QUILLON_GALLERY_SHOT(suggest_dialog, [] { return new SuggestsetWidget; });
QUILLON_GALLERY_SHOT(phone_correct_dialog, [] {
                         auto* dialog = new PhoneCorrectDlg;
                         dialog->SetInitValue(31 & ~4);
                         return dialog;
                     });
QUILLON_GALLERY_SHOT(phrase_list_dialog, [] { return new ToViewPhraseDialog; });
