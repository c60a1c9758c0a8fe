// HzToPinYin::AppendTextToUwl: adds a text word list, or another input
// method's dictionary export turned into one, to a library.

#include "hztopinyin.h"

#include "conversiondir.h"
#include "libraryrebuild.h"
#include "sourceform.h"
#include "textlines.h"
#include "textoutput.h"
#include "utils.h"
#include "wordlibhandler.h"
#include "wordlibraryconverter.h"
#include "workdir.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <exception>
#include <optional>
#include <stdexcept>

namespace wl {

namespace {

const char* const kUnreadableSource = "#请检查文件格式及编码！";
const char* const kCounts = "导入成功[%1]条!\n导入失败[%2]条!";
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The header of a text word list (a converted export has one) and empty
// lines are no words the user lost: they are not counted as failed.
bool IsHeaderOrBlank(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("名称=")) ||
           trimmed.startsWith(QStringLiteral("作者=")) || trimmed.startsWith(QStringLiteral("编辑="));
}

// The export without the lines ahead of it (a title line, blank lines), as
// UTF-8 with its byte-order mark, which every converter reads; empty when it
// cannot be written.
std::string ExportPart(const std::string& source, int startLine, const QString& dir)
{
    QFile in;
    if (!TextOutput::OpenForReading(in, source))
        return std::string();
    const QString path = dir + QStringLiteral("/source.txt");
    QFile out;
    if (!WorkDir::openNoFollow(out, path, false))
        return std::string();
    TextLines lines(&in);
    QString line;
    bool written = out.write("\xEF\xBB\xBF") == 3;
    for (int number = 1; written && lines.Next(line); ++number) {
        if (number < startLine)
            continue;
        const QByteArray bytes = line.toUtf8() + '\n';
        written = out.write(bytes) == bytes.size();
    }
    return written && lines.Ok() && out.flush() ? Utils::PathBytes(path) : std::string();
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

bool HzToPinYin::AppendTextToUwl(const std::string& source, const std::string& library, TextAppendCounts* counts)
{
    return AppendTextToUwl(source, SourceForm::Decide(source), library, counts);
}

bool HzToPinYin::AppendTextToUwl(const std::string& source, const SourceForm& form, const std::string& library,
                                 TextAppendCounts* counts)
{
    if (!MakeTempDir()) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    // The library is rebuilt in memory: the work file "tessel_middle.txt"
    // would stay empty, so it is not made.
    // A library that exists but cannot be read fails the command instead of
    // being replaced by the new words alone.
    LibraryRebuild rebuild(library);
    if (rebuild.PreviousExists() && !rebuild.LoadPrevious()) {
        WriteErrorInfoToFileForShow(Text(kCannotParse).arg(Utils::PathText(library)));
        return false;
    }
    // A header that cannot be kept fails the rebuild below, once the source
    // has been looked at.
    rebuild.StartFromPrevious();

    const bool lines = form.kind() == SourceForm::Kind::Lines;
    if (!lines && form.kind() != SourceForm::Kind::Converted && form.kind() != SourceForm::Kind::Template) {
        WriteErrorInfoToFileForShow(Text(kUnreadableSource));
        return false;
    }
    // A conversion goes to a private directory of its own, never over the
    // source (which may itself lie in the work directory), and is removed
    // with it.
    std::optional<wlconverter::ConversionDir> converted;
    std::optional<wlconverter::ConversionDir> part;
    std::string chosen = source;
    if (!lines) {
        converted.emplace();
        try {
            if (!converted->isValid())
                throw std::runtime_error(converted->errorString().toStdString());
            std::string from = source;
            if (form.startLine() > 1) {
                part.emplace();
                from = part->isValid() ? ExportPart(source, form.startLine(), part->path()) : std::string();
                if (from.empty())
                    throw std::runtime_error(part->errorString().toStdString());
            }
            chosen = wlconverter::WordLibraryConverter::convert(from, false, converted->nativePath());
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
    int failed = form.titleLine().isEmpty() ? 0 : 1;
    if (!AddWordLines(chosen, rebuild, imported, failed) || (lines && imported == 0)) {
        WriteErrorInfoToFileForShow(Text(kUnreadableSource));
        return false;
    }
    bool built = rebuild.Made();
    if (built) {
        rebuild.RemoveDuplicates();
        built = rebuild.Write();
    }
    if (!built) {
        WriteErrorInfoToFileForShow(Text(kImportFailed));
        return false;
    }
    WriteErrorInfoToFileForShow(Text(kCounts).arg(imported).arg(failed));
    if (counts)
        *counts = {failed, rebuild.WordCount(), rebuild.Failed()};
    return true;
}

}  // namespace wl
