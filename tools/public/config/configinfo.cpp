/*
 * Builds the single record of built-in defaults once, during static initialisation, and defines
 * the setting names that the engine, the panel and the store share. Build starts from a zeroed
 * record and copies every integer default that the settings table maps to a record field, through
 * that entry's member pointer. It then fills the text fields and the server address by hand.
 * Fixed-size text fields are written only through copyText, which truncates them and terminates
 * them. Because defaultConfig is initialised in this file, static initialisers in other files must
 * not rely on it being built yet.
 */
#include "configinfo.h"

#include "configdescriptor.h"
#include "quillon_build_config.h"

#include <cstring>

namespace {

// Copies at most TEXT_SIZE - 1 bytes and always writes the terminating zero. A 300-byte text keeps
// its first 255 bytes and gets '\0' at index 255, and an empty text leaves only the terminator.
void copyText(char (&buffer)[ConfigInfo::TEXT_SIZE], const QByteArray& text)
{
    const int n = qMin(text.size(), int(ConfigInfo::TEXT_SIZE) - 1);
    std::memcpy(buffer, text.constData(), size_t(n));
    buffer[n] = '\0';
}

} // namespace

ConfigInfo ConfigInfo::Build()
{
    // Value-initialised, so every field the table does not reach, and every text array, starts at
    // zero or empty.
    ConfigInfo info{};
    const ConfigKeyDescriptor* table = configKeyTable();
    // Entries with a null infoField have no integer field in the record and are skipped. The
    // others write their intDefault straight into the field their member pointer names.
    for (std::size_t i = 0; i < kConfigKeyCount; ++i) {
        if (table[i].infoField)
            info.*(table[i].infoField) = table[i].intDefault;
    }
    // The scheme name is kept as Base64 of its bytes, so N bytes take 4*ceil(N/3) characters
    // before the 255-character cut; a 6-byte name becomes 8 characters.
    copyText(info.sp_file_name, QByteArray(configKey(ConfigId::SpFileName).textDefault).toBase64());
    copyText(info.chinese_font_name, configKey(ConfigId::ChineseFontName).textDefault);
    copyText(info.english_font_name, configKey(ConfigId::EnglishFontName).textDefault);
    // Set after the table loop, so the record starts logged out whatever the table holds.
    info.login = 0;
    info.selected_wordlibs = QString::fromUtf8(configKey(ConfigId::SelectedWordlibs).textDefault);
    // The server fields are mutable, so they can still be written later through the const
    // defaultConfig.
    info.server_scheme = QStringLiteral("https");
    info.server_port = QStringLiteral("443");
    info.server_host = QStringLiteral(QUILLON_SERVER_HOST);
    info.server_url = QUrl(info.server_scheme + QStringLiteral("://") + info.server_host
                           + QStringLiteral(":") + info.server_port);
    return info;
}

// Declared const, so after this line only the mutable server fields can change.
const ConfigInfo defaultConfig = ConfigInfo::Build();

// Holds only the build's own host, the same one the default URL uses.
const QStringList BAK_SEVER_LIST = {QStringLiteral(QUILLON_SERVER_HOST)};

// Each text below is spelled exactly like a ConfigInfo field name, except tool_bar_config, whose
// field is toolbar_config.
const QString SHORTCUT_INDEX = QStringLiteral("shortcutindex");
const QString ZI_RATE = QStringLiteral("zirate");
const QString CI_RATE = QStringLiteral("cirate");
const QString PANEL_FONTSIZE = QStringLiteral("skinfont");
const QString PROOFREAD_SWITCH = QStringLiteral("proofread");
const QString PROOFREAD_CONFIG = QStringLiteral("proofread_mask");
const QString AUTO_UPDATE_SWITCH = QStringLiteral("enableCheckUpdateAuto");
const QString U_MODE_SWITCH = QStringLiteral("enableumode");
const QString I_MODE_SWITCH = QStringLiteral("enableimode");
const QString SMART_PHRASE = QStringLiteral("enableIntelligentWord");
const QString INPUT_MODE = QStringLiteral("wubimode");
const QString PHRASE_SUGGESTION = QStringLiteral("enablesuggestion");
const QString SUGGESTION_SYLLABLE = QStringLiteral("suggestsyllablelocation");
const QString SUGGESTION_WORD_LOCATION = QStringLiteral("suggestwordlocation");
const QString SP_FILE_NAME = QStringLiteral("sp_file_name");
const QString PINYIN_MODE_CONFIG = QStringLiteral("pinyin_mode");
const QString TOOL_BAR_CONFIG = QStringLiteral("tool_bar_config");
const QString DYNAMIC_WUBI_RATE = QStringLiteral("dynamic_wubi_rate");
const QString SUGGESTION_WORD_COUNT = QStringLiteral("suggestwordcount");
const QString FUZZY_SWITCH = QStringLiteral("enablefuzzy");
const QString FUZZY_CONFIG = QStringLiteral("fuzzyconfig");
const QString WUBI_FIVE_UNIQUE = QStringLiteral("wubi_five_unique");
const QString WUBI_FOUR_UNIQUE = QStringLiteral("wubi_four_unique");
const QString WUBI_VERSION = QStringLiteral("wubi_version");
const QString WUBI_HINT = QStringLiteral("wubi_hint");
const QString WUBI_NO_CANDIDATE_CANCEL = QStringLiteral("wubi_no_candidate_cancel");
const QString WUBI_ENTER_CANCEL = QStringLiteral("wubi_enter_cancel");
const QString CUSTOM_PHRASE_CONFIG = QStringLiteral("enableCustomPhrase");
const QString USE_SYS_PHRASE = QStringLiteral("use_sys_phrase");
const QString DEFAULT_PHRASE_POSITION = QStringLiteral("customphrasedisplaypos");
const QString LOGIN_SWITCH = QStringLiteral("login");
const QString USER_NAME = QStringLiteral("username");
const QString CLIENT_ID = QStringLiteral("clientid");
const QString LOGIN_ID = QStringLiteral("loginid");
const QString SELECTED_WORDLIBS = QStringLiteral("selected_wordlibs");
const QString PUNCTUATION_AUTO_COMPLETE = QStringLiteral("punctuation_auto_complete");
