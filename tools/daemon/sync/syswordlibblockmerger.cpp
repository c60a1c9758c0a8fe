#include "syswordlibblockmerger.h"

#include "atomicfile.h"
#include "librarylock.h"
#include "processrunner.h"
#include "serverrequest.h"
#include "utils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

SysWordlibBlockMerger::SysWordlibBlockMerger(const QString& runDir, const QString& blockDir,
                                             const QString& mergeTool)
    : m_runDir(runDir)
    , m_blockDir(blockDir)
    , m_mergeTool(mergeTool)
{
}

bool SysWordlibBlockMerger::IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || ServerRequest::SafeFileName(name) != name || name.contains(QLatin1Char('\\')))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
}

void SysWordlibBlockMerger::Step(const QString& step) const
{
    if (m_step)
        m_step(step);
}

void SysWordlibBlockMerger::Report(const QString& text) const
{
    if (m_log)
        m_log(text);
}

SysWordlibBlockMerger::Result SysWordlibBlockMerger::Apply(const QString& library, const QVector<Block>& blocks)
{
    if (m_runDir.isEmpty() || blocks.isEmpty())
        return NoLibrary;
    // Held from the copy to the replacement: what is merged is what gets
    // replaced.
    LibraryLock lock(library);
    if (!lock.Acquire(LibraryLock::kWaitMs)) {
        Report(QStringLiteral("sys wordlib is being written by another program"));
        return NoLibrary;
    }
    // Merged and replaced where the lock was taken, whatever a link on the
    // way leads to by now.
    const QString locked = lock.Path();
    QString work = m_runDir + QStringLiteral("sys.uwl");
    QFile::remove(work);
    QString why;
    if (!AtomicFile::copyFile(locked, work, false, AtomicFile::Check(), &why)) {
        Report(QStringLiteral("sys wordlib not copied:%1").arg(why));
        return NoLibrary;
    }
    Step(QStringLiteral("copied"));

    for (int i = 0; i < blocks.size(); ++i) {
        const QString merged = MergeOne(work, blocks.at(i), i);
        if (merged.isEmpty())
            return Mismatch;
        work = merged;
        Step(QStringLiteral("merged"));
    }
    return Replace(locked, work, blocks.last().fullMd5) ? Merged : NoLibrary;
}

QString SysWordlibBlockMerger::MergeOne(const QString& work, const Block& block, int index)
{
    if (!IsPlainFileName(block.fileName)) {
        Report(QStringLiteral("block file name refused:%1").arg(block.fileName));
        return QString();
    }
    // The merge writes into a file that does not exist yet: a merge that
    // fails writes nothing, which an in-place merge could not show.
    const QString merged = m_runDir + QStringLiteral("merged-%1.uwl").arg(index);
    QFile::remove(merged);
    const ProcessResult result =
        ProcessRunner::run(m_mergeTool, {work, m_blockDir + block.fileName, merged}, kMergeTimeoutMs);
    if (!result.started() || result.status == ProcessResult::Status::TimedOut) {
        Report(QStringLiteral("merge tool failed:%1").arg(result.errorString));
        return QString();
    }
    if (!Utils::IsWholeWordLibFile(merged)) {
        Report(QStringLiteral("merge of block %1 wrote no library").arg(block.number));
        return QString();
    }
    const QString md5 = Utils::GetFileMD5(merged);
    if (md5 != block.fullMd5) {
        Report(QStringLiteral("exit_code:%1 local_md5 is:%2 remote_md5 is: %3 (block %4)")
                   .arg(result.exitCode)
                   .arg(md5, block.fullMd5)
                   .arg(block.number));
        return QString();
    }
    return merged;
}

bool SysWordlibBlockMerger::Replace(const QString& library, const QString& merged, const QString& expectedMd5)
{
    // The copy beside the user's library is checked once more: only the
    // library the server named may take the place of the one the engine
    // loads, and the previous one stays as ".bak".
    const AtomicFile::Check check = [&](const QString& tempPath) {
        const bool good = Utils::IsWholeWordLibFile(tempPath) && Utils::GetFileMD5(tempPath) == expectedMd5;
        if (good)
            Step(QStringLiteral("replace-written"));
        return good;
    };
    QString error;
    if (!AtomicFile::copyFile(merged, library, true, check, &error)) {
        Report(QStringLiteral("replace sys wordlib failed:%1").arg(error));
        return false;
    }
    Step(QStringLiteral("replaced"));
    return true;
}
