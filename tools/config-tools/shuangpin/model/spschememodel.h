#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QTextStream;

// What one key of the keyboard shows: the initial typed with it and the
// finals it carries (a vowel key's own letter included).
struct Key_Syllable_Table_Stru {
    QString conStr;
    QSet<QString> vowSet;
};

// One shuangpin scheme in memory: which key types zh, ch and sh, which key
// each final, and the two keys of each syllable that is a final alone. It
// reads and writes scheme files, derives what each key shows, tells which
// keys a part may still take and whether the scheme is complete.
//
// Scheme file (UTF-8, "\n" line ends): lines starting with ";" are
// comments; groups "[Initial]", "[Final]" and "[ZeroFinal]" hold lines
// "part=key". As in ini files a ";" inside a value starts a comment, so
// "ai=;" reads as an empty value, which means the key ";".
class SpSchemeModel : public QObject {
    Q_OBJECT

public:
    // Scheme files are a few dozen lines. A file larger than this is not
    // one: it is read only this far, and the window listing schemes does
    // not stall on it.
    static constexpr qint64 kMostFileBytes = 1024 * 1024;

    SpSchemeModel();
    explicit SpSchemeModel(QString path);
    SpSchemeModel(const SpSchemeModel& other);
    SpSchemeModel& operator=(const SpSchemeModel& other);
    ~SpSchemeModel() override;

    // fromFile: read `path`; otherwise an empty scheme. The caller owns the result.
    static SpSchemeModel* CreateSpSchemeMoel(bool fromFile, QString path);

    // 0 written; 1 a file exists at `path` or it cannot be written; 2 the
    // scheme is not complete. Nothing is written in cases 1 and 2, and an
    // existing file is never replaced, not even one that appears while
    // the scheme is being written.
    int SaveSPConfigToFile(QString path);
    // 0 complete, 1 not.
    int CheckSPPlan() const;
    // "-" (no key) first, then the keys that may take `part`.
    QVector<QString> GetSyllableAvailableKeys(QString& part) const;
    // Assigns `key` to `part`; "-" clears it.
    void SetSyllableAndKeypair(QString part, QString key);

    // Read access for the views and the tests.
    const QMap<QString, QString>& InitialMap() const { return m_initialMap; }
    const QMap<QString, QString>& FinalMap() const { return m_finalMap; }
    const QMap<QString, QString>& ZeroFinalMap() const { return m_zeroFinalMap; }
    const QMap<QString, Key_Syllable_Table_Stru>& KeyTable() const { return m_keyTable; }
    // The key table entry of `key`; empty when the key shows nothing.
    Key_Syllable_Table_Stru KeyEntry(const QString& key) const;
    // The key that shows `part` last in key order (";" before "A" to "Z"),
    // or an empty text.
    QString KeyHoldingPart(const QString& part) const;

    // The fixed lists.
    static const QStringList& Keys();          // the 27 keys in keyboard order
    static const QStringList& VowelKeys();     // A E I U V
    static const QStringList& Syllables();     // the 32 parts a scheme assigns
    static const QStringList& InitialParts();  // zh ch sh

    // The header line the writer puts first.
    static QString FileHeader();

private:
    void InitDataModel();
    void InitKeyMapModel();
    void ParserSPScheme(QString path);
    // Throws when the file cannot be read in full; what it read before
    // stays in `map`.
    static void ParserINIFile(QString path, QString group, QMap<QString, QString>& map);
    static void ReadGroup(const QString& text, const QString& group, QMap<QString, QString>& map);
    static void WriteMapToDataStream(QMap<QString, QString>& map, QTextStream& out);

    // The fixed lists, the same for every scheme.
    static const QStringList m_keys;       // the 27 keys in keyboard order
    static const QStringList m_vowelKeys;  // keys whose own letter is a final: A E I U V
    static const QStringList m_syllables;  // the 32 parts a scheme assigns
    // Lower-case letter to its own key: the letters that are initials of
    // their own ("o" among them), and the vowel keys' letters.
    static const QMap<QString, QString> m_consonantMap;
    static const QMap<QString, QString> m_vowelMap;

    QMap<QString, QString> m_initialMap;
    QMap<QString, QString> m_finalMap;
    QMap<QString, QString> m_zeroFinalMap;
    QMap<QString, Key_Syllable_Table_Stru> m_keyTable;
};
