#pragma once

#include <string>
#include <vector>

namespace wl {
class HzToPinYin;
}

// The command line of the word-library tool: one command per run, chosen by
// the first argument, reported through the exit status only.
class CommandLine {
public:
    CommandLine(std::vector<std::string> args, wl::HzToPinYin& converter);
    int Run();

private:
    const std::string& arg(size_t i) const;
    int Append();
    int Create();
    int Export();
    int ExportWithoutHeader();
    int Import();
    int ExportOnlyWord();
    int ToImportFormat();
    int RemoveDuplicate();
    int CombineUwlText();
    int AppendTxtToUwl();

    std::vector<std::string> m_args;  // the program name first
    wl::HzToPinYin& m_converter;
};
