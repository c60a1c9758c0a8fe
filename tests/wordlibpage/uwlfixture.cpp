#include "uwlfixture.h"

#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

namespace uwlfixture {

namespace {

QString Script()
{
    return TestEnv::sourceDir() + QStringLiteral("/pyuwl/uwl.py");
}

QByteArray RunScript(const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.start(QStringLiteral(QUILLON_TEST_PYTHON), QStringList{Script()} + arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

void PutInt(QByteArray& data, int offset, qint32 value)
{
    if (offset + 4 <= data.size())
        qToLittleEndian<qint32>(value, data.data() + offset);
}

} // namespace

QByteArray Build(const QString& name, const Words& words)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    QJsonArray list;
    for (const auto& word : words)
        list.append(QJsonArray{word.first, word.second, 100});
    const QJsonObject spec{{"name", name}, {"author", QStringLiteral("测试")}, {"editable", 1}, {"words", list}};
    const QString specPath = dir.filePath(QStringLiteral("spec.json"));
    const QString outPath = dir.filePath(QStringLiteral("out.uwl"));
    if (!TestEnv::writeFile(specPath, QJsonDocument(spec).toJson()))
        return {};
    bool ok = false;
    RunScript({QStringLiteral("build"), specPath, outPath}, &ok);
    return ok ? TestEnv::readFile(outPath) : QByteArray();
}

bool Write(const QString& path, const QString& name, const Words& words)
{
    const QByteArray data = Build(name, words);
    return !data.isEmpty() && TestEnv::writeFile(path, data);
}

QByteArray WithSignature(QByteArray data, quint32 signature)
{
    PutInt(data, 0, qint32(signature));
    return data;
}

QByteArray WithPageIndexCell(QByteArray data, int cell, qint32 page)
{
    PutInt(data, 84 + 4 * cell, page);
    return data;
}

QByteArray WithPageCount(QByteArray data, qint32 pages)
{
    PutInt(data, 72, pages);
    return data;
}

QStringList WordLines(const QString& path)
{
    bool ok = false;
    const QString out = QString::fromUtf8(RunScript({QStringLiteral("words"), path}, &ok));
    return ok ? out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{QStringLiteral("<unreadable>")};
}

} // namespace uwlfixture
