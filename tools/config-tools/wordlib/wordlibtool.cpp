#include "wordlibtool.h"

#include "atomicfile.h"
#include "utils.h"
#include "uwlfilereader.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_programLock;
QString g_programOverride;

const char kWorkLibraryName[] = "user.uwl";

} // namespace

QString WordlibTool::Program()
{
    {
        QMutexLocker lock(&g_programLock);
        if (!g_programOverride.isEmpty())
            return g_programOverride;
    }
    QString program = Utils::GetWordlibToolPath();
    Utils::AppendFrameSuffix(program);
    return program;
}

void WordlibTool::SetProgramForTests(const QString& program)
{
    QMutexLocker lock(&g_programLock);
    g_programOverride = program;
}

ProcessResult WordlibTool::Run(const QStringList& arguments)
{
    return ProcessRunner::run(Program(), arguments, kRunTimeoutMs);
}

WordlibTool::ImportResult WordlibTool::RunOnLibrary(const QString& option, const QString& textFile,
                                                    const QString& library, const QString& runDir)
{
    ImportResult result;
    const QString workLibrary = runDir + QLatin1String(kWorkLibraryName);
    if (QFileInfo::exists(library) && !QFile::copy(library, workLibrary)) {
        result.process.status = ProcessResult::Status::Finished;
        result.process.exitCode = 0;
        result.installFailed = true;
        WorkDir().removeRunDir(runDir);
        return result;
    }
    result.process = Run({option, textFile, workLibrary});
    if (result.process.succeeded()) {
        const auto usable = [](const QString& path) { return UwlFileReader::IsUsableLibrary(path); };
        result.installFailed = !usable(workLibrary) || !Utils::MakeDir(QFileInfo(library).absolutePath())
            || !AtomicFile::copyFile(workLibrary, library, true, usable);
    }
    WorkDir().removeRunDir(runDir);
    return result;
}
