// One server round of the daemon's client per run, for server_answers.py,
// which measures the peak memory of each run:
//   bench_serveranswers envelope URL          query answer read and parsed
//   bench_serveranswers full URL MD5          whole system library
//   bench_serveranswers user URL PATH         user library
//   bench_serveranswers unzip ARCHIVE DIR     block archive unpacked
//   bench_serveranswers idle                  nothing (the update checker made)
//   bench_serveranswers package URL MD5       the update checker's package download
// Prints the operation's result code (for "package": 1 when the package was
// kept, 0 when not).
#include "networkhandler.h"
#include "serverrequest.h"
#include "updatechecker.h"
#include "utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonValue>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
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
