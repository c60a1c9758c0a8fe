/*
 * Checks an edited scheme text against the loaded one, and produces the editor's error message and
 * the text it saves. Check first parses the loaded text into per-section entries, all
 * NotConfigured, which fixes the parts that must appear. Each edited line then goes through
 * FillKeyMap, which marks the entry for its part, adds a new entry or records an unknown part.
 * ErrorMessage and SavedText read the entries and the illegal-part list that the latest Check
 * left.
 */
#include "spschemetextchecker.h"

#include <cstring>

namespace {

// Indexed by KEY_TYPE. CountedLines compares lines to these exactly, so a header with spaces or a
// trailing "\r" is not recognized as a header.
const char* const kSectionHeaders[3] = {"[Initial]", "[Final]", "[ZeroFinal]"};
// The comma before the 11th, 22nd, 33rd, ... name of a message line is
// followed by a line break.
constexpr int kLineBreakEvery = 11;

// Keeps at most five UTF-8 bytes plus a terminating NUL; for example, a six-letter part keeps its
// first five.
void CopyTruncated(char (&field)[6], const QString& text)
{
    std::memset(field, 0, sizeof field);
    const QByteArray bytes = text.toUtf8().left(int(sizeof field) - 1);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

QString FieldText(const char (&field)[6])
{
    // strnlen stops at the first NUL, or at 6 if there is none.
    return QString::fromUtf8(field, int(strnlen(field, sizeof field)));
}

bool IsKeyCharacter(QChar c)
{
    // Only ";" and ASCII letters of either case count as keys.
    return c == QLatin1Char(';') || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

QString tagKeyMap::Part() const { return FieldText(part); }
QString tagKeyMap::Key() const { return FieldText(key); }
void tagKeyMap::SetPart(const QString& text) { CopyTruncated(part, text); }
void tagKeyMap::SetKey(const QString& text) { CopyTruncated(key, text); }

SpSchemeTextChecker::SpSchemeTextChecker()
{
    InitAllKeys();
}

void SpSchemeTextChecker::InitAllKeys()
{
    m_legalParts[KEY_TYPE_INITIAL] = QStringList{"zh", "ch", "sh"};
    m_legalParts[KEY_TYPE_FINAL] = QStringList{
        "ai", "an", "ang", "ao", "ei", "en", "eng", "er", "ia", "ian", "iang", "iao", "ie", "in", "ing",
        "iong", "iu", "ong", "ou", "ua", "uai", "uan", "uang", "ue", "ui", "un", "uo", "v", "ve"};
    m_legalParts[KEY_TYPE_ZEROFINAL] = QStringList{
        "a", "ai", "an", "ang", "ao", "e", "ei", "en", "eng", "er", "o", "ou"};
}

const QList<tagKeyMap>& SpSchemeTextChecker::Entries(KEY_TYPE section) const
{
    return m_entries[section];
}

QList<SpSchemeTextChecker::Line> SpSchemeTextChecker::CountedLines(const QString& text)
{
    QList<Line> lines;
    // Lines before the first header get section Initial but inSection false, so callers can tell
    // them apart.
    KEY_TYPE section = KEY_TYPE_INITIAL;
    bool inSection = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only a ";" in the first column marks a comment. Lines are not trimmed, so "zh = V"
        // yields part "zh " and value " V".
        if (line.startsWith(QLatin1Char(';')))
            continue;
        bool header = false;
        for (int s = 0; s < 3; ++s) {
            if (line == QLatin1String(kSectionHeaders[s])) {
                section = KEY_TYPE(s);
                inSection = header = true;
            }
        }
        if (header)
            continue;
        // Lines with no "=" or with more than one are dropped silently; for example, "zh=V=X"
        // splits into three pieces.
        const QStringList pieces = line.split(QLatin1Char('='));
        if (pieces.size() == 2)
            lines.append(Line{section, inSection, pieces.at(0), pieces.at(1)});
    }
    return lines;
}

void SpSchemeTextChecker::ParseProjectToKeyContainer(const QString& text)
{
    for (auto& entries : m_entries)
        entries.clear();
    for (const Line& line : CountedLines(text)) {
        // A part line ahead of every section header belongs to none.
        if (!line.inSection)
            continue;
        tagKeyMap entry;
        entry.section = line.section;
        entry.SetPart(line.part);
        entry.SetKey(line.value);
        // Loaded entries keep the loaded key but stay NotConfigured until an edited line confirms
        // them.
        entry.state = tagKeyMap::NotConfigured;
        m_entries[line.section].append(entry);
    }
}

bool SpSchemeTextChecker::IsLegalValue(const QString& value, KEY_TYPE section) const
{
    // Zero finals take two key characters, other parts one; for example, "ER" for a zero final and
    // "V" for an initial.
    const int length = section == KEY_TYPE_ZEROFINAL ? 2 : 1;
    if (value.size() != length)
        return false;
    for (QChar c : value) {
        if (!IsKeyCharacter(c))
            return false;
    }
    return true;
}

bool SpSchemeTextChecker::FillKeyMap(const QString& part, const QString& value, KEY_TYPE section)
{
    const bool legal = IsLegalValue(value, section);
    QList<tagKeyMap>& entries = m_entries[section];
    for (tagKeyMap& entry : entries) {
        // Part() returns the truncated field, so a part longer than five bytes matches on its
        // first five.
        if (entry.Part() != part)
            continue;
        if (legal) {
            entry.SetKey(value);
            // A second legal line for the same part makes the entry ConfiguredTwice, and any
            // further legal line leaves it there.
            entry.state = entry.state == tagKeyMap::NotConfigured ? tagKeyMap::Configured
                                                                  : tagKeyMap::ConfiguredTwice;
        } else {
            // An empty initial value leaves the entry NotConfigured, and any other bad value makes
            // it WrongValue even after a good one; for example, "zh=" gives NotConfigured and
            // "zh=VV" gives WrongValue.
            entry.state = section == KEY_TYPE_INITIAL && value.isEmpty() ? tagKeyMap::NotConfigured
                                                                        : tagKeyMap::WrongValue;
        }
        // True only for a first good value, so Check counts each part once.
        return entry.state == tagKeyMap::Configured;
    }
    // A part absent from the loaded text but legal for its section becomes a new entry, while an
    // unknown part is only listed.
    if (!m_legalParts[section].contains(part)) {
        m_illegalParts += part + QLatin1Char(',');
        return false;
    }
    tagKeyMap entry;
    entry.section = section;
    entry.SetPart(part);
    if (value.isEmpty()) {
        entry.state = tagKeyMap::NotConfigured;
    } else if (legal) {
        entry.SetKey(value);
        entry.state = tagKeyMap::Configured;
    } else {
        entry.state = tagKeyMap::WrongValue;
    }
    entries.append(entry);
    return entry.state == tagKeyMap::Configured;
}

bool SpSchemeTextChecker::Check(const QString& loaded, const QString& edited)
{
    // Parsing the loaded text resets every entry to NotConfigured.
    ParseProjectToKeyContainer(loaded);
    int expected = 0;
    for (const auto& entries : m_entries)
        expected += entries.size();
    m_illegalParts.clear();

    bool rejected = false;
    int accepted = 0;
    for (const Line& line : CountedLines(edited)) {
        if (!line.inSection) {
            // Nothing says where it belongs: it is reported, not guessed.
            m_illegalParts += line.part + QLatin1Char(',');
            rejected = true;
            continue;
        }
        if (FillKeyMap(line.part, line.value, line.section))
            ++accepted;
        else
            rejected = true;
    }
    // For example, a loaded text with all 44 parts needs 44 accepted lines; with one part missing,
    // accepted stays at 43 and the check fails even though no line was bad.
    if (rejected || accepted < expected)
        return false;
    // This catches a loaded part that was left out while a new legal part was added, which keeps
    // accepted equal to expected.
    for (const auto& entries : m_entries) {
        for (const tagKeyMap& entry : entries) {
            if (entry.state != tagKeyMap::Configured)
                return false;
        }
    }
    return true;
}

QString SpSchemeTextChecker::NamesInState(int32_t state) const
{
    QString names;
    int count = 0;
    // Names come section by section in Initial, Final, ZeroFinal order, and in entry order within
    // each section.
    for (const auto& entries : m_entries) {
        for (const tagKeyMap& entry : entries) {
            if (entry.state != state)
                continue;
            if (count > 0)
                names += (count + 1) % kLineBreakEvery == 0 ? QStringLiteral(",\n") : QStringLiteral(",");
            names += entry.Part();
            ++count;
        }
    }
    return names;
}

QString SpSchemeTextChecker::ErrorMessage() const
{
    QString message;
    const struct {
        int32_t state;
        const char* text;
    } kinds[] = {
        {tagKeyMap::NotConfigured, ": 键值未配置！\n"},
        {tagKeyMap::WrongValue, ": 键值配置错误！\n"},
        {tagKeyMap::ConfiguredTwice, ": 重复配置！\n"},
    };
    for (const auto& kind : kinds) {
        const QString names = NamesInState(kind.state);
        // A kind with no entries adds nothing, so a passing check gives an empty message.
        if (!names.isEmpty())
            message += names + QString::fromUtf8(kind.text);
    }
    if (!m_illegalParts.isEmpty())
        message += m_illegalParts.left(m_illegalParts.size() - 1) + QStringLiteral(": 非法！\n");
    return message;
}

QString SpSchemeTextChecker::SavedText() const
{
    // The text is built from the entries rather than from the edited text, so the editor's
    // comments, spacing and line order are replaced; each section lists its loaded parts first, in
    // loaded order, with new parts after.
    QString text = QStringLiteral(";Tessel双拼自定义方案!请不要编辑本行\n");
    for (int s = 0; s < 3; ++s) {
        text += QLatin1String(kSectionHeaders[s]) + QLatin1Char('\n');
        if (s == KEY_TYPE_ZEROFINAL)
            text += QStringLiteral(";韵母单独成音时，键位对应关系\n");
        // Key() gives the stored field, which is the loaded key for an entry that no edited line
        // confirmed.
        for (const tagKeyMap& entry : m_entries[s])
            text += entry.Part() + QLatin1Char('=') + entry.Key() + QLatin1Char('\n');
    }
    return text;
}
