// Checks the two hanzi reading tables as the word-library tool gets them:
// ":/file_des" (all readings of a character) and ":/dy_default" (the reading
// a polyphone gets when a word list leaves it unannotated).

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QtTest>

namespace {

// One loaded resource: the raw bytes for the byte-level checks in lineForm, the matched code
// points in file order, their reading text, and problems gathered instead of stopping at the first
// one.
struct Table {
    QByteArray bytes;
    QList<uint> order;            // code points in file order
    QMap<uint, QString> readings; // code point -> text between the parentheses
    QStringList problems;
};

// Accepts exactly four upper-case hex digits, two spaces, and one or more comma-separated
// syllables of a-z and ^ in parentheses. "884C  (xing,hang,heng)" captures 884C and
// xing,hang,heng. A five-digit code, lower-case hex or a space after a comma does not match.
const QRegularExpression &rowPattern()
{
    static const QRegularExpression re(QStringLiteral("^([0-9A-F]{4})  \\(([a-z^]+(?:,[a-z^]+)*)\\)$"));
    return re;
}

Table loadTable(const QString &resource)
{
    Table t;
    QFile f(resource);
    // An unopenable resource yields one problem and an empty order, so lineForm fails on both
    // counts.
    if (!f.open(QIODevice::ReadOnly)) {
        t.problems << QStringLiteral("cannot open ") + resource;
        return t;
    }
    t.bytes = f.readAll();
    const QList<QByteArray> lines = t.bytes.split('\n');
    // split() leaves one empty piece after the final LF
    for (int i = 0; i + 1 < lines.size(); ++i) {
        // Latin-1 maps each byte to one character, so a non-ASCII byte can never match the pattern
        // and its line is reported as malformed.
        const QString line = QString::fromLatin1(lines.at(i));
        const QRegularExpressionMatch m = rowPattern().match(line);
        if (!m.hasMatch()) {
            t.problems << QStringLiteral("line %1 malformed: %2").arg(i + 1).arg(line);
            continue;
        }
        const uint code = m.captured(1).toUInt(nullptr, 16);
        // The order must be strictly ascending, so a repeated code point is reported too. The row
        // is still recorded below.
        if (!t.order.isEmpty() && code <= t.order.last())
            t.problems << QStringLiteral("line %1 not in ascending order: %2").arg(i + 1).arg(line);
        // The length is measured on the raw bytes, before the Latin-1 conversion.
        if (lines.at(i).size() > 99)
            t.problems << QStringLiteral("line %1 longer than 99 bytes").arg(i + 1);
        const QStringList syllables = m.captured(2).split(QLatin1Char(','));
        // A repeated syllable shrinks the set: le,le gives one element for two entries.
        if (QSet<QString>(syllables.begin(), syllables.end()).size() != syllables.size())
            t.problems << QStringLiteral("line %1 repeats a syllable: %2").arg(i + 1).arg(line);
        // Only matching rows reach this point, so order and readings never hold malformed lines.
        t.order << code;
        t.readings.insert(code, m.captured(2));
    }
    return t;
}

const Table &readingTable()
{
    // Loaded once per process on first use, then shared by every test that reads the readings
    // resource.
    static const Table t = loadTable(QStringLiteral(":/file_des"));
    return t;
}

const Table &defaultTable()
{
    // Loaded once per process on first use, then shared by every test that reads the defaults
    // resource.
    static const Table t = loadTable(QStringLiteral(":/dy_default"));
    return t;
}

QStringList syllablesOf(const Table &t, uint code)
{
    // A code point missing from the table gives an empty value, which SkipEmptyParts turns into an
    // empty list.
    return t.readings.value(code).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Syllables a character may be read as: the rows of the syllable table
// without the bare initials, the j/q/x/y+v spellings and the fuzzy-only rows.
QSet<QString> storableReadings()
{
    const QString rows = QStringLiteral(
        "a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu "
        "ca cai can cang cao ce cen ceng cha chai chan chang chao che chen cheng chi chong chou "
        "chu chua chuai chuan chuang chui chun chuo ci cong cou cu cuan cui cun cuo "
        "da dai dan dang dao de dei den deng di dia dian diao die ding diu dong dou du duan dui "
        "dun duo e ei en eng er fa fan fang fei fen feng fiao fo fou fu ga gai gan gang gao ge "
        "gei gen geng gong gou gu gua guai guan guang gui gun guo ha hai han hang hao he hei hen "
        "heng hong hou hu hua huai huan huang hui hun huo ji jia jian jiang jiao jie jin jing "
        "jiong jiu ju juan jue jun ka kai kan kang kao ke kei ken keng kong kou ku kua kuai kuan "
        "kuang kui kun kuo la lai lan lang lao le lei leng li lia lian liang liao lie lin ling "
        "liu lo long lou lu luan lue lun luo lv ma mai man mang mao me mei men meng mi mian miao "
        "mie min ming miu mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie "
        "nin ning niu nong nou nu nuan nue nun nuo nv o ou pa pai pan pang pao pei pen peng pi "
        "pian piao pie pin ping po pou pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan "
        "que qun ran rang rao re ren reng ri rong rou ru ruan rui run ruo sa sai san sang sao se "
        "sen seng sha shai shan shang shao she shei shen sheng shi shou shu shua shuai shuan "
        "shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao te tei teng ti "
        "tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi "
        "xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin "
        "ying yo yong you yu yuan yue yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang "
        "zhao zhe zhei zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi "
        "zong zou zu zuan zui zun zuo");
    // Each piece of the literal ends in a space except the last, so splitting on single spaces
    // yields only words, with no empty entry.
    const QStringList list = rows.split(QLatin1Char(' '));
    return QSet<QString>(list.begin(), list.end());
}

uint codeOf(const QString &hanzi)
{
    // Only the first UTF-16 unit is taken. For BMP characters such as 中 (0x4E2D), that unit is the
    // whole code point.
    return hanzi.at(0).unicode();
}

} // namespace

// This class is declared in this file, which is why the moc output is included at its end.
class TestPinyinTables : public QObject
{
    Q_OBJECT

private slots:
    void lineForm_data();
    void lineForm();
    void readingTableCoverage();
    void syllablesAreStorable_data();
    void syllablesAreStorable();
    void listedReadingRows_data();
    void listedReadingRows();
    void listedDefaultRows_data();
    void listedDefaultRows();
    void defaultsMatchReadingTable();
    void exampleCharactersReadAlone_data();
    void exampleCharactersReadAlone();
    void polyphonesOfExamples();
};

void TestPinyinTables::lineForm_data()
{
    QTest::addColumn<QString>("resource");
    QTest::newRow("readings") << QStringLiteral(":/file_des");
    QTest::newRow("defaults") << QStringLiteral(":/dy_default");
}

void TestPinyinTables::lineForm()
{
    QFETCH(QString, resource);
    const Table t = loadTable(resource);
    // Runs for both resources. Only the first five problems go into the failure message.
    QVERIFY2(t.problems.isEmpty(), qPrintable(t.problems.mid(0, 5).join(QLatin1Char('\n'))));
    QVERIFY(!t.order.isEmpty());
    // These checks work on the raw bytes. A leading BOM, CR line ends, a missing final LF or any
    // byte of 0x80 and above each fail.
    QVERIFY2(!t.bytes.startsWith("\xEF\xBB\xBF"), "byte-order mark");
    QVERIFY2(!t.bytes.contains('\r'), "CR in line ends");
    QVERIFY2(t.bytes.endsWith('\n'), "last line without LF");
    for (char c : t.bytes)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "non-ASCII byte");
}

void TestPinyinTables::readingTableCoverage()
{
    const Table &t = readingTable();
    // 20378 rows: every code point from 0x4E00 to 0x9FA5 (20902 of them) except 525, plus 0x3007.
    QCOMPARE(t.order.size(), 20378);
    QVERIFY(t.readings.contains(0x3007));
    QMap<int, int> byCount;
    for (uint code : t.order) {
        QVERIFY2(code == 0x3007 || (code >= 0x4E00 && code <= 0x9FA5),
                 qPrintable(QString::number(code, 16)));
        QVERIFY2(code < 0x3400 || code > 0x4DB5, qPrintable(QString::number(code, 16)));
        ++byCount[syllablesOf(t, code).size()];
    }
    // Rows are counted by their number of readings. The counts add up to 20378, and no character
    // has more than six.
    const QMap<int, int> expected{{1, 19127}, {2, 1151}, {3, 89}, {4, 7}, {5, 1}, {6, 3}};
    QCOMPARE(byCount, expected);
}

void TestPinyinTables::syllablesAreStorable_data()
{
    // Reuses both resource rows, so the defaults are held to the same syllable set as the
    // readings.
    lineForm_data();
}

// Every reading must be a syllable the library can store; the only exception
// is ê ("e^") in the three rows that carry it.
void TestPinyinTables::syllablesAreStorable()
{
    QFETCH(QString, resource);
    const Table t = loadTable(resource);
    const QSet<QString> storable = storableReadings();
    // Only these three code points may carry e^. Every other syllable must be in storableReadings.
    const QSet<uint> withE{0x6B38, 0x8A92, 0x8BF6};
    for (uint code : t.order) {
        for (const QString &s : syllablesOf(t, code)) {
            if (s == QLatin1String("e^")) {
                QVERIFY2(withE.contains(code), qPrintable(QString::number(code, 16)));
                continue;
            }
            QVERIFY2(storable.contains(s), qPrintable(QString::number(code, 16) + QLatin1Char(' ') + s));
        }
    }
}

void TestPinyinTables::listedReadingRows_data()
{
    QTest::addColumn<QString>("line");
    // Each row is its own test name and is parsed with the table's pattern, so a malformed row
    // fails at hasMatch instead of comparing nothing.
    const char *rows[] = {
        "4E2D  (zhong)",        "884C  (xing,hang,heng)", "7EFF  (lv,lu)",
        "5973  (nv,ru)",        "4E50  (le,yue)",         "3007  (ling)",
        "6B38  (e^,ai)",        "8A92  (e^)",             "8BF6  (ei,ai,e^)",
        "8457  (zhu,zhe,zhao,zi,zhuo)", "7ED9  (ji,gei)",
    };
    for (const char *row : rows)
        QTest::newRow(row) << QString::fromLatin1(row);
}

void TestPinyinTables::listedReadingRows()
{
    QFETCH(QString, line);
    const QRegularExpressionMatch m = rowPattern().match(line);
    QVERIFY(m.hasMatch());
    const uint code = m.captured(1).toUInt(nullptr, 16);
    // The whole reading text is compared, so syllable order matters: 884C must list xing before
    // hang and heng.
    QCOMPARE(readingTable().readings.value(code), m.captured(2));
}

void TestPinyinTables::listedDefaultRows_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("present");
    const char *rows[] = {"7ED9  (gei,ji)",  "8C01  (shui,shei)", "8FD9  (zhe,zhei)",
                          "90A3  (na,nei)",  "4FE9  (lia,liang)", "63D0  (ti,di,shi)"};
    for (const char *row : rows)
        QTest::newRow(row) << QString::fromLatin1(row) << true;
    // Polyphones too evenly used to guess: no default, the user annotates them.
    QTest::newRow("884C none") << QStringLiteral("884C  (x)") << false;
    QTest::newRow("4E50 none") << QStringLiteral("4E50  (x)") << false;
    QTest::newRow("8457 none") << QStringLiteral("8457  (x)") << false;
}

void TestPinyinTables::listedDefaultRows()
{
    QFETCH(QString, line);
    QFETCH(bool, present);
    const QRegularExpressionMatch m = rowPattern().match(line);
    QVERIFY(m.hasMatch());
    const uint code = m.captured(1).toUInt(nullptr, 16);
    // Presence is checked first. The text is compared only for rows expected to be there.
    QCOMPARE(defaultTable().readings.contains(code), present);
    if (present)
        QCOMPARE(defaultTable().readings.value(code), m.captured(2));
}

// A default line names the same readings as the character's reading line,
// only possibly in another order (提 alone adds one).
void TestPinyinTables::defaultsMatchReadingTable()
{
    const Table &d = defaultTable();
    const Table &r = readingTable();
    // 408 defaults, each for a character the reading table lists with two to four readings.
    QCOMPARE(d.order.size(), 408);
    int otherFirst = 0;
    for (uint code : d.order) {
        QVERIFY2(r.readings.contains(code), qPrintable(QString::number(code, 16)));
        QStringList def = syllablesOf(d, code);
        const QStringList all = syllablesOf(r, code);
        QVERIFY2(all.size() >= 2 && all.size() <= 4, qPrintable(QString::number(code, 16)));
        // Counted before any change to def. 27 defaults put a different syllable first, as 7ED9
        // does with gei before ji.
        if (def.first() != all.first())
            ++otherFirst;
        // 63D0's default row lists ti,di,shi, one more reading than its reading row. Removing shi
        // lets the sorted lists compare equal.
        if (code == 0x63D0)
            def.removeAll(QStringLiteral("shi"));
        // Sorting both sides compares the sets of readings and ignores which one comes first.
        def.sort();
        QStringList sorted = all;
        sorted.sort();
        QCOMPARE(def, sorted);
    }
    QCOMPARE(otherFirst, 27);
}

void TestPinyinTables::exampleCharactersReadAlone_data()
{
    QTest::addColumn<QString>("hanzi");
    QTest::addColumn<QString>("reading");
    // The row names are the characters themselves, written in UTF-8.
    const char *rows[][2] = {
        {"中", "zhong"}, {"国", "guo"}, {"银", "yin"},   {"西", "xi"},   {"安", "an"},
        {"你", "ni"},    {"好", "hao"}, {"人", "ren"},   {"民", "min"},  {"华", "hua"},
        {"快", "kuai"},  {"每", "mei"}, {"一", "yi"},    {"天", "tian"}, {"精", "jing"},
        {"打", "da"},    {"采", "cai"}, {"神", "shen"},  {"出", "chu"},  {"鬼", "gui"},
        {"〇", "ling"},
    };
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1]);
}

// Characters of the tool's own examples (你好, 中国人民, 银行hang, 西安,
// 快乐le每一天, 没mei精打采) need no annotation.
void TestPinyinTables::exampleCharactersReadAlone()
{
    QFETCH(QString, hanzi);
    QFETCH(QString, reading);
    // The full reading text must equal one syllable, so each of these characters has a single
    // reading. 〇 (0x3007) is the only one outside the main range.
    QCOMPARE(readingTable().readings.value(codeOf(hanzi)), reading);
}

void TestPinyinTables::polyphonesOfExamples()
{
    const QStringList mei = syllablesOf(readingTable(), codeOf(QStringLiteral("没")));
    // 没 must offer both mei and mo.
    QVERIFY(mei.contains(QStringLiteral("mei")));
    QVERIFY(mei.contains(QStringLiteral("mo")));
    // 给 reads ji first in the reading table but gei by default.
    QCOMPARE(syllablesOf(readingTable(), codeOf(QStringLiteral("给"))).first(), QStringLiteral("ji"));
    QCOMPARE(syllablesOf(defaultTable(), codeOf(QStringLiteral("给"))).first(), QStringLiteral("gei"));
    // 0x3400 and 0x4DB5 are the ends of the range that readingTableCoverage also rejects; neither
    // may have a row.
    QVERIFY(!readingTable().readings.contains(0x3400));
    QVERIFY(!readingTable().readings.contains(0x4DB5));
}

// No QApplication is created. The ":/" resources must be built into the test binary for loadTable
// to open them.
QTEST_APPLESS_MAIN(TestPinyinTables)
#include "tst_pinyintables.moc"
