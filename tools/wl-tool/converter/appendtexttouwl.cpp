// HzToPinYin::AppendTextToUwl: adds a text word list, or another input
// method's dictionary export turned into one, to a library.

#include "hztopinyin.h"

#include "textlines.h"
#include "textoutput.h"
#include "utils.h"
#include "wordlibhandler.h"
#include "wordlibraryconverter.h"
#include "workdir.h"
#include "workfiles.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <exception>
#include <optional>
#include <stdexcept>

namespace wl {

namespace {

const char* const kWorkFileName = "tessel_middle.txt";
const char* const kUnreadableSource = "#请检查文件格式及编码！";
const char* const kCounts = "导入成功[%1]条!\n导入失败[%2]条!";
// Bytes of the source's first line that decide whether it is read directly.
constexpr qint64 kFirstLineBytes = 99;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The first line as raw bytes read as UTF-8, without its line feed (a
// carriage return stays); empty when the file cannot be read.
QString FirstLine(const std::string& source)
{
    QFile file;
    if (!TextOutput::OpenForReading(file, source))
        return QString();
    QByteArray line = file.readLine(kFirstLineBytes + 1);
    if (line.endsWith('\n'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Our own word line: read the source as it is.
bool IsOwnWordLine(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral("^[一-龥]+\\s+([a-z]+')*[a-z]+\\s+\\d+$"));
    return pattern.match(line).hasMatch();
}

// A private directory of one run inside the work directory for a converted
// copy of the source; it goes, with what is in it, at the end of the scope.
class ConversionDir {
public:
    ConversionDir() : m_path(m_work.createRunDir(QStringLiteral("convert-"))) {}
    ~ConversionDir()
    {
        if (!m_path.isEmpty())
            m_work.removeRunDir(m_path);
    }
    ConversionDir(const ConversionDir&) = delete;
    ConversionDir& operator=(const ConversionDir&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // Without the final "/": the converter adds its own.
    QString path() const { return m_path.left(m_path.size() - 1); }
    QString errorString() const { return m_work.errorString(); }

private:
    WorkDir m_work;
    QString m_path;
};

// The header of a text word list (a converted export has one) and empty
// lines are no words the user lost: they are not counted as failed.
bool IsHeaderOrBlank(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("名称=")) ||
           trimmed.startsWith(QStringLiteral("作者=")) || trimmed.startsWith(QStringLiteral("编辑="));
}

enum class Appended { Ok, SourceUnreadable, WorkFileFailed };

// Appends the lines of `chosen` that are word lines of the strict form to the
// work file; counts them and the others.
Appended AppendWordLines(const std::string& chosen, const QString& work, int& imported, int& failed)
{
    QFile in;
    if (!TextOutput::OpenForReading(in, chosen))
        return Appended::SourceUnreadable;
    QFile out;
    if (!WorkDir::openNoFollow(out, work, true))
        return Appended::WorkFileFailed;
    TextLines lines(&in);
    QByteArray accepted;
    QString line;
    bool written = true;
    while (lines.Next(line)) {
        if (IsHeaderOrBlank(line))
            continue;
        if (!lines.TooLong() && HzToPinYin::ProccessOneLineFromTxt(line)) {
            accepted += line.toUtf8() + '\n';
            ++imported;
        } else {
            ++failed;
        }
        // Written in blocks: a big list never sits in memory whole.
        if (accepted.size() >= (1 << 16)) {
            written = written && out.write(accepted) == accepted.size();
            accepted.clear();
        }
    }
    if (!lines.Ok())
        return Appended::SourceUnreadable;
    written = written && out.write(accepted) == accepted.size() && out.flush();
    return written ? Appended::Ok : Appended::WorkFileFailed;
}

}  // namespace

bool HzToPinYin::AppendTextToUwl(const std::string& source, const std::string& library, int* refused)
{
    if (!MakeTempDir()) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    // A fresh work file: nothing of an earlier run (another library's words)
    // may be imported, and a library that exists but cannot be read fails
    // the command instead of being replaced by the new words alone.
    const QString work = WorkFiles::Path(Text(kWorkFileName));
    if (work.isEmpty() || !StartWorkTextWithLibrary(library, work)) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }

    const QString firstLine = FirstLine(source);
    if (firstLine.isEmpty()) {
        WriteErrorInfoToFileForShow(Text(kUnreadableSource));
        return false;
    }
    // A conversion goes to a private directory of its own, never over the
    // source (which may itself lie in the work directory), and is removed
    // with it.
    std::optional<ConversionDir> converted;
    std::string chosen = source;
    if (!IsOwnWordLine(firstLine)) {
        converted.emplace();
        try {
            if (!converted->isValid())
                throw std::runtime_error(converted->errorString().toStdString());
            chosen = wlconverter::WordLibraryConverter::convert(source, false, Utils::PathBytes(converted->path()));
        } catch (const std::exception& e) {
            qWarning().noquote() << "cannot convert" << Utils::PathText(source) << ":" << QString::fromUtf8(e.what());
            WriteErrorInfoToFileForShow(Text(kUnreadableSource));
            return false;
        } catch (...) {
            WriteErrorInfoToFileForShow(Text(kUnreadableSource));
            return false;
        }
    }

    int imported = 0;
    int failed = 0;
    const Appended appended = AppendWordLines(chosen, work, imported, failed);
    if (appended == Appended::SourceUnreadable) {
        WriteErrorInfoToFileForShow(Text(kUnreadableSource));
        return false;
    }
    if (appended != Appended::Ok || !ConvertTxtToUwl(Utils::PathBytes(work), library)) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    WriteErrorInfoToFileForShow(Text(kCounts).arg(imported).arg(failed));
    if (refused)
        *refused = failed;
    WordLibHandler handler;
    handler.RemoveDuplicateWordFromUwl(library);
    return true;
}

}  // namespace wl
