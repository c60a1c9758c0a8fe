/*
 * Test helpers that build word libraries two ways: in memory through the engine's placement code
 * (NewLibrary, then Place per word, then WrittenBytes), and through the separate Python script run
 * as a child process (PyBuild, PyWords, PyCheck). Tests can then compare the two sets of bytes, or
 * read either library back with the other side. The file helpers and the encoders supply list
 * files in the forms other programs write.
 */
#include "wltestutil.h"

#include "programrun.h"
#include "syllablehandler.h"
#include "testenv.h"
#include "wordlibplacement.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstring>

namespace wltest {

std::vector<wl::HZ> Units(const QString& text)
{
    // One element more than the text, so the copied units are followed by a zero that ends them.
    std::vector<wl::HZ> units(text.size() + 1, 0);
    std::memcpy(units.data(), text.utf16(), sizeof(wl::HZ) * text.size());
    return units;
}

std::vector<wl::tagSYLLABLE> Codes(const char* pinyin)
{
    std::vector<wl::tagSYLLABLE> codes(wl::WORDLIB_MAX_COUNT);
    // The vector is sized first so the parser has room; it is then cut to the count of syllables
    // the parser returns.
    const int n = wl::SyllableHandler::ParsePinYinStringReverse(pinyin, codes.data(), 256, 0, 0);
    codes.resize(n);
    return codes;
}

bool Place(wl::WordLibBuffer& buffer, const QString& word, const std::vector<wl::tagSYLLABLE>& syllables,
           int frequency)
{
    const std::vector<wl::HZ> hz = Units(word);
    // Any result other than 1 from AddItem counts as refused.
    return wl::WordLibPlacement::AddItem(buffer.lib(), buffer.size(), hz.data(), word.size(), syllables.data(),
                                         int(syllables.size()), frequency) == 1;
}

bool Place(wl::WordLibBuffer& buffer, const QString& word, const char* pinyin, int frequency)
{
    return Place(buffer, word, Codes(pinyin), frequency);
}

bool NewLibrary(wl::WordLibBuffer& buffer, const QString& name, const QString& author, int editable, int64_t room)
{
    if (!buffer.allocate(room))
        return false;
    wl::WordLibPlacement::InitEmptyHeader(buffer.lib(), Units(name).data(), Units(author).data(), editable);
    return true;
}

QByteArray WrittenBytes(const wl::WordLibBuffer& buffer)
{
    auto* data = reinterpret_cast<const char*>(buffer.lib());
    // The length is the library size recorded in the buffer's library data, not the allocated
    // room, so unused space is not included.
    return QByteArray(data, int(wl::WordLibPlacement::LibrarySize(buffer.lib())));
}

Py RunPy(const QStringList& args)
{
    const QString script = TestEnv::sourceDir() + QStringLiteral("/pyuwl/uwl.py");
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_TEST_PYTHON), QStringList{script} + args, 60000);
    Py py;
    // A run that crashed, timed out after 60 s or exited nonzero is not ok, whatever it printed.
    py.ok = run.finishedNormally() && run.exitCode == 0;
    py.out = run.out;
    py.err = run.err;
    return py;
}

QByteArray PyBuild(const QString& name, const QString& author, int editable, const QJsonArray& words)
{
    QTemporaryDir dir(TestEnv::tmpDir() + QStringLiteral("/pybuild-XXXXXX"));
    const QString spec = dir.filePath(QStringLiteral("spec.json"));
    const QString out = dir.filePath(QStringLiteral("out.uwl"));
    const QJsonObject object{{"name", name}, {"author", author}, {"editable", editable}, {"words", words}};
    if (!WriteAll(spec, QJsonDocument(object).toJson()))
        return QByteArray();
    const Py py = RunPy({QStringLiteral("build"), spec, out});
    if (!py.ok)
        qWarning("uwl.py build: %s", py.err.constData());
    // The temporary folder is removed only when `dir` goes out of scope, which happens after
    // ReadAll has read the output.
    return py.ok ? ReadAll(out) : QByteArray();
}

QStringList PyWords(const QString& path)
{
    const Py py = RunPy({QStringLiteral("words"), path});
    if (!py.ok)
        return QStringList{QStringLiteral("<unreadable>")};
    return QString::fromUtf8(py.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool PyCheck(const QString& path) { return RunPy({QStringLiteral("check"), path}).ok; }

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
    // The parent folder is made first, so callers may name new subfolders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray Bom() { return QByteArrayLiteral("\xEF\xBB\xBF"); }

QByteArray Utf16Le(const QString& text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        // Low byte first: "好" (U+597D) becomes 7D 59.
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

}  // namespace wltest
