// The indexed lookups and the hashed set of handled words must not change a
// single byte: the daemon compares the MD5 of every merge with the server's.
// Each case runs an operation once with the plain algorithm and once with the
// fast one, on the same seeded libraries, and compares the written files,
// the results and the messages.

#include "chaintails.h"
#include "mergefixture.h"
#include "messagecapture.h"
#include "syllabletable.h"
#include "syllabletexttable.h"
#include "wordlib.h"
#include "wordlibbuffer.h"
#include "wordlibhandler.h"
#include "wordlibplacement.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace mergetest;
using namespace wl;

namespace {

struct Outcome {
    int result = 0;
    bool written = false;
    QByteArray bytes;
    QStringList messages;
    bool targetIndexed = false;
    bool hashed = false;
};

enum class Op { Merge, MergeThree, Increment, Dedup };

struct Case {
    QByteArray a, b, c;
    bool expectIndexed = true;  // the fast run really used the index
};

}  // namespace

Q_DECLARE_METATYPE(Op)

class TstMergeDifferential : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameBytes_data();
    void sameBytes();
    // The word-library tool's own merge and duplicate removal.
    void engineSameBytes_data();
    void engineSameBytes();
    // Placing items from remembered chain ends instead of chain walks.
    void placementWithChainTailsSameBytes_data();
    void placementWithChainTailsSameBytes();
    // The hashed syllable-text lookup against the table itself.
    void syllableTextLookupMatchesTable();

private:
    Outcome Run(Wordlib::Lookup lookup, Op op, const Case& c, const QString& tag);
    Outcome RunEngine(bool indexed, Op op, const Case& c, const QString& tag);
    static Case MakeCase(int kind, quint32 seed, const QString& foreign);
    static void AddCaseRows(const QList<QPair<QString, Op>>& ops);
    static Case RandomCase(quint32 seed, const RandomProfile& profile);
    static Case LongChainCase();
    static Case ForeignCase(const QString& kind);

    QTemporaryDir m_dir;
};

void TstMergeDifferential::initTestCase() { QVERIFY(m_dir.isValid()); }

Case TstMergeDifferential::RandomCase(quint32 seed, const RandomProfile& profile)
{
    std::mt19937 rng(seed);
    Case c;
    c.a = BuildLibrary(RandomWords(rng, profile));
    c.b = BuildLibrary(RandomWords(rng, profile));
    c.c = BuildLibrary(RandomWords(rng, profile));
    return c;
}

// More than 3000 candidates behind one lookup: a word beyond the cut-off is
// not found, so the merge adds it again and duplicate removal keeps both.
Case TstMergeDifferential::LongChainCase()
{
    std::vector<Word> chain = OneChainWords(3600);
    std::vector<Word> again;
    for (int i : {5, 2999, 3000, 3001, 3500, 3599})
        again.push_back(chain[static_cast<size_t>(i)]);
    again.back().frequency = 1;  // lower: the first item keeps its frequency
    again[0].frequency = 400000;  // higher: raised in place
    std::vector<Word> withDuplicates = chain;
    withDuplicates.insert(withDuplicates.end(), again.begin(), again.end());
    // Tones differ: a lookup does not find the word, the handled-word set does.
    Word toned = chain[3100];
    toned.syllables[0].set(toned.syllables[0].con(), toned.syllables[0].vow(), 4);
    withDuplicates.push_back(toned);
    again.push_back(toned);
    // Another final after the same second initial: a different word for the
    // handled-word set, the same one for a lookup that reaches it.
    for (int i : {100, 3300}) {
        Word near = chain[static_cast<size_t>(i)];
        near.syllables[1] = Syllable("gu");
        near.frequency = 500000;
        withDuplicates.push_back(near);
        again.push_back(near);
    }
    Case c;
    c.a = BuildLibrary(withDuplicates);
    c.b = BuildLibrary(again);
    c.c = BuildLibrary(OneChainWords(3200, 7));
    return c;
}

// Layouts another writer may leave: the index does not model them, the fast
// run falls back to walking, and both runs must still agree.
Case TstMergeDifferential::ForeignCase(const QString& kind)
{
    std::mt19937 rng(77);
    RandomProfile profile;
    profile.count = 1500;
    Case c;
    c.a = BuildLibrary(RandomWords(rng, profile));
    c.b = BuildLibrary(RandomWords(rng, profile));
    c.c = BuildLibrary(RandomWords(rng, profile));
    tagWORDLIB* lib = Lib(c.a);
    if (kind == "mask") {
        // A page that does not announce its two-syllable items.
        for (int n = 0; n < lib->page_count; ++n) {
            if (lib->page(n)->length_flag & 4u) {
                lib->page(n)->length_flag &= ~4u;
                break;
            }
        }
    } else if (kind == "shared") {
        // Two index cells leading into one chain.
        lib->page_index[1][1] = lib->page_index[23][6];
    } else if (kind == "misplaced") {
        // An item whose first initial is not that of its chain.
        const int offset = ItemOffsets(c.a).at(3);
        auto* item = reinterpret_cast<tagWORDITEM*>(c.a.data() + offset);
        item->syllables()[0].set(item->syllables()[0].con() == 3 ? 2 : 3, 22, 0);
    } else if (kind == "oversized") {
        // An item of 40 characters, which no writer of this system stores,
        // in every library: refused where it is streamed.
        for (QByteArray* bytes : {&c.a, &c.b}) {
            for (int offset : ItemOffsets(*bytes)) {
                auto* item = reinterpret_cast<tagWORDITEM*>(bytes->data() + offset);
                const int total = item->hz_count() + item->syllable_count();
                if (total < 2 + 34)
                    continue;
                item->setHead((item->head() & ~0x1FFFu) | 1u | (uint32_t(total - 2) << 1) | (2u << 7));
                Lib(*bytes)->page((offset - WORDLIB_HEADER_SIZE) / WORDLIB_PAGE_SIZE)->length_flag |= 4u;
                break;
            }
        }
        return c;  // layouts stay modelled
    }
    c.expectIndexed = false;
    return c;
}

void TstMergeDifferential::AddCaseRows(const QList<QPair<QString, Op>>& ops)
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("foreign");
    QTest::addColumn<Op>("op");
    for (const auto& op : ops) {
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u})
            QTest::newRow(qPrintable(QString("random-%1-%2").arg(seed).arg(op.first))) << 0 << seed << QString()
                                                                                       << op.second;
        for (quint32 seed : {6u, 7u})
            QTest::newRow(qPrintable(QString("every-initial-%1-%2").arg(seed).arg(op.first)))
                << 3 << seed << QString() << op.second;
        QTest::newRow(qPrintable("long-chain-" + op.first)) << 1 << 0u << QString() << op.second;
        for (const char* foreign : {"mask", "shared", "misplaced", "oversized"})
            QTest::newRow(qPrintable(QString("%1-%2").arg(foreign, op.first)))
                << 2 << 0u << QString(foreign) << op.second;
    }
}

Case TstMergeDifferential::MakeCase(int kind, quint32 seed, const QString& foreign)
{
    if (kind == 1)
        return LongChainCase();
    if (kind == 2)
        return ForeignCase(foreign);
    RandomProfile profile;
    profile.count = 2500 + 500 * static_cast<int>(seed % 5);
    profile.everyInitial = kind == 3;
    return RandomCase(seed, profile);
}

void TstMergeDifferential::sameBytes_data()
{
    AddCaseRows({{"merge", Op::Merge}, {"merge3", Op::MergeThree}, {"increment", Op::Increment}, {"dedup", Op::Dedup}});
}

Outcome TstMergeDifferential::Run(Wordlib::Lookup lookup, Op op, const Case& c, const QString& tag)
{
    const QString dir = m_dir.path() + "/" + tag + (lookup == Wordlib::Lookup::Plain ? "-plain/" : "-fast/");
    QDir().mkpath(dir);
    const std::string a = (dir + "a.uwl").toStdString();
    const std::string b = (dir + "b.uwl").toStdString();
    const std::string cc = (dir + "c.uwl").toStdString();
    const QString out = dir + "out.uwl";
    WriteFile(dir + "a.uwl", c.a);
    WriteFile(dir + "b.uwl", c.b);
    WriteFile(dir + "c.uwl", c.c);

    Outcome outcome;
    const MessageCapture messages;
    Wordlib wordlib(lookup);
    wordlib.SetDestFilePath(out.toStdString());
    int target = -1;
    switch (op) {
    case Op::Merge:
        outcome.result = wordlib.MergeWordlib({a, b});
        target = 1;
        break;
    case Op::MergeThree:
        outcome.result = wordlib.MergeWordlib({a, b, cc});
        target = 2;
        break;
    case Op::Increment:
        outcome.result = wordlib.GetIncrementWordlib(a, b, out.toStdString());
        target = 2;
        break;
    case Op::Dedup:
        outcome.result = wordlib.RemoveDuplicateWordFromUwl(a);
        target = 1;
        break;
    }
    outcome.messages = messages.texts();
    outcome.bytes = ReadFile(out, &outcome.written);
    outcome.targetIndexed = wordlib.IsIndexed(target);
    outcome.hashed = wordlib.HandledWordsMode() == RecordedWords::Mode::Hashed;
    return outcome;
}

void TstMergeDifferential::sameBytes()
{
    QFETCH(int, kind);
    QFETCH(quint32, seed);
    QFETCH(QString, foreign);
    QFETCH(Op, op);
    const Case c = MakeCase(kind, seed, foreign);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const Outcome plain = Run(Wordlib::Lookup::Plain, op, c, tag);
    const Outcome fast = Run(Wordlib::Lookup::Indexed, op, c, tag);

    QCOMPARE(fast.result, plain.result);
    QCOMPARE(fast.written, plain.written);
    QVERIFY2(fast.bytes == plain.bytes, "the fast run wrote other bytes");
    QCOMPARE(fast.messages.size(), plain.messages.size());
    QCOMPARE(fast.messages, plain.messages);
    QVERIFY(!plain.targetIndexed);
    QVERIFY(!plain.hashed);
    QVERIFY2(fast.hashed, "the fast run scanned the handled words");
    // Only the merges write into library a; the other operations build a
    // new library, which the index always models.
    if (c.expectIndexed || op == Op::Increment || op == Op::Dedup)
        QVERIFY2(fast.targetIndexed, "the fast run did not use the index");
    else
        QVERIFY2(!fast.targetIndexed, "a layout the index does not model was indexed");
}

Outcome TstMergeDifferential::RunEngine(bool indexed, Op op, const Case& c, const QString& tag)
{
    const QString dir = m_dir.path() + "/engine-" + tag + (indexed ? "-fast/" : "-plain/");
    QDir().mkpath(dir);
    WriteFile(dir + "a.uwl", c.a);
    WriteFile(dir + "b.uwl", c.b);
    WriteFile(dir + "c.uwl", c.c);
    std::vector<std::string> files;
    QString out;
    Outcome outcome;
    const MessageCapture messages;
    WordLibHandler handler;
    handler.SetIndexedRebuilds(indexed);
    switch (op) {
    case Op::Merge:
        files = {(dir + "a.uwl").toStdString(), (dir + "b.uwl").toStdString()};
        outcome.result = handler.MergeWordlib(files);
        out = dir + "b.uwl";
        break;
    case Op::MergeThree:
        files = {(dir + "a.uwl").toStdString(), (dir + "b.uwl").toStdString(), (dir + "c.uwl").toStdString()};
        outcome.result = handler.MergeWordlib(files);
        out = dir + "c.uwl";
        break;
    default:
        outcome.result = handler.RemoveDuplicateWordFromUwl((dir + "a.uwl").toStdString());
        out = dir + "a.uwl";
        break;
    }
    outcome.messages = messages.texts();
    outcome.bytes = ReadFile(out, &outcome.written);
    return outcome;
}

void TstMergeDifferential::engineSameBytes_data()
{
    AddCaseRows({{"merge", Op::Merge}, {"merge3", Op::MergeThree}, {"dedup", Op::Dedup}});
}

void TstMergeDifferential::engineSameBytes()
{
    QFETCH(int, kind);
    QFETCH(quint32, seed);
    QFETCH(QString, foreign);
    QFETCH(Op, op);
    const Case c = MakeCase(kind, seed, foreign);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const Outcome plain = RunEngine(false, op, c, tag);
    const Outcome fast = RunEngine(true, op, c, tag);
    QCOMPARE(fast.result, plain.result);
    QVERIFY2(fast.bytes == plain.bytes, "the fast run wrote other bytes");
    QCOMPARE(fast.messages, plain.messages);
}

void TstMergeDifferential::placementWithChainTailsSameBytes_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("extraPages");
    QTest::newRow("empty, ample room") << QString() << 4000;
    QTest::newRow("empty, room runs out") << QString() << 300;
    QTest::newRow("random library") << "random" << 400;
    QTest::newRow("shared chain") << "shared" << 400;
}

// Every placement, successful or not, must match the one that walks the
// chain from its first page, also when two cells share a chain.
void TstMergeDifferential::placementWithChainTailsSameBytes()
{
    QFETCH(QString, start);
    QFETCH(int, extraPages);
    QByteArray initial = start.isEmpty() ? BuildLibrary({}) : ForeignCase(start == "shared" ? "shared" : "none").a;
    std::mt19937 rng(99);
    RandomProfile profile;
    profile.count = 6000;
    profile.everyInitial = true;
    const std::vector<Word> words = RandomWords(rng, profile);
    const int64_t room = initial.size() + int64_t(WORDLIB_PAGE_SIZE) * extraPages;
    WordLibBuffer walked, remembered;
    QVERIFY(walked.allocate(room) && remembered.allocate(room));
    std::memcpy(walked.data(), initial.constData(), static_cast<size_t>(initial.size()));
    std::memcpy(remembered.data(), initial.constData(), static_cast<size_t>(initial.size()));
    ChainTails tails;
    for (const Word& word : words) {
        const std::u16string hz = word.hz.toStdU16String();
        const auto* units = reinterpret_cast<const HZ*>(hz.data());
        const int c = static_cast<int>(hz.size());
        const int s = static_cast<int>(word.syllables.size());
        const int a = WordLibPlacement::AddItem(walked.lib(), room, units, c, word.syllables.data(), s, word.frequency);
        uint32_t offset = 0;
        const int b = WordLibPlacement::AddItem(remembered.lib(), room, units, c, word.syllables.data(), s,
                                                word.frequency, &tails, &offset);
        QCOMPARE(b, a);
        if (b)
            QVERIFY(offset > uint32_t(WORDLIB_HEADER_SIZE));
    }
    QVERIFY(std::memcmp(walked.data(), remembered.data(), static_cast<size_t>(room)) == 0);
}

void TstMergeDifferential::syllableTextLookupMatchesTable()
{
    const auto scan = [](const std::string& text) {
        for (int row = 0; row < SYLLABLE_MAP_COUNT; ++row) {
            if (text.size() == size_t(g_syllable_map[row].pinyin_length) &&
                text.compare(0, text.size(), g_syllable_map[row].pinyin, text.size()) == 0)
                return row;
        }
        return -1;
    };
    // Every row, and every text one edit away from a row: cut, extended,
    // one byte changed (letters, tone markers, a zero byte, a high byte).
    std::vector<std::string> texts = {"", "v", "ve", "zhuangg", "zhuangxx", std::string("a\0", 2)};
    const std::string bytes = std::string("abcdeghijklmnopqrstuvwxyz'!#*") + char(0) + char(0xC3);
    for (int row = 0; row < SYLLABLE_MAP_COUNT; ++row) {
        const std::string text(g_syllable_map[row].pinyin, size_t(g_syllable_map[row].pinyin_length));
        texts.push_back(text);
        texts.push_back(text.substr(0, text.size() - 1));
        for (char c : bytes) {
            texts.push_back(text + c);
            for (size_t i = 0; i < text.size(); ++i) {
                std::string changed = text;
                changed[i] = c;
                texts.push_back(changed);
            }
        }
    }
    int found = 0;
    for (const std::string& text : texts) {
        const int expected = scan(text);
        found += expected >= 0;
        QCOMPARE(SyllableTextTable::Find(text.data(), static_cast<int>(text.size())), expected);
    }
    QVERIFY(found > SYLLABLE_MAP_COUNT);
}

QTEST_GUILESS_MAIN(TstMergeDifferential)
#include "tst_mergedifferential.moc"
