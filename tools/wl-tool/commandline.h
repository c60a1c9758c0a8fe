#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LibraryLock;

namespace wl {
class HzToPinYin;
class SourceForm;
}

// The command line of the word-library tool: one command per run, chosen by
// the first argument, reported through the exit status and one printed
// outcome line.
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
    int AppendWords(const std::string& source, const std::string& library);
    // The status of the create and append commands, with the report of a
    // run that wrote the library but refused some lines.
    int Outcome(bool ok);
    int CombineTemplate();
    int CombineExport(const wl::SourceForm& form);
    static bool WriteListedErrorFile(const QString& text);

    QString LockLibrary(const std::string& library);
    // The library a command reads and replaces once Refusal or LockLibrary
    // let it run: where the lock was taken.
    const std::string& Library() const { return m_library; }
    enum class WorkFolder { Needed, NotNeeded };
    QString Refusal(const std::string& source, const std::string& library, WorkFolder work = WorkFolder::Needed);

    std::vector<std::string> m_args;  // the program name first
    wl::HzToPinYin& m_converter;
    std::unique_ptr<LibraryLock> m_lock;
    std::string m_library;
};
