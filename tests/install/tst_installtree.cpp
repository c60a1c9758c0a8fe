// The installed tree as a package gets it: this build installed with
// `cmake --install --prefix /usr` into a temporary DESTDIR. Each name the
// programs are started under is in usr/bin as it is in the staging tree the
// other tests run them from, and the word-library tool runs under the name
// the settings tool and the daemon start it by.

#include "programrun.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

class TestInstallTree : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startedNames_data();
    void startedNames();
    void sameNamesAsStaged();
    void installedToolRuns();

private:
    QString installedBin() const { return m_destDir + QStringLiteral("/usr/bin/"); }

    QString m_destDir;
};

void TestInstallTree::initTestCase()
{
    TestEnv::requireIsolation();
    m_destDir = TestEnv::tmpDir() + QStringLiteral("/destdir");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), m_destDir);
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_TEST_CMAKE),
                                      {QStringLiteral("--install"), TestEnv::buildDir(), QStringLiteral("--prefix"),
                                       QStringLiteral("/usr"), QStringLiteral("--strip")},
                                      env, 300000);
    QVERIFY2(run.finishedNormally() && run.exitCode == 0, run.out.right(2000) + run.err.right(2000));
}

void TestInstallTree::startedNames_data()
{
    QTest::addColumn<QString>("name");
    // Started by the settings tool and the daemon: the tool's name with the
    // frame suffix.
    QTest::newRow("word-library tool, as started") << "quillon-wl-tool-fcitx";
    QTest::newRow("word-library tool") << "quillon-wl-tool";
    QTest::newRow("merge tool") << "quillon-merge-wordlib";
    QTest::newRow("updater") << "quillon-updater-fcitx";
    QTest::newRow("daemon") << "quillon-daemon-fcitx";
    QTest::newRow("settings tool") << "quillon-config-tools";
}

void TestInstallTree::startedNames()
{
    QFETCH(QString, name);
    const QFileInfo installed(installedBin() + name);
    const QFileInfo staged(TestEnv::program(name));
    QVERIFY2(installed.isFile() && installed.isExecutable(), qPrintable(installed.filePath()));
    QVERIFY2(staged.isFile() && staged.isExecutable(), qPrintable(staged.filePath()));
    // A name that leads to another is a link in both trees, to the same
    // name beside it, so the installed tree holds one program under both.
    QCOMPARE(installed.isSymLink(), staged.isSymLink());
    if (installed.isSymLink()) {
        QCOMPARE(QFileInfo(installed.symLinkTarget()).fileName(), QFileInfo(staged.symLinkTarget()).fileName());
        QCOMPARE(QFileInfo(installed.symLinkTarget()).path(), installed.path());
    }
}

void TestInstallTree::sameNamesAsStaged()
{
    const QDir::Filters programs = QDir::Files | QDir::System;
    QCOMPARE(QDir(installedBin()).entryList(programs, QDir::Name), QDir(TestEnv::binDir()).entryList(programs, QDir::Name));
}

void TestInstallTree::installedToolRuns()
{
    const QString words = TestEnv::tmpDir() + QStringLiteral("/words.txt");
    const QString library = TestEnv::tmpDir() + QStringLiteral("/made.uwl");
    QVERIFY(TestEnv::writeFile(words, QStringLiteral("天地\n山水\n").toUtf8()));
    const ProgramRun run = runProgram(installedBin() + QStringLiteral("quillon-wl-tool-fcitx"),
                                      {QStringLiteral("-create"), words, library, QStringLiteral("名字"),
                                       QStringLiteral("作者")},
                                      120000);
    QVERIFY2(run.finishedNormally(), qPrintable(run.errorString));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(TestEnv::readFile(library).left(4), QByteArray("\x94\x19\x09\x14"));
}

QTEST_GUILESS_MAIN(TestInstallTree)
#include "tst_installtree.moc"
