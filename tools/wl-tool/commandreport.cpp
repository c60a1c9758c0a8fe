#include "commandreport.h"

#include "hztopinyin.h"
#include "utils.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString FailureLine(const QString& reason)
{
    return QStringLiteral("创建失败, %1, 请阅读%2文件").arg(reason, wl::HzToPinYin::ErrorFilePath());
}

}  // namespace

int CommandReport::Success(int stored, int failed)
{
    Print(QStringLiteral("创建成功, 成功词条数目:%1, 失败词条数目:%2").arg(stored).arg(failed));
    return 0;
}

int CommandReport::Partial(int refused)
{
    Print(QStringLiteral("部分导入, 失败行数:%1, 请阅读%2文件").arg(refused).arg(wl::HzToPinYin::ErrorFilePath()));
    return kFailed;
}

int CommandReport::Failure(const QString& reason)
{
    wl::HzToPinYin::WriteErrorInfoToFileForShow(reason);
    Print(FailureLine(reason));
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
    return kFailed;
}

QString CommandReport::SourceUnreadable(const std::string& source)
{
    return QStringLiteral("文件不存在或无法读取[%1]").arg(wl::Utils::PathText(source));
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

QString CommandReport::LockUnusable(const std::string& library, const QString& why)
{
    return QStringLiteral("无法锁定词库[%1]: %2").arg(wl::Utils::PathText(library), why);
}
