#include "commandreport.h"

#include "corereasontext.h"
#include "hztopinyin.h"
#include "utils.h"
#include "workdir.h"
#include "writefailure.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Where the user reads more: the error file, when this run wrote it. A
// report never sends anyone to a file that is not there (the work folder
// may be unusable, the disk full).
QString ReadMore()
{
    const wl::HzToPinYin::ErrorReport& report = wl::HzToPinYin::LastErrorReport();
    if (!report.written)
        return QString();
    return QStringLiteral(", 请阅读%1文件").arg(report.path);
}

QString FailureLine(const QString& reason)
{
    return QStringLiteral("创建失败, %1").arg(reason) + ReadMore();
}

// A failure that came of a write of the run's own: why that write was not
// made, on standard error as well, where a caller that reads no error file
// sees it.
void SayWhyNotWritten()
{
    const QString why = wl::WriteFailure::Text();
    if (why.isEmpty())
        return;
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace

int CommandReport::Success(int stored, int failed)
{
    Print(QStringLiteral("创建成功, 成功词条数目:%1, 失败词条数目:%2").arg(stored).arg(failed));
    return 0;
}

int CommandReport::Partial(int refused)
{
    Print(QStringLiteral("部分导入, 失败行数:%1").arg(refused) + ReadMore());
    return kFailed;
}

int CommandReport::Failure(const QString& reason)
{
    wl::HzToPinYin::WriteErrorInfoToFileForShow(reason);
    Print(FailureLine(reason));
    SayWhyNotWritten();
    return kFailed;
}

int CommandReport::FailureAsWritten()
{
    // What this run wrote, not what the file holds now: another run may
    // have replaced it meanwhile.
    const wl::HzToPinYin::ErrorReport& report = wl::HzToPinYin::LastErrorReport();
    QString reason = report.reasons.join(QStringLiteral(", "));
    if (report.listed > 0)
        reason = QStringLiteral("%1行未能导入").arg(report.listed);
    else if (reason.isEmpty())
        reason = QString::fromUtf8(wl::HzToPinYin::kImportFailed);
    Print(FailureLine(reason));
    SayWhyNotWritten();
    return kFailed;
}

QString CommandReport::SourceUnreadable(const std::string& source)
{
    return QStringLiteral("文件不存在或无法读取[%1]").arg(wl::Utils::PathText(source));
}

QString CommandReport::NotRegularFile(const std::string& path)
{
    return QStringLiteral("文件已被其他东西占用, 不是普通文件[%1]").arg(wl::Utils::PathText(path));
}

QString CommandReport::LinkLoop(const std::string& library)
{
    return QStringLiteral("词库路径上的符号链接构成循环, 找不到词库文件[%1]").arg(wl::Utils::PathText(library));
}

QString CommandReport::NameTooLong(const std::string& library)
{
    return QStringLiteral("词库文件名太长[%1]").arg(wl::Utils::PathText(library));
}

QString CommandReport::DirectoryNotWritable(const QString& dir)
{
    return QStringLiteral("词库所在目录不可写[%1]").arg(dir);
}

QString CommandReport::LibraryBusy(const std::string& library)
{
    return QStringLiteral("词库正被其他程序修改, 请稍后再试[%1]").arg(wl::Utils::PathText(library));
}

void CommandReport::WaitingForLibrary(const std::string& library, int waitMs)
{
    const QString line = QStringLiteral("词库正被其他程序修改, 等待中（最多%1秒）[%2]")
                             .arg(waitMs / 1000)
                             .arg(wl::Utils::PathText(library));
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QString CommandReport::LockUnusable(const std::string& library, const QString& why)
{
    return QStringLiteral("无法锁定词库[%1]: %2").arg(wl::Utils::PathText(library), why);
}

QString CommandReport::WorkFolderUnusable(const WorkDir& work)
{
    const QString why = work.reason() == WorkDir::Reason::CannotCreate
        ? QStringLiteral("无法创建")
        : CoreReasonText::Unsafety(work.unsafety());
    return QStringLiteral("没有可用的工作文件夹: [%1]%2, 可将环境变量XDG_CACHE_HOME设为自己的文件夹后再试")
        .arg(work.path(), why);
}
