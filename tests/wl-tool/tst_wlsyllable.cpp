/*
 * Checks the syllable handler of the word-library tool: its table of pinyin rows, the turning of a
 * syllable code back into text, the legality check on a pinyin string, the forward and reverse
 * parses and the comparison of syllable runs. Helpers in the anonymous namespace turn a parse into
 * one readable string, so each case compares text instead of codes, and both parse helpers spell
 * failure as "-". The last case checks that the parse taken for apostrophe-separated pinyin gives
 * the same answer as combining the two searching parses. Each slot builds its own handler or calls
 * static members, so no state is shared between cases.
 */
#include "syllablehandler.h"

#include <QtTest>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

using namespace wl;

namespace {

// Writes each code's text without its tone, joins them with apostrophes and appends "(n)" when the
// code carries tone bits; e.g. xi with tone 1 and an with tone 4 give "xi(1)'an(4)", as the tones
// row of parse_data expects.
std::string Join(const tagSYLLABLE* codes, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += '\'';
        text += SyllableHandler::SyllableText(codes[i].withoutTone(), 0);
        if (codes[i].tone())
            text += "(" + std::to_string(codes[i].tone()) + ")";
    }
    return text;
}

std::string Parse(const char* pinyin)
{
    tagSYLLABLE codes[WORDLIB_MAX_COUNT];
    // Zero codes means the string was refused, which is rendered as "-".
    const int n = SyllableHandler::ParsePinYinStringReverse(pinyin, codes, 256, 0, 0);
    return n ? Join(codes, n) : std::string("-");
}

// What the two searching parses decide together, for comparison with the
// shortcut taken for pinyin separated at every syllable.
std::string ParseBySearch(const char* pinyin)
{
    // Illegal pinyin fails before either parse runs, so it matches the refusal that Parse reports.
    if (!SyllableHandler::IsLegalPinYin(pinyin))
        return "-";
    tagSYLLABLE back[WORDLIB_MAX_COUNT];
    tagSYLLABLE forward[WORDLIB_MAX_COUNT];
    const int b = SyllableHandler::ProcessParseReverse(pinyin, back, 256, 0);
    const int f = SyllableHandler::ProcessParse(pinyin, forward, 256, 0);
    if (b == 0)
        return "-";
    // The parse with fewer syllables wins and a tie goes to the reverse parse; when the forward
    // parse has fewer but found none, the result is "-".
    if (b > f)
        return f ? Join(forward, f) : std::string("-");
    // The reverse parse stores the last syllable first (see reverseParseOrder), so the codes are
    // flipped before joining.
    std::reverse(back, back + b);
    return Join(back, b);
}

}  // namespace

class TestWlSyllable : public QObject {
    Q_OBJECT
private slots:
    void table();
    void tellingRows();
    void syllableString_data();
    void syllableString();
    void legalPinyin_data();
    void legalPinyin();
    void parse_data();
    void parse();
    void reverseParseOrder();
    void longRunsRefused();
    void craftedPinyinParsesAtOnce();
    void compareLooksAtFirstSyllableOnly();
    void separatedPinyinAsTheSearchFindsIt();
};

void TestWlSyllable::table()
{
    SyllableHandler handler;
    QCOMPARE(handler.GetSyllableMapCount(), 460);
    int unmarked = 0;
    for (int i = 0; i < 460; ++i) {
        const tagSYLLABLEMAP row = handler.GetSyllableMap(i);
        QCOMPARE(int(strlen(row.pinyin)), row.pinyin_length);
        // Strictly ascending texts also mean that no two rows share a text.
        if (i > 0)
            QVERIFY2(strcmp(handler.GetSyllableMap(i - 1).pinyin, row.pinyin) < 0, row.pinyin);
        // Every row parses back to its own code.
        tagSYLLABLE code;
        int used = 0;
        // Parsing a row's own text must consume exactly its length, so no row is a prefix that the
        // parser would stop short at.
        QVERIFY(SyllableHandler::GetSyllable(row.pinyin, &code, &used, 0));
        QCOMPARE(int(code.code), int(row.syllable));
        QCOMPARE(used, row.pinyin_length);
        // Rows whose first tone form is empty are counted; the total must stay 48.
        if (!row.tone_forms[0][0])
            ++unmarked;
    }
    QCOMPARE(unmarked, 48);
}

void TestWlSyllable::tellingRows()
{
    struct Row {
        const char* text;
        int code;
        int fuzzy;
        const char* tone3;
    };
    // lve and lue share one code, but only the lue row carries a tone form.
    const Row rows[] = {{"a", 0x0020, 0, "ǎ"},       {"b", 0x0001, 0, ""},        {"ba", 0x0021, 0, "bǎ"},
                        {"zuang", 0x0396, 1, ""},    {"lve", 0x03AA, 0, ""},      {"lue", 0x03AA, 0, "lüě"},
                        {"jue", 0x03A8, 0, "juě"},   {"lv", 0x042A, 0, "lǚ"},     {"shong", 0x02D1, 16384, ""},
                        {"guo", 0x0406, 0, "guǒ"},   {"liu", 0x028A, 0, "liǔ"},   {"gui", 0x03C6, 0, "guǐ"},
                        {"xiong", 0x0274, 0, "xiǒng"}, {"zhuang", 0x0397, 0, "zhuǎng"}, {"er", 0x0140, 0, "ěr"}};
    SyllableHandler handler;
    for (const Row& r : rows) {
        bool found = false;
        // Every row with the text is checked, not just the first, and at least one must exist.
        for (int i = 0; i < 460; ++i) {
            const tagSYLLABLEMAP row = handler.GetSyllableMap(i);
            if (strcmp(row.pinyin, r.text) != 0)
                continue;
            found = true;
            QCOMPARE(int(row.syllable), r.code);
            QCOMPARE(row.fuzzy_flag, r.fuzzy);
            QCOMPARE(QString::fromUtf8(row.tone_forms[2]), QString::fromUtf8(r.tone3));
        }
        QVERIFY2(found, r.text);
    }
}

void TestWlSyllable::syllableString_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("marked");
    QTest::addColumn<QString>("text");
    // As the row names read the code, the initial sits below bit 5, the final starts at bit 5 and
    // the tone bits start at bit 11.
    QTest::newRow("initial beyond the table") << 30 << 0 << "?";
    QTest::newRow("final beyond the table") << (1 | (40 << 5)) << 0 << "?";
    QTest::newRow("initial alone") << 1 << 0 << "b";
    QTest::newRow("wildcard") << (25 | (35 << 5)) << 0 << "*";
    QTest::newRow("nothing") << 0 << 0 << "";
    QTest::newRow("lve reads as lue") << 0x03AA << 0 << "lue";
    QTest::newRow("no such row") << (1 | (19 << 5)) << 0 << "";
    // Tone bits 1 and 8 select tones 1 and 4, and 15 selects all four; the forms are listed in
    // tone order, separated by commas.
    QTest::newRow("tones 1 and 4") << (0x0021 | ((1 | 8) << 11)) << 0 << "ba1,ba4";
    QTest::newRow("tones 1 and 4 marked") << (0x0021 | ((1 | 8) << 11)) << 1 << "bā,bà";
    QTest::newRow("all tones") << (0x0397 | (15 << 11)) << 0 << "zhuang1,zhuang2,zhuang3,zhuang4";
}

void TestWlSyllable::syllableString()
{
    QFETCH(int, code);
    QFETCH(int, marked);
    QFETCH(QString, text);
    char out[40];
    // marked chooses the tone-mark forms instead of a trailing digit.
    const int n = SyllableHandler::GetSyllableString(tagSYLLABLE{uint16_t(code)}, out, sizeof out, marked);
    QCOMPARE(QString::fromUtf8(out), text);
    // The return value is the byte length of the UTF-8 text, without the terminator.
    QCOMPARE(n, text.toUtf8().size());
    // A short buffer is never overrun and always terminated.
    char small[4] = {'x', 'x', 'x', 'x'};
    // With a size of 3 at most two bytes plus the terminator fit; small[3] is a sentinel that must
    // stay untouched.
    const int cut = SyllableHandler::GetSyllableString(tagSYLLABLE{uint16_t(code)}, small, 3, marked);
    QVERIFY(cut <= 2);
    QCOMPARE(small[cut], '\0');
    QCOMPARE(small[3], 'x');
}

void TestWlSyllable::legalPinyin_data()
{
    QTest::addColumn<QByteArray>("pinyin");
    QTest::addColumn<int>("legal");
    QTest::newRow("plain") << QByteArray("zhong'guo") << 1;
    QTest::newRow("one byte") << QByteArray("a") << 1;
    // A string may not start with u, v, i, a wildcard or a tone marker.
    QTest::newRow("starts with u") << QByteArray("uo") << 0;
    QTest::newRow("starts with v") << QByteArray("ve") << 0;
    QTest::newRow("starts with i") << QByteArray("in") << 0;
    QTest::newRow("starts with *") << QByteArray("*a") << 0;
    QTest::newRow("starts with marker") << QByteArray("!a") << 0;
    QTest::newRow("fiao") << QByteArray("fiao") << 1;
    QTest::newRow("fia") << QByteArray("fia") << 0;
    QTest::newRow("chi shi zhi") << QByteArray("chi'shi'zhi") << 1;
    QTest::newRow("ghi") << QByteArray("ghi") << 0;
    QTest::newRow("hi at the start") << QByteArray("hi") << 0;
    QTest::newRow("lv") << QByteArray("lv") << 1;
    QTest::newRow("gv") << QByteArray("gv") << 0;
    QTest::newRow("au") << QByteArray("au") << 0;
    QTest::newRow("two markers") << QByteArray("a!@") << 0;
    QTest::newRow("marker after apostrophe") << QByteArray("a'!") << 0;
    // Doubled separators, wildcards or markers, digits and spaces each make the string illegal.
    QTest::newRow("two apostrophes") << QByteArray("a''b") << 0;
    QTest::newRow("two wildcards") << QByteArray("a**") << 0;
    QTest::newRow("digit") << QByteArray("a1") << 0;
    QTest::newRow("space") << QByteArray("a b") << 0;
    // Checking stops at the first upper-case letter, so the trailing "HAO1" does not count against
    // it.
    QTest::newRow("upper case ends it") << QByteArray("niHAO1") << 1;
    QTest::newRow("empty") << QByteArray("") << 0;
}

void TestWlSyllable::legalPinyin()
{
    QFETCH(QByteArray, pinyin);
    QFETCH(int, legal);
    QCOMPARE(SyllableHandler::IsLegalPinYin(pinyin.constData()), legal);
}

void TestWlSyllable::parse_data()
{
    QTest::addColumn<QByteArray>("pinyin");
    QTest::addColumn<QString>("syllables");
    QTest::newRow("xian is one") << QByteArray("xian") << "xian";
    QTest::newRow("xi'an is two") << QByteArray("xi'an") << "xi'an";
    // The markers ! and # after a syllable set tones 1 and 4 on it.
    QTest::newRow("tones") << QByteArray("xi!an#") << "xi(1)'an(4)";
    QTest::newRow("upper case ends") << QByteArray("niHAO") << "ni";
    QTest::newRow("initials alone") << QByteArray("bj") << "b'j";
    QTest::newRow("trailing initial") << QByteArray("zhongg") << "zhong'g";
    QTest::newRow("lve is lue") << QByteArray("lve") << "lue";
    // Of the possible splits of "zhongguo", the one with the fewest syllables is kept.
    QTest::newRow("fewer wins") << QByteArray("zhongguo") << "zhong'guo";
    QTest::newRow("wildcard second") << QByteArray("zhong'*") << "zhong'*";
    QTest::newRow("refused start") << QByteArray("uan") << "-";
    QTest::newRow("unparsable") << QByteArray("zhongx'i") << "-";
    QTest::newRow("null") << QByteArray() << "-";
}

void TestWlSyllable::parse()
{
    QFETCH(QByteArray, pinyin);
    QFETCH(QString, syllables);
    // A null array becomes a null pointer, so the null row tests nullptr and not an empty string.
    QCOMPARE(QString::fromStdString(Parse(pinyin.isNull() ? nullptr : pinyin.constData())), syllables);
}

void TestWlSyllable::reverseParseOrder()
{
    tagSYLLABLE codes[WORDLIB_MAX_COUNT];
    // Reverse order: hao comes first, ni second.
    QCOMPARE(SyllableHandler::ProcessParseReverse("ni'hao", codes, 32, 0), 2);
    QCOMPARE(SyllableHandler::SyllableText(codes[0]), std::string("hao"));
    QCOMPARE(SyllableHandler::SyllableText(codes[1]), std::string("ni"));
    QCOMPARE(SyllableHandler::ProcessParse("ni'hao", codes, 32, 0), 2);
    QCOMPARE(SyllableHandler::SyllableText(codes[0]), std::string("ni"));
    // With room for one syllable the rest of the string is not looked at.
    QCOMPARE(SyllableHandler::ProcessParse("ni'hao", codes, 1, 0), 1);
}

void TestWlSyllable::longRunsRefused()
{
    // 32 syllables are the most an item holds; one more is refused, never cut.
    std::string pinyin32;
    // Builds "a'a'...'a" with exactly 32 syllables.
    for (int i = 0; i < 32; ++i)
        pinyin32 += i ? "'a" : "a";
    tagSYLLABLE codes[WORDLIB_MAX_COUNT];
    QCOMPARE(SyllableHandler::ParsePinYinStringReverse(pinyin32.c_str(), codes, 256, 0, 0), 32);
    const std::string pinyin33 = pinyin32 + "'a";
    // All three parses give 0 for 33 syllables.
    QCOMPARE(SyllableHandler::ParsePinYinStringReverse(pinyin33.c_str(), codes, 256, 0, 0), 0);
    QCOMPARE(SyllableHandler::ProcessParse(pinyin33.c_str(), codes, 256, 0), 0);
    QCOMPARE(SyllableHandler::ProcessParseReverse(pinyin33.c_str(), codes, 256, 0), 0);
    // More than 64 bytes is not a pinyin.
    const std::string tooLong(65, 'a');
    // 65 bytes are refused by length alone, even though "a" repeated could split.
    QCOMPARE(SyllableHandler::ProcessParse(tooLong.c_str(), codes, 256, 0), 0);
}

void TestWlSyllable::craftedPinyinParsesAtOnce()
{
    // Legal by the check, but no split works: every segmentation of the
    // "zha" runs is tried in vain. Must come back at once (no time asserted:
    // a regression shows as a hang that the test time-out catches).
    std::string crafted = "zha'i";
    // The loop stops at 62 bytes ("zha'i" plus 19 runs of "zha"); the final "z" makes 63, just
    // under the 64-byte limit.
    while (crafted.size() + 3 <= 63)
        crafted += "zha";
    crafted += "z";
    QCOMPARE(int(crafted.size()), 63);
    QVERIFY(SyllableHandler::IsLegalPinYin(crafted.c_str()));
    tagSYLLABLE codes[WORDLIB_MAX_COUNT];
    QCOMPARE(SyllableHandler::ParsePinYinStringReverse(crafted.c_str(), codes, 256, 0, 0), 0);
    QCOMPARE(SyllableHandler::ProcessParse(crafted.c_str(), codes, 256, 0), 0);
    // The same the other way round for the forward parse.
    std::string tail;
    // 20 runs of "zha" followed by "'i" make 62 bytes, the mirror image of the first string.
    for (int i = 0; i < 20; ++i)
        tail += "zha";
    tail += "'i";
    QVERIFY(SyllableHandler::IsLegalPinYin(tail.c_str()));
    QCOMPARE(SyllableHandler::ProcessParse(tail.c_str(), codes, 256, 0), 0);
    QCOMPARE(SyllableHandler::ParsePinYinStringReverse(tail.c_str(), codes, 256, 0, 0), 0);
}

void TestWlSyllable::compareLooksAtFirstSyllableOnly()
{
    // a and b share the first code and differ in the second; toned differs from a only by a tone
    // bit in the first code.
    const tagSYLLABLE a[2] = {tagSYLLABLE{0x016C}, tagSYLLABLE{0x00A7}};
    const tagSYLLABLE b[2] = {tagSYLLABLE{0x016C}, tagSYLLABLE{0x0067}};
    const tagSYLLABLE toned[2] = {tagSYLLABLE{uint16_t(0x016C | (1 << 11))}, tagSYLLABLE{0x00A7}};
    // The second codes differ, yet the runs still compare equal (1).
    QCOMPARE(SyllableHandler::CompareSyllables(a, b, 2, 0), 1);
    QCOMPARE(SyllableHandler::CompareSyllables(a, toned, 2, 0), 0);
    // A count of 0 compares nothing and returns 1.
    QCOMPARE(SyllableHandler::CompareSyllables(a, toned, 0, 0), 1);
}

void TestWlSyllable::separatedPinyinAsTheSearchFindsIt()
{
    // Every pair of table texts, then runs of up to 33 pieces (with some
    // pieces that are no syllable) joined by "'".
    SyllableHandler handler;
    std::vector<std::string> pieces;
    for (int i = 0; i < handler.GetSyllableMapCount(); ++i)
        pieces.emplace_back(handler.GetSyllableMap(i).pinyin);
    // Extra pieces that are no syllable, carry a marker or are a wildcard put illegal and edge
    // inputs into the mix.
    for (const char* odd : {"v", "ii", "zhongx", "uan", "ng", "a", "er", "lve", "*", "xi!"})
        pieces.emplace_back(odd);
    int compared = 0;
    for (const std::string& a : pieces) {
        for (const std::string& b : pieces) {
            // Every ordered pair is tried, including a piece with itself, which gives about
            // 220,000 cases.
            const std::string pinyin = a + "'" + b;
            if (Parse(pinyin.c_str()) != ParseBySearch(pinyin.c_str()))
                QFAIL(qPrintable(QString::fromStdString("differs: " + pinyin)));
            ++compared;
        }
    }
    // A fixed seed makes the random runs the same on every test run, so a failure can be
    // reproduced.
    std::srand(7);
    for (int run = 0; run < 20000; ++run) {
        std::string pinyin = pieces[std::rand() % pieces.size()];
        // Adds 0 to 32 more pieces, so a run can reach 33 pieces and pass the 32-syllable limit.
        for (int n = std::rand() % 33; n > 0; --n)
            pinyin += "'" + pieces[std::rand() % pieces.size()];
        if (Parse(pinyin.c_str()) != ParseBySearch(pinyin.c_str()))
            QFAIL(qPrintable(QString::fromStdString("differs: " + pinyin)));
    }
    // Guards against the pair loop silently running over a short table.
    QVERIFY(compared > 100000);
}

QTEST_APPLESS_MAIN(TestWlSyllable)
#include "tst_wlsyllable.moc"
