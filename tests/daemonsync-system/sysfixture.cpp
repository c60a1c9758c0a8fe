/*
 * Builds inputs for the system word-library tests by running outside tools: the Python writer
 * builds libraries, the real merge tool builds chains of increment blocks, and Python's zipfile
 * builds archives. Each builder writes its inputs into its own QTemporaryDir, which is removed
 * when the function returns, so only the returned bytes remain. Other helpers point the
 * configuration at a FakeServer, count loadWordlib notices, write shell scripts, record input for
 * today and list what a run left on disk.
 */
#include "sysfixture.h"

#include "config.h"
#include "programrun.h"
#include "testenv.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

namespace SysFixture {

namespace {

QString UwlScript()
{
    return TestEnv::sourceDir() + QStringLiteral("/pyuwl/uwl.py");
}

} // namespace

// Each word goes into the spec as a [text, pinyin, frequency] array; if the writer fails, a
// warning is logged and whatever out.uwl holds is still returned.
QByteArray Library(const QList<Word>& words)
{
    QTemporaryDir dir(TestEnv::tmpDir() + QStringLiteral("/lib-XXXXXX"));
    QJsonArray list;
    for (const Word& w : words)
        list.append(QJsonArray{w.text, w.pinyin, w.frequency});
    const QJsonObject spec{{"name", QStringLiteral("系统词库")}, {"author", QStringLiteral("测试")},
                           {"editable", 0}, {"words", list}};
    const QString specPath = dir.filePath(QStringLiteral("spec.json"));
    const QString out = dir.filePath(QStringLiteral("out.uwl"));
    TestEnv::writeFile(specPath, QJsonDocument(spec).toJson());
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_TEST_PYTHON), {UwlScript(), QStringLiteral("build"), specPath, out});
    if (!run.finishedNormally() || run.exitCode != 0)
        qWarning() << "uwl.py build failed:" << run.err;
    return TestEnv::readFile(out);
}

// Each step writes the previous library to in.uwl: base plus blocks[0] gives results[0], then
// results[0] plus blocks[1] gives results[1], and fullMd5[i] pairs with results[i].
Chain MakeChain(const QByteArray& base, const QList<QByteArray>& blocks)
{
    Chain chain;
    chain.base = base;
    chain.blocks = blocks;
    QTemporaryDir dir(TestEnv::tmpDir() + QStringLiteral("/chain-XXXXXX"));
    QByteArray current = base;
    for (int i = 0; i < blocks.size(); ++i) {
        const QString in = dir.filePath(QStringLiteral("in.uwl"));
        const QString block = dir.filePath(QStringLiteral("block.uwl"));
        const QString out = dir.filePath(QStringLiteral("out-%1.uwl").arg(i));
        TestEnv::writeFile(in, current);
        TestEnv::writeFile(block, blocks.at(i));
        // The tool's exit status is not checked here; only an empty output counts as failure.
        runProgram(TestEnv::program(QStringLiteral("quillon-merge-wordlib")), {in, block, out});
        current = TestEnv::readFile(out);
        if (current.isEmpty()) {
            qWarning() << "the merge tool gave no library for block" << i;
            // A default Chain, so base and blocks are dropped together with the results.
            return Chain();
        }
        chain.results << current;
        chain.fullMd5 << Md5(current);
    }
    return chain;
}

QByteArray Zip(const QList<QPair<QString, QByteArray>>& entries)
{
    QTemporaryDir dir(TestEnv::tmpDir() + QStringLiteral("/zip-XXXXXX"));
    // argv[1] is the archive path, and from argv[2] onward arguments come in name and data-file
    // pairs; names are written exactly as given.
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                    "for i in range(2, len(sys.argv), 2):\n"
                                    "    z.writestr(sys.argv[i], open(sys.argv[i + 1], 'rb').read())\n"
                                    "z.close()\n"),
                     dir.filePath(QStringLiteral("out.zip"))};
    for (int i = 0; i < entries.size(); ++i) {
        const QString data = dir.filePath(QStringLiteral("entry-%1").arg(i));
        TestEnv::writeFile(data, entries.at(i).second);
        args << entries.at(i).first << data;
    }
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_TEST_PYTHON), args);
    if (!run.finishedNormally() || run.exitCode != 0)
        qWarning() << "zip failed:" << run.err;
    return TestEnv::readFile(dir.filePath(QStringLiteral("out.zip")));
}

QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString StartServer(FakeServer& server, const QJsonObject& scenario)
{
    // Started empty, because the scenario's addresses may name the port, which is known only once
    // the server runs.
    if (!server.start(QJsonObject()))
        return server.errorString();
    if (!server.writeServerIni())
        return QStringLiteral("cannot write server.ini");
    Config::Instance()->LoadConfig();
    // Reloaded and compared so that a test never runs against a server the configuration does not
    // name.
    if (Config::Instance()->GetServerUrl() != server.baseUrl())
        return QStringLiteral("the configuration does not name the server");
    // An empty scenario skips setScenario and leaves the server empty.
    if (!scenario.isEmpty() && !server.setScenario(scenario))
        return QStringLiteral("cannot set the scenario");
    return QString();
}

int LoadWordlibNotices(const QStringList& debugTexts)
{
    int n = 0;
    for (const QString& text : debugTexts)
        n += text.startsWith(QLatin1String("name: loadWordlib, value: ")) ? 1 : 0;
    return n;
}

QString WriteScript(const QString& name, const QByteArray& body)
{
    const QString path = TestEnv::tmpDir() + QStringLiteral("/bin/") + name;
    TestEnv::writeFile(path, "#!/bin/sh\n" + body);
    // Owner read, write and execute only; the "#!/bin/sh" line added above lets the script run
    // directly.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

bool MarkActiveToday()
{
    // The value is "12" followed by 24 zero fields joined with '#', 25 fields in all, under
    // today's date written without leading zeros.
    QStringList fields{QStringLiteral("12")};
    for (int h = 0; h < 24; ++h)
        fields << QStringLiteral("0");
    QSettings stats(Config::GetStatsDir() + QStringLiteral("quillon-stats-default"), QSettings::IniFormat);
    stats.setValue(QStringLiteral("InputInfo/") + QDate::currentDate().toString(QStringLiteral("yyyy-M-d")),
                   fields.join(QLatin1Char('#')));
    stats.sync();
    // True only if the write reached the file and Config reads back 12 inputs for today.
    return stats.status() == QSettings::NoError && Config::GetTodayInputCount() == 12;
}

QString UserLibrary()
{
    return TestEnv::configDir() + QStringLiteral("wordlib/sys.uwl");
}

QString UserBackup()
{
    return UserLibrary() + QStringLiteral(".bak");
}

QStringList Entries(const QString& dir)
{
    QStringList found;
    // Walks subdirectories and includes hidden and system entries, giving paths relative to `dir`.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    found.sort();
    return found;
}

QStringList WorkDirLeftovers()
{
    // Library locks lie beside the libraries, not here.
    return Entries(WorkDir::defaultPath());
}

} // namespace SysFixture
