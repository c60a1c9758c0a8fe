#include "commandline.h"

#include "hztopinyin.h"
#include "librarylock.h"
#include "workfiles.h"
#include "wordlibhandler.h"

#include "wordlibraryconverter.h"
#include "textoutput.h"
#include "utils.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <cstdio>

namespace {

constexpr int kFailed = -1;
constexpr int kWrongCount = 1;
// How long a run waits for another run on the same library to finish.
constexpr int kLockWaitMs = LibraryLock::kWaitMs;
constexpr qint64 kReadBlock = 1 << 16;

const char* const kNotUtf8 = "文件不是UTF-8编码的文本，请另存为UTF-8编码后再导入！";
const char* const kNoWords = "文件中没有词条！";
const char* const kSomeRefused = "%1行未能导入！";

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The end of a command that wrote the library but refused some lines: the
// status is a failure, and the report says the library was written all the
// same.
void ReportRefused(int refused)
{
    Print(QStringLiteral("部分导入, 失败行数:%1, 请阅读%2文件").arg(refused).arg(wl::HzToPinYin::ErrorFilePath()));
}

// A library in a private run directory of the work directory (the settings
// tool's import and this tool's own runs work on a copy there) is reachable
// by that run alone: its caller holds the lock of the real library. Any
// other library, in the work directory or not, is locked.
bool InPrivateRunDir(const std::string& library)
{
    static const QStringList prefixes{QStringLiteral("wordlib-add-"), QStringLiteral("convert-"),
                                      QLatin1String(wl::WorkFiles::kRunDirPrefix)};
    return WorkDir::isRunDirOf(QFileInfo(QFile::decodeName(library.c_str())).absolutePath(), prefixes);
}

// The status of a command; a failure names the error file with its reason.
int Reported(bool ok)
{
    if (ok)
        return 0;
    Print(wl::HzToPinYin::FailureReport());
    return kFailed;
}

// What a file brought for import holds, told by its first line.
enum class SourceKind { NotText, Empty, Template, WordsWithPinyin, PlainWords };

SourceKind Classify(const std::string& source)
{
    QFile file;
    if (!wl::TextOutput::OpenForReading(file, source))
        return SourceKind::Empty;
    QTextCodec::ConverterState state;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QString first;
    bool firstFound = false;
    QString pending;
    while (!file.atEnd()) {
        const QByteArray block = file.read(kReadBlock);
        if (block.isEmpty() || block.contains('\0'))
            return SourceKind::NotText;
        const QString text = utf8->toUnicode(block.constData(), block.size(), &state);
        if (state.invalidChars > 0)
            return SourceKind::NotText;
        if (firstFound)
            continue;
        pending += text;
        for (int end; !firstFound && (end = pending.indexOf(QLatin1Char('\n'))) >= 0;) {
            QString line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith(QChar(0xFEFF)))
                line.remove(0, 1);
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')))
                continue;
            first = line;
            firstFound = true;
        }
    }
    if (state.remainingChars > 0)
        return SourceKind::NotText;
    if (!firstFound) {
        if (pending.startsWith(QChar(0xFEFF)))
            pending.remove(0, 1);
        first = pending;
        if (first.trimmed().isEmpty() || first.trimmed().startsWith(QLatin1Char('#')))
            return SourceKind::Empty;
    }
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    if (first.trimmed().startsWith(QStringLiteral("名称=")))
        return SourceKind::Template;
    static const QRegularExpression wordAndPinyin(QStringLiteral("^\\S+\\s+[a-z']+(\\s+\\d+)?$"));
    if (wordAndPinyin.match(first.trimmed()).hasMatch() ||
        wlconverter::WordLibraryConverter::getWordLibraryImporter(first.trimmed()) ||
        wlconverter::WordLibraryConverter::isPinyinTessel(first.trimmed()))
        return SourceKind::WordsWithPinyin;
    return SourceKind::PlainWords;
}

// A copy of the text among this run's work files with CR LF line ends made
// LF, so that a list written on another system reads like ours; empty when
// it cannot be made.
QString WithoutCarriageReturns(const std::string& source)
{
    const QString path = wl::WorkFiles::Path(QStringLiteral("combine_source.txt"));
    QFile in;
    QFile out;
    if (path.isEmpty() || !wl::TextOutput::OpenForReading(in, source) || !WorkDir::openNoFollow(out, path, false))
        return QString();
    bool written = true;
    while (written && !in.atEnd()) {
        QByteArray line = in.readLine(kReadBlock);
        if (line.endsWith("\r\n"))
            line.remove(line.size() - 2, 1);
        else if (line == "\r")
            line = "\n";
        written = out.write(line) == line.size();
    }
    return written && out.flush() ? path : QString();
}

}  // namespace

// Commands that rebuild a library run one at a time per library; a run that
// cannot wait its turn, or cannot lock at all, fails and says why on its
// output and in the error file.
bool CommandLine::LockLibrary(const std::string& library)
{
    if (InPrivateRunDir(library))
        return true;
    m_lock = std::make_unique<LibraryLock>(library);
    if (m_lock->Acquire(kLockWaitMs))
        return true;
    const QString path = QFile::decodeName(library.c_str());
    const QString report = m_lock->failure() == LibraryLock::Failure::Busy
                               ? QStringLiteral("创建失败, 词库%1正被其他程序写入, 请稍后再试").arg(path)
                               : QStringLiteral("创建失败, 无法锁定词库%1: %2").arg(path, m_lock->ErrorString());
    wl::HzToPinYin::WriteErrorInfoToFileForShow(report);
    Print(report);
    return false;
}

CommandLine::CommandLine(std::vector<std::string> args, wl::HzToPinYin& converter)
    : m_args(std::move(args)), m_converter(converter)
{
}

CommandLine::~CommandLine() = default;

const std::string& CommandLine::arg(size_t i) const
{
    static const std::string missing;
    return i < m_args.size() ? m_args[i] : missing;
}

int CommandLine::Run()
{
    struct Option {
        const char* name;
        int (CommandLine::*run)();
    };
    static const Option options[] = {
        {"-append", &CommandLine::Append},
        {"-create", &CommandLine::Create},
        {"-export", &CommandLine::Export},
        {"-export-without-header", &CommandLine::ExportWithoutHeader},
        {"-import", &CommandLine::Import},
        {"-export-only-word", &CommandLine::ExportOnlyWord},
        {"-to-import-format", &CommandLine::ToImportFormat},
        {"-remove-dumplicate", &CommandLine::RemoveDuplicate},
        {"-combine-uwl-text", &CommandLine::CombineUwlText},
        {"-append-txt-to-uwl", &CommandLine::AppendTxtToUwl},
    };
    if (m_args.size() < 2)
        return 0;
    for (const Option& option : options) {
        if (m_args[1] == option.name)
            return (this->*option.run)();
    }
    return 0;
}

int CommandLine::Append()
{
    if (m_args.size() != 4)
        return kWrongCount;
    if (!LockLibrary(arg(3)))
        return kFailed;
    return AppendWords(arg(2), arg(3));
}

// Annotated words into the library; the report says whether every line went
// in, some did, or none.
int CommandLine::AppendWords(const std::string& source, const std::string& library)
{
    return Outcome(m_converter.AppendNewWordToUwl(source, library));
}

int CommandLine::Outcome(bool ok)
{
    if (ok)
        return 0;
    if (!m_converter.ErrorLines().isEmpty() && m_converter.LibraryWritten())
        ReportRefused(m_converter.ErrorLines().size());
    else
        Print(wl::HzToPinYin::FailureReport());
    return kFailed;
}

int CommandLine::Create()
{
    if (m_args.size() != 6)
        return kWrongCount;
    const std::string library =
        arg(3).empty() ? QFile::encodeName(wl::GetTmpDir()).toStdString() + wl::HzToPinYin::kCreatedLibraryName : arg(3);
    if (!LockLibrary(library))
        return kFailed;
    return Outcome(m_converter.CreateNewUwl(arg(2), arg(4), arg(5), arg(3)));
}

int CommandLine::Export()
{
    wl::HzToPinYin::ConvertUwlToTxt(arg(2), arg(3));
    return 0;
}

int CommandLine::ExportWithoutHeader()
{
    wl::HzToPinYin::ConvertUwlToTextWithoutHeader(arg(2), arg(3));
    return 0;
}

int CommandLine::Import()
{
    if (m_args.size() != 4)
        return kWrongCount;
    if (!LockLibrary(arg(3)))
        return kFailed;
    return Reported(wl::HzToPinYin::ConvertTxtToUwl(arg(2), arg(3)));
}

int CommandLine::ExportOnlyWord()
{
    if (m_args.size() != 4)
        return kWrongCount;
    return m_converter.ConverUwlToWordOnlyTxt(arg(2), arg(3)) ? 0 : kFailed;
}

int CommandLine::ToImportFormat()
{
    m_converter.ConvertFileToImportFomat(arg(2), arg(3));
    return 1;
}

int CommandLine::RemoveDuplicate()
{
    if (!LockLibrary(arg(2)))
        return 1;
    wl::WordLibHandler handler;
    handler.RemoveDuplicateWordFromUwl(arg(2));
    return 1;
}

// A file the user brought: a text word list with its header becomes a
// library of its own in the work directory, which is then merged with the
// library (or becomes the library when there is none yet); a plain word list
// is annotated like typed words; another input method's export is converted.
// Every failure leaves its reason in the error file, which the settings tool
// shows.
int CommandLine::CombineUwlText()
{
    if (m_args.size() != 4)
        return kFailed;
    const auto fail = [](const QString& why) {
        wl::HzToPinYin::WriteErrorInfoToFileForShow(why);
        Print(wl::HzToPinYin::FailureReport());
        return kFailed;
    };
    if (!LockLibrary(arg(3)))
        return kFailed;
    switch (Classify(arg(2))) {
    case SourceKind::NotText:
        return fail(Text(kNotUtf8));
    case SourceKind::Empty:
        return fail(Text(kNoWords));
    case SourceKind::PlainWords:
        m_converter.SetReadFrequencies(true);
        return AppendWords(arg(2), arg(3));
    case SourceKind::WordsWithPinyin: {
        int refused = 0;
        if (!wl::HzToPinYin::AppendTextToUwl(arg(2), arg(3), &refused))
            return Reported(false);
        if (refused == 0)
            return 0;
        wl::HzToPinYin::WriteErrorInfoToFileForShow(Text(kSomeRefused).arg(refused));
        ReportRefused(refused);
        return kFailed;
    }
    case SourceKind::Template:
        break;
    }
    return CombineTemplate(fail);
}

int CommandLine::CombineTemplate(const std::function<int(const QString&)>& fail)
{
    const QString workLibrary = wl::WorkFiles::Path(QString::fromLatin1(wl::HzToPinYin::kCombineLibraryName));
    if (workLibrary.isEmpty())
        return fail(Text(wl::HzToPinYin::kImportFailed));
    const std::string work = QFile::encodeName(workLibrary).toStdString();
    const QString text = WithoutCarriageReturns(arg(2));
    if (text.isEmpty())
        return fail(Text(wl::HzToPinYin::kImportFailed));
    int ok = 0;
    int refused = 0;
    if (!wl::HzToPinYin::BuildLibrary(QFile::encodeName(text).toStdString(), work, &ok, &refused))
        return Reported(false);
    if (ok == 0)
        return fail(refused ? Text(kNoWords) + QLatin1Char('\n') + Text(kSomeRefused).arg(refused) : Text(kNoWords));
    bool written = false;
    if (wl::Utils::FileExists(arg(3))) {
        std::vector<std::string> files{work, arg(3)};
        wl::WordLibHandler handler;
        written = handler.MergeWordlib(files) == 1;
    } else {
        written = wl::HzToPinYin::InstallLibrary(work, arg(3));
    }
    if (!written)
        return fail(Text(wl::HzToPinYin::kImportFailed));
    Print(QStringLiteral("创建成功, 成功词条数目:%1, 失败词条数目:%2").arg(ok).arg(refused));
    if (refused == 0)
        return 0;
    wl::HzToPinYin::WriteErrorInfoToFileForShow(Text(kSomeRefused).arg(refused));
    ReportRefused(refused);
    return kFailed;
}

int CommandLine::AppendTxtToUwl()
{
    if (m_args.size() != 4)
        return kFailed;
    if (!LockLibrary(arg(3)))
        return kFailed;
    return Reported(wl::HzToPinYin::AppendTextToUwl(arg(2), arg(3)));
}
