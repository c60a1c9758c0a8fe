#pragma once

#include "wordlibdownloader.h"

// The downloader of the user's own library "user.uwl", kept on the server
// under the login id (or the client id without a login). The daemon keeps the
// user library in step through the user word-library task and never creates
// this class.
//
// The server copy is only ever put in place of a missing library: a local
// "user.uwl" holds words typed since the last upload, which the server copy
// would lose, so a download never replaces one.
class UserWordlibDownloader : public WordlibDownloader
{
    Q_OBJECT
public:
    UserWordlibDownloader();

    QString GetRequestParam();
    QString GetRequestUrl() override;
    bool ParseQueryPathReply(const QByteArray& reply, QString& path) override;
    QString GetWordlibName() override { return QStringLiteral("user.uwl"); }
    bool IsAutoSynchronize() override;
    QString GetWordlibSavePath() override;

    void NotifyEngineUserLogin();

public slots:
    void OnDownloadWordlibDone(QNetworkReply* reply) override;
};
