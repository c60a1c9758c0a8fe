/*
 * Holds the single compile-time table that drives loading, saving, resetting and change
 * announcements for every setting. Each row gives the ini group and key, the name announced on
 * change, how the value is stored, its default, which save paths apply, the page whose reset
 * restores it, and the ConfigInfo field that holds its default. Two static_asserts tie the table
 * to ConfigId: it has one row per id, and row i carries id i. That is why configKey can index by
 * the enum value directly. configKeyTable exposes the whole array for code that walks every
 * setting in load order. The table is constexpr and is never written.
 */
#include "configdescriptor.h"

#include "configinfo.h"

namespace {

// Most rows carry LS, meaning they are both read and written by SaveConfig. Rows with
// CONFIG_LOADED alone, such as wubimode and show_domain_option, are read but never saved. The two
// phrase rows with CONFIG_PHRASE_SAVED are written by SavePhraseConfig instead of SaveConfig.
// fuzzyconfig and enablefuzzy add CONFIG_MODE_COPY, so SaveConfig also writes them into [mode]
// even though their own group is basic.
constexpr unsigned LS = CONFIG_LOADED | CONFIG_SAVED;

using K = ConfigKind;
using P = ConfigPage;
using I = ConfigId;

// The one table of settings: group, ini key, change name, kind, default,
// load/save flags, the page whose reset restores it, the defaults field.
// The rows follow the order of loading.
constexpr ConfigKeyDescriptor kTable[] = {
    {I::SkinFont, "basic", "skinfont", "skinfont", K::Int, 18, nullptr, LS, P::None, &ConfigInfo::skinfont},
    {I::ShortcutIndex, "basic", "shortcutindex", "shortcutindex", K::Int, 0, nullptr, LS, P::Advanced, &ConfigInfo::shortcutindex},
    {I::ZiRate, "basic", "zirate", "zirate", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::zirate},
    {I::CiRate, "basic", "cirate", "cirate", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::cirate},
    {I::SpFileName, "basic", "sp_file_name", "sp_file_name", K::Base64Text, 0, u8"Tessel双拼", LS, P::Basic, nullptr},
    {I::PinyinMode, "basic", "pinyin_mode", "pinyin_mode", K::Int, 0, nullptr, LS, P::Basic, &ConfigInfo::pinyin_mode},
    {I::HzOption, "basic", "hz_option", nullptr, K::Int, 741, nullptr, LS, P::Basic, &ConfigInfo::hz_option},
    {I::HzOutputMode, "basic", "hz_output_mode", nullptr, K::Int, 1, nullptr, LS, P::Basic, &ConfigInfo::hz_output_mode},
    {I::StartupWithEnglishInput, "basic", "startup_with_english_input", nullptr, K::Int, 0, nullptr, LS, P::Basic, &ConfigInfo::startup_with_english_input},
    {I::FuzzyConfig, "basic", "fuzzyconfig", "fuzzyconfig", K::Int, 0, nullptr, LS | CONFIG_MODE_COPY, P::Basic, &ConfigInfo::fuzzyconfig},
    {I::EnableFuzzy, "basic", "enablefuzzy", "enablefuzzy", K::Int, 0, nullptr, LS | CONFIG_MODE_COPY, P::None, &ConfigInfo::enablefuzzy},
    {I::FirstLetterInputMinHz, "basic", "first_letter_input_min_hz", "first_letter_input_min_hz", K::Int, 4, nullptr, LS, P::Basic, &ConfigInfo::first_letter_input_min_hz},
    {I::DefaultChineseInputMode, "basic", "default_chinese_input_mode", nullptr, K::Int, 0, nullptr, LS, P::Basic, &ConfigInfo::default_chinese_input_mode},

    {I::WubiMode, "mode", "wubimode", nullptr, K::Int, 0, nullptr, CONFIG_LOADED, P::None, &ConfigInfo::wubimode},
    {I::EnableUMode, "mode", "enableumode", "enableumode", K::Int, 1, nullptr, LS, P::None, &ConfigInfo::enableumode},
    {I::EnableIMode, "mode", "enableimode", "enableimode", K::Int, 1, nullptr, LS, P::None, &ConfigInfo::enableimode},
    {I::EnableIntelligentWord, "mode", "enableIntelligentWord", "enableIntelligentWord", K::Int, 1, nullptr, LS, P::None, &ConfigInfo::enableIntelligentWord},
    {I::Proofread, "mode", "proofread", "proofread", K::Int, 1, nullptr, LS, P::None, &ConfigInfo::proofread},
    {I::ProofreadMask, "mode", "proofread_mask", "proofread_mask", K::Int, 31, nullptr, LS, P::None, &ConfigInfo::proofread_mask},
    {I::EnableSuggestion, "mode", "enablesuggestion", "enablesuggestion", K::Int, 1, nullptr, LS, P::Basic, &ConfigInfo::enablesuggestion},
    {I::SuggestSyllableLocation, "mode", "suggestsyllablelocation", "suggestsyllablelocation", K::Int, 4, nullptr, LS, P::Basic, &ConfigInfo::suggestsyllablelocation},
    {I::SuggestWordLocation, "mode", "suggestwordlocation", "suggestwordlocation", K::Int, 2, nullptr, LS, P::Basic, &ConfigInfo::suggestwordlocation},
    {I::SuggestWordCount, "mode", "suggestwordcount", "suggestwordcount", K::Int, 2, nullptr, LS, P::Basic, &ConfigInfo::suggestwordcount},
    {I::WubiFiveUnique, "mode", "wubi_five_unique", "wubi_five_unique", K::Int, 1, nullptr, LS, P::Wubi, &ConfigInfo::wubi_five_unique},
    {I::WubiFourUnique, "mode", "wubi_four_unique", "wubi_four_unique", K::Int, 1, nullptr, LS, P::Wubi, &ConfigInfo::wubi_four_unique},
    {I::WubiVersion, "mode", "wubi_version", "wubi_version", K::Int, 0, nullptr, LS, P::Wubi, &ConfigInfo::wubi_version},
    {I::WubiHint, "mode", "wubi_hint", "wubi_hint", K::Int, 0, nullptr, LS, P::Wubi, &ConfigInfo::wubi_hint},
    {I::WubiEnterCancel, "mode", "wubi_enter_cancel", "wubi_enter_cancel", K::Int, 0, nullptr, LS, P::None, &ConfigInfo::wubi_enter_cancel},
    {I::WubiNoCandidateCancel, "mode", "wubi_no_candidate_cancel", "wubi_no_candidate_cancel", K::Int, 0, nullptr, LS, P::None, &ConfigInfo::wubi_no_candidate_cancel},
    {I::DynamicWubiRate, "mode", "dynamic_wubi_rate", "dynamic_wubi_rate", K::Int, 1, nullptr, LS, P::Wubi, &ConfigInfo::dynamic_wubi_rate},

    {I::UseSysPhrase, "phrase", "use_sys_phrase", "use_sys_phrase", K::Int, 1, nullptr, CONFIG_LOADED | CONFIG_PHRASE_SAVED, P::None, &ConfigInfo::use_sys_phrase},
    {I::EnableCustomPhrase, "phrase", "enableCustomPhrase", "enableCustomPhrase", K::Int, 1, nullptr, LS, P::Basic, &ConfigInfo::enableCustomPhrase},
    {I::CustomPhraseDisplayPos, "phrase", "customphrasedisplaypos", nullptr, K::Int, 5, nullptr, CONFIG_LOADED | CONFIG_PHRASE_SAVED, P::Basic, &ConfigInfo::customphrasedisplaypos},

    {I::KeyChangeMode, "advanced", "key_change_mode", "key_change_mode", K::Int, 0, nullptr, LS, P::Advanced, &ConfigInfo::key_change_mode},
    {I::KeyPairCandidatePage, "advanced", "key_pair_candidate_page", "key_pair_candidate_page", K::Int, 148, nullptr, LS, P::Advanced, &ConfigInfo::key_pair_candidate_page},
    {I::KeyCandidate2nd3rd, "advanced", "key_candidate_2nd_3rd", "key_candidate_2nd_3rd", K::Int, 0, nullptr, LS, P::Advanced, &ConfigInfo::key_candidate_2nd_3rd},
    {I::KeyPairZiFromWord, "advanced", "key_pair_zi_from_word", "key_pair_zi_from_ci", K::Int, 8, nullptr, LS, P::Advanced, &ConfigInfo::key_pair_zi_from_word},
    {I::ScopeGbk, "advanced", "scope_gbk", "scope_gbk", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::scope_gbk},
    {I::UseKeyEnglishInput, "advanced", "use_key_english_input", "use_key_english_input", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::use_key_english_input},
    {I::KeyEnglishInput, "advanced", "key_english_input", "key_english_input", K::Int, 69, nullptr, LS, P::Advanced, &ConfigInfo::key_english_input},
    {I::UseKeyQuanShuangPin, "advanced", "use_key_quan_shuang_pin", "use_key_quan_shuang_pin", K::Int, 0, nullptr, LS, P::Advanced, &ConfigInfo::use_key_quan_shuang_pin},
    {I::KeyQuanShuangPin, "advanced", "key_quan_shuang_pin", "key_quan_shuang_pin", K::Int, 72, nullptr, LS, P::Advanced, &ConfigInfo::key_quan_shuang_pin},
    {I::UseKeyJianFan, "advanced", "use_key_jian_fan", "use_key_jian_fan", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::use_key_jian_fan},
    {I::KeyJianFan, "advanced", "key_jian_fan", "key_jian_fan", K::Int, 70, nullptr, LS, P::Advanced, &ConfigInfo::key_jian_fan},
    {I::UseOcr, "advanced", "use_ocr", "use_ocr_addon_shortcut", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::use_ocr},
    {I::KeyOcr, "advanced", "key_ocr", "key_ocr_addon_shortcut", K::Int, 79, nullptr, LS, P::Advanced, &ConfigInfo::key_ocr},
    {I::UseWubiPinyin, "advanced", "use_wubi_pinyin", "use_wubi_pinyin_shortcut", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::use_wubi_pinyin},
    {I::KeyWubiPinyin, "advanced", "key_wubi_pinyin", "key_wubi_pinyin_shortcut", K::Int, 87, nullptr, LS, P::Advanced, &ConfigInfo::key_wubi_pinyin},
    {I::UseHzTone, "advanced", "use_hz_tone", nullptr, K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::use_hz_tone},
    {I::EnglishDotFollowNumber, "advanced", "english_dot_follow_number", "english_dot_follow_number", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::english_dot_follow_number},
    {I::NumpadSelectEnabled, "advanced", "numpad_select_enabled", "numpad_select_enabled", K::Int, 0, nullptr, LS, P::Advanced, &ConfigInfo::numpad_select_enabled},
    {I::PostAfterSwitch, "advanced", "post_after_switch", "post_after_switch", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::post_after_switch},
    {I::UsingEnglishPunctuationInChineseMode, "advanced", "using_english_punctuation_in_chinese_mode", "using_english_punctuation_in_chinese_mode", K::Int, 0, nullptr, LS, P::Advanced, &ConfigInfo::using_english_punctuation_in_chinese_mode},
    {I::UseEnglishInput, "advanced", "use_english_input", "use_english_input", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::use_english_input},
    {I::UsingHistoryShortcut, "advanced", "using_history_shortcut", nullptr, K::Int, 0, nullptr, LS, P::Advanced, &ConfigInfo::using_history_shortcut},
    {I::JoinThePlan, "advanced", "join_the_plan", nullptr, K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::join_the_plan},
    {I::ShowJoinThePlanOption, "advanced", "show_join_the_plan_option", nullptr, K::Int, 1, nullptr, LS, P::None, &ConfigInfo::show_join_the_plan_option},
    {I::ShowDomainOption, "advanced", "show_domain_option", nullptr, K::Int, 0, nullptr, CONFIG_LOADED, P::None, &ConfigInfo::show_domain_option},
    {I::PunctuationAutoComplete, "advanced", "punctuation_auto_complete", "punctuation_auto_complete", K::Int, 1, nullptr, LS, P::Advanced, &ConfigInfo::punctuation_auto_complete},

    {I::CiOption, "global", "ci_option", "ci_option", K::Int, 487, nullptr, LS, P::None, &ConfigInfo::ci_option},

    {I::HideTray, "skin", "hide_tray", "hide_tray", K::Int, 0, nullptr, LS, P::Skin, &ConfigInfo::hide_tray},
    {I::UseTabExpandCandidates, "skin", "use_tab_expand_candidates", "use_tab_expand_candidates", K::Int, 1, nullptr, LS, P::Skin, &ConfigInfo::use_tab_expand_candidates},
    {I::AlwaysExpandCandidates, "skin", "always_expand_candidates", "always_expand_candidates", K::Int, 0, nullptr, LS, P::Skin, &ConfigInfo::always_expand_candidates},
    {I::ExpandCandidateLines, "skin", "expand_candidate_lines", "expand_candidate_lines", K::Int, 4, nullptr, LS, P::Skin, &ConfigInfo::expand_candidate_lines},
    {I::FontHeight, "skin", "font_height", "font_height", K::Int, 18, nullptr, LS, P::Skin, &ConfigInfo::font_height},
    {I::ChineseFontName, "skin", "chinese_font_name", "chinese_font_name", K::Text, 0, "Droid Sans Fallback", LS, P::Skin, nullptr},
    {I::EnglishFontName, "skin", "english_font_name", "english_font_name", K::Text, 0, "Droid Sans Fallback", LS, P::Skin, nullptr},
    {I::ShowVerticalCandidate, "skin", "show_vertical_candidate", "show_vertical_candidate", K::Int, 0, nullptr, LS, P::Skin, &ConfigInfo::show_vertical_candidate},
    {I::CandidatesPerLine, "skin", "candidates_per_line", "candidates_per_line", K::Int, 5, nullptr, LS, P::Skin, &ConfigInfo::candidates_per_line},
    {I::ToolbarConfig, "skin", "toolbar_config", "tool_bar_config", K::Int, 203, nullptr, LS, P::Skin, &ConfigInfo::toolbar_config},
    {I::ComposeStringColor, "skin", "compose_string_color", "compose_string_color", K::Colour, 13203968, nullptr, LS, P::Skin, nullptr},
    {I::CandidateSelectedColor, "skin", "candidate_selected_color", "candidate_selected_color", K::Colour, 255, nullptr, LS, P::Skin, nullptr},
    {I::CandidateStringColor, "skin", "candidate_string_color", "candidate_string_color", K::Colour, 9001498, nullptr, LS, P::Skin, nullptr},
    {I::MainBackgroundColor, "skin", "main_background_color", "main_background_color", K::Colour, 16776440, nullptr, LS, P::Skin, nullptr},
    {I::MainLineColor, "skin", "main_line_color", "main_line_color", K::Colour, 14931654, nullptr, LS, P::Skin, nullptr},
    {I::ComposeCaretColor, "skin", "compose_caret_color", "compose_caret_color", K::Colour, 255, nullptr, LS, P::Skin, nullptr},
    {I::LineBackgroundColor, "skin", "line_background_color", "line_background_color", K::Colour, 16774892, nullptr, LS, P::Skin, nullptr},
    {I::CellBackgroundColor, "skin", "cell_background_color", "cell_background_color", K::Colour, 15658747, nullptr, LS, P::Skin, nullptr},

    {I::ClientId, "account", "clientid", "clientid", K::Text, 0, "", LS, P::None, nullptr},
    {I::Username, "account", "username", nullptr, K::Base64Text, 0, "", LS, P::None, nullptr},

    {I::EnableCheckUpdateAuto, "about", "enableCheckUpdateAuto", "enableCheckUpdateAuto", K::Int, 1, nullptr, LS, P::About, &ConfigInfo::enableCheckUpdateAuto},

    {I::WordlibAutoUpdate, "wordlib", "auto_update", nullptr, K::Int, 1, nullptr, LS, P::None, nullptr},
    {I::SelectedWordlibs, "wordlib", "selected_wordlibs", nullptr, K::Text, 0, ",sifa.uwl,names.uwl,addr.uwl,government.uwl", LS, P::None, nullptr},
};

// Runs entirely at compile time inside the static_assert below. It compares each row's id, cast to
// size_t, with the row's position in the table. For example, if a new row were inserted in the
// table right after skinfont but its enumerator were placed elsewhere in ConfigId, row 1 would
// carry an id other than 1 and the build would stop.
constexpr bool rowsFollowIds()
{
    // The bound is the enum's count and not the array's length. If the table were shorter, reading
    // past its end during constant evaluation would fail compilation rather than yield garbage.
    for (std::size_t i = 0; i < kConfigKeyCount; ++i) {
        if (static_cast<std::size_t>(kTable[i].id) != i)
            return false;
    }
    // Reached only when every row's id matches its index.
    return true;
}

// Count is the enumerator after the last setting, so kConfigKeyCount equals the number of
// settings. Adding or removing a row without the matching ConfigId change fails here.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kConfigKeyCount, "one row per setting");
// Together with the size check, this makes the table a dense map from ConfigId to row, which the
// direct indexing in configKey depends on.
static_assert(rowsFollowIds(), "rows in the order of ConfigId");

} // namespace

// Returns the first of kConfigKeyCount rows in static storage, valid for the whole process.
// Walkers must check infoField for null. The Text, Base64Text and Colour rows have none, and
// neither does the Int row for wordlib auto_update. Rows whose page is ConfigPage::None, such as
// skinfont and ci_option, are not restored by any page reset.
const ConfigKeyDescriptor* configKeyTable()
{
    return kTable;
}

// Callers should announce changes under changeName rather than key. Several rows announce under a
// different name: key_pair_zi_from_word is announced as key_pair_zi_from_ci, and toolbar_config as
// tool_bar_config. Rows with a null changeName are not announced at all.
const ConfigKeyDescriptor& configKey(ConfigId id)
{
    // The id must be a real setting and not ConfigId::Count, because the index is not
    // range-checked. For example, ConfigId::ZiRate converts to 2 and returns the zirate row, whose
    // default is 1.
    return kTable[static_cast<std::size_t>(id)];
}
