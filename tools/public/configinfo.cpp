/*
 * Builds the single record of built-in defaults during static initialisation. Integer defaults
 * come from the settings table through each entry's member pointer, text defaults are truncated
 * into fixed arrays, and the server URL is assembled from scheme, host and port. Also defines the
 * backup server list, which holds only the build's host.
 */
#include "configinfo.h"

#include "configdescriptor.h"
#include "quillon_build_config.h"

#include <cstring>

namespace {

// Keeps at most 255 bytes and always terminates; an empty text gives an empty C string.
void copyText(char (&buffer)[ConfigInfo::TEXT_SIZE], const QByteArray& text)
{
    const int n = qMin(text.size(), int(ConfigInfo::TEXT_SIZE) - 1);
    std::memcpy(buffer, text.constData(), size_t(n));
    buffer[n] = '\0';
}

} // namespace

ConfigInfo ConfigInfo::Build()
{
    ConfigInfo info{};
    const ConfigKeyDescriptor* table = configKeyTable();
    for (std::size_t i = 0; i < kConfigKeyCount; ++i) {
        if (table[i].infoField)
            info.*(table[i].infoField) = table[i].intDefault;
    }
    // Stored as Base64, so a 6-byte default name takes 8 characters.
    copyText(info.sp_file_name, QByteArray(configKey(ConfigId::SpFileName).textDefault).toBase64());
    copyText(info.chinese_font_name, configKey(ConfigId::ChineseFontName).textDefault);
    copyText(info.english_font_name, configKey(ConfigId::EnglishFontName).textDefault);
    info.login = 0;
    info.selected_wordlibs = QString::fromUtf8(configKey(ConfigId::SelectedWordlibs).textDefault);
    info.server_scheme = QStringLiteral("https");
    info.server_port = QStringLiteral("443");
    info.server_host = QStringLiteral(QUILLON_SERVER_HOST);
    info.server_url = QUrl(info.server_scheme + QStringLiteral("://") + info.server_host
                           + QStringLiteral(":") + info.server_port);
    return info;
}

const ConfigInfo defaultConfig = ConfigInfo::Build();

const QStringList BAK_SEVER_LIST = {QStringLiteral(QUILLON_SERVER_HOST)};
