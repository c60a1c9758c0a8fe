/*
 * Describes every setting the tests check as one row in a table built once per process. Each row
 * holds the setting's ini group and key, a default and a second value, the text each takes in the
 * file, accessor lambdas on Config, the name a change is announced under with the value announced,
 * a page and a saved flag. intRow and textRow fill these fields from their arguments. colourRow
 * routes its accessors through the colour map. The macros turn a Config member name into a getter
 * or setter lambda. settingRows hands out the same list on every call.
 */
#include "settingrows.h"

namespace {

// GETI(GetPanelFontsize) becomes a lambda that calls c.GetPanelFontsize() and stores the result as
// an int. The int() cast lets getters of any integer or bool type fit the same QVariant form. SETI
// passes the variant through toInt, and GETS and SETS do the same with strings.
#define GETI(m) [](Config& c) { return QVariant(int(c.m())); }
#define SETI(m) [](Config& c, const QVariant& v) { c.m(v.toInt()); }
#define GETS(m) [](Config& c) { return QVariant(c.m()); }
#define SETS(m) [](Config& c, const QVariant& v) { c.m(v.toString()); }

// change: "=" for the key itself, "" for none.
SettingRow intRow(const char* group, const char* key, int def, int other,
                  std::function<QVariant(Config&)> get, std::function<void(Config&, const QVariant&)> set,
                  const char* change, Page page, bool saved = true)
{
    SettingRow row;
    row.group = QLatin1String(group);
    row.key = QLatin1String(key);
    row.defaultValue = def;
    row.otherValue = other;
    row.fileDefault = QString::number(def);
    // The file forms are the values in decimal text: def 18 and other 20 give "18" and "20".
    row.fileOther = QString::number(other);
    row.get = std::move(get);
    row.set = std::move(set);
    // The change argument "=" means the change is announced under the key itself, for example
    // "skinfont". An empty string means no change name. Any other text is used as given, so the
    // key_pair_zi_from_word row announces "key_pair_zi_from_ci".
    row.change = QLatin1String(change) == QLatin1String("=") ? row.key : QString::fromLatin1(change);
    // The announced value is the second value as an int. Rows whose ini text differs overwrite it
    // afterwards.
    row.announced = other;
    row.page = page;
    // saved defaults to true. Only the rows that pass false, such as wubimode, use_sys_phrase,
    // customphrasedisplaypos and show_domain_option, clear it.
    row.saved = saved;
    return row;
}

// Same as intRow, except that the file forms are the strings themselves and saved is always true.
SettingRow textRow(const char* group, const char* key, const QString& def, const QString& other,
                   std::function<QVariant(Config&)> get, std::function<void(Config&, const QVariant&)> set,
                   const char* change, Page page)
{
    SettingRow row;
    row.group = QLatin1String(group);
    row.key = QLatin1String(key);
    row.defaultValue = def;
    row.otherValue = other;
    row.fileDefault = def;
    row.fileOther = other;
    row.get = std::move(get);
    row.set = std::move(set);
    row.change = QLatin1String(change) == QLatin1String("=") ? row.key : QString::fromLatin1(change);
    row.announced = other;
    row.page = page;
    row.saved = true;
    return row;
}

SettingRow colourRow(const char* key, int def, int other)
{
    // Built through intRow with null accessors, so group "skin", change name equal to the key and
    // Page::Skin come from there. The accessors are then replaced.
    SettingRow row = intRow("skin", key, def, other, nullptr, nullptr, "=", Page::Skin);
    const QString name = QLatin1String(key);
    // Reads this colour's entry from the whole map. A name missing from the map reads as 0,
    // through QMap::value's default.
    row.get = [name](Config& c) { return QVariant(c.GetColorMap().value(name)); };
    // Reads the whole map, replaces one entry and writes the map back, so setting one colour keeps
    // every other colour as it was.
    row.set = [name](Config& c, const QVariant& v) {
        QMap<QString, int> map = c.GetColorMap();
        map.insert(name, v.toInt());
        c.SetColorMap(map);
    };
    return row;
}

QList<SettingRow> buildRows()
{
    // Rows appear in the order they are appended here, grouped by ini section.
    QList<SettingRow> rows;
    // [basic]
    rows << intRow("basic", "skinfont", 18, 20, GETI(GetPanelFontsize), SETI(SetPanelFontsize), "=", Page::None);
    rows << intRow("basic", "shortcutindex", 0, 2, GETI(GetShortcutIndex), SETI(SetShortCutIndex), "=", Page::Advanced);
    rows << intRow("basic", "zirate", 1, 0, GETI(GetCharacterFrequenceIndex), SETI(SetCharacterFrequenceIndex), "=", Page::Advanced);
    rows << intRow("basic", "cirate", 1, 2, GETI(GetPhraseFrequenceIndex), SETI(SetPhraseFrequeceIndex), "=", Page::Advanced);
    {
        SettingRow row = textRow("basic", "sp_file_name", QStringLiteral("Tessel双拼"), QStringLiteral("小鹤双拼"),
                                 GETS(GetSpSchemeName), SETS(SetSpSchemeName), "=", Page::Basic);
        // For this key the file stores Base64 of UTF-8 rather than the plain name. fileDefault is
        // given as a literal, fileOther is computed from the second name, and the announced value
        // is the encoded text, not the plain name.
        row.fileDefault = QStringLiteral("VGVzc2Vs5Y+M5ou8");
        row.fileOther = QString::fromLatin1(QStringLiteral("小鹤双拼").toUtf8().toBase64());
        row.announced = row.fileOther;
        rows << row;
    }
    rows << intRow("basic", "pinyin_mode", 0, 1, GETI(GetPinyinMode), SETI(SetPInyinMode), "=", Page::Basic);
    // An empty change argument, as here, means a change to this key is announced under no name.
    rows << intRow("basic", "hz_option", 741, 5, GETI(hz_option), SETI(set_hz_option_value), "", Page::Basic);
    rows << intRow("basic", "hz_output_mode", 1, 2, GETI(hz_output_mode), SETI(set_hz_output_mode), "", Page::Basic);
    rows << intRow("basic", "startup_with_english_input", 0, 1, GETI(startup_with_english_input), SETI(set_startup_with_english_input), "", Page::Basic);
    rows << intRow("basic", "first_letter_input_min_hz", 4, 3, GETI(first_letter_input_min_hz), SETI(set_first_letter_input_min_hz), "=", Page::Basic);
    rows << intRow("basic", "default_chinese_input_mode", 0, 1, GETI(default_chinese_input_mode), SETI(set_default_chinese_input_mode), "", Page::Basic);
    rows << intRow("basic", "enablefuzzy", 0, 1, GETI(GetFuzzySwitch), SETI(SetFuzzySwitch), "=", Page::None);
    rows << intRow("basic", "fuzzyconfig", 0, 4097, GETI(GetFuzzyConfig), SETI(SetFuzzyConfig), "=", Page::Basic);
    // [mode]
    rows << intRow("mode", "wubimode", 0, 1, GETI(GetInputMode), SETI(SetInputMode), "", Page::None, false);
    rows << intRow("mode", "enableumode", 1, 0, GETI(GetUModeFlag), SETI(SetUModeFlag), "=", Page::None);
    rows << intRow("mode", "enableimode", 1, 0, GETI(GetIModeFlag), SETI(SetIModeFlag), "=", Page::None);
    rows << intRow("mode", "enableIntelligentWord", 1, 0, GETI(GetSmartPhrase), SETI(SetSmartPharse), "=", Page::None);
    rows << intRow("mode", "proofread", 1, 0, GETI(GetPhoneCorrectSwitch), SETI(SetPhoneCorrectSwitch), "=", Page::None);
    rows << intRow("mode", "proofread_mask", 31, 3, GETI(GetPhoneCorrectConfig), SETI(SetPhoneCorrectConfig), "=", Page::None);
    rows << intRow("mode", "enablesuggestion", 1, 0, GETI(GetPhraseSuggestionFlag), SETI(SetPhraseSuggestionFlag), "=", Page::Basic);
    rows << intRow("mode", "suggestsyllablelocation", 4, 2, GETI(GetSuggestSyllable), SETI(SetSuggestSyllable), "=", Page::Basic);
    rows << intRow("mode", "suggestwordlocation", 2, 3, GETI(GetSuggestWordLocation), SETI(SetSuggestWordLocation), "=", Page::Basic);
    rows << intRow("mode", "suggestwordcount", 2, 3, GETI(GetSuggestWordCount), SETI(SetSuggestWordCount), "=", Page::Basic);
    rows << intRow("mode", "wubi_five_unique", 1, 0, GETI(GetFiveUniqueFlag), SETI(SetFiveUniqueFlag), "=", Page::Wubi);
    rows << intRow("mode", "wubi_four_unique", 1, 0, GETI(GetFourUniqueFlag), SETI(SetFourUniqueFlag), "=", Page::Wubi);
    rows << intRow("mode", "wubi_version", 0, 1, GETI(GetWBVersion), SETI(SetWBVersion), "=", Page::Wubi);
    rows << intRow("mode", "wubi_hint", 0, 1, GETI(GetIsWBHint), SETI(SetIsWBHint), "=", Page::Wubi);
    rows << intRow("mode", "wubi_enter_cancel", 0, 1, GETI(GetWBEnterCancel), SETI(SetWBEnterCancel), "=", Page::None);
    rows << intRow("mode", "wubi_no_candidate_cancel", 0, 1, GETI(GetWbNoCandidateCancel), SETI(SetWBNoCandidateCancel), "=", Page::None);
    rows << intRow("mode", "dynamic_wubi_rate", 1, 0, GETI(UseDynamicWubiRate), SETI(SetUseDynamicWubiRate), "=", Page::Wubi);
    // [phrase]
    rows << intRow("phrase", "use_sys_phrase", 1, 0, GETI(GetIsUseSysPhrase), SETI(SetIsUseSysPhrase), "=", Page::None, false);
    rows << intRow("phrase", "enableCustomPhrase", 1, 0, GETI(GetIsUseCustomzizePhrase), SETI(SetIsUseCustomizePhrase), "=", Page::Basic);
    rows << intRow("phrase", "customphrasedisplaypos", 5, 3, GETI(GetDefaultPhrasePosition), SETI(SetDefaultPhrasePosition), "", Page::Basic, false);
    // [advanced]
    rows << intRow("advanced", "key_change_mode", 0, 1, GETI(key_change_mode), SETI(set_key_change_mode), "=", Page::Advanced);
    rows << intRow("advanced", "key_pair_candidate_page", 148, 156, GETI(key_pair_candidate_page), SETI(set_key_pair_candidate_page_value), "=", Page::Advanced);
    rows << intRow("advanced", "key_candidate_2nd_3rd", 0, 2, GETI(key_candidate_2nd_3rd), SETI(set_key_candidate_2nd_3rd), "=", Page::Advanced);
    // The ini key and the announced change name differ here.
    rows << intRow("advanced", "key_pair_zi_from_word", 8, 0, GETI(key_pair_zi_from_ci), SETI(set_key_pair_zi_from_ci), "key_pair_zi_from_ci", Page::Advanced);
    rows << intRow("advanced", "scope_gbk", 1, 2, GETI(scope_gbk), SETI(set_scope_gbk), "=", Page::Advanced);
    rows << intRow("advanced", "use_key_english_input", 1, 0, GETI(use_key_english_input), SETI(set_use_key_english_input), "=", Page::Advanced);
    rows << intRow("advanced", "key_english_input", 69, 65, GETI(key_english_input), SETI(set_key_english_input), "=", Page::Advanced);
    rows << intRow("advanced", "use_key_quan_shuang_pin", 0, 1, GETI(use_key_quan_shuang_pin), SETI(set_use_key_quan_shuang_pin), "=", Page::Advanced);
    rows << intRow("advanced", "key_quan_shuang_pin", 72, 66, GETI(key_quan_shuang_pin), SETI(set_key_quan_shuang_pin), "=", Page::Advanced);
    rows << intRow("advanced", "use_key_jian_fan", 1, 0, GETI(use_key_jian_fan), SETI(set_use_key_jian_fan), "=", Page::Advanced);
    rows << intRow("advanced", "key_jian_fan", 70, 67, GETI(key_jian_fan), SETI(set_key_jian_fan), "=", Page::Advanced);
    // These shortcut rows announce under names ending in _shortcut rather than under their ini
    // keys.
    rows << intRow("advanced", "use_ocr", 1, 0, GETI(getUse_ocr), SETI(setUse_ocr), "use_ocr_addon_shortcut", Page::Advanced);
    rows << intRow("advanced", "key_ocr", 79, 68, GETI(getKey_ocr), SETI(setKey_ocr), "key_ocr_addon_shortcut", Page::Advanced);
    rows << intRow("advanced", "use_wubi_pinyin", 1, 0, GETI(getUse_wubi_pinyin), SETI(setUse_wubi_pinyin), "use_wubi_pinyin_shortcut", Page::Advanced);
    rows << intRow("advanced", "key_wubi_pinyin", 87, 71, GETI(getKey_wubi_pinyin), SETI(setKey_wubi_pinyin), "key_wubi_pinyin_shortcut", Page::Advanced);
    rows << intRow("advanced", "use_hz_tone", 1, 0, GETI(use_hz_tone), SETI(set_use_hz_tone), "", Page::Advanced);
    rows << intRow("advanced", "english_dot_follow_number", 1, 0, GETI(english_dot_follow_number), SETI(set_english_dot_follow_number), "=", Page::Advanced);
    rows << intRow("advanced", "numpad_select_enabled", 0, 1, GETI(numpad_select_enabled), SETI(set_numpad_select_enabled), "=", Page::Advanced);
    rows << intRow("advanced", "post_after_switch", 1, 0, GETI(post_after_switch), SETI(set_post_after_switch), "=", Page::Advanced);
    rows << intRow("advanced", "using_english_punctuation_in_chinese_mode", 0, 1, GETI(using_english_punctuation_in_chinese_mode), SETI(set_using_english_punctuation_in_chinese_mode), "=", Page::Advanced);
    rows << intRow("advanced", "use_english_input", 1, 0, GETI(use_english_input), SETI(set_use_english_input), "=", Page::Advanced);
    rows << intRow("advanced", "using_history_shortcut", 0, 1, GETI(using_history_shortcut), SETI(set_using_history_shortcut), "", Page::Advanced);
    rows << intRow("advanced", "join_the_plan", 1, 0, GETI(join_the_plan), SETI(set_join_the_plan), "", Page::Advanced);
    rows << intRow("advanced", "show_join_the_plan_option", 1, 0, GETI(show_join_the_plan_option), SETI(set_show_join_the_plan_option), "", Page::None);
    rows << intRow("advanced", "show_domain_option", 0, 1, GETI(show_domain_option), SETI(set_show_domain_option), "", Page::None, false);
    rows << intRow("advanced", "punctuation_auto_complete", 1, 0, GETI(UsePunctuationAutoComplete), SETI(SetUsePunctuationAutoComplete), "=", Page::Advanced);
    // [global]: its setters OR and clear bits; covered on their own.
    rows << intRow("global", "ci_option", 487, 483, GETI(ci_option), nullptr, "=", Page::None);
    // [skin]
    rows << intRow("skin", "hide_tray", 0, 1, GETI(get_hide_tray), SETI(set_hide_tray), "=", Page::Skin);
    rows << intRow("skin", "use_tab_expand_candidates", 1, 0, GETI(use_tab_expand_candidates), SETI(set_use_tab_expand_candidates), "=", Page::Skin);
    rows << intRow("skin", "always_expand_candidates", 0, 1, GETI(always_expand_candidates), SETI(set_always_expand_candidates), "=", Page::Skin);
    rows << intRow("skin", "expand_candidate_lines", 4, 3, GETI(expand_candidate_lines), SETI(set_expand_candidate_lines), "=", Page::Skin);
    rows << intRow("skin", "font_height", 18, 20, GETI(fontHeight), SETI(setFontHeight), "=", Page::Skin);
    rows << textRow("skin", "chinese_font_name", QStringLiteral("Droid Sans Fallback"), QStringLiteral("Noto Sans CJK SC"),
                    GETS(chineseFont), SETS(setChineseFont), "=", Page::Skin);
    rows << textRow("skin", "english_font_name", QStringLiteral("Droid Sans Fallback"), QStringLiteral("DejaVu Sans"),
                    GETS(englishFont), SETS(setEnglishFont), "=", Page::Skin);
    rows << intRow("skin", "show_vertical_candidate", 0, 1, GETI(showVerticalCandidates), SETI(setShowVerticalCandidates), "=", Page::Skin);
    rows << intRow("skin", "candidates_per_line", 5, 7, GETI(GetCandidatesNum), SETI(SetCandidatesNum), "=", Page::Skin);
    // The ini key toolbar_config is announced as tool_bar_config.
    rows << intRow("skin", "toolbar_config", 203, 459, GETI(GetToolBarConfig), SETI(SetToolBarFullValue), "tool_bar_config", Page::Skin);
    // Colour defaults are written in decimal and second values in hex. Both pass through intRow,
    // so the file forms are decimal text either way; 0x00FF00, for example, is stored as "65280".
    rows << colourRow("compose_string_color", 13203968, 0x00FF00);
    rows << colourRow("candidate_selected_color", 255, 0x0000FE);
    rows << colourRow("candidate_string_color", 9001498, 0x101010);
    rows << colourRow("main_background_color", 16776440, 0xFFFFFF);
    rows << colourRow("main_line_color", 14931654, 0x202020);
    rows << colourRow("compose_caret_color", 255, 0xFF0000);
    rows << colourRow("line_background_color", 16774892, 0x303030);
    rows << colourRow("cell_background_color", 15658747, 0x404040);
    // [account]
    rows << textRow("account", "clientid", QString(), QStringLiteral("c0ffee"), GETS(GetClientID), SETS(SetClientID), "=", Page::None);
    {
        // With null accessors this row can only be checked through the file. The file holds the
        // name as Base64 of UTF-8, while the announced value stays the plain name, unlike
        // sp_file_name, whose announced value is the encoded form.
        SettingRow row = textRow("account", "username", QString(), QStringLiteral("张三"), nullptr, nullptr, "", Page::None);
        row.fileOther = QString::fromLatin1(QStringLiteral("张三").toUtf8().toBase64());
        rows << row;
    }
    // [about]
    rows << intRow("about", "enableCheckUpdateAuto", 1, 0, GETI(GetAutoUpdateFlag), SETI(SetAutoupdateFlag), "=", Page::About);
    // [wordlib]
    rows << intRow("wordlib", "auto_update", 1, 0, GETI(GetWordlibAutoUpdateFlag), SETI(SetWordlibAutoUpdateFlag), "", Page::None);
    // The selected wordlib list is one comma-separated string that starts with a comma, and is
    // compared as plain text.
    rows << textRow("wordlib", "selected_wordlibs", QStringLiteral(",sifa.uwl,names.uwl,addr.uwl,government.uwl"),
                    QStringLiteral(",sifa.uwl"), GETS(SelectedWordlibs), SETS(SetSelectedWordlibs), "", Page::None);
    return rows;
}

} // namespace

// The function-local static is built on the first call, and that initialisation is thread-safe
// under C++11. Every later call returns a reference to the same list, which lives until the
// process ends.
const QList<SettingRow>& settingRows()
{
    static const QList<SettingRow> rows = buildRows();
    return rows;
}
