// Merging libraries and removing duplicate words, checked byte for byte
// against libraries built by the independent writer.
#include "testenv.h"
#include "wltestutil.h"
#include "wordlibhandler.h"

#include <QJsonArray>
#include <QtTest>

#include <cstring>

using namespace wltest;

namespace {

// A syllable code with a tone bit, for words whose first syllables differ
// only in their tone.
int Toned(const char* syllable, int toneBit)
{
    const std::vector<wl::tagSYLLABLE> codes = Codes((std::string(syllable) + "'a").c_str());
    return codes[0].code | (toneBit << 11);
}

// One word for PyBuild; a QJsonValue, so that a braced list of one word is a
// list and not a copy of that word.
QJsonValue W(const QString& word, const QString& pinyin, int frequency)
{
    return QJsonArray{word, pinyin, frequency};
}

// Offset in the file of item `index` of page `page`.
int ItemAt(const QByteArray& bytes, int page, int index)
{
    int at = 3072 + 1024 * page + 16;
    for (int i = 0; i < index; ++i) {
        quint32 head;
        std::memcpy(&head, bytes.constData() + at, 4);
        at += 4 + 2 * (((head >> 1) & 0x3F) + ((head >> 7) & 0x3F));
    }
    return at;
}

// Clears the valid bit of an item and takes it out of the word count, as a
// deletion by the input engine leaves it.
void ClearValid(QByteArray& bytes, int page, int index)
{
    bytes[ItemAt(bytes, page, index)] = char(bytes[ItemAt(bytes, page, index)] & ~1);
    qint32 count;
    std::memcpy(&count, bytes.constData() + 68, 4);
    --count;
    bytes.replace(68, 4, QByteArray(reinterpret_cast<const char*>(&count), 4));
}

}  // namespace

class TestWlRebuild : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mergeFoldsAndAdds();
    void mergeIntoItself();
    void mergeWritesTheLastFile();
    void mergeEqualByLookup();
    void mergeFailureWritesNothing_data();
    void mergeFailureWritesNothing();
    void removeDuplicates();
    void removeDuplicatesOfEmptyLibraries();
    void removeDuplicatesFailure();
    void manyPages();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::string spath(const QString& name) const { return path(name).toStdString(); }
    QTemporaryDir* m_dir = nullptr;
};

void TestWlRebuild::init()
{
    TestEnv::requireIsolation();
    m_dir = new QTemporaryDir(TestEnv::tmpDir() + "/rebuild-XXXXXX");
}

void TestWlRebuild::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestWlRebuild::mergeFoldsAndAdds()
{
    QByteArray a = PyBuild("甲", "作者甲", 1,
                           {W("中国", "zhong'guo", 100), W("你好", "ni'hao", 5), W("西安", "xi'an", 7)});
    ClearValid(a, 2, 0);  // 西安, deleted in a
    QByteArray b = PyBuild("乙", "作者乙", 0,
                           {W("中国", "zhong'guo", 50), W("你好", "ni'hao", 900), W("西安", "xi'an", 1),
                            W("长城", "chang'cheng", 3), W("女儿", "nv'er", 4)});
    ClearValid(b, 3, 0);  // 长城, deleted in b
    QVERIFY(WriteAll(path("a.uwl"), a));
    QVERIFY(WriteAll(path("b.uwl"), b));

    wl::WordLibHandler handler;
    std::vector<std::string> files{spath("a.uwl"), spath("b.uwl")};
    QCOMPARE(handler.MergeWordlib(files), 1);
    // a's header; higher frequencies win; deleted words of either side are
    // words again.
    QCOMPARE(ReadAll(path("b.uwl")),
             PyBuild("甲", "作者甲", 1,
                     {W("中国", "zhong'guo", 100), W("你好", "ni'hao", 900), W("西安", "xi'an", 7),
                      W("长城", "chang'cheng", 3), W("女儿", "nv'er", 4)}));
    QCOMPARE(ReadAll(path("a.uwl")), a);
}

void TestWlRebuild::mergeIntoItself()
{
    const QByteArray a = PyBuild("a", "b", 1, {W("中国", "zhong'guo", 1), W("中国", "zhong'guo", 9),
                                               W("你好", "ni'hao", 3)});
    QVERIFY(WriteAll(path("a.uwl"), a));
    wl::WordLibHandler handler;
    std::vector<std::string> files{spath("a.uwl"), spath("a.uwl")};
    QCOMPARE(handler.MergeWordlib(files), 1);
    // Both copies of 中国 fold into the first one found, which takes 9.
    QCOMPARE(ReadAll(path("a.uwl")), PyBuild("a", "b", 1, {W("中国", "zhong'guo", 9), W("中国", "zhong'guo", 9),
                                                           W("你好", "ni'hao", 3)}));
}

void TestWlRebuild::mergeWritesTheLastFile()
{
    const QByteArray a = PyBuild("a", "x", 1, {W("中国", "zhong'guo", 1)});
    const QByteArray b = PyBuild("b", "y", 1, {W("你好", "ni'hao", 2)});
    const QByteArray c = PyBuild("c", "z", 1, {W("西安", "xi'an", 3)});
    QVERIFY(WriteAll(path("a.uwl"), a) && WriteAll(path("b.uwl"), b) && WriteAll(path("c.uwl"), c));
    wl::WordLibHandler handler;
    std::vector<std::string> files{spath("a.uwl"), spath("b.uwl"), spath("c.uwl")};
    QCOMPARE(handler.MergeWordlib(files), 1);
    QCOMPARE(ReadAll(path("c.uwl")),
             PyBuild("a", "x", 1, {W("中国", "zhong'guo", 1), W("你好", "ni'hao", 2), W("西安", "xi'an", 3)}));
    QCOMPARE(ReadAll(path("a.uwl")), a);
    QCOMPARE(ReadAll(path("b.uwl")), b);
}

void TestWlRebuild::mergeEqualByLookup()
{
    // A lookup matches the first syllable with its tone and only the
    // initial of the second: yin'heng folds into yin'hang, a toned 中 does
    // not fold into a plain one.
    QJsonArray toned{Toned("zhong", 1), Codes("guo")[0].code};
    QVERIFY(WriteAll(path("a.uwl"), PyBuild("a", "b", 1, {W("银行", "yin'hang", 10), W("中国", "zhong'guo", 10)})));
    QVERIFY(WriteAll(path("b.uwl"), PyBuild("a", "b", 1, {W("银行", "yin'heng", 50), QJsonArray{"中国", toned, 20}})));
    wl::WordLibHandler handler;
    std::vector<std::string> files{spath("a.uwl"), spath("b.uwl")};
    QCOMPARE(handler.MergeWordlib(files), 1);
    QCOMPARE(ReadAll(path("b.uwl")), PyBuild("a", "b", 1, {W("银行", "yin'hang", 50), W("中国", "zhong'guo", 10),
                                                           QJsonArray{"中国", toned, 20}}));
}

void TestWlRebuild::mergeFailureWritesNothing_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("word of ascii letters") << PyBuild("a", "b", 1, {W("中国", "zhong'guo", 1), W("ab", "a'b", 1)});
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not a library") << QByteArray(4096, 'x');
    QByteArray damaged = PyBuild("a", "b", 1, {W("中国", "zhong'guo", 1)});
    damaged[72] = 9;  // page count beyond the file
    QTest::newRow("damaged") << damaged;
}

void TestWlRebuild::mergeFailureWritesNothing()
{
    QFETCH(QByteArray, second);
    const QByteArray first = PyBuild("a", "b", 1, {W("你好", "ni'hao", 1)});
    QVERIFY(WriteAll(path("a.uwl"), first));
    if (!second.isNull())
        QVERIFY(WriteAll(path("b.uwl"), second));
    const QByteArray third = PyBuild("c", "d", 1, {W("西安", "xi'an", 1)});
    QVERIFY(WriteAll(path("c.uwl"), third));
    wl::WordLibHandler handler;
    std::vector<std::string> files{spath("a.uwl"), spath("b.uwl"), spath("c.uwl")};
    QCOMPARE(handler.MergeWordlib(files), 0);
    QCOMPARE(ReadAll(path("c.uwl")), third);
    QCOMPARE(ReadAll(path("a.uwl")), first);
    std::vector<std::string> one{spath("a.uwl")};
    QCOMPARE(handler.MergeWordlib(one), 0);
}

void TestWlRebuild::removeDuplicates()
{
    QJsonArray toned{Toned("zhong", 4), Codes("guo")[0].code};
    QByteArray source = PyBuild("名字", "作者", 0,
                                {W("中国", "zhong'guo", 10), W("中国", "zhong'guo", 50), QJsonArray{"中国", toned, 70},
                                 W("银行", "yin'hang", 10), W("银行", "yin'heng", 40), W("西安", "xi'an", 3),
                                 W("西安", "xi'an", 4)});
    ClearValid(source, 2, 0);  // the first 西安
    source[80] = 7;            // the creation mark travels with the header
    QVERIFY(WriteAll(path("d.uwl"), source));
    wl::WordLibHandler handler;
    QCOMPARE(handler.RemoveDuplicateWordFromUwl(spath("d.uwl")), 1);
    // Same characters, initials and finals: the later item goes, the
    // earlier frequency stays. yin'heng is a different word by that test
    // but the same by the lookup, so it only raises yin'hang's frequency.
    // The deleted 西安 is recorded first and comes back as a word.
    QByteArray expected = PyBuild("名字", "作者", 0,
                                  {W("中国", "zhong'guo", 10), W("银行", "yin'hang", 40), W("西安", "xi'an", 3)});
    expected[80] = 7;
    QCOMPARE(ReadAll(path("d.uwl")), expected);
}

void TestWlRebuild::removeDuplicatesOfEmptyLibraries()
{
    QVERIFY(RunPy({"empty", path("e.uwl"), "空", "某", "1"}).ok);
    wl::WordLibHandler handler;
    QCOMPARE(handler.RemoveDuplicateWordFromUwl(spath("e.uwl")), 1);
    QCOMPARE(ReadAll(path("e.uwl")), PyBuild("空", "某", 1, {}));
    QCOMPARE(ReadAll(path("e.uwl")).size(), 3072);
}

void TestWlRebuild::removeDuplicatesFailure()
{
    const QByteArray small = PyBuild("空", "某", 1, {});
    QVERIFY(WriteAll(path("s.uwl"), small));
    const QByteArray ascii = PyBuild("a", "b", 1, {W("中国", "zhong'guo", 1), W("ab", "a'b", 1)});
    QVERIFY(WriteAll(path("ascii.uwl"), ascii));
    wl::WordLibHandler handler;
    QCOMPARE(handler.RemoveDuplicateWordFromUwl(spath("s.uwl")), 0);
    QCOMPARE(ReadAll(path("s.uwl")), small);
    QCOMPARE(handler.RemoveDuplicateWordFromUwl(spath("ascii.uwl")), 0);
    QCOMPARE(ReadAll(path("ascii.uwl")), ascii);
    QCOMPARE(handler.RemoveDuplicateWordFromUwl(spath("none.uwl")), 0);
    QVERIFY(!QFile::exists(path("none.uwl")));
}

void TestWlRebuild::manyPages()
{
    // Chains over several pages, interleaved, with every word twice.
    QJsonArray words;
    QJsonArray once;
    const char* pinyin[] = {"zhong'guo", "ni'hao", "xi'an", "chang'cheng"};
    const char* hanzi[] = {"中国", "你好", "西安", "长城"};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 400; ++i) {
            const QString word = QString(hanzi[i % 4]) + QString(QChar(0x4E00 + i / 4)) + QString(QChar(0x4E00 + i % 7));
            const QJsonArray item{word, QString(pinyin[i % 4]) + "'yi'yi", i};
            words.append(item);
            if (round == 0)
                once.append(item);
        }
    }
    QVERIFY(WriteAll(path("m.uwl"), PyBuild("a", "b", 1, words)));
    QVERIFY(WriteAll(path("n.uwl"), PyBuild("a", "b", 1, once)));
    wl::WordLibHandler handler;
    QCOMPARE(handler.RemoveDuplicateWordFromUwl(spath("m.uwl")), 1);
    QCOMPARE(ReadAll(path("m.uwl")), PyBuild("a", "b", 1, once));
    std::vector<std::string> files{spath("n.uwl"), spath("m.uwl")};
    QCOMPARE(handler.MergeWordlib(files), 1);
    QCOMPARE(ReadAll(path("m.uwl")), PyBuild("a", "b", 1, once));
}

QTEST_APPLESS_MAIN(TestWlRebuild)
#include "tst_wlrebuild.moc"
