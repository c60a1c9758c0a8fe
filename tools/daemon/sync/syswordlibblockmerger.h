#pragma once

#include <QString>
#include <QVector>

#include <functional>

// Applies increment blocks to the user's system word library: the library is
// copied into a private run directory, each block is merged by the merge
// tool into a file that does not exist yet, the result must be a whole
// library with the MD5 the server named for that block, and only the final
// result replaces the user's library, in one step, keeping the previous one
// as ".bak". Any failure leaves the user's library as it was.
class SysWordlibBlockMerger
{
public:
    struct Block {
        int number = 0;
        QString fileName;   // inside the block directory; one plain name
        QString fullMd5;    // MD5 of the whole library once this block is merged
    };
    // Result codes, as the callers report them.
    enum Result { Merged = 0, NoLibrary = 2, Mismatch = 3 };

    // A merge of a whole library can take long on a slow machine; beyond
    // this the tool is taken as hung, killed and the merge counts as failed.
    static const int kMergeTimeoutMs = 10 * 60 * 1000;

    // Called with "merged" after each block, "replace-written" once the new
    // library is complete beside the old one and "replaced" once it is in
    // place.
    using StepHook = std::function<void(const QString& step)>;
    // Receives one line per failure, for the caller's log.
    using LogSink = std::function<void(const QString& text)>;

    SysWordlibBlockMerger(const QString& runDir, const QString& blockDir, const QString& mergeTool);

    void SetStepHook(StepHook hook) { m_step = std::move(hook); }
    void SetLog(LogSink log) { m_log = std::move(log); }

    // Merges the blocks in the order given into `library` and replaces it.
    Result Apply(const QString& library, const QVector<Block>& blocks);

    // A name taken from a server reply may only name a file directly inside
    // a directory of ours.
    static bool IsPlainFileName(const QString& name);

private:
    QString MergeOne(const QString& work, const Block& block, int index);
    bool Replace(const QString& library, const QString& merged, const QString& expectedMd5);
    void Step(const QString& step) const;
    void Report(const QString& text) const;

    QString m_runDir;
    QString m_blockDir;
    QString m_mergeTool;
    StepHook m_step;
    LogSink m_log;
};
