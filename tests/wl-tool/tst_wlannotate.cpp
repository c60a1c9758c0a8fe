// Annotation of hanzi with pinyin and the reading of annotated word lists.
#include "hztopinyin.h"
#include "testenv.h"
#include "wltestutil.h"

#include <QtTest>

using wl::HzToPinYin;
using namespace wltest;

namespace {

// "中zhong 国guo" for a word, to compare whole word lists at once.
QString Show(const HzToPinYin::Word& word)
{
    // Each unit's hanzi is glued to its pinyin and units are joined by single spaces; a unit
    // without pinyin shows the bare hanzi.
    QStringList units;
    for (const auto& unit : word)
        units << unit.hz + unit.py;
    return units.join(QLatin1Char(' '));
}

// One shown string per word, in list order, so a failed QCOMPARE prints the whole list.
QStringList Show(const HzToPinYin::WordList& words)
{
    QStringList shown;
    for (const auto& word : words)
        shown << Show(word);
    return shown;
}

// Gives n copies of text; for n of zero or less the list is empty.
QStringList Repeat(int n, const QString& text)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << text;
    return list;
}

// Pairs the i-th character with the i-th syllable; QStringList::value gives an empty string past
// the end, so a shorter or empty pinyin list leaves the remaining units without a reading.
HzToPinYin::Word MakeWord(const QString& hanzi, const QStringList& pinyin)
{
    HzToPinYin::Word word;
    for (int i = 0; i < hanzi.size(); ++i)
        word.append({hanzi.mid(i, 1), pinyin.value(i)});
    return word;
}

}  // namespace

// Drives HzToPinYin directly: reading tables, syllable checks, source parsing, error-file output,
// the strict and import line formats, duplicate removal, the length limit and backup moves.
// QTEST_APPLESS_MAIN runs it without an application object.
class TestWlAnnotate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tables();
    void syllableCheck_data();
    void syllableCheck();
    void decision_data();
    void decision();
    void wholeWord();
    void sourceLines_data();
    void sourceLines();
    void sourceEncodings_data();
    void sourceEncodings();
    void missingSourceReadsEmpty();
    void errorFile();
    void strictLine_data();
    void strictLine();
    void importFormatLine_data();
    void importFormatLine();
    void duplicates();
    void lengthLimit();
    void wordOnlyLines();
    void moveFileTobak_data();
    void moveFileTobak();

private:
    // Shared converter for table queries; tests that read source files or record repeats build
    // their own instance, so each error file shows only that test's messages.
    HzToPinYin* m_hz = nullptr;
};

void TestWlAnnotate::initTestCase()
{
    // Called before anything is built; errorFile expects wl::GetTmpDir() under
    // TestEnv::cacheHome().
    TestEnv::requireIsolation();
    m_hz = new HzToPinYin;
}

void TestWlAnnotate::tables()
{
    QString out;
    // Several readings come back comma-joined, in table order.
    QVERIFY(m_hz->GetPinyin("行", out));
    QCOMPARE(out, QString("xing,hang,heng"));
    // U+3007 has a reading although IsChineseLetter rejects it below.
    QVERIFY(m_hz->GetPinyin(QString(QChar(0x3007)), out));
    QCOMPARE(out, QString("ling"));
    // For a character missing from the table the call returns false and leaves out as it was.
    out = "unchanged";
    QVERIFY(!m_hz->GetPinyin("儯", out));
    QCOMPARE(out, QString("unchanged"));

    // The default is the default table's first reading, not the reading
    // table's first one.
    QVERIFY(m_hz->GetDefaultPinYin("给", out));
    QCOMPARE(out, QString("gei"));
    QVERIFY(m_hz->GetDefaultPinYin("提", out));
    QCOMPARE(out, QString("ti"));
    // 行 has several readings but no default entry, and 中 has one reading and no default entry, so
    // false here does not mean the character is unknown.
    QVERIFY(!m_hz->GetDefaultPinYin("行", out));
    QVERIFY(!m_hz->GetDefaultPinYin("中", out));

    // Marking is needed for a polyphone and for an unknown character, not for a character with a
    // single reading.
    QVERIFY(m_hz->IsNeedMarkPinYin("行"));
    QVERIFY(m_hz->IsNeedMarkPinYin("儯"));
    QVERIFY(!m_hz->IsNeedMarkPinYin("中"));

    // Entries are trimmed and then matched exactly and case-sensitively, so a prefix such as han
    // does not match.
    QVERIFY(HzToPinYin::IsLibraryContainsThePinYin("xing, hang ,heng", "hang"));
    QVERIFY(!HzToPinYin::IsLibraryContainsThePinYin("xing,hang,heng", "han"));
    QVERIFY(!HzToPinYin::IsLibraryContainsThePinYin("xing,hang,heng", "Hang"));

    // Range edges: U+3400 and U+4DB5 are in and U+4DB6 is out; U+9FA5 is in and U+9FA6 is out.
    QVERIFY(HzToPinYin::IsChineseLetter(0x3400));
    QVERIFY(HzToPinYin::IsChineseLetter(0x4DB5));
    QVERIFY(!HzToPinYin::IsChineseLetter(0x4DB6));
    QVERIFY(HzToPinYin::IsChineseLetter(0x9FA5));
    QVERIFY(!HzToPinYin::IsChineseLetter(0x9FA6));
    QVERIFY(!HzToPinYin::IsChineseLetter(0x3007));
    // Only lower-case ASCII counts as an English letter.
    QVERIFY(HzToPinYin::IsEnglishLetter('a') && HzToPinYin::IsEnglishLetter('z'));
    QVERIFY(!HzToPinYin::IsEnglishLetter('A'));
}

void TestWlAnnotate::syllableCheck_data()
{
    QTest::addColumn<QString>("py");
    QTest::addColumn<bool>("legal");
    // Each string also names its row. The empty string counts as legal, and v stands for ü after l
    // and n.
    for (const char* py : {"zhong", "zhuang", "shi", "chi", "zhi", "fiao", "wai", "ai", "ng", "", "lv", "nv", "lve"})
        QTest::newRow(py) << QString(py) << true;
    // Near misses: pairs that exist only in other combinations, v after q, j, x or y, and a legal
    // syllable with one letter too many.
    for (const char* py : {"hi", "khi", "ghi", "ui", "iu", "vi", "au", "qv", "jv", "xv", "yv", "fia", "fi",
                           "zhuangg", "wi", "oi"})
        QTest::newRow(py) << QString(py) << false;
}

void TestWlAnnotate::syllableCheck()
{
    QFETCH(QString, py);
    QFETCH(bool, legal);
    QCOMPARE(HzToPinYin::IsLegalPinYin(py), legal);
}

// Each row starts from a messages list with one earlier entry and line number 1, so any message
// names 第1行 and is appended after that entry.
void TestWlAnnotate::decision_data()
{
    QTest::addColumn<QString>("hz");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("py");       // the syllable afterwards
    QTest::addColumn<QString>("message");  // empty: none
    QTest::newRow("known, given reading") << "行" << "hang" << true << "hang" << "";
    QTest::newRow("one reading, none given") << "中" << "" << true << "zhong" << "";
    QTest::newRow("polyphone with default") << "给" << "" << true << "gei" << "";
    QTest::newRow("polyphone without default")
        << "行" << "" << false << "" << "第1行[ 行 ]是多音字，请在[ xing,hang,heng ]里选择一个读音标注！";
    // han is a legal syllable but not one of 行's readings, so it gets a different message than an
    // illegal syllable, and given keeps the wrong value.
    QTest::newRow("known, wrong legal syllable") << "行" << "han" << false << "han" << "第1行[ 行 ]解析失败，请检查";
    QTest::newRow("known, illegal syllable") << "行" << "hing" << false << "hing" << "第1行[ 行 ]标注的读音非法！";
    QTest::newRow("lv listed") << "绿" << "lv" << true << "lv" << "";
    QTest::newRow("unknown, none given")
        << "㐀" << "" << false << "" << "第1行[ 㐀 ]在字库中未找到读音，请标注一个读音！";
    // An unknown character accepts any legal syllable it is given.
    QTest::newRow("unknown, legal syllable") << "㐀" << "qiu" << true << "qiu" << "";
    QTest::newRow("unknown, lv") << "儯" << "lv" << true << "lv" << "";
    QTest::newRow("unknown, illegal syllable") << "儯" << "qv" << false << "qv" << "第1行[ 儯 ]标注的读音非法！";
}

void TestWlAnnotate::decision()
{
    QFETCH(QString, hz);
    QFETCH(QString, given);
    QFETCH(bool, ok);
    QFETCH(QString, py);
    QFETCH(QString, message);
    QStringList messages{"earlier"};
    // given is passed by reference: when no reading is given, success fills in the only or the
    // default reading, and failure leaves it as it was, empty for a polyphone.
    QCOMPARE(m_hz->VerifyChineseCharacterAndPinYin(hz, given, 1, messages), ok);
    QCOMPARE(given, py);
    // Messages are only appended; the earlier entry must survive.
    const QStringList expected = message.isEmpty() ? QStringList{"earlier"} : QStringList{"earlier", message};
    QCOMPARE(messages, expected);
}

void TestWlAnnotate::wholeWord()
{
    HzToPinYin::ImportFormat item{"银行", "", 0};
    QVERIFY(m_hz->GetPinYinOfOneWord(item));
    // A single-reading character gives one syllable and a polyphone its comma list, with syllables
    // joined by apostrophes.
    QCOMPARE(item.pinyin, QString("yin'xing,hang,heng"));
    item = {"中儯", "", 0};
    // One character without any reading makes the whole word fail.
    QVERIFY(!m_hz->GetPinYinOfOneWord(item));
}

// errors is the exact error-file text: each refused line followed by one #-prefixed message per
// problem; an empty value also means ProcessSourceFile must succeed.
void TestWlAnnotate::sourceLines_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("errors");  // what the error file would show
    QTest::newRow("pinyin after a polyphone") << QByteArray("银行hang\n") << QStringList{"银yin 行hang"} << "";
    QTest::newRow("polyphone without pinyin")
        << QByteArray("银行\n") << QStringList{}
        << "银行\n#第1行[ 行 ]是多音字，请在[ xing,hang,heng ]里选择一个读音标注！\n";
    QTest::newRow("letters only") << QByteArray("abc\n") << QStringList{}
                                  << "abc\n#第1行拼音前没有汉字\n";
    QTest::newRow("digits only") << QByteArray("123\n") << QStringList{} << "123\n#第1行含有非法字符，请验证！\n";
    QTest::newRow("digit before hanzi")
        << QByteArray("1中国\n") << QStringList{}
        << "1中国\n#第1行含有非法字符，请验证！\n#第1行是单个汉字,不能作为词存入词库!\n";
    QTest::newRow("digit after two hanzi: only one is read")
        << QByteArray("中国1\n") << QStringList{}
        << "中国1\n#第1行含有非法字符，请验证！\n#第1行是单个汉字,不能作为词存入词库!\n";
    // With more than two hanzi before the digit no single-character message appears, unlike 中国1.
    QTest::newRow("digit after three hanzi") << QByteArray("中华人民1\n") << QStringList{}
                                             << "中华人民1\n#第1行含有非法字符，请验证！\n";
    QTest::newRow("one hanzi") << QByteArray("中\n") << QStringList{}
                               << "中\n#第1行是单个汉字,不能作为词存入词库!\n";
    QTest::newRow("comment still counts")
        << QByteArray("# 中国\n中\n") << QStringList{} << "中\n#第2行是单个汉字,不能作为词存入词库!\n";
    QTest::newRow("upper-case pinyin")
        << QByteArray("中Zhong\n") << QStringList{}
        << "中Zhong\n#第1行含有非法字符，请验证！\n#第1行是单个汉字,不能作为词存入词库!\n";
    // Spaces, tabs, CR and empty lines are ignored; a given syllable after a hanzi is kept and the
    // others are filled in from the tables.
    QTest::newRow("white space and empty lines")
        << QByteArray("  中 zhong\t国 guo \r\n\n \t\r\n没mei精打采\n") << QStringList{"中zhong 国guo", "没mei 精jing 打da 采cai"}
        << "";
    // 乐 takes the given le, 给 its default gei, and the rest their only readings.
    QTest::newRow("defaults and given readings")
        << QByteArray("快乐le每一天\n给你\n") << QStringList{"快kuai 乐le 每mei 一yi 天tian", "给gei 你ni"} << "";
    // U+3007 has a reading but is not a Chinese letter, so the line counts as holding an illegal
    // character.
    QTest::newRow("ideographic zero is no letter")
        << QByteArray("〇一\n") << QStringList{}
        << "〇一\n#第1行含有非法字符，请验证！\n#第1行是单个汉字,不能作为词存入词库!\n";
    // A line with two polyphones gives two messages under one copy of the line; refused lines keep
    // source order, and a good line between them is still read.
    QTest::newRow("two messages of one line, refused lines in order")
        << QByteArray("行长\n中国\n一儯\n") << QStringList{"中zhong 国guo"}
        << "行长\n#第1行[ 行 ]是多音字，请在[ xing,hang,heng ]里选择一个读音标注！\n"
           "#第1行[ 长 ]是多音字，请在[ zhang,chang ]里选择一个读音标注！\n"
           "一儯\n#第3行[ 儯 ]在字库中未找到读音，请标注一个读音！\n";
    QTest::newRow("pinyin before any hanzi")
        << QByteArray("zhong国\n") << QStringList{}
        << "zhong国\n#第1行拼音前没有汉字\n#第1行是单个汉字,不能作为词存入词库!\n";
    // A 120-character line is read whole; shortening words to the limit is a separate step, tested
    // in lengthLimit.
    QTest::newRow("long line") << QByteArray(QString(120, QChar(0x4E2D)).toUtf8() + "\n")
                               << QStringList{Repeat(120, "中zhong").join(' ')} << "";
}

void TestWlAnnotate::sourceLines()
{
    QFETCH(QByteArray, source);
    QFETCH(QStringList, words);
    QFETCH(QString, errors);
    const QString path = TestEnv::tmpDir() + "/source.txt";
    QVERIFY(WriteAll(path, source));
    // A fresh converter per row, so its recorded errors start out empty.
    HzToPinYin hz;
    HzToPinYin::WordList read;
    // Success means no line was refused; read holds the accepted words in either case.
    QCOMPARE(hz.ProcessSourceFile(path, read), errors.isEmpty());
    QCOMPARE(Show(read), words);
    // The error file is written even when no line failed, and then it is empty.
    QVERIFY(hz.WriteErrorInfoToFileForShow());
    QCOMPARE(QString::fromUtf8(ReadAll(HzToPinYin::ErrorFilePath())), errors);
}

void TestWlAnnotate::sourceEncodings_data()
{
    QTest::addColumn<QByteArray>("source");
    // CRLF between the lines and no final line feed.
    const QString text = "中国\r\n银行hang";
    QTest::newRow("UTF-8") << text.toUtf8();
    // The UTF-8 byte order mark must be skipped, not read as a character.
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QByteArray utf16("\xFF\xFE");
    // Appends the string's UTF-16 code units byte by byte after the FF FE mark.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16LE with mark") << utf16;
}

void TestWlAnnotate::sourceEncodings()
{
    QFETCH(QByteArray, source);
    const QString path = TestEnv::tmpDir() + "/encoded.txt";
    QVERIFY(WriteAll(path, source));
    HzToPinYin hz;
    HzToPinYin::WordList read;
    QVERIFY(hz.ProcessSourceFile(path, read));
    QCOMPARE(Show(read), (QStringList{"中zhong 国guo", "银yin 行hang"}));
}

void TestWlAnnotate::missingSourceReadsEmpty()
{
    HzToPinYin hz;
    HzToPinYin::WordList read;
    // A missing source is not an error: the call returns true and reads no words.
    QVERIFY(hz.ProcessSourceFileToMiddleFile(TestEnv::tmpDir() + "/none.txt", read));
    QVERIFY(read.isEmpty());
    // This run's own work file, under its fixed name in the run's own
    // directory.
    QCOMPARE(HzToPinYin::GetUuid(), QString());
    // GetUuid is empty here, yet the name still carries a wltool- folder under wl::GetTmpDir().
    const QString mine = HzToPinYin::UniqueMidFileName();
    QVERIFY2(mine.startsWith(wl::GetTmpDir() + "wltool-") && mine.endsWith("/wordlib_middle_file.txt"),
             qPrintable(mine));
    // Nothing is written to it, so it is not made.
    QVERIFY(!QFileInfo::exists(HzToPinYin::UniqueMidFileName()));
}

void TestWlAnnotate::errorFile()
{
    // In the test environment the tool's folder is quillon in the cache home, and the error file
    // sits directly in it.
    QCOMPARE(wl::GetTmpDir(), TestEnv::cacheHome() + "/quillon/");
    QCOMPARE(HzToPinYin::ErrorFilePath(), TestEnv::cacheHome() + "/quillon/wordlib_file_error_info.txt");
    // The static overload writes the single message as one # line.
    QVERIFY(HzToPinYin::WriteErrorInfoToFileForShow(QString("导库失败！")));
    QCOMPARE(ReadAll(HzToPinYin::ErrorFilePath()), QString("#导库失败！\n").toUtf8());
    // Neither group nor others may read the error file.
    QCOMPARE(QFileInfo(HzToPinYin::ErrorFilePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    HzToPinYin hz;
    // A recorded repeat is written as the word followed by its message, and this write replaces
    // the earlier content.
    hz.InsertRepeatWordIntoRecord("中国");
    QVERIFY(hz.WriteErrorInfoToFileForShow());
    QCOMPARE(QString::fromUtf8(ReadAll(HzToPinYin::ErrorFilePath())), QString("中国\n#[中国]在词库中已存在！\n"));
}

// A line is accepted as a word of at least two hanzi, exactly one space, two to eight lower-case
// syllables joined by apostrophes, then optionally one space and a frequency whose value is not
// checked.
void TestWlAnnotate::strictLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::newRow("word, pinyin, frequency") << "你好 ni'hao 3000" << true;
    QTest::newRow("no frequency") << "你好 ni'hao" << true;
    QTest::newRow("frequency not inspected") << "你好 ni'hao x" << true;
    QTest::newRow("two spaces") << "你好  ni'hao 3000" << false;
    QTest::newRow("one character") << "你 ni'hao 3000" << false;
    QTest::newRow("one syllable") << "你好 nihao 3000" << false;
    QTest::newRow("eight syllables") << "你好 a'a'a'a'a'a'a'a" << true;
    QTest::newRow("nine syllables") << "你好 a'a'a'a'a'a'a'a'a" << false;
    QTest::newRow("nv") << "女儿 nv'er 10" << true;
    QTest::newRow("qv") << "去年 qv'nian 10" << false;
    // An empty syllable between two apostrophes passes.
    QTest::newRow("empty syllable") << "你好 ni''hao" << true;
    QTest::newRow("upper case") << "你好 Ni'hao" << false;
    QTest::newRow("digit in pinyin") << "你好 ni3'hao" << false;
    QTest::newRow("ascii in word") << "你a ni'a" << false;
    QTest::newRow("extension A") << "㐀㐀 qiu'qiu" << true;
    QTest::newRow("tab") << "你好\tni'hao" << false;
    // A trailing CR is tolerated, but a trailing blank after the frequency is not.
    QTest::newRow("carriage return") << "你好 ni'hao 1\r" << true;
    QTest::newRow("blank after the pinyin") << "你好 ni'hao " << true;
    QTest::newRow("blank after the frequency") << "你好 ni'hao 1 " << false;
    QTest::newRow("no word") << " ni'hao 1" << false;
    // Characters beyond U+FFFF are refused.
    QTest::newRow("beyond the first plane") << QString::fromUtf8("\xf0\xa0\x80\x80\xf0\xa0\x80\x80 ni'hao") << false;
    // fi is not a legal syllable (see syllableCheck), so a pinyin that ends in it fails.
    QTest::newRow("pinyin ends in fi") << "飞飞 fei'fi" << false;
}

void TestWlAnnotate::strictLine()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QCOMPARE(HzToPinYin::ProccessOneLineFromTxt(line), ok);
}

// The import line is hanzi followed by a frequency of at least 1000; white space anywhere is
// dropped and the pinyin comes from the tables.
void TestWlAnnotate::importFormatLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("pinyin");
    QTest::addColumn<int>("frequency");
    QTest::newRow("plain") << "中国100000" << true << "中国" << "zhong'guo" << 100000;
    QTest::newRow("white space") << " 中 国 1 000 " << true << "中国" << "zhong'guo" << 1000;
    QTest::newRow("polyphone") << "银行1000" << true << "银行" << "yin'xing,hang,heng" << 1000;
    QTest::newRow("999") << "中国999" << false << "" << "" << 0;
    QTest::newRow("no digit") << "中国" << false << "" << "" << 0;
    QTest::newRow("not a number") << "中国1000a" << false << "" << "" << 0;
    QTest::newRow("unknown character") << "中儯1000" << false << "" << "" << 0;
    QTest::newRow("empty") << " " << false << "" << "" << 0;
    QTest::newRow("no word") << "5000" << false << "" << "" << 0;
    // Digits other than ASCII end the word but do not count as a frequency, so the line fails.
    QTest::newRow("other digits end the word") << "中国١٢٣٤" << false << "" << "" << 0;
}

void TestWlAnnotate::importFormatLine()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    HzToPinYin::ImportFormat item;
    QCOMPARE(m_hz->ParseOneLineToImportFormat(line, item), ok);
    // A failed row leaves no fields to compare.
    if (!ok)
        return;
    QFETCH(QString, word);
    QFETCH(QString, pinyin);
    QFETCH(int, frequency);
    QCOMPARE(item.word, word);
    QCOMPARE(item.pinyin, pinyin);
    QCOMPARE(item.frequency, frequency);
    QString written;
    QTextStream stream(&written);
    // The item is written back as word, pinyin and frequency separated by single spaces, such as
    // 中国 zhong'guo 100000, plus a line feed.
    HzToPinYin::WriteOneLineToFile(item, stream);
    stream.flush();
    QCOMPARE(written, word + ' ' + pinyin + ' ' + QString::number(frequency) + '\n');
}

void TestWlAnnotate::duplicates()
{
    // Stored keys carry "_" for a word's further readings; a new reading
    // that begins with a stored one counts as the same word.
    QMap<QString, QString> map{{"西安", "xi'an"}, {"中国", "zhong'guo"}, {"中国_", "zhong'guo"}, {"银行", "yin'xing"}};
    // Expected: 西安 dropped because xi'ang begins with the stored xi'an; the first 银行 kept and
    // stored under 银行_ and its repeat dropped; the first 长城 kept and stored and its repeat
    // dropped; 中国 dropped as already stored.
    HzToPinYin::WordList words{
        MakeWord("西安", {"xi", "ang"}),   // begins with xi'an
        MakeWord("银行", {"yin", "hang"}), // a second reading
        MakeWord("银行", {"yin", "hang"}), // same as the line before
        MakeWord("长城", {"chang", "cheng"}),
        MakeWord("长城", {"chang", "cheng"}),
        MakeWord("中国", {"zhong", "guo"}),
    };
    HzToPinYin::WordDuplicateRemoval(map, words);
    QCOMPARE(Show(words), (QStringList{"银yin 行hang", "长chang 城cheng"}));
    const QMap<QString, QString> expected{{"西安", "xi'an"},       {"中国", "zhong'guo"}, {"中国_", "zhong'guo"},
                                          {"银行", "yin'xing"},    {"银行_", "yin'hang"}, {"长城", "chang'cheng"}};
    QCOMPARE(map, expected);
}

void TestWlAnnotate::lengthLimit()
{
    // A 40-unit word is cut to 32 units; a two-unit word stays whole even without pinyin.
    HzToPinYin::WordList words{MakeWord(QString(40, QChar(0x4E2D)), Repeat(40, "zhong")), MakeWord("中国", {})};
    HzToPinYin::RemoveTheCharacterOutOfLengthLimit(words);
    QCOMPARE(words[0].size(), 32);
    QCOMPARE(words[1].size(), 2);
}

void TestWlAnnotate::wordOnlyLines()
{
    // Each stored reading is split on apostrophes; the export then writes a syllable only where
    // the character needs marking, and lines follow QMap's key order, so 中国 and its _ key give two
    // bare lines and 城, which has no syllable, stays bare.
    const QMap<QString, QString> map{{"银行", "yin'hang"}, {"中国", "zhong'guo"}, {"中国_", "zhong'guo"},
                                     {"长城", "chang"}};
    HzToPinYin::WordList words;
    HzToPinYin::ConvertWordItemToStruct(map, words);
    QStringList lines;
    m_hz->ParseWordItemToExportFormat(words, lines);
    QCOMPARE(lines, (QStringList{"中国", "中国", "银行hang", "长chang城"}));
}

void TestWlAnnotate::moveFileTobak_data()
{
    QTest::addColumn<bool>("file");     // the file is there
    QTest::addColumn<bool>("backup");   // an older backup is there
    QTest::newRow("first backup") << true << false;
    QTest::newRow("older backup replaced") << true << true;
    QTest::newRow("no file") << false << true;
}

void TestWlAnnotate::moveFileTobak()
{
    QFETCH(bool, file);
    QFETCH(bool, backup);
    const QString path = TestEnv::tmpDir() + "/moved.uwl";
    // Rows share the same paths, so each row starts without the file and without a backup.
    QFile::remove(path);
    QFile::remove(path + ".bak");
    if (file)
        QVERIFY(TestEnv::writeFile(path, "library"));
    if (backup)
        QVERIFY(TestEnv::writeFile(path + ".bak", "older"));
    // Returns true only when there was a file to move.
    QCOMPARE(HzToPinYin::MoveFileTobak(QFile::encodeName(path).toStdString()), file);
    QVERIFY(!QFileInfo::exists(path));
    // An older backup is replaced by the moved file; with no file the older backup is left as it
    // was.
    QCOMPARE(TestEnv::readFile(path + ".bak"), QByteArray(file ? "library" : "older"));
}

QTEST_APPLESS_MAIN(TestWlAnnotate)
#include "tst_wlannotate.moc"
