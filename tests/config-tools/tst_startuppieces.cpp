// The pieces of the settings tool's start that can be checked in-process:
// the command-line rules and the message log (line format, whole lines from
// several threads, a private file that is never reached through a link).
#include "launcharguments.h"
#include "launchtoken.h"
#include "messagelog.h"
#include "testenv.h"

#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Flips the first byte between 'a' and 'b', so the result differs from the token in exactly one
// place whatever that byte is: a token starting with 'a' gets 'b', and any other gets 'a'.
QByteArray tokenWithOneCharacterChanged()
{
    QByteArray token(quillon::kLaunchToken);
    token[0] = token[0] == 'a' ? 'b' : 'a';
    return token;
}

// Reads the file as UTF-8 and splits it on '\n'. The empty piece left after a trailing newline is
// dropped, so "one\ntwo\n" gives ["one","two"] and an empty file gives an empty list.
QStringList lines(const QString& path)
{
    QString text = QString::fromUtf8(TestEnv::readFile(path));
    QStringList all = text.split(QLatin1Char('\n'));
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

// Keeps the bytes alive as long as the returned pointers are used.
QVector<const char*> argvOf(const QList<QByteArray>& args)
{
    // The array holds exactly one pointer per argument and no closing null entry, so callers pass
    // its size as the count.
    QVector<const char*> argv;
    for (const QByteArray& arg : args)
        argv << arg.constData();
    return argv;
}

// Matches a whole line as MessageLog formats it: an optional level word, then file, line number
// and function separated by two spaces, then a date and time followed by one word (the day name),
// then the message. The level is empty for info messages.
const QRegularExpression kLinePattern(QStringLiteral(
    "^(Debug:|Warning:|Critical:|Fatal:|) File:.*  Line:\\d+  Function:.*  "
    "DateTime:\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\S+ Message:.*$"));

} // namespace

// Each slot is a Qt Test case. Each _data slot supplies the rows that QFETCH reads in the slot of
// the same name.
class TestStartupPieces : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::requireIsolation(); }

    void tokenRule_data();
    void tokenRule();
    void pageSelector_data();
    void pageSelector();

    void lineFormat_data();
    void lineFormat();
    void linesOfTwoThreadsStayWhole();
    void logFileIsPrivate();
    void linkIsNotFollowed();
};

// Every row gives the program name first. Only the exact token, alone or followed by a page name,
// is accepted. Near misses are refused: one byte changed, upper case, a trailing space, or an
// empty argument.
void TestStartupPieces::tokenRule_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<bool>("accepted");
    const QByteArray token(quillon::kLaunchToken);
    QTest::newRow("no argument") << QList<QByteArray>{"quillon-config-tools"} << false;
    QTest::newRow("the token") << QList<QByteArray>{"quillon-config-tools", token} << true;
    QTest::newRow("token and page") << QList<QByteArray>{"quillon-config-tools", token, "login_page"} << true;
    QTest::newRow("one character off") << QList<QByteArray>{"quillon-config-tools", tokenWithOneCharacterChanged()}
                                       << false;
    QTest::newRow("upper case") << QList<QByteArray>{"quillon-config-tools", token.toUpper()} << false;
    QTest::newRow("token with a tail") << QList<QByteArray>{"quillon-config-tools", token + " "} << false;
    QTest::newRow("empty") << QList<QByteArray>{"quillon-config-tools", ""} << false;
}

void TestStartupPieces::tokenRule()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(bool, accepted);
    // The count passed is the vector's size, for example 3 for the token-and-page row. The byte
    // arrays in args back every pointer and live to the end of the slot.
    const QVector<const char*> argv = argvOf(args);
    QCOMPARE(LaunchArguments::TokenAccepted(argv.size(), argv.constData()), accepted);
}

void TestStartupPieces::pageSelector_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QString>("page");
    const QByteArray token(quillon::kLaunchToken);
    // These rows return the third argument as the page only when there are exactly three
    // arguments. With no page, or with a fourth argument, the expected result is an empty string.
    // Non-ASCII bytes are read as UTF-8.
    QTest::newRow("token only") << QList<QByteArray>{"p", token} << QString();
    QTest::newRow("login") << QList<QByteArray>{"p", token, "login_page"} << "login_page";
    QTest::newRow("update") << QList<QByteArray>{"p", token, "update_page"} << "update_page";
    QTest::newRow("other text") << QList<QByteArray>{"p", token, "页面"} << QString::fromUtf8("页面");
    QTest::newRow("extra argument") << QList<QByteArray>{"p", token, "login_page", "x"} << QString();
}

void TestStartupPieces::pageSelector()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QString, page);
    const QVector<const char*> argv = argvOf(args);
    QCOMPARE(LaunchArguments::PageSelector(argv.size(), argv.constData()), page);
}

void TestStartupPieces::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("expected");
    // The day name comes from the system locale, where day 2 is Tuesday, so the expected text
    // holds under whatever locale the test runs in. It matches the Tuesday that lineFormat builds.
    const QString tail = QStringLiteral("  DateTime:2024-03-05 07:08:09 %1 Message:消息 text")
                             .arg(QLocale::system().dayName(2, QLocale::ShortFormat));
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("a.cpp") << QByteArray("void f()")
                           << "Debug: File:a.cpp  Line:42  Function:void f()" + tail;
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("b.cpp") << QByteArray("g")
                             << "Warning: File:b.cpp  Line:42  Function:g" + tail;
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("c.cpp") << QByteArray("h")
                              << "Critical: File:c.cpp  Line:42  Function:h" + tail;
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("d.cpp") << QByteArray("k")
                           << "Fatal: File:d.cpp  Line:42  Function:k" + tail;
    // An info message has no level word, so the line starts with the space before File:. A missing
    // file and function print as nothing.
    QTest::newRow("info, no context") << int(QtInfoMsg) << QByteArray() << QByteArray()
                                      << " File:  Line:42  Function:" + tail;
}

void TestStartupPieces::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, function);
    QFETCH(QString, expected);
    // A null QByteArray becomes a null pointer, so the info row exercises a context with no file
    // and no function rather than empty strings.
    const QMessageLogContext context(file.isNull() ? nullptr : file.constData(), 42,
                                     function.isNull() ? nullptr : function.constData(), "default");
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));  // a Tuesday
    QCOMPARE(MessageLog::FormatLine(QtMsgType(type), context, QStringLiteral("消息 text"), when), expected);
}

void TestStartupPieces::linesOfTwoThreadsStayWhole()
{
    const QString path = TestEnv::tmpDir() + QStringLiteral("/threads.log");
    // The 200 'x' characters make each line long. A line written in pieces that mixed with the
    // other thread's output would fail the pattern or lose part of its tail.
    const int perThread = 1000;
    auto writer = [path, perThread](const QString& who) {
        const QMessageLogContext context("tst.cpp", 7, "writer", "default");
        for (int i = 0; i < perThread; ++i)
            MessageLog::Write(path, QtDebugMsg, context, who + QString::number(i) + QString(200, QLatin1Char('x')));
    };
    QFuture<void> first = QtConcurrent::run(writer, QStringLiteral("first-"));
    QFuture<void> second = QtConcurrent::run(writer, QStringLiteral("second-"));
    first.waitForFinished();
    second.waitForFinished();

    const QStringList all = lines(path);
    // There must be exactly 2000 lines, since lines run together or split apart would change the
    // count. Each line must still match the full pattern and end with all 200 x's.
    QCOMPARE(all.size(), 2 * perThread);
    int fromFirst = 0;
    for (const QString& line : all) {
        QVERIFY2(kLinePattern.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(line.endsWith(QString(200, QLatin1Char('x'))), qPrintable(line));
        // Counting the first writer's lines checks that none were lost or doubled: exactly 1000 of
        // the 2000 must carry a message starting with "first-".
        fromFirst += line.contains(QLatin1String("Message:first-")) ? 1 : 0;
    }
    QCOMPARE(fromFirst, perThread);
}

void TestStartupPieces::logFileIsPrivate()
{
    const QString path = TestEnv::tmpDir() + QStringLiteral("/private.log");
    // Each AppendLine writes just the text and a newline, so the file reads back as exactly these
    // lines. Its mode must be owner read and write only.
    QVERIFY(MessageLog::AppendLine(path, QStringLiteral("one")));
    QVERIFY(MessageLog::AppendLine(path, QStringLiteral("two")));
    QCOMPARE(lines(path), (QStringList{"one", "two"}));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);

    // A log left readable by others is made private before it grows.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(MessageLog::AppendLine(path, QStringLiteral("three")));
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
}

void TestStartupPieces::linkIsNotFollowed()
{
    const QString victim = TestEnv::tmpDir() + QStringLiteral("/victim.txt");
    QVERIFY(TestEnv::writeFile(victim, "keep\n"));
    const QString link = TestEnv::tmpDir() + QStringLiteral("/planted.log");
    // AppendLine must refuse a symbolic link and leave the file it points at untouched.
    QVERIFY(QFile::link(victim, link));
    QVERIFY(!MessageLog::AppendLine(link, QStringLiteral("line")));
    QCOMPARE(TestEnv::readFile(victim), QByteArray("keep\n"));

    const QString fifo = TestEnv::tmpDir() + QStringLiteral("/planted.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO is not a regular file and must be refused as well.
    QVERIFY(!MessageLog::AppendLine(fifo, QStringLiteral("line")));

    // A hard link to a file of ours: neither appended to nor made private.
    QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString hard = TestEnv::tmpDir() + QStringLiteral("/hardlinked.log");
    QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(hard).constData()), 0);
    QVERIFY(!MessageLog::AppendLine(hard, QStringLiteral("line")));
    QCOMPARE(TestEnv::readFile(victim), QByteArray("keep\n"));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(victim).constData(), &info), 0);
    // The victim keeps 0604, which shows the refused call did not change the mode of the file
    // behind the hard link.
    QCOMPARE(int(info.st_mode & 0777), 0604);
}

// Expands to a main that runs every slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStartupPieces)
#include "tst_startuppieces.moc"
