// The fast ways of the text commands against the plain algorithms, on random
// libraries and word lists: the word-only export without the word map, the
// duplicate check of the append command over a compact list, the reading of
// an annotated list straight into that list, and the rebuild of a library in
// memory (or a library the import made, taken as it is) against its rebuild
// through the export and the import of its text.
#include "compactwords.h"
#include "hztopinyin.h"
#include "importedlayout.h"
#include "libraryrebuild.h"
#include "testenv.h"
#include "wltestutil.h"
#include "wordlibhandler.h"
#include "wordlibplacement.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace wltest;
using wl::HzToPinYin;

namespace {

// Characters of the random words: plain ones, a polyphone, and units a
// crafted library may hold ("_", ",", a digit below "_", a letter above it).
const QString kAlphabet = QStringLiteral("中国人银行长_,0a");
const char* const kSyllables[] = {"zhong", "guo", "ren", "yin", "hang", "chang", "a", "e"};

QString RandomWord(QRandomGenerator& random, int alphabet)
{
    QString word;
    const int length = 2 + random.bounded(3);
    for (int i = 0; i < length; ++i)
        word += kAlphabet[random.bounded(alphabet)];
    return word;
}

std::vector<wl::tagSYLLABLE> RandomSyllables(QRandomGenerator& random, int count)
{
    QByteArray pinyin;
    for (int i = 0; i < count; ++i)
        pinyin += QByteArray(i ? "'" : "") + kSyllables[random.bounded(2) ? i % 3 : random.bounded(8)];
    return Codes(pinyin.constData());
}

// The plain way: the word map, then its entries in key order.
QByteArray PlainWordOnly(const HzToPinYin& hz, const QString& library)
{
    QMap<QString, QString> map;
    wl::WordLibHandler handler;
    if (!handler.ExportWordlibOnlyWord(library.toStdString(), map))
        return "<failed>";
    HzToPinYin::WordList words;
    HzToPinYin::ConvertWordItemToStruct(map, words);
    QStringList lines;
    hz.ParseWordItemToExportFormat(words, lines);
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    return text;
}

// A word's characters and its syllables joined by "'".
QStringList Text(const HzToPinYin::Word& word)
{
    QString hanzi;
    QStringList syllables;
    for (const auto& unit : word) {
        hanzi += unit.hz;
        syllables << unit.py;
    }
    return {hanzi, syllables.join('\'')};
}

// Units a crafted library may hold besides hanzi: ones the import refuses
// or reads otherwise (letters, blanks, a line feed, comment marks, a zero,
// surrogate halves, the last units) and ones it keeps as they are.
const wl::HZ kOddUnits[] = {'a', ' ', '\n', '#', ';', 0, 0xD800, 0xDC00, 0xFFF0, 0x80, 0xE000, 0x3000, 0x4DB5};
const char* const kNames[] = {"a", "名字%d", "\r中", "一二三四五六七八九十甲乙丙丁戊己", "", "a\nb"};
const char* const kDefaultHeader = "名称=用户词库\n作者=Tessel拼音输入法\n编辑=1\n";

struct RandomLibrary {
    QRandomGenerator random;
    bool odd;

    wl::HZ Unit()
    {
        if (odd && random.bounded(6) == 0)
            return kOddUnits[random.bounded(int(std::size(kOddUnits)))];
        return wl::HZ(0x4E00 + random.bounded(0x200));
    }
    wl::tagSYLLABLE Code(int i)
    {
        // The first two always have a chain; the others may be anything.
        if (odd && i >= 2 && random.bounded(5) == 0)
            return wl::tagSYLLABLE{quint16(random.bounded(0x10000))};
        wl::tagSYLLABLE code = RandomSyllables(random, 1)[0];
        if (odd && random.bounded(4) == 0)
            code.code |= quint16(random.bounded(32) << 11);
        return code;
    }
    bool Fill(wl::WordLibBuffer& buffer, int words)
    {
        if (!NewLibrary(buffer, kNames[random.bounded(int(std::size(kNames)))],
                        kNames[random.bounded(int(std::size(kNames)))], random.bounded(3), 1 << 22))
            return false;
        for (int w = 0; w < words; ++w) {
            const int characters = 2 + random.bounded(odd && random.bounded(8) == 0 ? 31 : 3);
            // Now and then fewer, or more, syllables than characters.
            const int count = qBound(2, characters + (odd ? random.bounded(3) - 1 : -random.bounded(2)), 32);
            std::vector<wl::HZ> hz;
            std::vector<wl::tagSYLLABLE> codes;
            for (int i = 0; i < characters; ++i)
                hz.push_back(Unit());
            for (int i = 0; i < count; ++i)
                codes.push_back(Code(i));
            wl::WordLibPlacement::AddItem(buffer.lib(), buffer.size(), hz.data(), characters, codes.data(), count,
                                          random.bounded(0x80000));
        }
        auto* lib = buffer.lib();
        for (int p = 0; p < lib->page_count; p += 3)
            reinterpret_cast<uint32_t*>(lib->page(p)->data)[0] &= ~1u;
        return true;
    }
};

// Word lines as a user's text gives them: words of another library, the
// library's own words again, and lines the import refuses or skips.
QByteArray AddedLines(RandomLibrary& maker, const QString& dir, const QString& own)
{
    wl::WordLibBuffer other;
    if (!maker.Fill(other, 200) || !WriteAll(dir + "/other.uwl", WrittenBytes(other)))
        return QByteArray();
    QByteArray text;
    wl::WordLibHandler handler;
    int count = 0;
    for (const QString& library : {dir + "/other.uwl", own}) {
        if (!library.isEmpty() &&
            handler.ExportWordLibraryWithoutHeader(library.toStdString(), (dir + "/lines.txt").toStdString(), &count))
            text += ReadAll(dir + "/lines.txt");
    }
    text += "#注释\n;注释\n\n\r\n中国 zhong'guo\n中国 zhong'guo 99999999999\n中国\tzhong'guo\t5\n中 zhong 1\n";
    text += "ab a'b 1\n西安 xian 3\n" + QByteArray(4000, 'x') + "\n中国 zhong'guo 7 x\n中\0国 zhong'guo 1\n";
    return text;
}

// The rebuild the commands made before: the library's export with header,
// a line feed and the added lines, imported into a new library.
QByteArray ThroughText(const QString& previous, const QByteArray& header, const QString& target,
                       const QByteArray& added, bool dedup)
{
    const QString text = target + ".txt";
    wl::WordLibHandler handler;
    QByteArray head = header;
    if (!previous.isEmpty()) {
        int count = 0;
        if (!handler.ExportWordLibrary(previous.toStdString(), text.toStdString(), &count))
            return "<no export>";
        head = ReadAll(text) + "\n";
    }
    if (!WriteAll(text, head + added))
        return "<no text>";
    int ok = 0;
    int failed = 0;
    std::string log;
    if (!handler.CreateWordLibrary(target.toStdString(), text.toStdString(), &ok, &failed, log))
        return "<failed>";
    if (dedup) {
        wl::WordLibHandler again;
        again.RemoveDuplicateWordFromUwl(target.toStdString());
    }
    return QByteArray::number(failed) + ":" + ReadAll(target);
}

QByteArray InMemory(const QString& previous, const QString& target, const QByteArray& added, bool dedup)
{
    if (!previous.isEmpty() && !QFile::copy(previous, target))
        return "<no copy>";
    wl::LibraryRebuild rebuild(target.toStdString());
    if (rebuild.PreviousExists() && !rebuild.LoadPrevious())
        return "<no load>";
    if (!rebuild.StartFromPrevious())
        return "<failed>";
    rebuild.AddLines(std::string_view(added.constData(), size_t(added.size())));
    if (dedup)
        rebuild.RemoveDuplicates();
    if (!rebuild.Write())
        return "<failed>";
    return QByteArray::number(rebuild.Failed()) + ":" + ReadAll(target);
}

}  // namespace

class TestWlDifferential : public QObject {
    Q_OBJECT
private slots:
    void wordOnlyExport_data();
    void wordOnlyExport();
    void keptWords();
    void compactReading();
    void rebuildInMemory_data();
    void rebuildInMemory();
    void createInMemory();
    void appendToImported_data();
    void appendToImported();
};

void TestWlDifferential::wordOnlyExport_data()
{
    QTest::addColumn<int>("alphabet");
    QTest::addColumn<int>("words");
    QTest::newRow("plain characters, many repeats") << 6 << 400;
    QTest::newRow("with \"_\" and \",\"") << 8 << 300;
    QTest::newRow("with units below \"_\"") << kAlphabet.size() << 300;
}

void TestWlDifferential::wordOnlyExport()
{
    QFETCH(int, alphabet);
    QFETCH(int, words);
    TestEnv::requireIsolation();
    QTemporaryDir dir(TestEnv::tmpDir() + "/diff-XXXXXX");
    const HzToPinYin hz;
    for (quint32 seed = 1; seed <= 12; ++seed) {
        QRandomGenerator random(seed);
        wl::WordLibBuffer buffer;
        QVERIFY(NewLibrary(buffer, "a", "b", 1));
        for (int i = 0; i < words; ++i) {
            const QString word = RandomWord(random, alphabet);
            // Fewer syllables than characters now and then.
            Place(buffer, word, RandomSyllables(random, word.size() - random.bounded(2)), i);
        }
        // Some items cleared: neither way writes them.
        auto* lib = buffer.lib();
        for (int p = 0; p < lib->page_count; p += 3)
            reinterpret_cast<uint32_t*>(lib->page(p)->data)[0] &= ~1u;
        const QString library = dir.path() + QString("/lib%1.uwl").arg(seed);
        QVERIFY(WriteAll(library, WrittenBytes(buffer)));
        const QString out = dir.path() + "/only.txt";
        QVERIFY(hz.ConverUwlToWordOnlyTxt(library.toStdString(), out.toStdString()));
        QVERIFY(ReadAll(out).count('\n') > words / 2);
        QCOMPARE(QString::fromUtf8(ReadAll(out)), QString::fromUtf8(PlainWordOnly(hz, library)));
    }
}

// The append command's duplicate check: the compact list against the word
// map's way, with stored words and repeats among the new ones.
void TestWlDifferential::keptWords()
{
    const QStringList hanzi{"中国", "银行", "长城", "中国人"};
    const QStringList pinyin{"zhong'guo", "zhong'guoa", "yin'hang", "yin'han", "chang'cheng", "zhang'cheng", "z"};
    for (quint32 seed = 1; seed <= 30; ++seed) {
        QRandomGenerator random(seed);
        QMap<QString, QString> map;
        std::vector<std::pair<std::string, std::string>> stored;
        for (int i = random.bounded(6); i > 0; --i) {
            const QString h = hanzi[random.bounded(hanzi.size())];
            const QString p = pinyin[random.bounded(pinyin.size())];
            QString key = h;
            while (map.contains(key))
                key += '_';
            map.insert(key, p);
            stored.emplace_back(h.toStdString(), p.toStdString());
        }
        std::sort(stored.begin(), stored.end());
        HzToPinYin::WordList words;
        wl::CompactWords compact;
        for (int i = 12 + random.bounded(12); i > 0; --i) {
            const QString h = hanzi[random.bounded(hanzi.size())];
            const QString p = pinyin[random.bounded(pinyin.size())];
            HzToPinYin::Word word;
            const QStringList syllables = p.split('\'');
            for (int c = 0; c < h.size(); ++c)
                word.append({QString(h[c]), syllables.value(c)});
            words.append(word);
        }
        for (const HzToPinYin::Word& word : words) {
            const QStringList text = Text(word);
            compact.Add(text[0].toStdString(), text[1].toStdString());
        }
        const std::vector<bool> kept = compact.KeptWords(stored);
        QStringList fast;
        for (size_t i = 0; i < compact.Size(); ++i) {
            if (kept[i])
                fast << QString::fromStdString(std::string(compact.Hanzi(i)) + " " + std::string(compact.Pinyin(i)));
        }
        HzToPinYin::WordDuplicateRemoval(map, words);
        QStringList plain;
        for (const HzToPinYin::Word& word : words)
            plain << Text(word).join(' ');
        QCOMPARE(fast, plain);
    }
}

// Annotated lists read into the compact list (the create and append
// commands' way) against the word-by-word way: the same words, cut the same,
// and the same refused lines and messages.
void TestWlDifferential::compactReading()
{
    TestEnv::requireIsolation();
    // Plain characters, polyphones with and without a default, characters
    // without a reading, blanks of several kinds, letters, digits and others.
    const QStringList pieces{"中", "国", "人", "给", "提", "行", "长", "儯", "㐀", " ", "\u3000", "\t",
                             "hang", "zhong", "qv", "a", "1", "〇", "Z", "中国", "人民", "银行hang"};
    const QString path = TestEnv::tmpDir() + "/compact-source.txt";
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        QString source;
        for (int line = 0; line < 60; ++line) {
            // Mostly plain words, some of them longer than an added word may be.
            const bool plain = random.bounded(3) != 0;
            const int length = random.bounded(plain ? 40 : 6) + 1;
            for (int i = 0; i < length; ++i)
                source += pieces[random.bounded(plain ? 5 : pieces.size())];
            source += random.bounded(10) ? "\n" : "\r\n";
        }
        QVERIFY(WriteAll(path, source.toUtf8()));
        for (const int limit : {-1, HzToPinYin::kWordLengthLimit}) {
            HzToPinYin compactWay;
            wl::CompactWords compact;
            bool clean = false;
            compactWay.ReadCompactWords(path.toStdString(), limit, compact, &clean);
            HzToPinYin wordWay;
            HzToPinYin::WordList words;
            QCOMPARE(clean, wordWay.ProcessSourceFile(path, words));
            QCOMPARE(compactWay.ErrorLines(), wordWay.ErrorLines());
            QCOMPARE(compactWay.ErrorMessages(), wordWay.ErrorMessages());
            QCOMPARE(compact.Size(), size_t(words.size()));
            for (int i = 0; i < words.size(); ++i) {
                HzToPinYin::Word word = words[i];
                if (limit >= 0 && word.size() > limit)
                    word.erase(word.begin() + limit, word.end());
                const QStringList text = Text(word);
                QCOMPARE(QString::fromStdString(std::string(compact.Hanzi(i))), text[0]);
                QCOMPARE(QString::fromStdString(std::string(compact.Pinyin(i))), text[1]);
                word.erase(word.begin() + std::min(word.size(), int(HzToPinYin::kWrittenCharacters)), word.end());
                std::string line;
                compact.AppendWorkLine(i, HzToPinYin::kWrittenCharacters, 7, line);
                QCOMPARE(QString::fromStdString(line), Text(word).join("  ") + "  7\n");
            }
        }
    }
}

void TestWlDifferential::rebuildInMemory_data()
{
    QTest::addColumn<QString>("name");  // a user library gets more room
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("odd");
    QTest::addColumn<bool>("dedup");
    QTest::newRow("library and added words") << "lib.uwl" << true << false << false;
    QTest::newRow("user library") << "user.uwl" << true << false << false;
    QTest::newRow("odd units, codes and headers") << "lib.uwl" << true << true << false;
    QTest::newRow("duplicate removal") << "lib.uwl" << true << false << true;
    QTest::newRow("odd, duplicate removal") << "user.uwl" << true << true << true;
    QTest::newRow("no library yet") << "user.uwl" << false << true << true;
}

// Byte for byte the library the rebuild through text made, and the same
// count of refused lines.
void TestWlDifferential::rebuildInMemory()
{
    QFETCH(QString, name);
    QFETCH(bool, previous);
    QFETCH(bool, odd);
    QFETCH(bool, dedup);
    TestEnv::requireIsolation();
    QTemporaryDir dir(TestEnv::tmpDir() + "/rebuild-XXXXXX");
    QVERIFY(QDir().mkpath(dir.path() + "/text") && QDir().mkpath(dir.path() + "/memory"));
    for (quint32 seed = 1; seed <= 10; ++seed) {
        RandomLibrary maker{QRandomGenerator(seed), odd};
        const QString library = previous ? dir.path() + "/previous.uwl" : QString();
        if (previous) {
            wl::WordLibBuffer buffer;
            QVERIFY(maker.Fill(buffer, 600 + maker.random.bounded(600)));
            QVERIFY(WriteAll(library, WrittenBytes(buffer)));
        }
        const QByteArray added = AddedLines(maker, dir.path(), library);
        QVERIFY(!added.isEmpty());
        for (const char* sub : {"/text/", "/memory/"}) {
            QFile::remove(dir.path() + sub + name);
            QFile::remove(dir.path() + sub + name + ".bak");
        }
        const QByteArray expected = ThroughText(library, kDefaultHeader, dir.path() + "/text/" + name, added, dedup);
        QVERIFY2(expected.size() > 4096 || expected == "<failed>", expected.left(40).constData());
        QCOMPARE(InMemory(library, dir.path() + "/memory/" + name, added, dedup), expected);
    }
}

// A new library from the create command's header and lines.
void TestWlDifferential::createInMemory()
{
    TestEnv::requireIsolation();
    QTemporaryDir dir(TestEnv::tmpDir() + "/create-XXXXXX");
    for (quint32 seed = 1; seed <= 6; ++seed) {
        RandomLibrary maker{QRandomGenerator(seed), seed % 2 == 0};
        const QByteArray added = AddedLines(maker, dir.path(), QString());
        const QByteArray name = kNames[seed % std::size(kNames)];
        const QString target = dir.path() + QString("/new%1.uwl").arg(seed);
        const QByteArray expected = ThroughText(QString(), "名称=" + name + "\n作者=" + name + "\n编辑=1\n",
                                                target + ".text", added, false);
        wl::LibraryRebuild rebuild(target.toStdString());
        QByteArray made = "<failed>";
        if (rebuild.StartNew(name.toStdString(), name.toStdString())) {
            rebuild.AddLines(std::string_view(added.constData(), size_t(added.size())));
            QVERIFY(rebuild.Write());
            made = QByteArray::number(rebuild.Failed()) + ":" + ReadAll(target);
        }
        QCOMPARE(made, expected);
    }
}

enum class Defect { None, Tone, Cleared, PageTail, LengthFlag, Reserved, Editable, NameTail, WordCount, Longer };

// One change to a library the import made, as an older writer or a hand
// edit could leave it; the library stays loadable.
void Spoil(QByteArray& bytes, Defect defect)
{
    auto* lib = reinterpret_cast<wl::tagWORDLIB*>(bytes.data());
    auto* first = reinterpret_cast<wl::tagWORDITEM*>(lib->page(0)->data);
    // The page of the last word, which has room after its words.
    wl::tagPAGE* last = lib->page(lib->page_count - 1);
    switch (defect) {
    case Defect::None: break;
    case Defect::Tone: first->syllables()[1].code |= 2 << 11; break;
    case Defect::Cleared:
        first->setValid(0);
        lib->word_count -= 1;
        break;
    case Defect::PageTail: last->data[wl::WORDLIB_PAGE_DATA_LENGTH - 1] = 1; break;
    case Defect::LengthFlag: last->length_flag |= 1u << 31; break;
    case Defect::Reserved: lib->reserved[100] = 1; break;
    case Defect::Editable: lib->editable = 2; break;
    case Defect::NameTail: lib->name[wl::WORDLIB_NAME_UNITS - 1] = 0x4E2D; break;
    case Defect::WordCount: lib->word_count += 1; break;
    case Defect::Longer: bytes += QByteArray(wl::WORDLIB_PAGE_SIZE + 7, '\x5a'); break;
    }
}

void TestWlDifferential::appendToImported_data()
{
    QTest::addColumn<int>("defect");
    QTest::addColumn<bool>("asImported");  // taken as it is
    QTest::newRow("as the import made it") << int(Defect::None) << true;
    QTest::newRow("longer file") << int(Defect::Longer) << true;
    QTest::newRow("a tone") << int(Defect::Tone) << false;
    QTest::newRow("a cleared word") << int(Defect::Cleared) << false;
    QTest::newRow("bytes after a page's words") << int(Defect::PageTail) << false;
    QTest::newRow("a length flag") << int(Defect::LengthFlag) << false;
    QTest::newRow("reserved header bytes") << int(Defect::Reserved) << false;
    QTest::newRow("editable 2") << int(Defect::Editable) << false;
    QTest::newRow("name field past its end") << int(Defect::NameTail) << false;
    QTest::newRow("word count") << int(Defect::WordCount) << false;
}

// A library the import made takes added words without being rebuilt, and a
// library that differs from that in any byte is rebuilt: either way the
// same bytes as the rebuild through text.
void TestWlDifferential::appendToImported()
{
    QFETCH(int, defect);
    QFETCH(bool, asImported);
    TestEnv::requireIsolation();
    QTemporaryDir dir(TestEnv::tmpDir() + "/imported-XXXXXX");
    QVERIFY(QDir().mkpath(dir.path() + "/text") && QDir().mkpath(dir.path() + "/memory"));
    for (quint32 seed = 1; seed <= 6; ++seed) {
        RandomLibrary maker{QRandomGenerator(seed), false};
        wl::WordLibBuffer buffer;
        QVERIFY(maker.Fill(buffer, 600 + maker.random.bounded(600)));
        // A header the text way can carry.
        for (wl::HZ* field : {buffer.lib()->name, buffer.lib()->author}) {
            std::fill(field, field + wl::WORDLIB_NAME_UNITS, wl::HZ(0));
            field[0] = 0x8BCD;
            field[1] = 0x5E93;
        }
        const QString raw = dir.path() + "/raw.uwl";
        const QString library = dir.path() + "/previous.uwl";
        QVERIFY(WriteAll(raw, WrittenBytes(buffer)));
        QVERIFY(!ThroughText(raw, QByteArray(), library, QByteArray(), false).startsWith("<"));
        QByteArray bytes = ReadAll(library);
        Spoil(bytes, Defect(defect));
        QVERIFY(WriteAll(library, bytes));
        wl::WordLibBuffer loaded;
        QVERIFY(loaded.load(library.toStdString(), 0));
        QCOMPARE(wl::ImportedLayout::Matches(loaded.lib()), asImported);

        const QByteArray added = AddedLines(maker, dir.path(), library);
        for (const char* sub : {"/text/", "/memory/"})
            QFile::remove(dir.path() + sub + "lib.uwl");
        const QByteArray expected = ThroughText(library, QByteArray(), dir.path() + "/text/lib.uwl", added, false);
        QVERIFY2(expected.size() > 4096, expected.left(40).constData());
        QCOMPARE(InMemory(library, dir.path() + "/memory/lib.uwl", added, false), expected);
    }
}

QTEST_APPLESS_MAIN(TestWlDifferential)
#include "tst_wldifferential.moc"
