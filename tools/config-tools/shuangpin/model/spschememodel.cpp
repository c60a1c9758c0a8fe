/*
 * Holds one shuangpin scheme as three part-to-key maps that are read from and written to an
 * ini-like file, plus a key table derived from them for display. SetSyllableAndKeypair is the only
 * method that changes a map after construction, and it rebuilds the whole key table. The
 * zero-final map is read and written but never enters the table. Reading is bounded by
 * kMostFileBytes and parses the file once per group. Writing refuses existing paths and incomplete
 * schemes, and commits through an atomic file set not to replace anything.
 */
#include "spschememodel.h"

#include "atomicfile.h"
#include "regularfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// What the dialog shows for "no key"; SetSyllableAndKeypair stores it as an empty value.
const QString kNoKey = QStringLiteral("-");
// The key that an empty value stands for.
const QString kSemicolonKey = QStringLiteral(";");
// A key never carries more finals than this through the dialog.
constexpr int kMostFinalsPerKey = 4;

// Each letter to its own key.
QMap<QString, QString> OwnKeys(const char* letters)
{
    QMap<QString, QString> map;
    // For example, "ab" maps "a" to "A" and "b" to "B".
    for (const char* c = letters; *c; ++c)
        map.insert(QString(QLatin1Char(*c)), QString(QLatin1Char(*c)).toUpper());
    return map;
}

// A scheme file that could not be read in full.
struct SchemeReadFailure {};

// Up to `limit` bytes of `file` into `bytes`; false when reading failed or
// the file holds more.
bool ReadAtMost(QFile& file, qint64 limit, QByteArray* bytes)
{
    // Reading in 16 KiB chunks means at most one chunk past the limit is read before the loop
    // stops.
    char chunk[16 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // For example, with a 1 MiB limit, 100 bytes short of it already held and a full 16 KiB
        // chunk read, only the 100 bytes that fit are kept and false reports the cut.
        if (bytes->size() + got > limit) {
            bytes->append(chunk, int(limit - bytes->size()));
            return false;
        }
        bytes->append(chunk, int(got));
    }
}

QString ReadValue(QString value)
{
    // As in ini files, ";" starts a comment inside a value.
    const int comment = value.indexOf(QLatin1Char(';'));
    // For example, " V ;note" becomes "V", and the value of "ai=;" becomes "", which then turns
    // into ";".
    if (comment >= 0)
        value.truncate(comment);
    value = value.trimmed();
    // An empty value is what ini syntax leaves of the key ";".
    return value.isEmpty() ? kSemicolonKey : value;
}

} // namespace

// An empty scheme, whose key table shows only each letter's own key.
SpSchemeModel::SpSchemeModel()
{
    InitDataModel();
}

SpSchemeModel::SpSchemeModel(QString path)
{
    // Parsing must come before InitDataModel, because the key table is derived from the maps that
    // parsing fills.
    ParserSPScheme(path);
    InitDataModel();
}

// A QObject cannot be copied, so the copy starts as a fresh QObject with no parent and takes only
// the scheme data.
SpSchemeModel::SpSchemeModel(const SpSchemeModel& other)
    : QObject()
    , m_initialMap(other.m_initialMap)
    , m_finalMap(other.m_finalMap)
    , m_zeroFinalMap(other.m_zeroFinalMap)
    , m_keyTable(other.m_keyTable)
{
}

SpSchemeModel& SpSchemeModel::operator=(const SpSchemeModel& other)
{
    if (this != &other) {
        m_initialMap = other.m_initialMap;
        m_finalMap = other.m_finalMap;
        m_zeroFinalMap = other.m_zeroFinalMap;
        m_keyTable = other.m_keyTable;
    }
    return *this;
}

SpSchemeModel::~SpSchemeModel() = default;

SpSchemeModel* SpSchemeModel::CreateSpSchemeMoel(bool fromFile, QString path)
{
    return fromFile ? new SpSchemeModel(path) : new SpSchemeModel();
}

// Row by row as on the keyboard, with ";" ending the home row; GetSyllableAvailableKeys offers
// keys in this order.
const QStringList SpSchemeModel::m_keys = {
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", ";",
    "Z", "X", "C", "V", "B", "N", "M"};
const QStringList SpSchemeModel::m_vowelKeys = {"A", "E", "I", "U", "V"};
// The three initials followed by 29 finals, the same 29 as the checker's final list.
const QStringList SpSchemeModel::m_syllables = {
    "zh", "ch", "sh", "ai", "an", "ang", "ao", "ei", "en", "eng", "er",
    "ia", "ian", "iang", "iao", "ie", "in", "ing", "iong", "iu", "ong", "ou",
    "ua", "uai", "uan", "uang", "ue", "ui", "un", "uo", "v", "ve"};
// The vowel letters a, e, i, u and v are absent here and kept in m_vowelMap.
const QMap<QString, QString> SpSchemeModel::m_consonantMap = OwnKeys("bcdfghjklmnopqrstwxyz");
const QMap<QString, QString> SpSchemeModel::m_vowelMap = OwnKeys("aeiuv");

const QStringList& SpSchemeModel::Keys()
{
    return m_keys;
}

const QStringList& SpSchemeModel::VowelKeys()
{
    return m_vowelKeys;
}

const QStringList& SpSchemeModel::Syllables()
{
    return m_syllables;
}

const QStringList& SpSchemeModel::InitialParts()
{
    static const QStringList parts = {"zh", "ch", "sh"};
    return parts;
}

QString SpSchemeModel::FileHeader()
{
    return QStringLiteral(";Tessel双拼自定义方案");
}

void SpSchemeModel::InitDataModel()
{
    // The fixed lists are shared constants; only the key table is built.
    InitKeyMapModel();
}

void SpSchemeModel::InitKeyMapModel()
{
    // The table is rebuilt from scratch each time, so a part moved off a key leaves no trace on
    // it.
    m_keyTable.clear();
    for (auto it = m_consonantMap.cbegin(); it != m_consonantMap.cend(); ++it)
        m_keyTable[it.value()].conStr = it.key();
    // Assigned initials come after the plain consonants so they win on a shared key; for example,
    // a file's "zh=D" makes D show zh instead of d.
    for (auto it = m_initialMap.cbegin(); it != m_initialMap.cend(); ++it) {
        if (!it.value().isEmpty())
            m_keyTable[it.value()].conStr = it.key();
    }
    for (auto it = m_vowelMap.cbegin(); it != m_vowelMap.cend(); ++it)
        m_keyTable[it.value()].vowSet.insert(it.key());
    // A key's set keeps its own vowel letter and adds every final assigned to it; for example, ai
    // and an on "A" give A the set {a, ai, an}.
    for (auto it = m_finalMap.cbegin(); it != m_finalMap.cend(); ++it) {
        if (!it.value().isEmpty())
            m_keyTable[it.value()].vowSet.insert(it.key());
    }
}

Key_Syllable_Table_Stru SpSchemeModel::KeyEntry(const QString& key) const
{
    // A key with nothing on it gives a default-built entry: an empty conStr and an empty set.
    return m_keyTable.value(key);
}

QString SpSchemeModel::KeyHoldingPart(const QString& part) const
{
    QString holder;
    // The whole table is scanned and each match overwrites holder, so the last match in the
    // table's order wins.
    for (auto it = m_keyTable.cbegin(); it != m_keyTable.cend(); ++it) {
        if (it.value().conStr == part || it.value().vowSet.contains(part))
            holder = it.key();
    }
    return holder;
}

QVector<QString> SpSchemeModel::GetSyllableAvailableKeys(QString& part) const
{
    QVector<QString> keys{kNoKey};
    // An unknown part is offered only "-".
    if (!m_syllables.contains(part))
        return keys;
    // Initials go only on vowel keys, and only on a key that shows no initial or already shows
    // this part; for example, with sh on U, U is offered for sh but not for zh.
    if (InitialParts().contains(part)) {
        for (const QString& key : m_vowelKeys) {
            const QString shown = m_keyTable.value(key).conStr;
            if (shown.isEmpty() || shown == part)
                keys << key;
        }
        return keys;
    }
    for (const QString& key : m_keys) {
        const QSet<QString> finals = m_keyTable.value(key).vowSet;
        // A final may take any key holding fewer than four finals, or the key that already holds
        // it. A vowel key's own letter counts toward the four, so A holding {a, ai, an, ao} is
        // full for "ang".
        if (finals.size() < kMostFinalsPerKey || finals.contains(part))
            keys << key;
    }
    return keys;
}

void SpSchemeModel::SetSyllableAndKeypair(QString part, QString key)
{
    // The cleared key is stored empty, so WriteMapToDataStream leaves the part out and CheckSPPlan
    // counts it unassigned.
    if (key == kNoKey)
        key.clear();
    if (InitialParts().contains(part))
        m_initialMap[part] = key;
    else
        m_finalMap[part] = key;
    InitKeyMapModel();
}

int SpSchemeModel::CheckSPPlan() const
{
    for (const QString& part : m_syllables) {
        // "v" may stay unassigned.
        if (part == QLatin1String("v"))
            continue;
        // A final counts as assigned when either its zero-final or its final entry has a key; for
        // example, "er" passes with only a ZeroFinal line.
        const bool assigned = InitialParts().contains(part)
            ? !m_initialMap.value(part).isEmpty()
            : !m_zeroFinalMap.value(part).isEmpty() || !m_finalMap.value(part).isEmpty();
        // The first unassigned part ends the check.
        if (!assigned)
            return 1;
    }
    return 0;
}

void SpSchemeModel::ParserSPScheme(QString path)
{
    // A missing path or a directory leaves all three maps empty and throws nothing.
    if (!QFileInfo(path).isFile())
        return;
    // A scheme read in part is still shown in part, and the scheme lists
    // go on with the next file.
    try {
        // Each group opens and reads the file anew; a failure in one group skips the groups after
        // it.
        ParserINIFile(path, QStringLiteral("Initial"), m_initialMap);
        ParserINIFile(path, QStringLiteral("Final"), m_finalMap);
        ParserINIFile(path, QStringLiteral("ZeroFinal"), m_zeroFinalMap);
    } catch (const SchemeReadFailure&) {
        qDebug("Parser the ini file throw exception");
    }
}

void SpSchemeModel::ParserINIFile(QString path, QString group, QMap<QString, QString>& map)
{
    QFile file;
    // A failed open throws before anything is added to the map.
    if (!RegularFile(path).open(file))
        throw SchemeReadFailure();
    QByteArray bytes;
    const bool whole = ReadAtMost(file, kMostFileBytes, &bytes);
    // Of a read cut short only the whole lines count: a cut "zh=V" would
    // read as zh on ";".
    if (!whole)
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    // If no newline came within the first kMostFileBytes, lastIndexOf gives -1, the truncate keeps
    // 0 bytes and the group stays empty.
    ReadGroup(QString::fromUtf8(bytes), group, map);
    // The throw comes after ReadGroup, so the whole lines that were read still reach the map.
    if (!whole)
        throw SchemeReadFailure();
}

void SpSchemeModel::ReadGroup(const QString& text, const QString& group, QMap<QString, QString>& map)
{
    // Lines are split on "\n" only, but trimmed() below also drops a trailing "\r", so CRLF files
    // read the same.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString current;
    bool inGroup = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // Every header re-decides inGroup, so a second block with the same group name is read too.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            inGroup = current == group;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Lines before any header, and lines without "=", are skipped.
        if (!inGroup || equals < 0)
            continue;
        const QString name = line.left(equals).trimmed();
        // insert replaces, so a part given twice keeps its last value.
        if (!name.isEmpty())
            map.insert(name, ReadValue(line.mid(equals + 1)));
    }
}

void SpSchemeModel::WriteMapToDataStream(QMap<QString, QString>& map, QTextStream& out)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Parts with an empty key or value are not written, so cleared parts vanish from the file.
        if (!it.key().isEmpty() && !it.value().isEmpty())
            out << it.key() << '=' << it.value() << '\n';
    }
}

int SpSchemeModel::SaveSPConfigToFile(QString path)
{
    // isSymLink catches a link whose target is missing, which exists() reports as absent;
    // setNoReplace repeats the guard at open.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return 1;
    // Completeness is checked before any directory is made.
    if (CheckSPPlan() != 0)
        return 2;
    // The whole chain: a first scheme may come before the configuration
    // directory itself exists.
    QDir().mkpath(QFileInfo(path).absolutePath());

    QString text;
    QTextStream out(&text);
    // The groups follow the order in which ParserSPScheme reads them, and each group lists its
    // parts in QMap's sorted order.
    out << FileHeader() << '\n' << "[Initial]\n";
    WriteMapToDataStream(m_initialMap, out);
    out << "[Final]\n";
    WriteMapToDataStream(m_finalMap, out);
    out << "[ZeroFinal]\n";
    WriteMapToDataStream(m_zeroFinalMap, out);
    out.flush();

    AtomicFile file(path);
    file.setNoReplace(true);
    if (!file.open())
        return 1;
    file.device()->write(text.toUtf8());
    // Only a successful commit returns 0.
    return file.commit() ? 0 : 1;
}
