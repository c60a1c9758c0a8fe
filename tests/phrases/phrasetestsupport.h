#pragma once
// What the phrase tests share: the phrase files' bytes, and the model's
// entries as one line of text each.

#include <QByteArray>
#include <QString>

namespace PhraseTest {

extern const QByteArray kBom;

QByteArray ReadBytes(const QString& path);  // null when the file is missing
void WriteBytes(const QString& path, const QByteArray& bytes);
// Removes both phrase files and their companions.
void RemovePhraseFiles();
// Fills the working file and re-reads it into the model.
bool LoadWorkingFile(const QByteArray& bytes);
// "key abbr position state content" per entry, "; " between entries, line
// feeds in contents shown as "\n".
QString Listing();

} // namespace PhraseTest
