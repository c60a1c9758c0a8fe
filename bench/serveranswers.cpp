// One server round of the daemon's client per run, for server_answers.py,
// which measures the peak memory of each run:
//   bench_serveranswers envelope URL          query answer read and parsed
//   bench_serveranswers full URL MD5          whole system library
//   bench_serveranswers user URL PATH         user library
//   bench_serveranswers unzip ARCHIVE DIR     block archive unpacked
//   bench_serveranswers idle                  nothing (the update checker made)
//   bench_serveranswers package URL MD5       the update checker's package download
//   bench_serveranswers increment URL         system-library increment archive
//   bench_serveranswers cloud URL             the cloud library's download
// Prints the operation's result code (for "package": 1 when the package was
// kept, 0 when not).
#include "networkhandler.h"
#include "serverrequest.h"
#include "syscloudwordlibdownloader.h"
#include "syswordlibupdatehelper.h"
#include "updatechecker.h"
#include "utils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonValue>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

int Envelope(const QString& url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    int code = 2;
    ServerRequest::Get(request, 20000, [&](QNetworkReply* reply) {
        QJsonValue result;
        code = ServerRequest::ParseEnvelope(reply->readAll(), result);
    });
    return code;
}

int PackageKept(UpdateChecker& checker, const QString& url, const QString& md5)
{
    checker.DownloadInstallPackage(url, md5, QStringLiteral("cdn"));
    const QString name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    return QFileInfo::exists(UpdateChecker::PackageDir() + name) ? 1 : 0;
}

// 1 when the archive was merged into the system library, 0 when not.
int IncrementMerged(const QString& url)
{
    QMap<int, tagUwlInfo> blocks;
    blocks.insert(1, {1, QStringLiteral("1.blk"), QString(32, QLatin1Char('0'))});
    SyswordlibUpdateHelper helper;
    helper.SetUwlInfo(&blocks);
    helper.SetDownloadPath(url);
    int merged = 0;
    QEventLoop loop;
    QObject::connect(&helper, &SyswordlibUpdateHelper::DownloadFinished, &loop, [&](int result) {
        merged = result;
        loop.quit();
    });
    helper.DownloadIncrement();
    loop.exec();
    return merged;
}

// 1 while the download still runs (never), 0 once it ended.
int CloudDownloaded(const QString& url)
{
    SyscloudWordlibDownloader downloader;
    // The download alone: the word-library tool that judges a library is a
    // process of its own, with memory of its own.
    downloader.SetWordlibToolPath(QStringLiteral("/nonexistent/quillon-wl-tool-fcitx"));
    downloader.SetStatusWorking();
    downloader.DoDownload(url);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!downloader.IsWorking())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    return downloader.IsWorking() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 255;
    const QString op = args.at(1);
    NetworkHandler handler;
    UpdateChecker checker;
    // A kept package starts no updater here.
    checker.SetUpdaterProgram(QStringLiteral("/nonexistent/quillon-updater-fcitx"));
    int code = 255;
    if (op == QLatin1String("idle"))
        code = 0;
    else if (op == QLatin1String("package") && args.size() == 4)
        code = PackageKept(checker, args.at(2), args.at(3));
    else if (args.size() < 3)
        code = 255;
    else if (op == QLatin1String("cloud"))
        code = CloudDownloaded(args.at(2));
    else if (op == QLatin1String("increment"))
        code = IncrementMerged(args.at(2));
    else if (op == QLatin1String("envelope"))
        code = Envelope(args.at(2));
    else if (op == QLatin1String("full") && args.size() == 4)
        code = handler.download_full_sys_wordlib(args.at(2), args.at(3));
    else if (op == QLatin1String("user") && args.size() == 4)
        code = handler.DownloadFileFromWeb(args.at(2), args.at(3));
    else if (op == QLatin1String("unzip") && args.size() == 4)
        code = Utils::DepressedZlibFile(args.at(2), args.at(3)) ? 0 : 1;
    std::printf("%d\n", code);
    return 0;
}
