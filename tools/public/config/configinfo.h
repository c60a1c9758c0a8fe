#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The built-in defaults of every setting, one field per default, in the
// order the engine's record has always had. There is exactly one instance,
// defaultConfig. It never changes, except for the server scheme, port and
// host: what "server.ini" names becomes the default from then on, so the
// store copies it back into those three fields. Only the store writes them,
// under its lock; outside the store they are read on the thread that loads
// (the settings tool's GUI thread).
struct ConfigInfo
{
    enum { TEXT_SIZE = 256 };

    int candidates_per_line;
    int hide_tray;
    int skinfont;
    int shortcutindex;
    int toolbar_config;
    char sp_file_name[TEXT_SIZE]; // Base64 of the UTF-8 scheme name
    int pinyin_mode;
    int wubimode;
    int enableumode;
    int enableimode;
    int enableIntelligentWord;
    int proofread;
    int proofread_mask;
    int enablesuggestion;
    int suggestsyllablelocation;
    int suggestwordlocation;
    int suggestwordcount;
    int enablefuzzy;
    int fuzzyconfig;
    int wubi_five_unique;
    int wubi_four_unique;
    int wubi_version;
    int wubi_hint;
    int wubi_enter_cancel;
    int wubi_no_candidate_cancel;
    int use_sys_phrase;
    int enableCustomPhrase;
    int customphrasedisplaypos;
    int login;
    char loginid[TEXT_SIZE];
    char clientid[TEXT_SIZE];
    char username[TEXT_SIZE];
    int enableCheckUpdateAuto;
    int font_height;
    char chinese_font_name[TEXT_SIZE];
    char english_font_name[TEXT_SIZE];
    int show_vertical_candidate;
    int key_candidate_2nd_3rd;
    int key_pair_zi_from_word;
    int scope_gbk;
    int hz_output_mode;
    int hz_option;
    int startup_with_english_input;
    int first_letter_input_min_hz;
    int key_change_mode;
    int key_pair_candidate_page;
    int use_key_english_input;
    int key_english_input;
    int use_key_quan_shuang_pin;
    int key_quan_shuang_pin;
    int use_key_jian_fan;
    int key_jian_fan;
    int use_hz_tone;
    int english_dot_follow_number;
    int numpad_select_enabled;
    int post_after_switch;
    int using_english_punctuation_in_chinese_mode;
    int use_english_input;
    int using_history_shortcut;
    int join_the_plan;
    int use_tab_expand_candidates;
    int always_expand_candidates;
    int expand_candidate_lines;
    int ci_option;
    int default_chinese_input_mode;
    int show_join_the_plan_option;
    int show_domain_option;
    QUrl server_url;
    QString selected_wordlibs;
    mutable QString server_scheme;
    mutable QString server_port;
    mutable QString server_host;
    int dynamic_wubi_rate;
    int punctuation_auto_complete;
    int zirate;
    int cirate;
    int use_wubi_pinyin;
    int key_wubi_pinyin;
    int use_ocr;
    int key_ocr;

    // The record filled from the settings table and the build's server host.
    static ConfigInfo Build();
};

extern const ConfigInfo defaultConfig;

// Built-in backup server addresses.
extern const QStringList BAK_SEVER_LIST;

// Names of the settings as the engine and the panel know them. Most are the
// ini key; TOOL_BAR_CONFIG names the change (the ini key is "toolbar_config").
extern const QString SHORTCUT_INDEX;
extern const QString ZI_RATE;
extern const QString CI_RATE;
extern const QString PANEL_FONTSIZE;
extern const QString PROOFREAD_SWITCH;
extern const QString PROOFREAD_CONFIG;
extern const QString AUTO_UPDATE_SWITCH;
extern const QString U_MODE_SWITCH;
extern const QString I_MODE_SWITCH;
extern const QString SMART_PHRASE;
extern const QString INPUT_MODE;
extern const QString PHRASE_SUGGESTION;
extern const QString SUGGESTION_SYLLABLE;
extern const QString SUGGESTION_WORD_LOCATION;
extern const QString SP_FILE_NAME;
extern const QString PINYIN_MODE_CONFIG;
extern const QString TOOL_BAR_CONFIG;
extern const QString DYNAMIC_WUBI_RATE;
extern const QString SUGGESTION_WORD_COUNT;
extern const QString FUZZY_SWITCH;
extern const QString FUZZY_CONFIG;
extern const QString WUBI_FIVE_UNIQUE;
extern const QString WUBI_FOUR_UNIQUE;
extern const QString WUBI_VERSION;
extern const QString WUBI_HINT;
extern const QString WUBI_NO_CANDIDATE_CANCEL;
extern const QString WUBI_ENTER_CANCEL;
extern const QString CUSTOM_PHRASE_CONFIG;
extern const QString USE_SYS_PHRASE;
extern const QString DEFAULT_PHRASE_POSITION;
extern const QString LOGIN_SWITCH;
extern const QString USER_NAME;
extern const QString CLIENT_ID;
extern const QString LOGIN_ID;
extern const QString SELECTED_WORDLIBS;
extern const QString PUNCTUATION_AUTO_COMPLETE;
