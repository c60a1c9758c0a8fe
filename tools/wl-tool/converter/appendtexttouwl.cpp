// HzToPinYin::AppendTextToUwl: adds a text word list, or another input
// method's dictionary export turned into one, to a library.

#include "hztopinyin.h"

#include "libraryrebuild.h"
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

// Adds the lines of `chosen` that are word lines of the strict form to the
// rebuilt library; counts them and the others. False when `chosen` cannot
// be read.
bool AddWordLines(const std::string& chosen, LibraryRebuild& rebuild, int& imported, int& failed)
{
    QFile in;
    if (!TextOutput::OpenForReading(in, chosen))
        return false;
    TextLines lines(&in);
    QByteArray accepted;
    QString line;
    while (lines.Next(line)) {
        if (IsHeaderOrBlank(line))
            continue;
        if (!lines.TooLong() && HzToPinYin::ProccessOneLineFromTxt(line)) {
            accepted += line.toUtf8() + '\n';
            ++imported;
        } else {
            ++failed;
        }
        // Handed on in blocks: a big list never sits in memory whole.
        if (accepted.size() >= (1 << 16)) {
            rebuild.AddLines(std::string_view(accepted.constData(), static_cast<size_t>(accepted.size())));
            accepted.clear();
        }
    }
    rebuild.AddLines(std::string_view(accepted.constData(), static_cast<size_t>(accepted.size())));
    return lines.Ok();
}

}  // namespace

bool HzToPinYin::AppendTextToUwl(const std::string& source, const std::string& library, int* refused)
{
    if (!MakeTempDir()) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    // The work file of this command starts empty: nothing of an earlier run
    // (another library's words) stays there.
    const QString work = WorkFiles::Path(Text(kWorkFileName));
    QFile workFile;
    if (work.isEmpty() || !WorkDir::openNoFollow(workFile, work, false)) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    workFile.close();
    // A library that exists but cannot be read fails the command instead of
    // being replaced by the new words alone.
    LibraryRebuild rebuild(library);
    if (rebuild.PreviousExists() && !rebuild.LoadPrevious()) {
        WordLibHandler::ReportExport(0, 0);
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    // A header that cannot be kept fails the rebuild below, once the source
    // has been looked at.
    rebuild.StartFromPrevious();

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
    if (!AddWordLines(chosen, rebuild, imported, failed)) {
        WriteErrorInfoToFileForShow(Text(kUnreadableSource));
        return false;
    }
    bool built = rebuild.Made();
    if (built) {
        rebuild.RemoveDuplicates();
        built = rebuild.Write();
    }
    // Only success is printed here: the command prints the failure, naming
    // the error file.
    if (built)
        rebuild.Report(true);
    if (!built) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    WriteErrorInfoToFileForShow(Text(kCounts).arg(imported).arg(failed));
    if (refused)
        *refused = failed;
    return true;
}

}  // namespace wl
