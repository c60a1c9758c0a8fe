#pragma once

#include "phrase.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The user's custom phrases: read from the working phrase file (or from the
// installed seed while the user has none), changed by the phrase dialogs and
// written back to the working file and to the copy the input engine reads.
// Both files are replaced atomically; the working file keeps its previous
// content as ".bak". GUI thread only.
class PhraseModel {
public:
    static PhraseModel* Instance();

    // False when the file exists but cannot be read as text; the model is
    // then empty and refuses to save until a read succeeds, so the
    // unreadable file is never replaced by an empty list.
    bool LoadPhraseFromFile();
    QMap<int, PHRASE>& GetParsedPhrase() { return m_phrases; }
    bool IsRepeat(const QString& abbr, const QString& content, int key) const;
    // The key of the listed (not deleted) phrase with this abbreviation and
    // content, or -1. Listed phrases never repeat such a pair.
    int FindListedPhrase(const QString& abbr, const QString& content) const;

    // False, with LastError(), when the file could not be replaced; the
    // file on disk is then as it was.
    bool SavePhraseToFile();
    bool SavePhraseToRealFile();
    QString LastError() const { return m_error; }

    void ParsePhraseToCell(const QStringList& entries);
    // What the writers put into a file: the byte-order mark and every entry
    // not deleted, in key order, each ended by a line feed.
    QByteArray EncodePhrases() const;

    // The file format.
    static bool DecodePhraseText(const QByteArray& bytes, QString* text, QString* error);
    static QStringList SplitEntries(const QString& text);
    static bool ParsePhraseAbbrAndPosition(const QString& head, QString& abbr, int& position);
    static int GetPhraseDisplayPosition(const QString& text);
    static bool VerifyAbbr(const QString& abbr);
    static bool IsEnglishChar(QChar ch);
    static QString TransformPhraseToLine(const PHRASE& phrase);

private:
    PhraseModel();
    void Init();
    bool ParsePhraseFile();
    void MakePhraseSuitStandard(PHRASE& phrase);
    bool WritePhrases(const QString& path, bool keepBackup);

    QMap<int, PHRASE> m_phrases;
    QStringList m_rawEntries;
    QString m_error;
    bool m_readFailed = false;

    static PhraseModel* m_instance;
};
