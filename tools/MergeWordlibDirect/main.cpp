#include "wordlib.h"
#include "writelimitsignal.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <strings.h>

#include <cstdio>
#include <string>

namespace {

// The debug messages go to standard error as the framework formats them,
// but through a buffer: a large merge reports every word it finds in the
// target, and one write per message would cost more than the merge.
void BufferedMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    if (type == QtFatalMsg)
        std::fflush(stderr);
}

}  // namespace

// quillon-merge-wordlib
//   -remove-dumplicate SOURCE DEST    each word of SOURCE once, written to DEST; 1 when written
//   -getIncrement OLD NEW OUTPUT      the words of NEW that OLD lacks, written to OUTPUT; 0
//   FIRST SECOND DEST                 the words of SECOND added to FIRST, written to DEST; always 1
// The option words are compared without regard to case. Callers judge a
// merge by the written file, not by the exit status.
int main(int argc, char* argv[])
{
    WriteLimitSignal::Ignore();
    if (argc < 4)
        return -1;
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    qInstallMessageHandler(BufferedMessage);
    Wordlib wordlib;
    if (strcasecmp(argv[1], "-remove-dumplicate") == 0) {
        wordlib.SetDestFilePath(argv[3]);
        return wordlib.RemoveDuplicateWordFromUwl(argv[2]);
    }
    if (strcasecmp(argv[1], "-getIncrement") == 0) {
        if (argc < 5)
            return -1;
        std::fputs("------------------getIncrement---------------\n", stdout);
        wordlib.GetIncrementWordlib(argv[2], argv[3], argv[4]);
        return 0;
    }
    wordlib.SetDestFilePath(argv[3]);
    wordlib.MergeWordlib({argv[1], argv[2]});
    return 1;
}
