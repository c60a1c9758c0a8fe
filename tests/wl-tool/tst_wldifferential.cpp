// The fast ways of the text commands against the plain algorithms, on random
// libraries and word lists: the word-only export without the word map, the
// duplicate check of the append command over a compact list, and the
// reading of an annotated list straight into that list.
#include "compactwords.h"
#include "hztopinyin.h"
#include "testenv.h"
#include "wltestutil.h"
#include "wordlibhandler.h"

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

}  // namespace

class TestWlDifferential : public QObject {
    Q_OBJECT
private slots:
    void wordOnlyExport_data();
    void wordOnlyExport();
    void keptWords();
    void compactReading();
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
            compact.Add(text[0].toStdString(), text[1].toStdString(), 0, 0);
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
                compact.AppendWorkLine(i, 7, line);
                QCOMPARE(QString::fromStdString(line), Text(word).join("  ") + "  7\n");
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestWlDifferential)
#include "tst_wldifferential.moc"
