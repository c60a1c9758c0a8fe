#pragma once

#include <QString>

#include <string>

class WorkDir;

// The one line a command of the word-library tool prints about its outcome.
// It always agrees with the exit status and with the error file, which the
// settings tool shows after a failure: success, a partial import (the
// library was written, some lines were not), or a failure that changed
// nothing, with its reason. It names the error file only when this run
// wrote it.
class CommandReport {
public:
    static constexpr int kFailed = -1;

    // "创建成功, 成功词条数目:<stored>, 失败词条数目:<failed>"; status 0.
    static int Success(int stored, int failed);
    // "部分导入, 失败行数:<refused>, 请阅读<error file>文件"; the error file
    // already says which lines (or how many). Status -1.
    static int Partial(int refused);
    // Writes the reason to the error file and prints "创建失败, <reason>,
    // 请阅读<error file>文件" (the reason alone when the file could not be
    // written); status -1.
    static int Failure(const QString& reason);
    // The same for a failure whose reason this run already wrote to the
    // error file: that reason, or, when it listed refused lines, how many.
    static int FailureAsWritten();

    // The reasons of failures found before any work.
    static QString SourceUnreadable(const std::string& source);
    // A FIFO, a socket or a device stands where the source or the library
    // should be: it is not read (nor waited on).
    static QString NotRegularFile(const std::string& path);
    // The library path ends in links that lead in a circle.
    static QString LinkLoop(const std::string& library);
    static QString NameTooLong(const std::string& library);
    static QString DirectoryNotWritable(const QString& dir);
    static QString LibraryBusy(const std::string& library);
    // Says on standard error, as the wait begins, that another program
    // holds the library and how long this run waits for it.
    static void WaitingForLibrary(const std::string& library, int waitMs);
    // The lock place cannot be used (`why` names the lock file).
    static QString LockUnusable(const std::string& library, const QString& why);
    // No work folder can be used (`work` after its ensure() failed): the
    // folder, the reason, and what the user can do.
    static QString WorkFolderUnusable(const WorkDir& work);
};
