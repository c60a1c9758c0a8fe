#pragma once

#include "wordlibdownloader.h"

// The downloader of the cloud system library "syscloud.uwl". The daemon
// creates one at start-up and never starts it.
class SyscloudWordlibDownloader : public WordlibDownloader
{
    Q_OBJECT
public:
    SyscloudWordlibDownloader();

    QString GetRequestUrl() override;
    QString GetWordlibName() override { return QStringLiteral("syscloud.uwl"); }
    // "version/syscloud" of the installed "wordlib.ini".
    QString GetWordlibVersion();
};
