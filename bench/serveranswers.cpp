// One server round of the daemon's client per run, for server_answers.py,
// which measures the peak memory of each run:
//   bench_serveranswers envelope URL          query answer read and parsed
//   bench_serveranswers full URL MD5          whole system library
//   bench_serveranswers user URL PATH         user library
//   bench_serveranswers unzip ARCHIVE DIR     block archive unpacked
// Prints the operation's result code.
#include "networkhandler.h"
#include "serverrequest.h"
#include "utils.h"

#include <QCoreApplication>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 255;
    const QString op = args.at(1);
    NetworkHandler handler;
    int code = 255;
    if (op == QLatin1String("envelope"))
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
