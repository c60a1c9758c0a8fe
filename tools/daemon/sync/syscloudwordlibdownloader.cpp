/*
 * Supplies the WordlibDownloader base with the update query address and the installed version of
 * the cloud system library "syscloud.uwl".
 */
#include "syscloudwordlibdownloader.h"

#include "config.h"
#include "serverrequest.h"
#include "settingsreader.h"
#include "utils.h"

SyscloudWordlibDownloader::SyscloudWordlibDownloader()
    : WordlibDownloader(nullptr)
{
}

QString SyscloudWordlibDownloader::GetRequestUrl()
{
    // The library's current MD5 is encoded into the query, and the OS index is appended after it;
    // the extra system parameters are added below.
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/update?")
        + QStringLiteral("name=syscloud") + QStringLiteral("&md5=") + ServerRequest::Encoded(GetWordlibMd5())
        + QStringLiteral("&fromos=") + QString::number(Utils::GetOSTypeIndex());
    Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
    return url;
}

QString SyscloudWordlibDownloader::GetWordlibVersion()
{
    SettingsReader installed(Config::wordLibDirPath(1) + QStringLiteral("wordlib.ini"));
    // Without a "version/syscloud" key, the empty default is returned.
    return installed->value(QStringLiteral("version/syscloud"), QString()).toString();
}
