/*
 * Checks the word library's binary layout byte by byte: the empty library, one word against fixed
 * bytes and hashes, and libraries built with Place against the bytes PyBuild gives for the same
 * words. Other tests cover how items fill pages and chains, the per-page length flags, how
 * frequencies are stored, refused words and the 3000-candidate lookup limit. Damaged files must be
 * refused alike by WordLibValidator, loading, export and PyCheck. The last test covers
 * WordLibBuffer growth, reservation and moves. Offsets are read and written straight into file
 * images with I32 and SetI32.
 */
#include "ci.h"
#include "testenv.h"
#include "syllablehandler.h"
#include "wltestutil.h"
#include "wordlibhandler.h"
#include "wordlibplacement.h"
#include "wordlibvalidator.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QtTest>

#include <algorithm>
#include <cstring>

using namespace wl;
using namespace wltest;

namespace {

// Name and author of every built library; they go into the header, so the fixed hashes below
// depend on them.
const QString kName = QStringLiteral("自定义词库");
const QString kAuthor = QStringLiteral("Tessel拼音输入法");

// Reads four bytes at any offset through memcpy, so an unaligned offset is fine; byte order is the
// host's.
int32_t I32(const QByteArray& data, int offset)
{
    int32_t v;
    std::memcpy(&v, data.constData() + offset, 4);
    return v;
}

// Overwrites four bytes in place in host byte order; the array keeps its size.
void SetI32(QByteArray& data, int offset, int32_t v)
{
    data.replace(offset, 4, QByteArray(reinterpret_cast<const char*>(&v), 4));
}

// Pages follow the header in a written file, page p at kPage0 + 1024 * p, as the cycle row writes
// page 1's next page.
constexpr int kPage0 = WORDLIB_HEADER_SIZE;

// A word of n characters (all 中) with n syllables (all a).
QString Word(int n) { return QString(n, QChar(0x4E2D)); }
// The same code as AsCodes, so Place and PyBuild receive the same syllables.
std::vector<tagSYLLABLE> Syllables(int n) { return std::vector<tagSYLLABLE>(n, tagSYLLABLE{0x0020}); }
// JSON form of Syllables(n) for PyBuild rows.
QJsonArray AsCodes(int n)
{
    QJsonArray codes;
    for (int i = 0; i < n; ++i)
        codes.append(0x0020);
    return codes;
}

}  // namespace

class TestWlFormat : public QObject {
    Q_OBJECT
private slots:
    void emptyLibrary();
    void oneWordGolden();
    void pageBoundary();
    void thirtyTwoSyllables();
    void frequencyClamp_data();
    void frequencyClamp();
    void sharedChain();
    void pageAllocationNeedsRoom();
    void wildcardSecondSyllableRefused();
    void lookupStopsAtThreeThousand();
    void damagedLibraries_data();
    void damagedLibraries();
    void longerFileAccepted();
    void bufferGrowth_data();
    void bufferGrowth();
};

void TestWlFormat::emptyLibrary()
{
    QTemporaryDir dir(TestEnv::tmpDir() + "/empty-XXXXXX");
    const QString path = dir.filePath("empty.uwl");
    QVERIFY(WordLibHandler::CreateEmptyWordLibFile(path.toStdString(), Units(kName).data(), Units(kAuthor).data(), 1));
    const QByteArray created = ReadAll(path);
    // The created file is 4096 bytes, 1024 more than the header-only image the buffer writes
    // below.
    QCOMPARE(created.size(), 4096);
    QVERIFY(RunPy({"empty", dir.filePath("py.uwl"), kName, kAuthor, "1"}).ok);
    QCOMPARE(created, ReadAll(dir.filePath("py.uwl")));
    QCOMPARE(I32(created, 80), 6);
    // Offset 84 starts the page index; -1 is a cell that names no page.
    QCOMPARE(I32(created, 84), -1);

    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1));
    const QByteArray written = WrittenBytes(buffer);
    // A new buffer with no pages writes only its 3072-byte header, equal to the start of the
    // created file.
    QCOMPARE(written.size(), 3072);
    QCOMPARE(written, created.left(3072));
    QCOMPARE(QCryptographicHash::hash(written, QCryptographicHash::Md5).toHex(),
             QByteArray("27608886d09882b1c87a8d3d723db9f7"));
}

void TestWlFormat::oneWordGolden()
{
    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1));
    QVERIFY(Place(buffer, QStringLiteral("你好"), "ni'hao", 3000));
    const QByteArray bytes = WrittenBytes(buffer);
    QCOMPARE(bytes.size(), 4096);
    QCOMPARE(bytes.left(4).toHex(), QByteArray("94190914"));
    QCOMPARE(bytes.mid(4, 12).toHex(), QByteArray("ea819a5b494ecd8b935e0000"));
    QCOMPARE(bytes.mid(68, 16).toHex(), QByteArray("01000000010000000100000006000000"));
    // The page index cell at 84 + 4 * (24 * 12 + 7), which damagedLibraries also corrupts, names
    // page 0, the page that took 你好.
    QCOMPARE(I32(bytes, 84 + 4 * (24 * 12 + 7)), 0);
    // Page 0's 16-byte head; its fields at offsets 4 and 12 are the next page and the data length,
    // as damagedLibraries edits them. The item starts right after it.
    QCOMPARE(bytes.mid(kPage0, 16).toHex(), QByteArray("00000000ffffffff040000000c000000"));
    QCOMPARE(bytes.mid(kPage0 + 16, 12).toHex(), QByteArray("050177016c01a700604f7d59"));
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(),
             QByteArray("bd3740f7e865c697e501586aec3cdaeb"));
    QCOMPARE(bytes, PyBuild(kName, kAuthor, 1, QJsonArray{QJsonArray{"你好", "ni'hao", 3000}}));
}

void TestWlFormat::pageBoundary()
{
    // Seven items of 132 bytes and one of 84 fill a page exactly; the next
    // item opens a second page of the same chain. The same at 996 bytes used
    // with an item of 14 bytes, which does not fit.
    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1));
    QJsonArray words;
    // An item takes 4 bytes plus 2 per character and 2 per syllable: 4 + 64 + 64 = 132, seven of
    // them 924, and the 20-character item's 84 brings the page to 1008, its whole data area.
    for (int i = 0; i < 7; ++i) {
        QVERIFY(Place(buffer, Word(32), Syllables(32), i));
        words.append(QJsonArray{Word(32), AsCodes(32), i});
    }
    QVERIFY(Place(buffer, Word(20), Syllables(20), 7));
    words.append(QJsonArray{Word(20), AsCodes(20), 7});
    QCOMPARE(buffer.lib()->page(0)->data_length, 1008);
    QCOMPARE(buffer.lib()->page_count, 1);
    // The 12-byte item has no room on the full page, so it goes on page 1, linked from page 0.
    QVERIFY(Place(buffer, Word(2), Syllables(2), 8));
    words.append(QJsonArray{Word(2), AsCodes(2), 8});
    QCOMPARE(buffer.lib()->page_count, 2);
    QCOMPARE(buffer.lib()->page(0)->next_page_no, 1);
    QCOMPARE(buffer.lib()->page(1)->data_length, 12);

    // Page 1 now holds 12 bytes; bring it to 996 and add 14 bytes.
    for (int i = 0; i < 7; ++i) {
        QVERIFY(Place(buffer, Word(32), Syllables(32), 9));
        words.append(QJsonArray{Word(32), AsCodes(32), 9});
    }
    QVERIFY(Place(buffer, Word(14), Syllables(14), 10));
    words.append(QJsonArray{Word(14), AsCodes(14), 10});
    QCOMPARE(buffer.lib()->page(1)->data_length, 996);
    // This item is 4 + 6 + 4 = 14 bytes; 996 + 14 = 1010 exceeds 1008, so page 2 opens and page 1
    // stays at 996.
    QVERIFY(Place(buffer, Word(3), Syllables(2), 11));
    words.append(QJsonArray{Word(3), AsCodes(2), 11});
    QCOMPARE(buffer.lib()->page_count, 3);
    QCOMPARE(buffer.lib()->page(1)->next_page_no, 2);
    QCOMPARE(buffer.lib()->page(1)->data_length, 996);
    QCOMPARE(buffer.lib()->page(2)->data_length, 14);
    const QByteArray bytes = WrittenBytes(buffer);
    QCOMPARE(bytes, PyBuild(kName, kAuthor, 1, words));
}

void TestWlFormat::thirtyTwoSyllables()
{
    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1));
    QVERIFY(Place(buffer, Word(32), Syllables(32), 1));
    QVERIFY(Place(buffer, Word(3), Syllables(3), 1));
    // Bit (syllable count % 32) is set: 32 syllables set bit 0, 3 syllables bit 3.
    QCOMPARE(buffer.lib()->page(0)->length_flag, (1u << 0) | (1u << 3));
    tagCANDIDATE found[4];
    const std::vector<tagSYLLABLE> run = Syllables(32);
    // The full 32-code run matches only the long item; the candidate's hz points at the item's own
    // characters.
    QCOMPARE(Ci::GetCiCandidates(buffer.lib(), run.data(), 32, found, 4, 0), 1);
    QCOMPARE(found[0].word->syllable_count(), 32);
    QCOMPARE(found[0].hz, found[0].word->hz());
    QCOMPARE(WrittenBytes(buffer),
             PyBuild(kName, kAuthor, 1, QJsonArray{QJsonArray{Word(32), AsCodes(32), 1}, QJsonArray{Word(3), AsCodes(3), 1}}));
    // 33 syllables or one character never make an item.
    QVERIFY(!Place(buffer, Word(33), Syllables(33), 1));
    // A one-character word is refused even with two syllables.
    QVERIFY(!Place(buffer, Word(1), Syllables(2), 1));
}

void TestWlFormat::frequencyClamp_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("stored");
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("plain") << 3000 << 3000;
    QTest::newRow("largest") << 0x7FFFF << 0x7FFFF;
    // Values above 0x7FFFF are capped, but negative ones keep their low 19 bits: -1 stores 0x7FFFF
    // and -524288 (-0x80000) stores 0.
    QTest::newRow("above") << 600000 << 524287;
    QTest::newRow("minus one keeps low bits") << -1 << 524287;
    QTest::newRow("negative") << -524288 << 0;
}

void TestWlFormat::frequencyClamp()
{
    QFETCH(int, given);
    QFETCH(int, stored);
    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1));
    QVERIFY(Place(buffer, QStringLiteral("你好"), "ni'hao", given));
    QCOMPARE(buffer.lib()->page(0)->firstItem()->frequency(), stored);
    // Placing an item also marks it valid.
    QCOMPARE(buffer.lib()->page(0)->firstItem()->valid(), 1);
}

void TestWlFormat::sharedChain()
{
    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1));
    QVERIFY(Place(buffer, QStringLiteral("你好"), "ni'hao", 1));
    QVERIFY(Place(buffer, QStringLiteral("中国"), "zhong'guo", 1));
    QVERIFY(Place(buffer, QStringLiteral("南海人"), "nan'hai'ren", 1));
    // 你好 and 南海人 share page 0; only 中国 needs page 1.
    QCOMPARE(buffer.lib()->page_count, 2);
    QCOMPARE(buffer.lib()->page_index[12][7], 0);
    QCOMPARE(buffer.lib()->page_index[23][6], 1);
    // 12 bytes for 你好 plus 4 + 6 + 6 = 16 for 南海人.
    QCOMPARE(buffer.lib()->page(0)->data_length, 12 + 16);
    // Bits 2 and 3 from their two and three syllables.
    QCOMPARE(buffer.lib()->page(0)->length_flag, (1u << 2) | (1u << 3));
}

void TestWlFormat::pageAllocationNeedsRoom()
{
    WordLibBuffer buffer;
    // Room for the header and one page only: 3072 + 1024 = 4096.
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1, 4096));
    QVERIFY(Place(buffer, QStringLiteral("你好"), "ni'hao", 1));
    const QByteArray before = WrittenBytes(buffer);
    // 中国 needs a page of its own chain; the failed placement leaves every byte as it was.
    QVERIFY(!Place(buffer, QStringLiteral("中国"), "zhong'guo", 1));
    QCOMPARE(WrittenBytes(buffer), before);
    QCOMPARE(WordLibPlacement::NewPage(buffer.lib(), buffer.size()), -1);
    // 5120 bytes leave room for exactly one more page, page 1.
    QVERIFY(buffer.grow(5120));
    QCOMPARE(WordLibPlacement::NewPage(buffer.lib(), buffer.size()), 1);
}

void TestWlFormat::wildcardSecondSyllableRefused()
{
    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1));
    const std::vector<tagSYLLABLE> codes = Codes("zhong'*");
    QCOMPARE(int(codes.size()), 2);
    QVERIFY(!Place(buffer, QStringLiteral("中国"), codes, 1));
    // The refused word leaves no page and no count behind.
    QCOMPARE(buffer.lib()->page_count, 0);
    QCOMPARE(buffer.lib()->word_count, 0);
    tagCANDIDATE found[2];
    QCOMPARE(Ci::GetCiCandidates(buffer.lib(), codes.data(), 2, found, 2, 0), 0);
    // A wildcard later in the run has a chain like any other word.
    QVERIFY(Place(buffer, QStringLiteral("中国人"), "zhong'guo'*", 1));
}

void TestWlFormat::lookupStopsAtThreeThousand()
{
    // Equal words are looked for among the first 3000 candidates of a chain
    // only; a word beyond them is not found.
    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1, 8 << 20));
    // 3001 words on the ni'hao chain; word i is 0x4E00 + i / 100 then 0x4E00 + i % 100, so all are
    // distinct.
    for (int i = 0; i <= 3000; ++i) {
        const QString word = QString(QChar(0x4E00 + i / 100)) + QChar(0x4E00 + i % 100);
        QVERIFY(Place(buffer, word, "ni'hao", i));
    }
    WordLibHandler handler;
    const std::vector<tagSYLLABLE> codes = Codes("ni'hao");
    const QString first = QString(QChar(0x4E00)) + QChar(0x4E00);
    QVERIFY(handler.GetCiInWordLibrary(buffer.lib(), Units(first).data(), 2, codes.data(), 2));
    // i = 3000 gives 30 and 0: the 3001st candidate, past the limit.
    const QString last = QString(QChar(0x4E00 + 30)) + QChar(0x4E00);
    QVERIFY(!handler.GetCiInWordLibrary(buffer.lib(), Units(last).data(), 2, codes.data(), 2));
    // The first syllable decides with its tone; the second only by its initial.
    const std::vector<tagSYLLABLE> other = Codes("ni'he");
    QVERIFY(handler.GetCiInWordLibrary(buffer.lib(), Units(first).data(), 2, other.data(), 2));
    const std::vector<tagSYLLABLE> toned = Codes("ni!'hao");
    QVERIFY(!handler.GetCiInWordLibrary(buffer.lib(), Units(first).data(), 2, toned.data(), 2));
}

void TestWlFormat::damagedLibraries_data()
{
    WordLibBuffer buffer;
    NewLibrary(buffer, kName, kAuthor, 1);
    Place(buffer, QStringLiteral("你好"), "ni'hao", 1);
    Place(buffer, QStringLiteral("中国"), "zhong'guo", 1);
    const QByteArray good = WrittenBytes(buffer);  // two pages
    // Byte offset of the page index cell that oneWordGolden reads after placing 你好.
    const int cell = 84 + 4 * (24 * 12 + 7);

    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("shorter than the header") << good.left(3000);
    QTest::newRow("header only, pages missing") << good.left(3072);
    QTest::newRow("tiny") << QByteArray("\x94\x19\x09\x14", 4);
    QByteArray b = good;
    // Offset 72 holds the page count; the image has two pages, so 3 runs past the file.
    SetI32(b, 72, 3);
    QTest::newRow("page count beyond the file") << b;
    b = good;
    SetI32(b, 72, -1);
    QTest::newRow("negative page count") << b;
    b = good;
    SetI32(b, 72, 0x7FFFFFFF);
    QTest::newRow("huge page count") << b;
    b = good;
    SetI32(b, kPage0 + 12, 1009);
    QTest::newRow("data length over 1008") << b;
    b = good;
    SetI32(b, kPage0 + 12, 2000);
    QTest::newRow("data length 2000") << b;
    b = good;
    SetI32(b, kPage0 + 12, -4);
    QTest::newRow("negative data length") << b;
    b = good;
    // 10 is shorter than the 12-byte item at the start of page 0.
    SetI32(b, kPage0 + 12, 10);
    QTest::newRow("item crosses the data length") << b;
    b = good;
    SetI32(b, cell, 999);
    QTest::newRow("page index cell out of range") << b;
    b = good;
    SetI32(b, cell, -2);
    QTest::newRow("page index cell negative") << b;
    b = good;
    SetI32(b, kPage0 + 4, 0);
    // Page 0's next page is page 0 itself.
    QTest::newRow("chain loops on itself") << b;
    b = good;
    SetI32(b, kPage0 + 4, 1);
    // Page 1's next page points back to page 0, closing a cycle.
    SetI32(b, kPage0 + 1024 + 4, 0);
    QTest::newRow("cycle in a chain") << b;
    b = good;
    // No page 7 exists in a two-page file.
    SetI32(b, kPage0 + 4, 7);
    QTest::newRow("next page out of range") << b;
    b = good;
    b[0] = 0;
    QTest::newRow("wrong signature") << b;
}

void TestWlFormat::damagedLibraries()
{
    QFETCH(QByteArray, bytes);
    // Every row must be refused by the validator, by loading (which returns -1), by export and by
    // PyCheck.
    QVERIFY(!WordLibValidator::Check(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()));

    QTemporaryDir dir(TestEnv::tmpDir() + "/damaged-XXXXXX");
    const QString path = dir.filePath("damaged.uwl");
    QVERIFY(WriteAll(path, bytes));
    WordLibHandler handler;
    QCOMPARE(handler.LoadWordLibraryWithExtraLength(path.toStdString(), 0, 1), -1);
    int count = -1;
    const QString txt = dir.filePath("out.txt");
    // A refused export returns 0, sets the count to 0 and creates no text file.
    QCOMPARE(handler.ExportWordLibrary(path.toStdString(), txt.toStdString(), &count), 0);
    QCOMPARE(count, 0);
    QVERIFY(!QFile::exists(txt));
    QVERIFY(!PyCheck(path));
}

void TestWlFormat::longerFileAccepted()
{
    WordLibBuffer buffer;
    QVERIFY(NewLibrary(buffer, kName, kAuthor, 1));
    QVERIFY(Place(buffer, QStringLiteral("你好"), "ni'hao", 1));
    // Extra bytes after the last page do not make a library invalid.
    const QByteArray bytes = WrittenBytes(buffer) + QByteArray(1500, '\x7f');
    QVERIFY(WordLibValidator::Check(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()));
}

void TestWlFormat::bufferGrowth_data()
{
    QTest::addColumn<qint64>("from");
    // With 0 the test never calls reserve.
    QTest::addColumn<qint64>("reserved");  // 0: none
    QTest::addColumn<qint64>("to");
    QTest::newRow("small, within a page") << qint64(4096) << qint64(0) << qint64(4100);
    QTest::newRow("small to large") << qint64(5000) << qint64(0) << qint64(3 << 20);
    QTest::newRow("large to larger") << qint64(3 << 20) << qint64(0) << qint64(9 << 20);
    QTest::newRow("within the reserved room") << qint64(5000) << qint64(8 << 20) << qint64(7 << 20);
    QTest::newRow("past the reserved room") << qint64(5000) << qint64(1 << 20) << qint64(5 << 20);
}

// Growing keeps every byte and gives zeros after them, wherever the memory
// goes; reserving room changes nothing that is seen.
void TestWlFormat::bufferGrowth()
{
    QFETCH(qint64, from);
    QFETCH(qint64, reserved);
    QFETCH(qint64, to);
    WordLibBuffer buffer;
    QVERIFY(buffer.allocate(from));
    // Marks every 4093rd byte with i % 251 + 1, never zero, so a lost byte cannot pass as the zero
    // fill checked later.
    for (qint64 i = 0; i < from; i += 4093)
        buffer.data()[i] = uint8_t(i % 251 + 1);
    // The last byte is marked on its own, since the stride may skip it.
    buffer.data()[from - 1] = 0xA5;
    if (reserved) {
        // Reserving room leaves the visible size unchanged.
        QVERIFY(buffer.reserve(reserved));
        QCOMPARE(buffer.size(), from);
    }
    QVERIFY(buffer.grow(to));
    QCOMPARE(buffer.size(), to);
    for (qint64 i = 0; i < from - 1; i += 4093)
        QCOMPARE(buffer.data()[i], uint8_t(i % 251 + 1));
    QCOMPARE(buffer.data()[from - 1], uint8_t(0xA5));
    QVERIFY(std::all_of(buffer.data() + from, buffer.data() + to, [](uint8_t b) { return b == 0; }));
    // Growing to a size below the current one fails.
    QVERIFY(!buffer.grow(from - 1));
    WordLibBuffer moved = std::move(buffer);
    QCOMPARE(moved.size(), to);
    // The moved-from buffer no longer holds a library.
    QVERIFY(!buffer.lib());
}

QTEST_APPLESS_MAIN(TestWlFormat)
#include "tst_wlformat.moc"
