/*
 * Moves phrase file bytes on and off disk and clears both phrase files with their .bak and .tmp
 * companions. It also renders the PhraseModel singleton's parsed entries as one string that tests
 * can compare.
 */
#include "phrasetestsupport.h"

#include "phrasemodel.h"
#include "utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace PhraseTest {

const QByteArray kBom("\xEF\xBB\xBF");

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // An empty file can read as a null array. Replacing it with an empty non-null one keeps an
    // empty file distinct from a missing one.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folder first. A failed open writes nothing and reports nothing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void RemovePhraseFiles()
{
    for (const QString& path : {Utils::GetPhraseFilePath(), Utils::GetRealPhraseFilePath()}) {
        for (const QString& suffix : {QString(), QStringLiteral(".bak"), QStringLiteral(".tmp")}) {
            QFileInfo info(path + suffix);
            // A companion may be a folder standing where the file goes. removeRecursively clears
            // that case, where QFile::remove would not.
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }
}

bool LoadWorkingFile(const QByteArray& bytes)
{
    WriteBytes(Utils::GetPhraseFilePath(), bytes);
    return PhraseModel::Instance()->LoadPhraseFromFile();
}

QString Listing()
{
    QStringList entries;
    const QMap<int, PHRASE>& phrases = PhraseModel::Instance()->GetParsedPhrase();
    for (auto it = phrases.cbegin(); it != phrases.cend(); ++it) {
        QString content = it->content;
        content.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        entries << QStringLiteral("%1 %2 %3 %4 %5").arg(it.key()).arg(it->abbr).arg(it->position).arg(it->state).arg(content);
    }
    return entries.join(QLatin1String("; "));
}

} // namespace PhraseTest
