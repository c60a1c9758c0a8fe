/*
 * Produces word-library files for tests by running an external Python writer, and damaged copies
 * of them by overwriting little-endian 32-bit integers at fixed offsets. Build turns a name and
 * word list into a compact JSON spec, which serves both as the input the script's "build" command
 * reads from a temporary directory and as the key under which the resulting bytes are kept.
 * WordLines runs the script's "words" command and keys its answer by the SHA-256 of the file's
 * content. Remembered keeps one mutex-guarded hash per value type, storing only results whose
 * maker reported success, so later calls in the same test program reuse them.
 */
#include "uwlfixture.h"

#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

namespace uwlfixture {

namespace {

QString Script()
{
    // The script is looked up under the test source tree, so it is found no matter where the test
    // binary runs from.
    return TestEnv::sourceDir() + QStringLiteral("/pyuwl/uwl.py");
}

QByteArray RunScript(const QStringList& arguments, bool* ok)
{
    QProcess process;
    // The interpreter path comes from the QUILLON_TEST_PYTHON build definition, and the script
    // path goes before the command arguments. The wait is capped at 60 s, and a timeout, crash or
    // nonzero exit all count as failure.
    process.start(QStringLiteral(QUILLON_TEST_PYTHON), QStringList{Script()} + arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Standard output is returned even when the run failed; callers must look at *ok before
    // trusting it.
    return process.readAllStandardOutput();
}

void PutInt(QByteArray& data, int offset, qint32 value)
{
    // A write that would pass the end is skipped, so data too short for the offset comes back
    // unchanged; for example, offset 72 needs at least 76 bytes.
    if (offset + 4 <= data.size())
        qToLittleEndian<qint32>(value, data.data() + offset);
}

QByteArray BuildWithScript(const QByteArray& spec)
{
    // The directory, with its spec and output, is removed when this function returns, after the
    // output has been read into memory.
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString specPath = dir.filePath(QStringLiteral("spec.json"));
    const QString outPath = dir.filePath(QStringLiteral("out.uwl"));
    if (!TestEnv::writeFile(specPath, spec))
        return {};
    bool ok = false;
    RunScript({QStringLiteral("build"), specPath, outPath}, &ok);
    // Any failure gives an empty array, which Build takes as failure.
    return ok ? TestEnv::readFile(outPath) : QByteArray();
}

// What `make` gave for `key` the first time it succeeded (a test program
// asks for the same library many times), or its failure. Each type of
// value has its own store.
template <typename Value, typename Make>
Value Remembered(const QByteArray& key, Make make)
{
    // These statics exist once per template instantiation, so the QByteArray and QStringList
    // stores never mix.
    static QMutex lock;
    static QHash<QByteArray, Value> known;
    {
        QMutexLocker locked(&lock);
        const auto found = known.constFind(key);
        if (found != known.constEnd())
            return found.value();
    }
    // The maker runs outside the lock, so two threads asking for a missing key can both run it;
    // the later insert replaces the earlier one.
    bool ok = false;
    const Value value = make(&ok);
    // A failure is not stored, so the next call with the same key tries again.
    if (ok) {
        QMutexLocker locked(&lock);
        known.insert(key, value);
    }
    return value;
}

} // namespace

QByteArray Build(const QString& name, const Words& words)
{
    QJsonArray list;
    for (const auto& word : words)
        list.append(QJsonArray{word.first, word.second, 100});
    const QJsonObject spec{{"name", name}, {"author", QStringLiteral("测试")}, {"editable", 1}, {"words", list}};
    // The same name and words in the same order give the same bytes and so hit the store; the same
    // words in another order form a different key.
    const QByteArray key = QJsonDocument(spec).toJson(QJsonDocument::Compact);
    // Built once; later requests get a copy of its bytes.
    return Remembered<QByteArray>(key, [&key](bool* ok) {
        const QByteArray data = BuildWithScript(key);
        *ok = !data.isEmpty();
        return data;
    });
}

bool Write(const QString& path, const QString& name, const Words& words)
{
    const QByteArray data = Build(name, words);
    // Nothing is written when the build failed.
    return !data.isEmpty() && TestEnv::writeFile(path, data);
}

QByteArray WithSignature(QByteArray data, quint32 signature)
{
    PutInt(data, 0, qint32(signature));
    return data;
}

QByteArray WithPageIndexCell(QByteArray data, int cell, qint32 page)
{
    // Page index cells are 4-byte integers starting at offset 84, so cell 2 lands at 92.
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
    // Read once for each content: the same bytes hold the same words.
    const QByteArray key = QCryptographicHash::hash(TestEnv::readFile(path), QCryptographicHash::Sha256);
    // The key covers the content as it is at the time of the call; the lambda runs inside
    // Remembered before it returns, so capturing path by reference is enough.
    return Remembered<QStringList>(key, [&path](bool* ok) {
        const QString out = QString::fromUtf8(RunScript({QStringLiteral("words"), path}, ok));
        // A failed run yields the single line "<unreadable>", which is not stored; output lines
        // are split on newlines with empty ones dropped.
        return *ok ? out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{QStringLiteral("<unreadable>")};
    });
}

} // namespace uwlfixture
