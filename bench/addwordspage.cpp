// The add-words page offscreen importing a word list through the real
// word-library tool, chosen in the page's own file dialog, as a user does.
// A 10 ms timer on the GUI thread measures the longest gap between its ticks
// from the click until the page has shown the result and painted it; the
// peak resident memory of this process (the page, not the tool) is read
// from /proc before and after.
// Prints "key value" lines: baseline_kib, peak_kib, longest_stall_ms,
// box_lines, box_bytes, notice, seconds.
//
//   bench_addwordspage --tool PATH --list FILE.txt
#include "configbus.h"
#include "modalanswerer.h"
#include "wordlibaddwidget.h"
#include "wordlibtool.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

// A "VmHWM:" or "VmRSS:" figure of /proc/self/status, in KiB.
qint64 StatusKib(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The longest time the GUI thread let a 10 ms timer wait.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    }
    void Start()
    {
        m_longestMs = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start(10);
    }
    double Stop()
    {
        Tick();
        m_timer.stop();
        return m_longestMs;
    }

private:
    void Tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestMs = qMax(m_longestMs, (now - m_last) / 1e6);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longestMs = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("tool"), QStringLiteral("the word-library tool"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("list"), QStringLiteral("the word list to import"), QStringLiteral("path")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("tool")) || !parser.isSet(QStringLiteral("list")))
        return 2;
    const QString list = parser.value(QStringLiteral("list"));
    WordlibTool::SetProgramForTests(parser.value(QStringLiteral("tool")));
    ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool);
    ConfigBus::instance()->init();  // without a session bus the engine just hears nothing

    WordlibAddWidget page;
    page.resize(570, 472);
    page.show();
    QTest::qWait(200);
    const qint64 baseline = StatusKib("VmHWM:");

    ModalAnswerer answerer;
    answerer.OnFileDialog([list](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(list);
        static_cast<QDialog*>(dialog)->accept();
    });
    StallMeter stalls;
    QElapsedTimer took;
    took.start();
    stalls.Start();
    // The button's click runs the file dialog's own event loop; the meter
    // goes on ticking in it.
    QTimer::singleShot(0, &page, [&page] {
        page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    });
    const bool ended = QTest::qWaitFor([&] { return answerer.Notices().size() >= 1 && !page.IsBusy(); }, 600000);
    // What the box got is laid out and painted, as on a screen.
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    page.repaint();
    QTest::qWait(1000);
    const double longest = stalls.Stop();
    const double seconds = took.nsecsElapsed() / 1e9;

    const QString shown = box->toPlainText();
    std::printf("ended %d\n", ended ? 1 : 0);
    std::printf("baseline_kib %lld\n", baseline);
    std::printf("peak_kib %lld\n", StatusKib("VmHWM:"));
    std::printf("longest_stall_ms %.1f\n", longest);
    std::printf("box_lines %d\n", shown.isEmpty() ? 0 : shown.count(QLatin1Char('\n')) + 1);
    std::printf("box_bytes %d\n", shown.toUtf8().size());
    std::printf("last_line %s\n", shown.section(QLatin1Char('\n'), -1).toUtf8().constData());
    std::printf("notice %s\n", answerer.Notices().value(0).toUtf8().constData());
    std::printf("seconds %.2f\n", seconds);
    std::fflush(stdout);
    ConfigBus::instance()->uninit();
    return ended ? 0 : 1;
}
