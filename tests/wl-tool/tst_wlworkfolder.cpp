// The tool's work folder is opened once and checked by its descriptor: the
// error file goes into the folder that was checked, also when the folder's
// name is given to a link to another folder between the check and the
// write, and the outcome line names the file where it was written.

#include "commandreport.h"
#include "testenv.h"
#include "workdir.h"
#include "workfolderswap.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// What the code run by `fn` prints to standard output.
template <typename Fn>
QByteArray Printed(Fn fn)
{
    QTemporaryFile capture;
    if (!capture.open())
        return "<no capture>";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    fn();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

}  // namespace

class TestWlWorkFolder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void errorFileStaysInTheCheckedFolder();
};

void TestWlWorkFolder::initTestCase()
{
    TestEnv::requireIsolation();
}

void TestWlWorkFolder::errorFileStaysInTheCheckedFolder()
{
    const QString folder = WorkDir::defaultPath();
    QVERIFY(folder.startsWith(TestEnv::cacheHome()));
    QVERIFY(QDir().mkpath(TestEnv::cacheHome()));
    // Another user's folder, as far as this run is concerned.
    const QString elsewhere = TestEnv::tmpDir() + "/elsewhere";
    QVERIFY(QDir().mkpath(elsewhere));
    WorkFolderSwap swap(folder, elsewhere);
    swap.arm();

    const QString reason = QStringLiteral("词库正被其他程序修改");
    int status = 0;
    const QByteArray printed = Printed([&] { status = CommandReport::Failure(reason); });

    QVERIFY(swap.swapped());
    QCOMPARE(status, CommandReport::kFailed);
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    const QString written =
        QFileInfo(TestEnv::cacheHome()).canonicalFilePath() + "/quillon.checked/wordlib_file_error_info.txt";
    QCOMPARE(TestEnv::readFile(written), ("#" + reason + "\n").toUtf8());
    QCOMPARE(QString::fromUtf8(printed), QStringLiteral("创建失败, %1, 请阅读%2文件\n").arg(reason, written));
}

QTEST_GUILESS_MAIN(TestWlWorkFolder)
#include "tst_wlworkfolder.moc"
