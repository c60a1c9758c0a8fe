#include "commandline.h"

#include "commandreport.h"
#include "sourceform.h"
#include "templateheader.h"

#include "hztopinyin.h"
#include "librarylock.h"
#include "workfiles.h"
#include "wordlibhandler.h"

#include "textoutput.h"
#include "utils.h"
#include "workdir.h"
#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFailed = CommandReport::kFailed;
constexpr int kWrongCount = 1;
// How long a run waits for another run on the same library to finish: runs
// of a script queue up behind each other, so the wait is a background
// writer's; whoever sits through it is told as it begins.
constexpr int kLockWaitMs = LibraryLock::kWaitMs;

const char* const kNotUtf8 = "文件不是UTF-8编码的文本，请另存为UTF-8编码后再导入！";
const char* const kNoWords = "文件中没有词条！";
const char* const kSomeRefused = "%1行未能导入！";
const char* const kNotAWord = "第%1行不是词条,已跳过";

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// By bytes: a name that is not valid in the locale's encoding keeps its
// length.
QByteArray AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return QByteArray::fromStdString(path);
    char* cwd = ::getcwd(nullptr, 0);
    const QByteArray absolute = QByteArray(cwd ? cwd : "") + '/' + QByteArray::fromStdString(path);
    std::free(cwd);
    return absolute;
}

// The nearest directory on the way to `library` that exists, when it is
// not one this user may write into (a library in a directory still to be
// made is made with it); empty when it is. `library` is absolute.
QString UnwritableDirectory(const QByteArray& library)
{
    QFileInfo dir(QFileInfo(QFile::decodeName(library)).absolutePath());
    while (!dir.exists() && !dir.isRoot() && dir.absoluteFilePath() != dir.absolutePath())
        dir = QFileInfo(dir.absolutePath());
    const QByteArray native = QFile::encodeName(dir.absoluteFilePath());
    if (dir.isDir() && ::access(native.constData(), W_OK | X_OK) == 0)
        return QString();
    return dir.absoluteFilePath();
}

// The words a library holds by its header; 0 when there is none.
int LibraryWords(const std::string& library)
{
    int version = 0;
    int editable = 0;
    int words = 0;
    if (!wl::Utils::FileExists(library) ||
        wl::WordLibHandler::GetWordLibInformation(library, &version, nullptr, nullptr, &editable, &words) == 0)
        return 0;
    return words;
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

// A FIFO, a socket or a device stands at `path` (never opened here). A
// folder is not counted: it stays a source that cannot be read, or a place
// no library can be written to.
bool IsNotRegularFile(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

}  // namespace

// Commands that rebuild a library run one at a time per library; a run that
// cannot wait its turn, or cannot lock at all, is refused with the reason
// (empty when the lock is held).
QString CommandLine::LockLibrary(const std::string& library)
{
    m_library = library;
    if (InPrivateRunDir(library))
        return QString();
    m_lock = std::make_unique<LibraryLock>(library);
    const auto tell = [&library] { CommandReport::WaitingForLibrary(library, kLockWaitMs); };
    if (m_lock->Acquire(kLockWaitMs, LibraryLock::TellingOnce(tell))) {
        // From here on the run never follows the library's links again.
        m_library = m_lock->NativeLibrary().toStdString();
        return QString();
    }
    if (m_lock->failure() == LibraryLock::Failure::Busy)
        return CommandReport::LibraryBusy(library);
    return CommandReport::LockUnusable(library, m_lock->ErrorString());
}

// What a command that writes a library finds out before any work: no work
// folder to keep its work files in (`work`: the command has such files), a
// link loop where the library should be, a name the replacement could not make, a source that
// cannot be read (`source` empty: none to read), a directory it cannot
// write, a library another run holds or that cannot be locked. The reason
// of the first of these, or empty. A library reached through links is
// written where they lead, so the checks are of that file.
QString CommandLine::Refusal(const std::string& source, const std::string& library, WorkFolder work)
{
    WorkDir folder;
    if (work == WorkFolder::Needed && !folder.ensure())
        return CommandReport::WorkFolderUnusable(folder);
    const QByteArray target = LibraryLock::LibraryOf(AbsolutePath(library));
    if (target.isEmpty())
        return CommandReport::LinkLoop(library);
    if (!AtomicFile::nameFits(target))
        return CommandReport::NameTooLong(library);
    if (IsNotRegularFile(target))
        return CommandReport::NotRegularFile(library);
    if (!source.empty()) {
        QFile file;
        if (!wl::SourceForm::OpenSource(file, source))
            return IsNotRegularFile(QByteArray::fromStdString(source)) ? CommandReport::NotRegularFile(source)
                                                                       : CommandReport::SourceUnreadable(source);
    }
    const QString dir = UnwritableDirectory(target);
    if (!dir.isEmpty())
        return CommandReport::DirectoryNotWritable(dir);
    return LockLibrary(library);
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
    // Without a command nothing is done and no file is touched.
    if (m_args.size() < 2)
        return 0;
    for (const Option& option : options) {
        if (m_args[1] == option.name) {
            // Work files of runs that were killed go before this run adds
            // its own.
            wl::WorkFiles::SweepDeadRuns();
            return (this->*option.run)();
        }
    }
    return 0;
}

int CommandLine::Append()
{
    if (m_args.size() != 4)
        return kWrongCount;
    const QString refusal = Refusal(arg(2), arg(3));
    if (!refusal.isEmpty())
        return CommandReport::Failure(refusal);
    return AppendWords(arg(2), Library());
}

// Annotated words into the library.
int CommandLine::AppendWords(const std::string& source, const std::string& library)
{
    const bool ok = m_converter.AppendNewWordToUwl(source, library);
    // A list without a word leaves the library as it was.
    if (ok && !m_converter.LibraryWritten())
        return CommandReport::Success(LibraryWords(library), 0);
    return Outcome(ok);
}

// The outcome of the create and append commands: every line in, some lines
// in (the library written, the refused lines listed), or none.
int CommandLine::Outcome(bool ok)
{
    const int refused = m_converter.RefusedCount();
    if (ok)
        return CommandReport::Success(m_converter.StoredWords(), m_converter.FailedWords());
    if (refused > 0 && m_converter.LibraryWritten())
        return CommandReport::Partial(refused);
    return CommandReport::FailureAsWritten();
}

int CommandLine::Create()
{
    if (m_args.size() != 6)
        return kWrongCount;
    const std::string library =
        arg(3).empty() ? QFile::encodeName(wl::GetTmpDir()).toStdString() + wl::HzToPinYin::kCreatedLibraryName : arg(3);
    const QString refusal = Refusal(arg(2), library);
    if (!refusal.isEmpty())
        return CommandReport::Failure(refusal);
    const bool ok = m_converter.CreateNewUwl(arg(2), arg(4), arg(5), arg(3).empty() ? arg(3) : Library());
    // A list without a word makes no library.
    if (ok && !m_converter.LibraryWritten())
        return CommandReport::Failure(Text(kNoWords));
    return Outcome(ok);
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

// The library is built in memory and written beside itself: no work file.
// A failure still leaves its reason in the error file when there is a work
// folder to keep it in, and always on the outcome line.
int CommandLine::Import()
{
    if (m_args.size() != 4)
        return kWrongCount;
    const QString refusal = Refusal(arg(2), arg(3), WorkFolder::NotNeeded);
    if (!refusal.isEmpty())
        return CommandReport::Failure(refusal);
    int ok = 0;
    int failed = 0;
    if (!wl::HzToPinYin::BuildLibrary(arg(2), Library(), &ok, &failed))
        return CommandReport::FailureAsWritten();
    return CommandReport::Success(ok, failed);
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
    const QString refusal = LockLibrary(arg(2));
    if (!refusal.isEmpty()) {
        CommandReport::Failure(refusal);
        return 1;
    }
    wl::WordLibHandler handler;
    handler.RemoveDuplicateWordFromUwl(Library());
    return 1;
}

// A file the user brought, read as SourceForm decides: a text word list
// with its header becomes a library of its own in the work directory, which
// is then merged with the library (or becomes the library when there is
// none yet); another input method's export is converted; any other list is
// read line by line, each line by its shape. Every failure leaves its
// reason in the error file, which the settings tool shows.
int CommandLine::CombineUwlText()
{
    if (m_args.size() != 4)
        return kFailed;
    const QString refusal = Refusal(arg(2), arg(3));
    if (!refusal.isEmpty())
        return CommandReport::Failure(refusal);
    const wl::SourceForm form = wl::SourceForm::Decide(arg(2));
    switch (form.kind()) {
    case wl::SourceForm::Kind::Unreadable:
        return CommandReport::Failure(CommandReport::SourceUnreadable(arg(2)));
    case wl::SourceForm::Kind::NotText:
        return CommandReport::Failure(Text(kNotUtf8));
    case wl::SourceForm::Kind::Empty:
        return CommandReport::Failure(Text(kNoWords));
    case wl::SourceForm::Kind::Lines:
        m_converter.SetReadAsFile(true);
        return AppendWords(arg(2), Library());
    case wl::SourceForm::Kind::Converted:
        return CombineExport(form);
    case wl::SourceForm::Kind::Template:
        break;
    }
    return CombineTemplate();
}

int CommandLine::CombineExport(const wl::SourceForm& form)
{
    wl::HzToPinYin::TextAppendCounts counts;
    if (!wl::HzToPinYin::AppendTextToUwl(arg(2), form, Library(), &counts))
        return CommandReport::FailureAsWritten();
    if (counts.refused == 0)
        return CommandReport::Success(counts.stored, counts.failedWords);
    // A title line is shown with its reason; other lines the converter
    // passed over are only counted.
    const int others = counts.refused - (form.titleLine().isEmpty() ? 0 : 1);
    QString text;
    if (!form.titleLine().isEmpty())
        text = wl::RefusedLines::Listed(form.titleLine().trimmed()) + QStringLiteral("\n#") + Text(kNotAWord).arg(form.titleNumber());
    if (others > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n#")) + Text(kSomeRefused).arg(others);
    if (form.titleLine().isEmpty())
        wl::HzToPinYin::WriteErrorInfoToFileForShow(text);
    else
        WriteListedErrorFile(text);
    return CommandReport::Partial(counts.refused);
}

// An error file that starts with a line of the user's (not a comment).
bool CommandLine::WriteListedErrorFile(const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    QStringList reasons;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            reasons << line.mid(1);
    }
    return wl::HzToPinYin::ReplaceErrorFile([&bytes](QIODevice& out) { return out.write(bytes) == bytes.size(); },
                                            1, reasons);
}

// A list in the template form: its header names the library, and its
// lines are read as any list brought as a file (a plain word gets its
// pinyin, every refused line is listed with its reason). The words become a
// library of their own in the work directory, which is then merged with the
// library (or becomes the library when there is none yet).
int CommandLine::CombineTemplate()
{
    const QString workLibrary = wl::WorkFiles::Path(QString::fromLatin1(wl::HzToPinYin::kCombineLibraryName));
    wl::TemplateHeader header;
    if (workLibrary.isEmpty() || !wl::TemplateHeader::Read(arg(2), header))
        return CommandReport::Failure(Text(wl::HzToPinYin::kImportFailed));
    const std::string work = QFile::encodeName(workLibrary).toStdString();
    m_converter.SetReadAsFile(true);
    m_converter.SetFirstLine(header.bodyLine());
    const bool clean = m_converter.CreateLibrary(arg(2), header.name(), header.author(), header.editable(), work);
    if (!m_converter.LibraryWritten()) {
        if (clean)
            return CommandReport::Failure(Text(kNoWords));
        return CommandReport::FailureAsWritten();
    }
    bool written = false;
    if (wl::Utils::FileExists(Library())) {
        std::vector<std::string> files{work, Library()};
        wl::WordLibHandler handler;
        written = handler.MergeWordlib(files) == 1;
    } else {
        written = wl::HzToPinYin::InstallLibrary(work, Library());
    }
    if (!written)
        return CommandReport::Failure(Text(wl::HzToPinYin::kImportFailed));
    const int refused = m_converter.RefusedCount();
    if (refused == 0)
        return CommandReport::Success(LibraryWords(Library()), 0);
    return CommandReport::Partial(refused);
}

int CommandLine::AppendTxtToUwl()
{
    if (m_args.size() != 4)
        return kFailed;
    const QString refusal = Refusal(arg(2), arg(3));
    if (!refusal.isEmpty())
        return CommandReport::Failure(refusal);
    wl::HzToPinYin::TextAppendCounts counts;
    if (!wl::HzToPinYin::AppendTextToUwl(arg(2), Library(), &counts))
        return CommandReport::FailureAsWritten();
    return CommandReport::Success(counts.stored, counts.refused + counts.failedWords);
}
