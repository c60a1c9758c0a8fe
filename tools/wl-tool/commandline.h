#pragma once

#include <memory>
#include <string>
#include <vector>

class LibraryLock;

namespace wl {
class HzToPinYin;
}

// The command line of the word-library tool: one command per run, chosen by
// the first argument, reported through the exit status only.
class CommandLine {
public:
    CommandLine(std::vector<std::string> args, wl::HzToPinYin& converter);
    ~CommandLine();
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

    bool LockLibrary(const std::string& library);

    std::vector<std::string> m_args;  // the program name first
    wl::HzToPinYin& m_converter;
    std::unique_ptr<LibraryLock> m_lock;
};
