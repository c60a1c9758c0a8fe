// One package download of the installation window per run, for
// server_answers.py, which measures the peak memory of each run:
//   bench_packagedownload idle                the window shown, nothing fetched
//   bench_packagedownload window URL MD5      the window's download and MD5 check
// The window runs in the settings tool's variant, offscreen; a digest that
// does not match keeps it from starting the installer. Prints how the
// download ended (PackageDownloader::Result: 0 stored, 2 no whole answer).
#include "packagedownloader.h"
#include "updatewidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 255;
    UpdateWidget window;
    window.show();
    const QString op = args.at(1);
    if (op == QLatin1String("idle")) {
        QTimer::singleShot(500, &app, &QCoreApplication::quit);
        app.exec();
        std::printf("idle\n");
        return 0;
    }
    if (op != QLatin1String("window") || args.size() != 4)
        return 255;
    window.SetDownloadUrl(args.at(2));
    window.SetPackageMd5(args.at(3));
    window.StartUpdate();
    // Bounded: the download's own limits end it well before.
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window.IsBusy() || waited.elapsed() > 40 * 60 * 1000)
            app.quit();
    });
    poll.start(100);
    app.exec();
    std::printf("%d\n", int(window.Downloader()->LastResult()));
    return 0;
}
