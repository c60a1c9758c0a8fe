#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// The section of a scheme text a line belongs to.
enum KEY_TYPE : int32_t {
    KEY_TYPE_INITIAL = 0,
    KEY_TYPE_FINAL = 1,
    KEY_TYPE_ZEROFINAL = 2,
};

// One expected or configured part of a scheme text.
struct tagKeyMap {
    enum State : int32_t {
        Configured = 0,
        WrongValue = 1,
        NotConfigured = 2,
        ConfiguredTwice = 3,
    };

    KEY_TYPE section = KEY_TYPE_INITIAL;
    char part[6] = {};  // UTF-8, at most 5 bytes, NUL-padded
    char key[6] = {};
    int32_t state = NotConfigured;

    QString Part() const;
    QString Key() const;
    void SetPart(const QString& text);
    void SetKey(const QString& text);
};

// The scheme text editor's own check of a scheme text, stricter than the
// scheme file reader: only the fixed part names, each exactly once with a
// value of the right length from the key set (';', letters), and every
// part of the text the editor loaded configured again.
class SpSchemeTextChecker {
public:
    SpSchemeTextChecker();

    // True when `edited` may replace `loaded`; afterwards ErrorMessage()
    // tells what is wrong and SavedText() gives the text to write.
    bool Check(const QString& loaded, const QString& edited);
    // The problems of the last check, one line per kind.
    QString ErrorMessage() const;
    // The file rebuilt from the last check: fixed header lines and the
    // parts in the loaded order, parts added afterwards in typed order.
    QString SavedText() const;

    const QList<tagKeyMap>& Entries(KEY_TYPE section) const;

    // The steps of Check, for the editor that names them.
    // Fills the lists of legal part names of the three sections.
    void InitAllKeys();
    // The expected entries: every part line of `text`, not yet configured.
    void ParseProjectToKeyContainer(const QString& text);
    // Checks one part line of the edited text against the expected
    // entries; true when the line is accepted.
    bool FillKeyMap(const QString& part, const QString& value, KEY_TYPE section);

private:
    struct Line {
        KEY_TYPE section;
        bool inSection;
        QString part;
        QString value;
    };
    static QList<Line> CountedLines(const QString& text);
    bool IsLegalValue(const QString& value, KEY_TYPE section) const;
    QString NamesInState(int32_t state) const;

    QStringList m_legalParts[3];
    QList<tagKeyMap> m_entries[3];
    QString m_illegalParts;
};
