#include "commandline.h"

#include "wordlibhandler.h"

namespace {

constexpr int kFailed = -1;
constexpr int kWrongCount = 1;

}  // namespace

CommandLine::CommandLine(std::vector<std::string> args) : m_args(std::move(args)) {}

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
    return kFailed;
}

int CommandLine::Create()
{
    if (m_args.size() != 6)
        return kWrongCount;
    return kFailed;
}

int CommandLine::Export()
{
    wl::WordLibHandler handler;
    handler.DoExport(arg(2), arg(3));
    return 0;
}

int CommandLine::ExportWithoutHeader()
{
    wl::WordLibHandler handler;
    handler.DoExportWithoutHeader(arg(2), arg(3));
    return 0;
}

int CommandLine::Import()
{
    if (m_args.size() != 4)
        return kWrongCount;
    wl::WordLibHandler handler;
    return handler.DoImport(arg(2), arg(3)) ? 0 : kFailed;
}

int CommandLine::ExportOnlyWord()
{
    if (m_args.size() != 4)
        return kWrongCount;
    return kFailed;
}

int CommandLine::ToImportFormat() { return 1; }

int CommandLine::RemoveDuplicate() { return 1; }

int CommandLine::CombineUwlText()
{
    if (m_args.size() != 4)
        return kFailed;
    return kFailed;
}

int CommandLine::AppendTxtToUwl()
{
    if (m_args.size() != 4)
        return kFailed;
    return kFailed;
}
