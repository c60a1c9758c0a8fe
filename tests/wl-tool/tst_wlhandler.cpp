/*
 * Exercises WordLibHandler and the Utils and Log helpers through Qt Test. It covers loading
 * libraries into numbered slots, importing text into .uwl files, exporting them back to text,
 * reading library information, and the text, encoding, path, matching and logging routines behind
 * them. Before every test, init gives it a fresh temporary directory. The Import and Export
 * helpers make a new handler per call, so no loaded slot carries over between cases. Data-driven
 * tests pair a _data slot listing rows with a slot that fetches them and checks the outcome.
 */
#include "log.h"
#include "testenv.h"
#include "utils.h"
#include "wltestutil.h"
#include "wordlibhandler.h"
#include "wordlibplacement.h"

#include <QDir>
#include <QJsonArray>
#include <QtTest>

#include <cstring>
#include <unistd.h>

using namespace wl;
using namespace wltest;

namespace {

// Header prefixed to every importLines row. importHeader shows that dropping the name, author or
// editable line makes the import fail, so word lines alone never import.
const QByteArray kHeader = "名称=自定义词库\n作者=Tessel拼音输入法\n编辑=1\n";

// Outcome of one import. The fields start at -1, so a count the handler never writes stays
// visible, as recreateEmpty checks for ok.
struct Imported {
    int result = -1;
    int ok = -1;
    int failed = -1;
};

// Builds uwl from the text file txt with a handler made for this call only, collecting the
// accepted and rejected line counts into r.
Imported Import(const QString& txt, const QString& uwl)
{
    WordLibHandler handler;
    Imported r;
    std::string log = "error.log";
    r.result = handler.CreateWordLibrary(uwl.toStdString(), txt.toStdString(), &r.ok, &r.failed, log);
    return r;
}

// Exports uwl to text, with or without the header lines, and returns the written text, or
// "<failed>" when the handler returns zero. The output lives in a temporary directory removed when
// this returns, so it is read first. count receives the handler's count even on failure, or -1 if
// the handler never set it.
QString Export(const QString& uwl, bool header, int* count = nullptr)
{
    QTemporaryDir dir(TestEnv::tmpDir() + "/export-XXXXXX");
    const QString txt = dir.filePath("out.txt");
    WordLibHandler handler;
    int n = -1;
    const int result = header ? handler.ExportWordLibrary(uwl.toStdString(), txt.toStdString(), &n)
                              : handler.ExportWordLibraryWithoutHeader(uwl.toStdString(), txt.toStdString(), &n);
    if (count)
        *count = n;
    return result ? QString::fromUtf8(ReadAll(txt)) : QStringLiteral("<failed>");
}

}  // namespace

// Each private slot is one test case.
class TestWlHandler : public QObject {
    Q_OBJECT
private slots:
    void init();
    void loadRules();
    void userLibraryRoom();
    void information();
    void importLines_data();
    void importLines();
    void importHeader_data();
    void importHeader();
    void failedImportKeepsOldLibrary();
    void importGrowsInMemory_data();
    void importGrowsInMemory();
    void recreateEmpty();
    void exportText();
    void exportSkipsClearedItems();
    void wordMapKeys();
    void saveCreatesDirectories();
    void textHelpers();
    void encodingRoundTrips_data();
    void encodingRoundTrips();
    void wildcardMatch_data();
    void wildcardMatch();
    void linesFromFile();
    void logLine();

private:
    // Path of the current temporary directory with a trailing slash, so file names are appended
    // directly.
    QString m_dir;
    // Owns the current temporary directory; replacing it deletes the previous one.
    QTemporaryDir* m_tmp = nullptr;
};

void TestWlHandler::init()
{
    // Deleting the previous directory removes the last test's files, so each test starts empty and
    // names like lib.uwl never clash.
    delete m_tmp;
    m_tmp = new QTemporaryDir(TestEnv::tmpDir() + "/handler-XXXXXX");
    m_dir = m_tmp->path() + "/";
}

void TestWlHandler::loadRules()
{
    const QString path = m_dir + "lib.uwl";
    QVERIFY(WriteAll(path, PyBuild("a", "b", 1, QJsonArray{QJsonArray{"你好", "ni'hao", 1}})));
    WordLibHandler handler;
    // The first load takes slot 0, and the cell is 4096 plus the extra length of 100, which is
    // 4196 bytes.
    const int slot = handler.LoadWordLibraryWithExtraLength(path.toStdString(), 100, 1);
    QCOMPARE(slot, 0);
    QCOMPARE(handler.GetWordLibCellById(slot)->size(), 4096 + 100);
    // A path that is already open cannot take a second slot, so this returns -1.
    QCOMPARE(handler.LoadWordLibraryWithExtraLength(path.toStdString(), 0, 1), -1);
    // Empty slots, negative ids and id 64 all give a null cell.
    QVERIFY(!handler.GetWordLibCellById(1));
    QVERIFY(!handler.GetWordLibCellById(-1));
    QVERIFY(!handler.GetWordLibCellById(64));
    // Closing frees slot 0, so loading the same path again gets slot 0 back.
    handler.CloseWordLibrary(slot);
    QVERIFY(!handler.GetWordLibCellById(slot));
    QCOMPARE(handler.LoadWordLibraryWithExtraLength(path.toStdString(), 0, 1), 0);
    // A missing file and a zero-length file are both refused with -1.
    QCOMPARE(handler.LoadWordLibraryWithExtraLength((m_dir + "missing.uwl").toStdString(), 0, 1), -1);
    QVERIFY(WriteAll(m_dir + "empty.uwl", QByteArray()));
    QCOMPARE(handler.LoadWordLibraryWithExtraLength((m_dir + "empty.uwl").toStdString(), 0, 1), -1);
    // Only 32 libraries at once.
    for (int i = 1; i < 32; ++i) {
        // Copies under new names are needed because the same path is refused twice; they fill
        // slots 1 to 31.
        const QString copy = m_dir + QString("copy%1.uwl").arg(i);
        QVERIFY(QFile::copy(path, copy));
        QCOMPARE(handler.LoadWordLibraryWithExtraLength(copy.toStdString(), 0, 1), i);
    }
    QVERIFY(QFile::copy(path, m_dir + "one-more.uwl"));
    // With all 32 slots taken, the next load fails.
    QCOMPARE(handler.LoadWordLibraryWithExtraLength((m_dir + "one-more.uwl").toStdString(), 0, 1), -1);
}

void TestWlHandler::userLibraryRoom()
{
    // A user library of up to 2 MiB gets 2 MiB of room besides the extra.
    QByteArray bytes = PyBuild("a", "b", 1, QJsonArray{QJsonArray{"你好", "ni'hao", 1}});
    // Padding to 10240 bytes keeps the file under 2 MiB, and the expected room is 0x200000 + 7 =
    // 2097159 bytes.
    bytes.append(QByteArray(10240 - bytes.size(), '\0'));
    QVERIFY(WriteAll(m_dir + "user.uwl", bytes));
    WordLibHandler handler;
    // The file is named user.uwl, the name importGrowsInMemory also uses for its user-library row.
    const int slot = handler.LoadWordLibraryWithExtraLength((m_dir + "user.uwl").toStdString(), 7, 1);
    QVERIFY(slot >= 0);
    QCOMPARE(handler.GetWordLibCellById(slot)->size(), 0x200000 + 7);
}

void TestWlHandler::information()
{
    const QString path = m_dir + "info.uwl";
    QVERIFY(WriteAll(path, PyBuild("名字", "作者", 0, QJsonArray{QJsonArray{"你好", "ni'hao", 1}})));
    int version = 0, editable = -1, words = -1;
    // Buffers of 16 units, matching the 15-character name limit seen in importHeader plus a
    // terminator.
    HZ name[16], author[16];
    QVERIFY(WordLibHandler::GetWordLibInformation(path.toStdString(), &version, name, author, &editable, &words));
    QCOMPARE(version, 66);
    QCOMPARE(QString::fromUtf16(name), QStringLiteral("名字"));
    QCOMPARE(QString::fromUtf16(author), QStringLiteral("作者"));
    QCOMPARE(editable, 0);
    QCOMPARE(words, 1);
    // Keeping only the first 2387 bytes makes the information read fail.
    QVERIFY(WriteAll(path, ReadAll(path).left(2387)));
    QVERIFY(!WordLibHandler::GetWordLibInformation(path.toStdString(), &version, name, author, &editable, &words));
}

void TestWlHandler::importLines_data()
{
    // Columns: the word lines placed after kHeader, the expected accepted and rejected counts, and
    // the words read back as "word pinyin frequency".
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("ok");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QStringList>("stored");
    // A line without a frequency is stored with frequency 0.
    QTest::newRow("plain") << QByteArray("你好 ni'hao 3000\n中国 zhong'guo\n") << 2 << 0
                           << QStringList{"你好 ni'hao 3000", "中国 zhong'guo 0"};
    QTest::newRow("one field") << QByteArray("你好\n") << 0 << 1 << QStringList{};
    QTest::newRow("digits as pinyin") << QByteArray("你好 123\n") << 0 << 1 << QStringList{};
    QTest::newRow("more syllables than characters") << QByteArray("中国人 zhong'guo'ren'min\n") << 0 << 1
                                                    << QStringList{};
    QTest::newRow("ascii word") << QByteArray("abc zhong\n") << 0 << 1 << QStringList{};
    // A one-character word, or a single syllable for a two-character word, counts neither as
    // accepted nor as rejected, and nothing is stored.
    QTest::newRow("one character passes unnoticed") << QByteArray("中 zhong 5\n") << 0 << 0 << QStringList{};
    QTest::newRow("one syllable passes unnoticed") << QByteArray("中国 zhong\n") << 0 << 0 << QStringList{};
    // A line holding only "\r" is rejected, while "\r\n" ending a word line is stripped.
    QTest::newRow("carriage return only") << QByteArray("\r\n") << 0 << 1 << QStringList{};
    QTest::newRow("crlf line") << QByteArray("你好 ni'hao 5\r\n") << 1 << 0 << QStringList{"你好 ni'hao 5"};
    QTest::newRow("comments and empty lines") << QByteArray("; x\n# y\n\n你好 ni'hao 1\n") << 1 << 0
                                              << QStringList{"你好 ni'hao 1"};
    // Both -1 and 600000 are stored as 524287.
    QTest::newRow("frequency -1") << QByteArray("你好 ni'hao -1\n") << 1 << 0 << QStringList{"你好 ni'hao 524287"};
    QTest::newRow("frequency 600000") << QByteArray("你好 ni'hao 600000\n") << 1 << 0
                                      << QStringList{"你好 ni'hao 524287"};
    // Leading digits become the frequency and the rest is ignored, so 12abc gives 12; with no
    // leading digit the frequency is 0.
    QTest::newRow("frequency with a tail") << QByteArray("你好 ni'hao 12abc\n") << 1 << 0
                                           << QStringList{"你好 ni'hao 12"};
    QTest::newRow("frequency not a number") << QByteArray("你好 ni'hao abc\n") << 1 << 0
                                            << QStringList{"你好 ni'hao 0"};
    // The marks ! and $ after syllables are accepted on import but are absent from the export.
    QTest::newRow("tones are dropped on export") << QByteArray("西安 xi!'an$ 3\n") << 1 << 0
                                                 << QStringList{"西安 xi'an 3"};
    // A * as the second syllable is rejected while the next line still imports; as a third
    // syllable it is kept as written.
    QTest::newRow("wildcard second syllable") << QByteArray("中国 zhong'* 1\n你好 ni'hao 1\n") << 1 << 1
                                              << QStringList{"你好 ni'hao 1"};
    QTest::newRow("wildcard third syllable") << QByteArray("中国人 zhong'guo'* 1\n") << 1 << 0
                                             << QStringList{"中国人 zhong'guo'* 1"};
    // One syllable string far longer than any pinyin gets the line rejected.
    QTest::newRow("crafted pinyin") << QByteArray("中国 zha'izhazhazhazhazhazhazhazhazhazhazhazhazhazhazhazhazhazhazhaz 1\n")
                                    << 0 << 1 << QStringList{};
    // A four-byte UTF-8 character and a cut-off sequence both get the line rejected.
    QTest::newRow("surrogate pair") << QByteArray("\xF0\xA0\x80\x80\xE4\xB8\xAD zhong'guo\n") << 0 << 1
                                    << QStringList{};
    QTest::newRow("broken utf-8") << QByteArray("\xE4\xB8\xAD\xE5 zhong'guo\n") << 0 << 1 << QStringList{};
    // 32 characters with 32 syllables are accepted; 33 of each are rejected; 33 characters with
    // two syllables count neither way.
    const QString word32(32, QChar(0x554A));
    QByteArray pinyin32 = "a";
    for (int i = 1; i < 32; ++i)
        pinyin32 += "'a";
    QTest::newRow("32 syllables") << (word32.toUtf8() + " " + pinyin32 + " 7\n") << 1 << 0
                                  << QStringList{word32 + " " + QString::fromLatin1(pinyin32) + " 7"};
    QTest::newRow("33 syllables") << (word32.toUtf8() + "啊 " + pinyin32 + "'a 7\n") << 0 << 1 << QStringList{};
    QTest::newRow("33 characters") << (word32.toUtf8() + "啊 a'a 7\n") << 0 << 0 << QStringList{};
    // A line of over 3100 bytes is rejected, and reading resumes at the next line, which imports.
    QTest::newRow("line too long") << (QByteArray("你好 ni'hao ") + QByteArray(3100, '1') + "\n你好 ni'hao 2\n") << 1
                                   << 1 << QStringList{"你好 ni'hao 2"};
    // Identical word and pinyin lines are both stored, each with its own frequency.
    QTest::newRow("same word twice") << QByteArray("你好 ni'hao 1\n你好 ni'hao 2\n") << 2 << 0
                                     << QStringList{"你好 ni'hao 1", "你好 ni'hao 2"};
}

void TestWlHandler::importLines()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, ok);
    QFETCH(int, failed);
    QFETCH(QStringList, stored);
    const QString txt = m_dir + "words.txt";
    const QString uwl = m_dir + "words.uwl";
    QVERIFY(WriteAll(txt, kHeader + lines));
    const Imported r = Import(txt, uwl);
    QCOMPARE(r.result, 1);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.failed, failed);
    QCOMPARE(PyWords(uwl), stored);
    // For every row, the written library's size is a multiple of 1024 bytes.
    QCOMPARE(QFileInfo(uwl).size() % 1024, 0);
}

void TestWlHandler::importHeader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("editable");
    QTest::newRow("plain") << kHeader << 1 << "自定义词库" << 1;
    // A UTF-8 byte-order mark before the header is skipped.
    QTest::newRow("byte-order mark") << ("\xEF\xBB\xBF" + kHeader) << 1 << "自定义词库" << 1;
    QTest::newRow("not editable") << QByteArray("名称=a\n作者=b\n编辑=0\n") << 1 << "a" << 0;
    QTest::newRow("comments first") << ("# c\n;d\n\n" + kHeader) << 1 << "自定义词库" << 1;
    // A 20-character name is cut to its first 15 characters.
    QTest::newRow("long name cut to 15") << QByteArray("名称=一二三四五六七八九十一二三四五六七八九十\n作者=b\n编辑=1\n") << 1
                                         << "一二三四五六七八九十一二三四五" << 1;
    // With CRLF lines the carriage return stays in the name, which reads "a\r".
    QTest::newRow("carriage return stays") << QByteArray("名称=a\r\n作者=b\r\n编辑=1\r\n") << 1 << "a\r" << 1;
    // Without all three header lines the import returns 0, and no file is written.
    QTest::newRow("no header") << QByteArray("你好 ni'hao 1\n") << 0 << "" << 0;
    QTest::newRow("no author") << QByteArray("名称=a\n编辑=1\n") << 0 << "" << 0;
    QTest::newRow("no editable line") << QByteArray("名称=a\n作者=b\n") << 0 << "" << 0;
}

void TestWlHandler::importHeader()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, name);
    QFETCH(int, editable);
    const QString txt = m_dir + "header.txt";
    const QString uwl = m_dir + "header.uwl";
    QVERIFY(WriteAll(txt, text));
    const Imported r = Import(txt, uwl);
    QCOMPARE(r.result, result);
    if (!result) {
        QVERIFY(!QFile::exists(uwl));
        return;
    }
    QCOMPARE(r.ok, 0);
    QCOMPARE(r.failed, 0);
    // A library with a header and no words is 3072 bytes.
    QCOMPARE(QFileInfo(uwl).size(), 3072);
    int version = 0, ed = -1, words = -1;
    HZ n[16], a[16];
    QVERIFY(WordLibHandler::GetWordLibInformation(uwl.toStdString(), &version, n, a, &ed, &words));
    QCOMPARE(QString::fromUtf16(n), name);
    QCOMPARE(ed, editable);
    QCOMPARE(words, 0);
}

void TestWlHandler::failedImportKeepsOldLibrary()
{
    const QString uwl = m_dir + "keep.uwl";
    const QByteArray old = PyBuild("a", "b", 1, QJsonArray{QJsonArray{"你好", "ni'hao", 1}});
    QVERIFY(WriteAll(uwl, old));
    // bad.txt has a word line but no header, so the import fails.
    QVERIFY(WriteAll(m_dir + "bad.txt", "你好 ni'hao 1\n"));
    QCOMPARE(Import(m_dir + "bad.txt", uwl).result, 0);
    // After a failed import the old library is unchanged byte for byte, also when the text file is
    // missing.
    QCOMPARE(ReadAll(uwl), old);
    QCOMPARE(Import(m_dir + "missing.txt", uwl).result, 0);
    QCOMPARE(ReadAll(uwl), old);
}

void TestWlHandler::importGrowsInMemory_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("library") << "big.uwl";
    QTest::newRow("user library") << "user.uwl";
}

void TestWlHandler::importGrowsInMemory()
{
    // Far more words than the first room holds (1 MiB, or 3 MiB for the
    // user library), with unplaceable lines in between: the bytes are those
    // of placing the accepted words one after another.
    QFETCH(QString, fileName);
    // 13 syllables give 13 × 13 = 169 two-syllable words per round.
    const char* const syllables[] = {"ba", "ca", "da", "fa", "ga", "ha", "ka", "la", "ma", "na", "pa", "sa", "ta"};
    QByteArray text = kHeader;
    QJsonArray words;
    int n = 0;
    // The bound is checked only between rounds, so n stops at the first multiple of 169 at or past
    // 300000. That is 1776 rounds and 300144 words.
    for (int round = 0; n < 300000; ++round) {
        for (const char* a : syllables) {
            for (const char* b : syllables) {
                // The first character follows the round and the second cycles through 7 values, so
                // the words vary.
                const QString word = QString(QChar(0x4E00 + round % 20000)) + QChar(0x4E00 + n % 7);
                const QString pinyin = QString("%1'%2").arg(a, b);
                text += word.toUtf8() + " " + pinyin.toUtf8() + " " + QByteArray::number(n % 1000) + "\n";
                words.append(QJsonArray{word, pinyin, n % 1000});
                // At n = 0, 50000, … 300000 a one-character line is added, seven in all. Such
                // lines count neither way, so failed stays 0 and ok equals the word count.
                if (n % 50000 == 0)
                    text += "中 zhong 1\n";
                ++n;
            }
        }
    }
    const QString txt = m_dir + "big.txt";
    const QString uwl = m_dir + fileName;
    QVERIFY(WriteAll(txt, text));
    const Imported r = Import(txt, uwl);
    QCOMPARE(r.result, 1);
    QCOMPARE(r.ok, words.size());
    QCOMPARE(r.failed, 0);
    const QByteArray bytes = ReadAll(uwl);
    // More than 3 MiB shows the library grew past either first room.
    QVERIFY(bytes.size() > 3 * 1024 * 1024);
    // The result must equal PyBuild's bytes for the same words, so growing keeps the placement
    // order.
    QVERIFY(bytes == PyBuild("自定义词库", "Tessel拼音输入法", 1, words));
}

void TestWlHandler::recreateEmpty()
{
    const QString uwl = m_dir + "recreate.uwl";
    QVERIFY(WriteAll(uwl, PyBuild("名字", "作者", 0, QJsonArray{QJsonArray{"你好", "ni'hao", 1}})));
    // An empty text path recreates the library with no words, keeping the old name and editable
    // flag. The count pointers are not written, so ok stays -1.
    Imported r = Import(QString(), uwl);
    QCOMPARE(r.result, 1);
    QCOMPARE(r.ok, -1);  // untouched
    // An emptied library is 4096 bytes.
    QCOMPARE(ReadAll(uwl).size(), 4096);
    QCOMPARE(PyWords(uwl), QStringList{});
    int version = 0, ed = -1;
    HZ n[16], a[16];
    // A null word-count pointer is accepted.
    QVERIFY(WordLibHandler::GetWordLibInformation(uwl.toStdString(), &version, n, a, &ed, nullptr));
    QCOMPARE(QString::fromUtf16(n), QStringLiteral("名字"));
    QCOMPARE(ed, 0);

    // The fresh directory does not exist yet; the import creates it and writes a default name and
    // author with editable set to 1.
    const QString fresh = m_dir + "fresh/lib.uwl";
    QCOMPARE(Import(QString(), fresh).result, 1);
    QVERIFY(WordLibHandler::GetWordLibInformation(fresh.toStdString(), &version, n, a, &ed, nullptr));
    QCOMPARE(QString::fromUtf16(n), QStringLiteral("用户词库"));
    QCOMPARE(QString::fromUtf16(a), QStringLiteral("Tessel拼音输入法"));
    QCOMPARE(ed, 1);
}

void TestWlHandler::exportText()
{
    const QString uwl = m_dir + "export.uwl";
    // The name and author contain %s and %d, which must come out unchanged in the exported text.
    QVERIFY(WriteAll(uwl, PyBuild("100%s名", "%d作者", 1,
                                  QJsonArray{QJsonArray{"你好", "ni'hao", 3000}, QJsonArray{"西安", "xi'an", 0},
                                             QJsonArray{"绿色", "lv'se", 2}})));
    int count = -1;
    // With the header, a blank line follows it and the last word has no trailing newline; without
    // it, every word ends with a newline.
    QCOMPARE(Export(uwl, true, &count),
             QStringLiteral("名称=100%s名\n作者=%d作者\n编辑=1\n\n你好 ni'hao 3000\n西安 xi'an 0\n绿色 lv'se 2"));
    QCOMPARE(count, 3);
    QCOMPARE(Export(uwl, false, &count), QStringLiteral("你好 ni'hao 3000\n西安 xi'an 0\n绿色 lv'se 2\n"));
    QCOMPARE(count, 3);

    const QString empty = m_dir + "empty.uwl";
    QVERIFY(WriteAll(empty, PyBuild("a", "b", 0, QJsonArray{})));
    // An empty library exports only the three header lines, each ending in a newline, with no
    // blank line. Without the header the text is empty.
    QCOMPARE(Export(empty, true, &count), QStringLiteral("名称=a\n作者=b\n编辑=0\n"));
    QCOMPARE(count, 0);
    QCOMPARE(Export(empty, false, &count), QString());
    QCOMPARE(Export(m_dir + "missing.uwl", true, &count), QStringLiteral("<failed>"));
    WordLibHandler handler;
    // A destination in a directory that does not exist makes the export return 0.
    QCOMPARE(handler.ExportWordLibrary(uwl.toStdString(), (m_dir + "no/such/dir/x.txt").toStdString(), &count), 0);
}

void TestWlHandler::exportSkipsClearedItems()
{
    QByteArray bytes = PyBuild("a", "b", 1, QJsonArray{QJsonArray{"你好", "ni'hao", 1}, QJsonArray{"您好", "nin'hao", 2}});
    bytes[3072 + 16] = char(bytes[3072 + 16] & ~1);  // clear the first item's valid bit
    const QString uwl = m_dir + "cleared.uwl";
    QVERIFY(WriteAll(uwl, bytes));
    int count = -1;
    // Export leaves out the item whose bit was cleared, and count covers only the one left.
    QCOMPARE(Export(uwl, false, &count), QStringLiteral("您好 nin'hao 2\n"));
    QCOMPARE(count, 1);
}

void TestWlHandler::wordMapKeys()
{
    const QString uwl = m_dir + "map.uwl";
    // Three entries share the word 中国 with the same pinyin and different frequencies.
    QVERIFY(WriteAll(uwl, PyBuild("a", "b", 1,
                                  QJsonArray{QJsonArray{"中国", "zhong'guo", 1}, QJsonArray{"中国", "zhong'guo", 2},
                                             QJsonArray{"银行", "yin'hang", 1}, QJsonArray{"中国", "zhong'guo", 3}})));
    WordLibHandler handler;
    QMap<QString, QString> words;
    QCOMPARE(handler.ExportWordlibOnlyWord(uwl.toStdString(), words), 1);
    // Each repeat of a word gets one more underscore, in order, so no entry overwrites another;
    // QMap keeps the keys sorted.
    QCOMPARE(words.keys(), (QStringList{"中国", "中国_", "中国__", "银行"}));
    // Each key maps to its pinyin.
    QCOMPARE(words.value("银行"), QStringLiteral("yin'hang"));
    QCOMPARE(handler.ExportWordlibOnlyWord((m_dir + "missing.uwl").toStdString(), words), 0);
}

void TestWlHandler::saveCreatesDirectories()
{
    // SaveToFile creates the missing one/two directories and returns 1.
    QCOMPARE(Utils::SaveToFile((m_dir + "one/two/file.bin").toStdString(), "abc", 3), 1);
    QCOMPARE(ReadAll(m_dir + "one/two/file.bin"), QByteArray("abc"));
    // A relative path gets its directories below the working directory.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir));
    const int saved = Utils::SaveToFile("rel/sub/file.bin", "xyz", 3);
    // The working directory is restored before any compare, so a failing check cannot leave it
    // changed for later tests.
    QVERIFY(QDir::setCurrent(cwd));
    QCOMPARE(saved, 1);
    QCOMPARE(ReadAll(m_dir + "rel/sub/file.bin"), QByteArray("xyz"));
    QCOMPARE(Utils::GetFileLength((m_dir + "rel/sub/file.bin").toStdString()), int64_t(3));
    // GetFileLength gives -1 for a missing file.
    QCOMPARE(Utils::GetFileLength((m_dir + "nothing").toStdString()), int64_t(-1));
}

void TestWlHandler::textHelpers()
{
    // Without a slash, GetFileName returns the whole name.
    QCOMPARE(Utils::GetFileName("user.uwl"), std::string("user.uwl"));
    QCOMPARE(Utils::GetFileName("/a/b/user.uwl"), std::string("user.uwl"));
    QCOMPARE(Utils::GetDirName("/a/b/user.uwl"), std::string("/a/b"));
    // split keeps the empty pieces between and after separators.
    QCOMPARE(Utils::split("a//b/", "/"), (std::vector<std::string>{"a", "", "b", ""}));
    QCOMPARE(Utils::GETNumOfUTF8Words("中国"), 2);
    // A trailing byte that starts a multi-byte sequence still counts as one character, giving 3.
    QCOMPARE(Utils::GETNumOfUTF8Words("a中\xE5"), 3);
    QCOMPARE(Utils::GETNumOfUTF8Words(""), 0);

    HZ text[21];
    for (int i = 0; i < 20; ++i)
        text[i] = HZ(0x4E00 + i);
    text[20] = 0;
    // Fitting 20 units to 16 puts a terminator at index 15 and keeps index 14; the return value
    // points at text + 16.
    QCOMPARE(Utils::MakeStringFitLength(text, 16), text + 16);
    QCOMPARE(text[15], HZ(0));
    QCOMPARE(text[14], HZ(0x4E00 + 14));

    char units[16];
    // A byte 0x80 with no lead byte fails with -2.
    QCOMPARE(Utils::UTF8ToUTF16("\x80x", 2, units, sizeof units), -2);
    // A null input of length 0 returns 2 and writes only the bytes FF FE.
    QCOMPARE(Utils::UTF8ToUTF16(nullptr, 0, units, sizeof units), 2);
    QCOMPARE(QByteArray(units, 2), QByteArray("\xFF\xFE"));
    // The four-byte sequence becomes a surrogate pair, then 'a' and a two-byte zero, little-endian
    // and with no FF FE in front.
    QCOMPARE(Utils::UTF8ToUTF16("\xF0\x9F\x98\x80" "a", 5, units, sizeof units), 0);
    QCOMPARE(QByteArray(units, 8).toHex(), QByteArray("3dd800de61000000"));
    // Room for one unit and the terminator only.
    QCOMPARE(Utils::UTF8ToUTF16("中国", 6, units, 4), 0);
    // The second character is dropped, and the call still returns 0.
    QCOMPARE(QByteArray(units, 4).toHex(), QByteArray("2d4e0000"));

    char out[16];
    const char pair[] = "\x3d\xd8\x00\xde";
    // The pair converts back to the four-byte UTF-8 sequence.
    QCOMPARE(Utils::UTF16ToUTF8(pair, 4, out, sizeof out), 0);
    QCOMPARE(QByteArray(out), QByteArray("\xF0\x9F\x98\x80"));
    const char broken[] = "\x3d\xd8\x61\x00";
    // A high surrogate followed by a non-surrogate unit fails with -2.
    QCOMPARE(Utils::UTF16ToUTF8(broken, 4, out, sizeof out), -2);
    // With a 5-byte buffer the call returns 0 and leaves an empty string.
    QCOMPARE(Utils::UTF16ToUTF8(pair, 4, out, 5), 0);
    QCOMPARE(out[0], '\0');

    const unsigned short ok[] = {0x4E2D, 0x0080, 0xFFEF, 0xE000};
    const unsigned short ascii[] = {0x4E2D, 0x0041};
    const unsigned short surrogate[] = {0xD800};
    // Every unit of the first array passes. An ASCII 0x41 or a lone 0xD800 fails the check, and
    // zero units pass.
    QCOMPARE(WordLibHandler::IsAllCanInLibrary(ok, 4), 1);
    QCOMPARE(WordLibHandler::IsAllCanInLibrary(ascii, 2), 0);
    QCOMPARE(WordLibHandler::IsAllCanInLibrary(surrogate, 1), 0);
    QCOMPARE(WordLibHandler::IsAllCanInLibrary(ascii, 0), 1);
}

void TestWlHandler::logLine()
{
    const QDateTime time(QDate(2024, 5, 6), QTime(7, 8, 9));
    // Each line reads "Level: file:line time message" and ends with a newline.
    QCOMPARE(Log::FormatLine(QtWarningMsg, "wordlib.cpp", 12, time, "添加新词"),
             QStringLiteral("Warning: wordlib.cpp:12 2024-05-06 07:08:09 添加新词\n"));
    // A null file name prints as empty, leaving ":0".
    QCOMPARE(Log::FormatLine(QtDebugMsg, nullptr, 0, time, "x"), QStringLiteral("Debug: :0 2024-05-06 07:08:09 x\n"));
    // QtInfoMsg is labelled Debug.
    QCOMPARE(Log::FormatLine(QtInfoMsg, "f", 1, time, "x").left(7), QStringLiteral("Debug: "));
    QCOMPARE(Log::FormatLine(QtCriticalMsg, "f", 1, time, "x").left(10), QStringLiteral("Critical: "));
    QCOMPARE(Log::FormatLine(QtFatalMsg, "f", 1, time, "x").left(7), QStringLiteral("Fatal: "));

    const QString dir = m_dir + "logdir/";
    // AppendLine creates the directory and appends rather than overwrites, as the second line
    // shows.
    QVERIFY(Log::AppendLine(dir, "log.txt", "one\n"));
    QVERIFY(Log::AppendLine(dir, "log.txt", "two\n"));
    QCOMPARE(ReadAll(dir + "log.txt"), QByteArray("one\ntwo\n"));
    // The created directory grants no write permission to group or others.
    QCOMPARE(QFileInfo(dir).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    // A symlink in place of the log file is not followed.
    QVERIFY(WriteAll(m_dir + "target.txt", "keep"));
    QVERIFY(QFile::link(m_dir + "target.txt", dir + "link.txt"));
    // The append fails, and target.txt keeps its contents.
    QVERIFY(!Log::AppendLine(dir, "link.txt", "three\n"));
    QCOMPARE(ReadAll(m_dir + "target.txt"), QByteArray("keep"));
}

void TestWlHandler::encodingRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("hanzi") << QString("中华人民共和国 银行");
    QTest::newRow("latin") << QString("pinyin zhong'guo 123");
}

// Each conversion, there and back: what reaches UTF-8 again is the text.
void TestWlHandler::encodingRoundTrips()
{
    QFETCH(QString, text);
    const QByteArray utf8 = text.toUtf8();
    char utf16[256];
    char gb[256];
    char back[256];

    QCOMPARE(Utils::utf8toutf16(utf8.constData(), utf8.size(), utf16, sizeof utf16), 0);
    // The byte-order mark plus one 2-byte unit per QChar. Both rows stay within single units, so
    // the 10-character hanzi row gives 22 bytes.
    const int utf16Size = 2 + 2 * text.size();  // with the byte order mark
    QCOMPARE(Utils::utf16toutf8(utf16, utf16Size, back, sizeof back), 0);
    QCOMPARE(QByteArray(back), utf8);

    QCOMPARE(Utils::utf16togb2312(utf16, utf16Size, gb, sizeof gb), 0);
    // gb is measured with strlen, so the conversion must end its output with a zero byte.
    QCOMPARE(Utils::gb2312toutf8(gb, int(std::strlen(gb)), back, sizeof back), 0);
    QCOMPARE(QByteArray(back), utf8);

    QCOMPARE(Utils::utf8togb2312(utf8.constData(), utf8.size(), gb, sizeof gb), 0);
    QCOMPARE(Utils::gb2312toutf8(gb, int(std::strlen(gb)), back, sizeof back), 0);
    QCOMPARE(QByteArray(back), utf8);

    // toUcs4 gives one 4-byte unit per character, hence utf32.size() * 4.
    QVector<uint> utf32 = text.toUcs4();
    utf32.prepend(0xFEFF);  // byte order mark, in this machine's order
    QCOMPARE(Utils::utf32toutf8(reinterpret_cast<const char*>(utf32.constData()), utf32.size() * 4, back,
                                sizeof back),
             0);
    QCOMPARE(QByteArray(back), utf8);

    // A buffer too small fails and stays within its bounds.
    char small[4] = {'x', 'x', 'x', 'x'};
    // Only 3 of the 4 bytes are offered, so small[3] acts as a guard.
    QCOMPARE(Utils::utf8togb2312(utf8.constData(), utf8.size(), small, 3), -1);
    QCOMPARE(small[3], 'x');
}

void TestWlHandler::wildcardMatch_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<bool>("match");
    // Matching ignores case. * matches any run, including an empty one, and backtracks when a
    // later letter fails; ? needs exactly one character; an empty pattern does not match "a".
    QTest::newRow("same") << QByteArray("sifa.uwl") << QByteArray("sifa.uwl") << true;
    QTest::newRow("case") << QByteArray("SiFa.UWL") << QByteArray("sifa.uwl") << true;
    QTest::newRow("star suffix") << QByteArray("names.uwl") << QByteArray("*.uwl") << true;
    QTest::newRow("star in the middle") << QByteArray("a-b-c.txt") << QByteArray("a*c.t?t") << true;
    QTest::newRow("star backtracks") << QByteArray("aXbXc") << QByteArray("*b*c") << true;
    QTest::newRow("question needs a character") << QByteArray("ab") << QByteArray("ab?") << false;
    QTest::newRow("other suffix") << QByteArray("names.txt") << QByteArray("*.uwl") << false;
    QTest::newRow("only stars") << QByteArray("") << QByteArray("**") << true;
    QTest::newRow("empty pattern") << QByteArray("a") << QByteArray("") << false;
}

void TestWlHandler::wildcardMatch()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(bool, match);
    QCOMPARE(Utils::StrMatch(text.constData(), pattern.constData()), match);
}

void TestWlHandler::linesFromFile()
{
    // The file sits directly in TestEnv::tmpDir, not in the per-test directory.
    const QString path = TestEnv::tmpDir() + "/lines.txt";
    QVERIFY(TestEnv::writeFile(path, "first\nsecond line\nend"));
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    QVERIFY(file);
    char buf[8];
    // With an 8-byte buffer, the first line returns 1 and arrives without its newline.
    QCOMPARE(Utils::GetLineFromFile(file, buf, sizeof buf), 1);
    QCOMPARE(QByteArray(buf), QByteArray("first"));
    // A longer line comes in pieces that fit, each terminated.
    Utils::GetLineFromFile(file, buf, sizeof buf);
    // "second line" has 11 characters: the first piece holds 7 plus the terminator, and the next
    // call gets "line".
    QCOMPARE(QByteArray(buf), QByteArray("second "));
    Utils::GetLineFromFile(file, buf, sizeof buf);
    QCOMPARE(QByteArray(buf), QByteArray("line"));
    Utils::GetLineFromFile(file, buf, sizeof buf);
    // The last line has no newline and still comes back whole.
    QCOMPARE(QByteArray(buf), QByteArray("end"));
    Utils::GetLineFromFile(file, buf, sizeof buf);
    // Past the end of the file the buffer is left empty.
    QCOMPARE(QByteArray(buf), QByteArray());
    std::fclose(file);
}

// QTEST_APPLESS_MAIN runs the tests without creating a Qt application object.
QTEST_APPLESS_MAIN(TestWlHandler)
#include "tst_wlhandler.moc"
