// The settings tool's delete request for the server's copy of the user
// library (the word-library page's 清空 while logged in), once per run, for
// server_answers.py, which measures the peak memory of each run:
//   bench_wordlibdelete idle            nothing sent
//   bench_wordlibdelete delete PORT     the request to https://127.0.0.1:PORT
// Prints 1 when the server said it deleted the copy, 0 when the request
// failed, "unfinished" when it had not ended after 30 s (the request used
// to be left to run for ever).
#include "config.h"
#include "wordlibnetworker.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args.at(1) == QLatin1String("idle")) {
        QTimer::singleShot(500, &app, &QCoreApplication::quit);
        app.exec();
        std::printf("idle\n");
        return 0;
    }
    if (args.size() != 3 || args.at(1) != QLatin1String("delete"))
        return 255;
    QDir().mkpath(Config::configDirPath());
    {
        QSettings server(Config::configDirPath() + QStringLiteral("server.ini"), QSettings::IniFormat);
        server.setValue(QStringLiteral("server/scheme"), QStringLiteral("https"));
        server.setValue(QStringLiteral("server/addr"), QStringLiteral("127.0.0.1"));
        server.setValue(QStringLiteral("server/port"), args.at(2).toInt());
    }
    Config::Instance()->LoadConfig();

    WordlibNetworker networker;
    QString result = QStringLiteral("unfinished");
    QObject::connect(&networker, &WordlibNetworker::ClearUserWordlibDone, &app, [&](bool deleted) {
        result = deleted ? QStringLiteral("1") : QStringLiteral("0");
        app.quit();
    });
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    networker.ClearUserWordlib(QStringLiteral("bench@quillon.test"));
    app.exec();
    std::printf("%s\n", qPrintable(result));
    return 0;
}
