#pragma once

#include "configdescriptor.h"
#include "configitemstruct.h"
#include "configvalues.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <mutex>

class SettingsFile;

// Where word libraries live: the user's own directory or the installed one.
enum WordLibDirPathLocation {
    USER_WORDLIB_DIR = 0,
    INSTALL_WORDLIB_DIR = 1,
};

// "pinyin_mode": full pinyin or shuangpin.
enum PINYIN_MODE {
    PINYIN_MODE_QUANPIN = 0,
    PINYIN_MODE_SHUANGPIN = 1,
};

// The configuration store: every setting of the input method, the login
// state, the server address and the paths of the data files. One per
// process (Instance()); the daemon uses it from several threads, so every
// member operation takes the store's one mutex. No lock is held while
// messages go out on the bus or the notice hook runs.
//
// Recording setters store the value and enter the change in the pending
// map, which SendDbusMsg() announces and empties; plain setters only store.
// No setter writes a file: SaveConfig() does.
//
// Other programs save the same files while this one holds them (the daemon
// enables a library in "selected_wordlibs" while the settings window is
// open). So a save writes the settings this process changed since it last
// loaded or saved them, and of the others only those the file lacks: what
// another program saved meanwhile stays; where both changed one setting,
// the later save wins.
class Config
{
public:
    // Called with a notice for the user (the settings tool shows it in a
    // message box; the daemon and the updater install nothing).
    using NoticeHook = std::function<void(const QString& text)>;

    static Config* Instance();
    Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    static void SetNoticeHook(NoticeHook hook);

    // ---- loading, saving, resetting ----
    void LoadConfig();
    void MakeDefault();
    void LoadDefaultConfigFromInstallPath();
    void LoadServerConfig();
    // The save operations report whether the file was written. Each
    // settings file is replaced whole or not at all (SettingsFile). A change
    // that was not written stays to be written by the next save.
    bool SaveConfig();
    bool SaveWordlibConfig();
    bool SavePhraseConfig();
    // Why the last of these saves (or of the login state's setters, or of
    // the scheme list's) left a file as it was, in the user's words (the
    // file and the reason: the file-size limit, a full disk...); empty when
    // it wrote everything it had to. The login state's setters, being
    // static, note theirs in Instance(). A typed domain the store refused is
    // no failure here: the notice hook says it.
    QString SaveFailure() const;

    void resetDefaultOptionBasic();
    void resetDefaultOptionAdvanced();
    void resetDefaultOptionSkin();
    void resetDefaultOptionWubi();
    void resetDefaultOptionAbout();
    void resetDefaultOptionWordLib();
    void resetDefaultOptionAccount();
    void resetDefaultOptionFeedback();

    // A copy of the changes recorded since the last SendDbusMsg().
    QMap<QString, QVariant> PendingChanges() const;

    // What the store holds of some settings: their values, whether this
    // process changed them, and their pending changes.
    struct Held {
        QList<ConfigId> ids;
        ConfigValues values;
        QSet<QString> changed;
        QMap<QString, QVariant> pending;
    };
    // Taken before settings are changed for a save of their own, and put
    // back when that save failed: the store is then as it was before, so
    // the change that did not reach the file is neither written by a later
    // save nor announced.
    Held Hold(const QList<ConfigId>& ids) const;
    void PutBack(const Held& held);

    // ---- change notification ----
    // Announces the pending changes and empties the map, except those named
    // in `unsaved`: a change that did not reach its file is not announced
    // and stays pending, so that the next save writes it again.
    void SendDbusMsg(const QStringList& unsaved = QStringList());
    static void CallCandibarToReloadAllConfig();
    static void SendLoginStateChangeDbusMsg(const QString& name, const QString& value);
    static void OpenUOSFcitxConfig();
    static void WriteCandibarLog(const QString& text);

    // ---- [basic] ----
    int GetPanelFontsize() const;
    void SetPanelFontsize(int size);
    int GetShortcutIndex() const;
    void SetShortCutIndex(int index);
    int GetCharacterFrequenceIndex() const;
    void SetCharacterFrequenceIndex(int index);
    int GetPhraseFrequenceIndex() const;
    void SetPhraseFrequeceIndex(int index);
    QString GetSpSchemeName() const;
    void SetSpSchemeName(const QString& name);
    int GetPinyinMode() const;
    void SetPInyinMode(int mode);
    int hz_option() const;
    void set_hz_option(int bits);
    void clear_hz_opton(int bits);
    void set_hz_option_value(int value);
    int hz_output_mode() const;
    void set_hz_output_mode(int mode);
    int startup_with_english_input() const;
    void set_startup_with_english_input(int value);
    int first_letter_input_min_hz() const;
    void set_first_letter_input_min_hz(int value);
    int default_chinese_input_mode() const;
    void set_default_chinese_input_mode(int mode);
    int GetFuzzySwitch() const;
    void SetFuzzySwitch(int value);
    int GetFuzzyConfig() const;
    void SetFuzzyConfig(int value);

    // ---- [mode] ----
    int GetInputMode() const;
    void SetInputMode(int mode);
    int GetUModeFlag() const;
    void SetUModeFlag(int value);
    int GetIModeFlag() const;
    void SetIModeFlag(int value);
    int GetSmartPhrase() const;
    void SetSmartPharse(int value);
    int GetPhoneCorrectSwitch() const;
    void SetPhoneCorrectSwitch(int value);
    int GetPhoneCorrectConfig() const;
    void SetPhoneCorrectConfig(int value);
    int GetPhraseSuggestionFlag() const;
    void SetPhraseSuggestionFlag(int value);
    int GetSuggestSyllable() const;
    void SetSuggestSyllable(int value);
    int GetSuggestWordLocation() const;
    void SetSuggestWordLocation(int value);
    int GetSuggestWordCount() const;
    void SetSuggestWordCount(int value);
    int GetFiveUniqueFlag() const;
    void SetFiveUniqueFlag(int value);
    int GetFourUniqueFlag() const;
    void SetFourUniqueFlag(int value);
    int GetWBVersion() const;
    void SetWBVersion(int value);
    int GetIsWBHint() const;
    void SetIsWBHint(int value);
    int GetWBEnterCancel() const;
    void SetWBEnterCancel(int value);
    int GetWbNoCandidateCancel() const;
    void SetWBNoCandidateCancel(int value);
    int UseDynamicWubiRate() const;
    void SetUseDynamicWubiRate(int value);

    // ---- [phrase] ----
    int GetIsUseSysPhrase() const;
    void SetIsUseSysPhrase(int value);
    int GetIsUseCustomzizePhrase() const;
    void SetIsUseCustomizePhrase(int value);
    int GetDefaultPhrasePosition() const;
    void SetDefaultPhrasePosition(int position);

    // ---- [advanced] ----
    int key_change_mode() const;
    void set_key_change_mode(int value);
    int key_pair_candidate_page() const;
    void set_key_pair_candidate_page(int bits);
    void clear_key_pair_candidate_page(int bits);
    void set_key_pair_candidate_page_value(int value);
    int key_candidate_2nd_3rd() const;
    void set_key_candidate_2nd_3rd(int value);
    int key_pair_zi_from_ci() const;
    void set_key_pair_zi_from_ci(int value);
    int scope_gbk() const;
    void set_scope_gbk(int value);
    int use_key_english_input() const;
    void set_use_key_english_input(int value);
    int key_english_input() const;
    void set_key_english_input(int value);
    int use_key_quan_shuang_pin() const;
    void set_use_key_quan_shuang_pin(int value);
    int key_quan_shuang_pin() const;
    void set_key_quan_shuang_pin(int value);
    int use_key_jian_fan() const;
    void set_use_key_jian_fan(int value);
    int key_jian_fan() const;
    void set_key_jian_fan(int value);
    int getUse_ocr() const;
    void setUse_ocr(int value);
    int getKey_ocr() const;
    void setKey_ocr(int value);
    int getUse_wubi_pinyin() const;
    void setUse_wubi_pinyin(int value);
    int getKey_wubi_pinyin() const;
    void setKey_wubi_pinyin(int value);
    int use_hz_tone() const;
    void set_use_hz_tone(int value);
    int english_dot_follow_number() const;
    void set_english_dot_follow_number(int value);
    int numpad_select_enabled() const;
    void set_numpad_select_enabled(int value);
    int post_after_switch() const;
    void set_post_after_switch(int value);
    int using_english_punctuation_in_chinese_mode() const;
    void set_using_english_punctuation_in_chinese_mode(int value);
    int use_english_input() const;
    void set_use_english_input(int value);
    int using_history_shortcut() const;
    void set_using_history_shortcut(int value);
    int join_the_plan() const;
    void set_join_the_plan(int value);
    int show_join_the_plan_option() const;
    void set_show_join_the_plan_option(int value);
    int show_domain_option() const;
    void set_show_domain_option(int value);
    int UsePunctuationAutoComplete() const;
    void SetUsePunctuationAutoComplete(int value);

    // ---- [global] ----
    int ci_option() const;
    void set_ci_option(int bits);
    void clear_ci_option(int bits);

    // ---- [skin] ----
    bool get_hide_tray() const;
    void set_hide_tray(int value);
    int use_tab_expand_candidates() const;
    void set_use_tab_expand_candidates(int value);
    int always_expand_candidates() const;
    void set_always_expand_candidates(int value);
    // A loaded value above 4 is turned into 4 on the first read.
    int expand_candidate_lines();
    void set_expand_candidate_lines(int value);
    int fontHeight() const;
    void setFontHeight(int value);
    QString chineseFont() const;
    void setChineseFont(const QString& family);
    QString englishFont() const;
    void setEnglishFont(const QString& family);
    int showVerticalCandidates() const;
    void setShowVerticalCandidates(int value);
    int GetCandidatesNum() const;
    void SetCandidatesNum(int count);
    int GetToolBarConfig() const;
    void SetToolBarConfig(int bits);
    void ClearToolBarConfig(int bits);
    void SetToolBarFullValue(int value);
    void resetToolBarConfig();
    QMap<QString, int> GetColorMap() const;
    void SetColorMap(const QMap<QString, int>& map);

    // ---- [account], [about], [wordlib] ----
    QString GetClientID() const;
    void SetClientID(const QString& id);
    int GetAutoUpdateFlag() const;
    void SetAutoupdateFlag(int flag);
    int GetWordlibAutoUpdateFlag() const;
    void SetWordlibAutoUpdateFlag(int flag);
    QString SelectedWordlibs() const;
    void SetSelectedWordlibs(const QString& wordlibs);

    // ---- values kept in memory only ----
    void SetSuperSimpleEnabled(bool enabled);
    bool IsSuperSimpleEnabled() const;
    void SetFuzzyEnabled(bool enabled);
    bool IsFuzzyEnabled() const;
    void SetOutputFont(int font);
    int GetOutputFont() const;
    void SetPuncSymbol(int symbol);
    int GetPuncSymbol() const;
    void LoadScreenScaleFactor();
    double GetScreenScaleFactor() const;
    static bool UseForCourt();

    // ---- shuangpin schemes ----
    static QStringList GetDefaultSPSchemeList();
    static QStringList GetAllSPSchemeList();
    // False, with SaveFailure(), when the list could not be written.
    bool AddOrDeleteTheSpScheme(const QString& name, bool add);
    static QString EncodeBase64(const QString& text);

    // ---- login state (read from the state file on every call) ----
    // A login id names directories, so only [A-Za-z0-9@._+-]{1,128} other
    // than "." and ".." is accepted; a stored id outside that counts as
    // logged out.
    static bool IsValidLoginId(const QString& id);
    static bool IsLogin();
    // False, with Instance()->SaveFailure(), when the state file could not
    // be written: the state stays what it was.
    static bool SetIsLogin(int login);
    static QString GetLoginId();
    // Refuses an id that fails IsValidLoginId (and then also forgets any
    // stored id, so a later SetIsLogin(1) cannot revive another account).
    // Also false when the id could not be written (the reason in
    // SaveFailure()).
    static bool SetLoginId(const QString& id);
    static QString GetUsername();
    static void SetUsername(const QString& name);
    static bool GetClientInfo(QString& id);

    // ---- server address ----
    QString GetServerUrl() const;
    QUrl domain() const;
    void set_domain(const QString& text);
    void set_domain(QString scheme, QString host, int port);
    QString GetDefaultServerAddr() const;
    QString GetDefaultSchema() const;
    QString GetDefaultPort() const;
    bool SaveServerConfig();
    bool SaveLocalServerAddr();
    bool SetCurrentClientType(const QString& type);
    static void RemoveLocalServerConfig();
    QStringList GetBakServerList() const;
    bool GetConfigItemByJson(const QString& name, ConfigItemStruct& item) const;

    // ---- other reads ----
    static int GetTodayInputCount();
    static int GetTodayAlreadyInputCount();
    static bool GetInputMethodInfo(QString& os, QString& cpu);
    static int fcitxConfigValue_Int(const QString& key, int def);
    static int fcitxCandidateCount();

    // ---- paths ----
    static QString configDirPath();
    static QString dataDirPath();
    static QString sysConfigDirPath();
    static QString StateConfigPath();
    static QString configFilePath();
    static QString wordLibDirPath(int location);
    static QString GetDefaultUserUwlPath();
    static QString GetUserUwlPath();
    static QString fcitxConfigFilePath();
    static QString GetUpdaterIniPath();
    static QString WordlibVersionPath();
    static QString GetSaveNewVersionInfoPath();
    static QString GetSPFileDir();
    static QString GetUserSPFileDir();
    static QString GetSpSchemeDir();
    static QString GetPhraseDir();
    static QString GetStatsDir();
    static QString GetServerAddrListFilePath();
    static QString GetRecordFilePath(QString& id);
    // `base` + login id + "/" while a user is logged in (created when
    // `create`), else `base` itself.
    static QString PerLoginDir(const QString& base, bool create);

private:
    using Lock = std::lock_guard<std::mutex>;

    int intValue(ConfigId id) const;
    QString textValue(ConfigId id) const;
    void setInt(ConfigId id, int value);
    void setText(ConfigId id, const QString& value);
    void setBits(ConfigId id, int bits);
    void clearBits(ConfigId id, int bits);
    void setUseKey(ConfigId use, ConfigId letter, int value);

    // The helpers below expect the lock to be held.
    void assignLocked(ConfigId id, const QVariant& value, bool record);
    void recordLocked(ConfigId id);
    void resetPageLocked(ConfigPage page);
    void setColorMapLocked(const QMap<QString, int>& map);
    void makeDefaultLocked();
    void loadServerFileLocked();
    void buildServerUrlLocked();
    void loadSettingsLocked();
    bool writeSettingsLocked();
    // What saving the typed domain came to.
    enum class DomainSave { Unchanged, Written, Failed, Refused };
    DomainSave saveServerConfigLocked();
    // Records the outcome of a write of a settings file for SaveFailure().
    bool noteSaveLocked(bool written, const QString& failure);
    // The same for the static writers of the state file, in Instance().
    static bool NoteStateSave(const QString& failure);
    // Marks a setting ("group/key") as changed by this process since the
    // last load or save.
    void markChangedLocked(const QString& key);
    void markChangedLocked(ConfigId id);
    // Gives `file` the setting `key` (and its copy in [mode], when it has
    // one): when changed here, as it is in memory; else only where the file
    // lacks it. A changed key goes into `written`.
    void putLocked(SettingsFile& file, const ConfigKeyDescriptor& d, const QVariant& value,
                   QStringList& written) const;
    void putLocked(SettingsFile& file, const QString& key, const QVariant& value, QStringList& written) const;
    // Saves `file`, noting the outcome; the keys `written` are no longer
    // changed once it was written.
    bool saveChangedLocked(SettingsFile& file, const QStringList& written);
    void notifyInvalidDomain() const;

    static Config* m_instance;

    mutable std::mutex m_mutex;
    ConfigValues m_values;
    QMap<QString, QVariant> m_pending;
    QMap<QString, int> m_defaultColorMap;
    QMap<QString, ConfigItemStruct> m_configItems;

    bool m_superSimple = false;
    bool m_fuzzyEnabled = false;
    int m_outputFont = 0;
    int m_puncSymbol = 0;
    double m_scaleFactor = 1.0;

    // Server address: the members read from "server.ini", the URL built
    // from them, and what the user typed. Their defaults live in
    // defaultConfig: the built-in address at first, then what "server.ini"
    // named.
    QString m_scheme;
    QString m_port;
    QString m_host;
    QString m_domainText;
    QUrl m_url;
    bool m_domainChanged = false;
    bool m_privateClient = false;
    QString m_saveFailure;
    // The settings ("group/key") changed here since the last load or save.
    QSet<QString> m_changed;
};
