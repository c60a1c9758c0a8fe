/*
 * Builds and reads user word-library files for the tests by running the uwl.py script from the
 * source tree under the test Python interpreter, and supplies the shared fixtures. Lib writes a
 * JSON spec into a temporary directory and has the script build the library. Words reads any
 * number of files in one interpreter, and Missing compares that word set with expected names.
 * Scenario and QueryReply shape the fake server's replies, and LogIn and LogOut switch the account
 * through Config. Failures come back as empty byte arrays or a sentinel word set, never as errors.
 */
#include "userwltest.h"

#include "config.h"
#include "programrun.h"
#include "testenv.h"
#include "userwordlibupdatetask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace userwl {

namespace {

QString Script()
{
    return TestEnv::sourceDir() + QStringLiteral("/pyuwl/uwl.py");
}

} // namespace

QByteArray Lib(const QStringList& words)
{
    QJsonArray items;
    // Frequencies count up from 1 in list order, so the first word gets 1 and the fourth gets 4.
    int frequency = 1;
    for (const QString& word : words) {
        // "你好:ni'hao" splits into word and pinyin; an entry without a colon gets an empty pinyin
        // from value(1).
        const QStringList parts = word.split(QLatin1Char(':'));
        items.append(QJsonArray{parts.value(0), parts.value(1), frequency++});
    }
    // The temporary directory is deleted on return, after the output has been read into memory.
    QTemporaryDir dir(TestEnv::tmpDir() + QStringLiteral("/pybuild-XXXXXX"));
    const QString spec = dir.filePath(QStringLiteral("spec.json"));
    const QString out = dir.filePath(QStringLiteral("out.uwl"));
    const QJsonObject object{{"name", "user"}, {"author", "test"}, {"editable", 1}, {"words", items}};
    if (!Write(spec, QJsonDocument(object).toJson()))
        return QByteArray();
    // Allows the build up to 60 s. On a crash or non-zero exit the script's stderr is printed and
    // an empty array is returned.
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_TEST_PYTHON), {Script(), QStringLiteral("build"), spec, out}, 60000);
    if (!run.finishedNormally() || run.exitCode != 0) {
        qWarning("uwl.py build: %s", run.err.constData());
        return QByteArray();
    }
    return Read(out);
}

QSet<QString> Words(const QString& path)
{
    return Words(QStringList{path});
}

// Unreadable files are skipped by the script's except clause, and items marked valid false are not
// printed.
QSet<QString> Words(const QStringList& paths)
{
    // One interpreter for all the files: starting one is the slow part.
    const QString code = QStringLiteral(
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import uwl\n"
        "for path in sys.argv[2:]:\n"
        "    try:\n"
        "        lib = uwl.read(path)\n"
        "    except Exception:\n"
        "        continue\n"
        "    for item in lib['items']:\n"
        "        if item.get('valid', True):\n"
        "            print(item['word'])\n");
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_TEST_PYTHON),
                                      QStringList{QStringLiteral("-c"), code, QFileInfo(Script()).absolutePath()} + paths,
                                      60000);
    if (!run.finishedNormally() || run.exitCode != 0)
        return {QStringLiteral("<unreadable>")};
    // SkipEmptyParts drops the empty entry after the final newline.
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QSet<QString>(lines.begin(), lines.end());
}

QStringList Missing(const QSet<QString>& expected, const QString& path)
{
    return Missing(expected, QStringList{path});
}

QStringList Missing(const QSet<QString>& expected, const QStringList& paths)
{
    const QSet<QString> present = Words(paths);
    QStringList missing;
    for (const QString& word : expected) {
        if (!present.contains(word))
            missing << word;
    }
    // Sorted because QSet order is unspecified, which keeps failure messages stable.
    missing.sort();
    return missing;
}

bool Write(const QString& path, const QByteArray& data)
{
    // Creates missing parent directories first. The result is false on a failed open or a short
    // write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    // A missing file reads as an empty array, just like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void LogIn(const QString& id)
{
    // The login id is set before the flag, and LogOut clears them in the reverse order.
    Config::SetLoginId(id);
    Config::SetIsLogin(1);
}

void LogOut()
{
    Config::SetIsLogin(0);
    Config::SetLoginId(QString());
}

QString UserPath()
{
    // Depends on the login state set by LogIn or LogOut.
    return UserWordlibUpdateTask::CurrentAccount().path;
}

QJsonObject QueryReply(const QString& md5, const QString& addr, const QString& clientId)
{
    return FakeServer::json(QJsonObject{
        {"code", "200"},
        {"message", "ok"},
        {"newinfo", QJsonObject{{"md5", md5}, {"addr", addr}, {"clientid", clientId}}}});
}

QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QJsonObject Scenario(const FakeServer& server, const QByteArray& serverLib, const QString& lastClient,
                     const QString& uploadCode)
{
    // The query reply carries the md5 of serverLib and an address on the same server that serves
    // those exact bytes, so a download matches its md5.
    return QJsonObject{
        {"/taskapi/v1/dict/customdownload", QueryReply(Md5(serverLib), server.url("/files/user.uwl"), lastClient)},
        {"/files/user.uwl", FakeServer::bytes(serverLib)},
        {"POST /taskapi/v1/dict/customupload",
         FakeServer::envelope(uploadCode, QJsonObject{{"md5", "0123456789abcdef0123456789abcdef"}})},
    };
}

QStringList LocalWords()
{
    return {"你好:ni'hao", "世界:shi'jie", "中国:zhong'guo", "北京:bei'jing"};
}

QStringList BackupWords()
{
    return {"你好:ni'hao", "世界:shi'jie"};
}

QStringList ServerWords()
{
    return {"上海:shang'hai", "你好:ni'hao", "天津:tian'jin"};
}

QStringList Names(const QStringList& words)
{
    QStringList names;
    for (const QString& word : words)
        names << word.section(QLatin1Char(':'), 0, 0);
    return names;
}

QSet<QString> NameSet(const QStringList& words)
{
    const QStringList names = Names(words);
    return QSet<QString>(names.begin(), names.end());
}

QString OtherMachine()
{
    return QStringLiteral("0ther0machine0000000000000000000");
}

} // namespace userwl
