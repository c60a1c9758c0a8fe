#include "commandline.h"

#include "hztopinyin.h"
#include "librarylock.h"
#include "workfiles.h"
#include "wordlibhandler.h"

#include <QFile>

namespace {

constexpr int kFailed = -1;
constexpr int kWrongCount = 1;
// How long a run waits for another run on the same library to finish.
constexpr int kLockWaitMs = LibraryLock::kWaitMs;

}  // namespace

// Commands that rebuild a library run one at a time per library; a run that
// cannot wait its turn fails and says why in the error file.
bool CommandLine::LockLibrary(const std::string& library)
{
    m_lock = std::make_unique<LibraryLock>(library);
    if (m_lock->Acquire(kLockWaitMs))
        return true;
    wl::HzToPinYin::WriteErrorInfoToFileForShow(QString::fromUtf8(wl::HzToPinYin::kImportFailed));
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
    return m_converter.AppendNewWordToUwl(arg(2), arg(3)) ? 0 : kFailed;
}

int CommandLine::Create()
{
    if (m_args.size() != 6)
        return kWrongCount;
    const std::string library =
        arg(3).empty() ? QFile::encodeName(wl::GetTmpDir()).toStdString() + wl::HzToPinYin::kCreatedLibraryName : arg(3);
    if (!LockLibrary(library))
        return kFailed;
    return m_converter.CreateNewUwl(arg(2), arg(4), arg(5), arg(3)) ? 0 : kFailed;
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
    return wl::HzToPinYin::ConvertTxtToUwl(arg(2), arg(3)) ? 0 : kFailed;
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

// The text becomes a library of its own in the work directory, which is then
// merged with the library; the settings tool shows the error file after a
// failure, so every failure leaves a reason there.
int CommandLine::CombineUwlText()
{
    if (m_args.size() != 4)
        return kFailed;
    const auto fail = [] {
        wl::HzToPinYin::WriteErrorInfoToFileForShow(QString::fromUtf8(wl::HzToPinYin::kImportFailed));
        return kFailed;
    };
    const QString workLibrary = wl::WorkFiles::Path(QString::fromLatin1(wl::HzToPinYin::kCombineLibraryName));
    if (workLibrary.isEmpty())
        return fail();
    if (!LockLibrary(arg(3)))
        return kFailed;
    if (!wl::HzToPinYin::ConvertTxtToUwl(arg(2), QFile::encodeName(workLibrary).toStdString()))
        return fail();
    std::vector<std::string> files{QFile::encodeName(workLibrary).toStdString(), arg(3)};
    wl::WordLibHandler handler;
    return handler.MergeWordlib(files) ? 0 : fail();
}

int CommandLine::AppendTxtToUwl()
{
    if (m_args.size() != 4)
        return kFailed;
    if (!LockLibrary(arg(3)))
        return kFailed;
    return wl::HzToPinYin::AppendTextToUwl(arg(2), arg(3)) ? 0 : kFailed;
}
