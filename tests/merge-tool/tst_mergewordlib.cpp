// The merge tool's library class: loading and its refusals, the lookup and
// its two notions of an equal word, adding with its page rules, saving, and
// the three operations on small libraries whose result is known word by word.

#include "filesizelimit.h"
#include "mergefixture.h"
#include "mergeutils.h"
#include "messagecapture.h"
#include "wordlib.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace mergetest;
using namespace wl;

namespace {

// Converts to UTF-16 so the code units can be handed to the library. Each pointer later taken from
// the result by H is valid only while that std::u16string lives.
std::u16string U(const QString& text) { return text.toStdU16String(); }

// Reinterprets the UTF-16 buffer in place as HZ units without copying, so the caller must keep the
// source string alive for as long as the pointer is used.
const HZ* H(const std::u16string& text) { return reinterpret_cast<const HZ*>(text.data()); }

// Parses the apostrophe-separated pinyin with Pinyin and passes the character count and syllable
// count separately. The tests expect 1 when the word is stored or already present, and 0 when it
// is refused.
int Add(Wordlib& w, int n, const QString& word, const char* pinyin, int frequency)
{
    // Kept in a named local so the pointer from H still points at live storage during
    // AddCiToWordLibrary.
    const std::u16string hz = U(word);
    const std::vector<tagSYLLABLE> codes = Pinyin(pinyin);
    return w.AddCiToWordLibrary(n, H(hz), static_cast<int>(hz.size()), codes.data(), static_cast<int>(codes.size()),
                                frequency);
}

// Takes ready-made syllables, for tests that need explicit tones, wildcards or a count that pinyin
// text is not used for here.
int Add(Wordlib& w, int n, const QString& word, const std::vector<tagSYLLABLE>& codes, int frequency)
{
    const std::u16string hz = U(word);
    return w.AddCiToWordLibrary(n, H(hz), static_cast<int>(hz.size()), codes.data(), static_cast<int>(codes.size()),
                                frequency);
}

// Returns the stored item or null, and the tests treat the result as a boolean. A successful
// lookup also emits the "already present" message, which the lookup tests count.
tagWORDITEM* Find(Wordlib& w, int n, const QString& word, const std::vector<tagSYLLABLE>& codes)
{
    const std::u16string hz = U(word);
    return w.GetCiInWordLibrary(n, H(hz), static_cast<int>(hz.size()), codes.data(), static_cast<int>(codes.size()));
}

// One stored entry, decoded from raw file bytes so results can be compared word by word.
struct Item {
    QString word;
    int frequency;
    // False for a cleared item. Words marks such items with a trailing "-".
    bool valid;
};

// The items of a library file in storage order.
QList<Item> Items(const QByteArray& bytes)
{
    QList<Item> items;
    // ItemOffsets yields offsets in storage order. Each item is read in place from bytes, which
    // stays alive for the whole loop.
    for (int offset : ItemOffsets(bytes)) {
        const auto* item = reinterpret_cast<const tagWORDITEM*>(bytes.constData() + offset);
        // The explicit hz_count length means no terminator is needed after the characters.
        items.append({QString::fromUtf16(reinterpret_cast<const ushort*>(item->hz()), item->hz_count()),
                      item->frequency(), item->valid() != 0});
    }
    return items;
}

// Gives each item as word:frequency. For example, a cleared item of frequency 9 reads as the word
// followed by ":9-", so both validity and order show up in one list comparison.
QStringList Words(const QByteArray& bytes)
{
    QStringList words;
    for (const Item& item : Items(bytes))
        words << QString("%1:%2%3").arg(item.word).arg(item.frequency).arg(item.valid ? "" : "-");
    return words;
}

}  // namespace

// Every slot works inside a fresh temporary directory made by init, so files written by one test
// or data row never reach another.
class TstMergeWordlib : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and each data row. Replacing m_dir deletes the
    // previous directory and its files.
    void init();

    void loadRefusesDamagedFiles_data();
    void loadRefusesDamagedFiles();
    void loadGivesRoomBehindTheFile();

    void addRaisesFrequencyAndRevives();
    void addRefusesUnstorableWords_data();
    void addRefusesUnstorableWords();
    void addSetsMaskBitOfSyllableCount();
    void addFillsPageToItsLastByte();
    void addFailsWithoutRoom_data();
    void addFailsWithoutRoom();

    void lookupComparesFirstSyllableWithTone();
    void lookupStopsAfter3000Candidates();
    void lookupReportsWordAsDebugStreamDoes_data();
    void lookupReportsWordAsDebugStreamDoes();
    void handledWordsIgnoreTonesOnly();

    void saveWritesOnlyHeaderAndPages();
    void saveFailsIntoMissingDirectory();
    void saveToFileWritesWholeOrNothing_data();
    void saveToFileWritesWholeOrNothing();

    void mergeKeepsOneItemWithHigherFrequency();
    void mergeRevivesClearedWord();
    void mergeStopsOnEmptyOrUnstorableSource_data();
    void mergeStopsOnEmptyOrUnstorableSource();
    void mergeSkipsWordsOfEarlierSources();

    void incrementWritesWordsOldLacks();
    void incrementOfEmptyOldWritesHeaderOnly();

    void dedupKeepsFirstFrequency();
    void dedupFoldsLookupEqualWordsToHigherFrequency();
    void dedupRefusesShortLibraries_data();
    void dedupRefusesShortLibraries();

private:
    // File names are always resolved inside the current temporary directory. spath gives the
    // std::string form that the Wordlib calls take.
    QString path(const QString& name) const { return m_dir->path() + "/" + name; }
    std::string spath(const QString& name) const { return path(name).toStdString(); }
    // Writes the bytes, then loads them. The result is the library index (0, 1, … in load order)
    // or -1. extra reserves buffer room behind the file; added items and new pages need that room,
    // as addFailsWithoutRoom shows.
    int load(Wordlib& w, const QString& name, const QByteArray& bytes, int64_t extra = 0)
    {
        WriteFile(path(name), bytes);
        return w.LoadWordLibraryWithExtraLength(spath(name), extra);
    }

    // Owned here and recreated by init for every test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstMergeWordlib::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A directory that cannot be made aborts the test before any file is written.
    QVERIFY(m_dir->isValid());
}

// ---------------------------------------------------------------- loading

void TstMergeWordlib::loadRefusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // A two-word library that loads cleanly; every other row damages a copy of it in exactly one
    // place.
    const QByteArray good = BuildLibrary({MakeWord("你好", "ni'hao", 3), MakeWord("中国", "zhong'guo", 5)});
    QTest::newRow("empty") << QByteArray() << "文件长度太短！";
    QByteArray magic = good;
    // Changing the first byte breaks the magic. This is reported with a different message from the
    // length rows.
    magic[0] = 0x12;
    QTest::newRow("wrong magic") << magic << "词库文件非V66版本！";
    // Keeps only the four magic bytes, so the file is far shorter than a header.
    QTest::newRow("magic only") << good.left(4) << "文件长度太短！";
    QTest::newRow("header cut") << good.left(2000) << "文件长度太短！";
    // Cutting the last 1024 bytes leaves the header's page count pointing past the end of the
    // file.
    QTest::newRow("pages missing") << good.left(good.size() - 1024) << "文件长度太短！";
    QByteArray cell = good;
    // A page index cell naming page 999, beyond the pages of a two-word library. It is refused
    // with the version message, not the length one.
    Lib(cell)->page_index[3][4] = 999;
    QTest::newRow("cell beyond pages") << cell << "词库文件非V66版本！";
    QByteArray length = good;
    // A data length larger than a page can hold.
    Lib(length)->page(0)->data_length = 2000;
    QTest::newRow("data length") << length << "词库文件非V66版本！";
    QByteArray loop = good;
    // Page 0 names itself as its successor, so following the chain would never end. The load must
    // detect this rather than loop.
    Lib(loop)->page(0)->next_page_no = 0;
    QTest::newRow("chain loops") << loop << "词库文件非V66版本！";
    QByteArray negative = good;
    // A negative page count gets the same message as a file that is too short.
    Lib(negative)->page_count = -1;
    QTest::newRow("negative page count") << negative << "文件长度太短！";
}

void TstMergeWordlib::loadRefusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Wordlib w;
    MessageCapture messages;
    // Every damaged file yields -1, exactly one message, and no library is kept, so LibraryCount
    // stays 0.
    QCOMPARE(load(w, "x.uwl", bytes), -1);
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(w.LibraryCount(), 0);
}

void TstMergeWordlib::loadGivesRoomBehindTheFile()
{
    Wordlib w;
    MessageCapture messages;
    // A missing file gets the same message as a short file. A directory path fails differently,
    // when it is opened.
    QCOMPARE(w.LoadWordLibraryWithExtraLength(spath("missing.uwl"), 0), -1);
    QCOMPARE(w.LoadWordLibraryWithExtraLength(m_dir->path().toStdString(), 0), -1);
    QCOMPARE(messages.texts(), QStringList({"文件长度太短！", "打开文件失败！"}));

    const QByteArray bytes = BuildLibrary({MakeWord("你好", "ni'hao", 3)});
    // Indices follow load order. The first buffer is the file size plus 5000 bytes of room, and
    // the second is exactly the file size.
    QCOMPARE(load(w, "a.uwl", bytes, 5000), 0);
    QCOMPARE(load(w, "b.uwl", bytes), 1);
    QCOMPARE(w.BufferLength(0), int64_t(bytes.size() + 5000));
    QCOMPARE(w.BufferLength(1), int64_t(bytes.size()));
}

// ---------------------------------------------------------------- adding

void TstMergeWordlib::addRaisesFrequencyAndRevives()
{
    Wordlib w;
    // One valid and one cleared word, with 4096 bytes of room for growth. word_count counts only
    // valid items, hence 1.
    const int n = load(w, "a.uwl",
                       BuildLibrary({MakeWord("你好", "ni'hao", 100), MakeWord("中国", "zhong'guo", 100, false)}),
                       4096);
    QCOMPARE(w.Library(n)->word_count, 1);
    MessageCapture messages;
    // A lower frequency leaves the item as it is but still reports success.
    QCOMPARE(Add(w, n, "你好", "ni'hao", 50), 1);  // lower: unchanged
    // A higher frequency replaces the stored 100. The saved file below shows 300.
    QCOMPARE(Add(w, n, "你好", "ni'hao", 300), 1);
    QCOMPARE(w.Library(n)->word_count, 1);
    QCOMPARE(Add(w, n, "中国", "zhong'guo", 20), 1);  // revived, frequency kept
    QCOMPARE(w.Library(n)->word_count, 2);
    // 700000 exceeds 0x7FFFF, so 524287 is stored, as the saved file shows.
    QCOMPARE(Add(w, n, "中国", "zhong'guo", 700000), 1);  // clamped to 0x7FFFF
    QCOMPARE(w.Library(n)->page_count, 2);
    // Only the message naming the first word is counted. Both of its adds report it as present,
    // whether or not the frequency changed.
    QCOMPARE(messages.texts().count("[  \"你好\"  ] 在词库中已经存在!"), 2);
    w.SetDestFilePath(spath("out.uwl"));
    // 1 means saved. The output keeps storage order and has no cleared items left.
    QCOMPARE(w.SaveWordlibLibrary(n), 1);
    QCOMPARE(Words(ReadFile(path("out.uwl"))), QStringList({"你好:300", "中国:524287"}));
}

void TstMergeWordlib::addRefusesUnstorableWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("pinyin");
    QTest::addColumn<int>("library");
    QTest::addColumn<QString>("message");
    // A word needs at least two characters and two syllables. Each shortfall is refused with the
    // length message.
    QTest::newRow("one character") << "中" << "zhong'guo" << 0 << "[  \"中\"  ]长度不符合要求！";
    QTest::newRow("one syllable") << "中国" << "zhong" << 0 << "[  \"中国\"  ]长度不符合要求！";
    // 33 characters is one more than the 32 that addSetsMaskBitOfSyllableCount stores.
    QTest::newRow("33 characters") << QString(33, QChar(0x4E2D)) << "zhong'guo" << 0
                                   << QString("[  \"%1\"  ]长度不符合要求！").arg(QString(33, QChar(0x4E2D)));
    // Rows with an empty message are refused silently: an ASCII character, a surrogate pair, a
    // code unit above 0xFFEF, and a wildcard syllable.
    QTest::newRow("ascii") << "中a" << "zhong'guo" << 0 << QString();
    QTest::newRow("surrogate") << QString::fromUcs4(U"中\U00020000") << "zhong'guo" << 0 << QString();
    QTest::newRow("above FFEF") << QString("中") + QChar(0xFFF0) << "zhong'guo" << 0 << QString();
    QTest::newRow("wildcard") << "中国" << "zhong'*" << 0 << QString();
    // Index 3 names no loaded library. Index 0 in this column stands for the freshly loaded
    // library n.
    QTest::newRow("not loaded") << "中国" << "zhong'guo" << 3 << "被添加词的词库不正确！";
}

void TstMergeWordlib::addRefusesUnstorableWords()
{
    QFETCH(QString, word);
    QFETCH(QString, pinyin);
    QFETCH(int, library);
    QFETCH(QString, message);
    Wordlib w;
    const int n = load(w, "a.uwl", BuildLibrary({}), 8192);
    std::vector<tagSYLLABLE> codes;
    // Each apostrophe-separated part becomes one syllable, and "*" becomes a syllable whose
    // initial and final are both wildcards.
    for (const QString& part : pinyin.split('\''))
        codes.push_back(part == "*" ? tagSYLLABLE::make(CON_WILDCARD, VOW_WILDCARD) : Syllable(qPrintable(part)));
    MessageCapture messages;
    // A zero library column is mapped to n, so only the "not loaded" row passes a wrong index.
    QCOMPARE(Add(w, library == 0 ? n : library, word, codes, 1), 0);
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // A refused add must leave counts at 0, so no page may be created before the checks pass.
    QCOMPARE(w.Library(n)->word_count, 0);
    QCOMPARE(w.Library(n)->page_count, 0);
}

void TstMergeWordlib::addSetsMaskBitOfSyllableCount()
{
    Wordlib w;
    const int n = load(w, "a.uwl", BuildLibrary({}), 8192);
    // 32 syllables for 32 characters, the largest word the add accepts.
    std::vector<tagSYLLABLE> codes(32, Syllable("zhong"));
    QCOMPARE(Add(w, n, QString(32, QChar(0x4E2D)), codes, 9), 1);
    // After the 32-syllable word, bit 0 is set. After the 3-syllable word, bit 3 is added, so
    // flags accumulate on the page rather than being replaced.
    QCOMPARE(w.Library(n)->page(0)->length_flag, 1u);
    QCOMPARE(Add(w, n, "中中中", "zhong'zhong'zhong", 9), 1);
    QCOMPARE(w.Library(n)->page(0)->length_flag, 1u | 8u);
}

// 83 items of 12 bytes fill 996 bytes: a 12-byte item still fits the page
// (1008), a 14-byte one needs a new page.
void TstMergeWordlib::addFillsPageToItsLastByte()
{
    std::vector<Word> words;
    // 83 two-character words with distinct first characters and the same second character and
    // pinyin, all built onto page 0.
    for (int i = 0; i < 83; ++i)
        words.push_back(MakeWord(QString(QChar(0x4E00 + i)) + QChar(0x5000), "ni'hao", 1));
    Wordlib w;
    const int n = load(w, "a.uwl", BuildLibrary(words), 8192);
    QCOMPARE(w.Library(n)->page(0)->data_length, 996);
    // The 12-byte item ends exactly at 1008, and no second page is made.
    QCOMPARE(Add(w, n, "您好", "nin'hao", 1), 1);
    QCOMPARE(w.Library(n)->page(0)->data_length, 1008);
    QCOMPARE(w.Library(n)->page_count, 1);
    // This 14-byte item no longer fits, so page 1 is created and chained from page 0.
    QCOMPARE(Add(w, n, "你好啊", "ni'hao'a", 1), 1);
    QCOMPARE(w.Library(n)->page_count, 2);
    QCOMPARE(w.Library(n)->page(0)->next_page_no, 1);
}

void TstMergeWordlib::addFailsWithoutRoom_data()
{
    QTest::addColumn<QString>("pinyin");
    QTest::addColumn<QString>("message");
    QTest::newRow("new chain") << "zhong'guo" << "新增词库也失败1！";
    QTest::newRow("full chain") << "nin'hao" << "新增词库也失败2！";
}

void TstMergeWordlib::addFailsWithoutRoom()
{
    QFETCH(QString, pinyin);
    QFETCH(QString, message);
    std::vector<Word> words;
    // 84 items of 12 bytes fill the page's 1008 bytes completely.
    for (int i = 0; i < 84; ++i)
        words.push_back(MakeWord(QString(QChar(0x4E00 + i)) + QChar(0x5000), "ni'hao", 1));
    Wordlib w;
    const int n = load(w, "a.uwl", BuildLibrary(words));  // exactly its pages, no room
    MessageCapture messages;
    // The first row's syllable has no page yet. The second shares the full chain, as the nin'hao
    // add in addFillsPageToItsLastByte shows. Each needs a new page, which there is no room for.
    QCOMPARE(Add(w, n, "某词", qPrintable(pinyin), 1), 0);
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(w.Library(n)->page_count, 1);
    // Asking directly for a new page also fails, and page_count remains 1.
    QCOMPARE(w.NewWordLibPage(n), -1);
}

// ---------------------------------------------------------------- equal words

void TstMergeWordlib::lookupComparesFirstSyllableWithTone()
{
    // Both lookup modes must give identical answers.
    for (Wordlib::Lookup lookup : {Wordlib::Lookup::Plain, Wordlib::Lookup::Indexed}) {
        Wordlib w(lookup);
        std::vector<tagSYLLABLE> stored = {Syllable("yin", 2), Syllable("hang", 2)};
        const int n = load(w, "a.uwl", BuildLibrary({Word{"银行", stored, 5, true}}), 4096);
        MessageCapture messages;
        QVERIFY(Find(w, n, "银行", {Syllable("yin", 2), Syllable("heng", 4)}));  // second: initial only
        // The first syllable's tone is compared, so tone 0 does not match the stored tone 2.
        QVERIFY(!Find(w, n, "银行", {Syllable("yin", 0), Syllable("hang", 2)}));  // first: tone counts
        // A different syllable count never matches.
        QVERIFY(!Find(w, n, "银行", {Syllable("yin", 2), Syllable("hang", 2), Syllable("a")}));
        QVERIFY(!Find(w, n, "银杏", stored));
        // Only the one successful lookup emits a message.
        QCOMPARE(messages.texts(), QStringList{"[  \"银行\"  ] 在词库中已经存在!"});
    }
}

void TstMergeWordlib::lookupStopsAfter3000Candidates()
{
    // 3001 words that all land on one chain, so their candidate list is one sequence.
    const std::vector<Word> chain = OneChainWords(3001);
    for (Wordlib::Lookup lookup : {Wordlib::Lookup::Plain, Wordlib::Lookup::Indexed}) {
        Wordlib w(lookup);
        const int n = load(w, "a.uwl", BuildLibrary(chain), 4096);
        // The 3000th candidate (index 2999) is still examined. The 3001st lies beyond the cut-off
        // and is reported as absent.
        QVERIFY(Find(w, n, chain[2999].hz, chain[2999].syllables));
        QVERIFY(!Find(w, n, chain[3000].hz, chain[3000].syllables));
        // Another syllable count is another candidate list.
        QCOMPARE(Add(w, n, "中国人", "zhong'guo'ren", 1), 1);
        QVERIFY(Find(w, n, "中国人", Pinyin("zhong'guo'ren")));
        // Adding the word beyond the cut-off again makes a second item.
        const int words = w.Library(n)->word_count;
        // Because the lookup misses it, the add stores a duplicate instead of raising the existing
        // item.
        QCOMPARE(Add(w, n, chain[3000].hz, chain[3000].syllables, 1), 1);
        QCOMPARE(w.Library(n)->word_count, words + 1);
    }
}

void TstMergeWordlib::lookupReportsWordAsDebugStreamDoes_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("hanzi") << "银行";
    // These rows cover characters the debug stream might escape or quote differently from plain
    // hanzi.
    QTest::newRow("punctuation") << QString::fromUtf8("银、行");
    QTest::newRow("private use") << QString("银") + QChar(0xE000);
    QTest::newRow("unassigned") << QString("银") + QChar(0xFFEF) + QChar(0x00E9);
}

// The message of a found word is formatted without the debug stream for
// speed; it must read exactly as the stream would write it.
void TstMergeWordlib::lookupReportsWordAsDebugStreamDoes()
{
    QFETCH(QString, word);
    // One syllable per character, so the word passes the length check.
    std::vector<tagSYLLABLE> codes(static_cast<size_t>(word.size()), Syllable("yin"));
    Wordlib w;
    const int n = load(w, "a.uwl", BuildLibrary({Word{word, codes, 1, true}}));
    QString expected;
    // QDebug puts a space after each item and quotes the QString. That is where the double spaces
    // inside the brackets come from, and trimmed drops the final trailing space.
    QDebug(&expected) << "[ " << word << " ]" << "在词库中已经存在!";
    MessageCapture messages;
    QVERIFY(Find(w, n, word, codes));
    QCOMPARE(messages.texts(), QStringList{expected.trimmed()});
}

void TstMergeWordlib::handledWordsIgnoreTonesOnly()
{
    for (Wordlib::Lookup lookup : {Wordlib::Lookup::Plain, Wordlib::Lookup::Indexed}) {
        Wordlib w(lookup);
        // The word is stored cleared. Recording still includes it, as the first check shows.
        const int n = load(w, "a.uwl", BuildLibrary({Word{"银行", {Syllable("yin", 2), Syllable("hang", 2)}, 5, false}}));
        // Fills the handled-word set from the library. 1 means done.
        QCOMPARE(w.RecordAllCandidate(n), 1);
        const auto has = [&](const QString& word, const std::vector<tagSYLLABLE>& codes) {
            const std::u16string hz = U(word);
            return w.HasExist(H(hz), static_cast<int>(hz.size()), codes.data(), static_cast<int>(codes.size()));
        };
        // Tones are ignored entirely here, so tones 8 and 1 match the stored 2 and 2.
        QCOMPARE(has("银行", {Syllable("yin", 8), Syllable("hang", 1)}), 1);
        // Unlike the lookup, the second syllable's final counts, so heng does not match hang.
        QCOMPARE(has("银行", {Syllable("yin"), Syllable("heng")}), 0);
        QCOMPARE(has("银行", {Syllable("yin"), Syllable("hang"), Syllable("a")}), 0);
        QCOMPARE(has("银杏", {Syllable("yin"), Syllable("hang")}), 0);
    }
}

// ---------------------------------------------------------------- saving

void TstMergeWordlib::saveWritesOnlyHeaderAndPages()
{
    Wordlib w;
    QByteArray bytes = BuildLibrary({MakeWord("你好", "ni'hao", 3)});
    bytes.append(QByteArray(3000, 'x'));  // a longer file: the excess is not written back
    // Even a megabyte of extra room is not written back.
    const int n = load(w, "a.uwl", bytes, 1 << 20);
    w.SetDestFilePath(spath("out.uwl"));
    QCOMPARE(w.SaveWordlibLibrary(n), 1);
    // Only the header and the single page, 4096 bytes, are written. The trailing 3000 bytes are
    // dropped.
    QCOMPARE(ReadFile(path("out.uwl")), bytes.left(4096));
}

void TstMergeWordlib::saveFailsIntoMissingDirectory()
{
    Wordlib w;
    const int n = load(w, "a.uwl", BuildLibrary({MakeWord("你好", "ni'hao", 3)}));
    w.SetDestFilePath(spath("no/such/out.uwl"));
    MessageCapture messages;
    // 0 and one message naming the destination. No directory is created on the way.
    QCOMPARE(w.SaveWordlibLibrary(n), 0);
    QCOMPARE(messages.texts(), QStringList{QString("保存词库失败！词库： \"%1\"").arg(path("no/such/out.uwl"))});
    QVERIFY(!QFileInfo::exists(path("no")));
}

void TstMergeWordlib::saveToFileWritesWholeOrNothing_data()
{
    QTest::addColumn<QString>("target");    // in the test folder
    QTest::addColumn<int>("limit");         // bytes a file may grow to while saving; 0: no limit
    QTest::addColumn<int>("refusals");      // FileSizeLimit::Refusals
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("refused");       // writes the limit refused
    using R = FileSizeLimit::Refusals;
    QTest::newRow("replaces the file") << "out.uwl" << 0 << int(R::Ignored) << true << 0;
    // The first write is refused at 2048 bytes. The retry writes the whole file.
    QTest::newRow("first attempt cut short, second whole") << "out.uwl" << 2048 << int(R::Once) << true << 1;
    // Every write is refused, so both attempts fail and the old file must survive.
    QTest::newRow("both attempts cut short") << "out.uwl" << 2048 << int(R::Counted) << false << 2;
    QTest::newRow("missing directory") << "no/such/out.uwl" << 0 << int(R::Ignored) << false << 0;
}

// The merge tool's save: all bytes or the old file, a second attempt after
// a failed first, and no directory made for it.
void TstMergeWordlib::saveToFileWritesWholeOrNothing()
{
    QFETCH(QString, target);
    QFETCH(int, limit);
    QFETCH(int, refusals);
    QFETCH(bool, saved);
    QFETCH(int, refused);
    const QByteArray bytes = BuildLibrary({MakeWord("你好", "ni'hao", 3)});
    // The limit must lie below the file size, or no write would be cut short.
    QVERIFY(bytes.size() > limit);
    const QByteArray old = BuildLibrary({});
    // An old file is put in place only where its directory exists, so the test can check it is
    // replaced or kept.
    const bool dirThere = QFileInfo(QFileInfo(path(target)).absolutePath()).isDir();
    if (dirThere)
        QVERIFY(WriteFile(path(target), old));

    bool ok = false;
    {
        // The limit is in place only within this block. Its refusal count is read before it is
        // destroyed.
        std::unique_ptr<FileSizeLimit> limited;
        if (limit > 0)
            limited = std::make_unique<FileSizeLimit>(rlim_t(limit), FileSizeLimit::Refusals(refusals));
        ok = merge::Utils::SaveToFile(spath(target), bytes.constData(), bytes.size());
        if (limited)
            QCOMPARE(FileSizeLimit::refusals(), refused);
    }
    QCOMPARE(ok, saved);
    bool exists = false;
    const QByteArray now = ReadFile(path(target), &exists);
    QCOMPARE(exists, dirThere);
    if (dirThere)
        QCOMPARE(now, saved ? bytes : old);
    QVERIFY(!QFileInfo::exists(path("no")));
    // Nothing is left beside the file.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left, dirThere ? QStringList{"out.uwl"} : QStringList());
}

// ---------------------------------------------------------------- operations

void TstMergeWordlib::mergeKeepsOneItemWithHigherFrequency()
{
    WriteFile(path("a.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 10), MakeWord("中国", "zhong'guo", 90)}));
    WriteFile(path("b.uwl"), BuildLibrary({MakeWord("中国", "zhong'guo", 40), MakeWord("你好", "ni'hao", 50),
                                           MakeWord("银行", "yin'hang", 7)}));
    Wordlib w;
    w.SetDestFilePath(spath("a.uwl"));  // over the first input, as the daemon does
    // The merge writes over its first input. Each shared word keeps the higher frequency: the
    // first word 50 from b, the second 90 from a. b's new word follows a's words.
    QCOMPARE(w.MergeWordlib({spath("a.uwl"), spath("b.uwl")}), 0);
    QCOMPARE(Words(ReadFile(path("a.uwl"))), QStringList({"你好:50", "中国:90", "银行:7"}));
    // Input paths are recorded in the order given.
    QCOMPARE(w.InputPaths(), std::vector<std::string>({spath("a.uwl"), spath("b.uwl")}));
}

void TstMergeWordlib::mergeRevivesClearedWord()
{
    WriteFile(path("a.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 10, false)}));
    // a holds a cleared word; b holds that word valid at a lower frequency and another word
    // cleared.
    WriteFile(path("b.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 5), MakeWord("中国", "zhong'guo", 9, false)}));
    Wordlib w;
    w.SetDestFilePath(spath("out.uwl"));
    w.MergeWordlib({spath("a.uwl"), spath("b.uwl")});
    const QByteArray out = ReadFile(path("out.uwl"));
    // Both words come out valid. The revived one keeps the higher frequency 10, and the cleared
    // word from b is written valid with 9.
    QCOMPARE(Words(out), QStringList({"你好:10", "中国:9"}));
    QCOMPARE(reinterpret_cast<const tagWORDLIB*>(out.constData())->word_count, 2);
}

void TstMergeWordlib::mergeStopsOnEmptyOrUnstorableSource_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("no pages") << BuildLibrary({}) << QStringList();
    QByteArray ascii = BuildLibrary({MakeWord("你好", "ni'hao", 1), MakeWord("中国", "zhong'guo", 1)});
    // Replacing the second character of the second word with ASCII 'x' makes it unstorable.
    reinterpret_cast<tagWORDITEM*>(ascii.data() + ItemOffsets(ascii).at(1))->hz()[1] = 'x';
    QTest::newRow("ascii word") << ascii << QStringList{"添加新词[  \"中x\"  ]到词库失败！"};
    QByteArray single = BuildLibrary({MakeWord("你好", "ni'hao", 1)});
    auto* item = reinterpret_cast<tagWORDITEM*>(single.data() + ItemOffsets(single).at(0));
    // The head field is set to one character and the page's data length shrinks by 2, so the item
    // reads as a one-character word. That word fails the length check and then the add.
    item->setHead((item->head() & ~0x7Eu) | (1u << 1));  // one character, one unit of room left unused
    Lib(single)->page(0)->data_length -= 2;
    QTest::newRow("one character") << single
                                   << QStringList{"[  \"你\"  ]长度不符合要求！", "添加新词[  \"你\"  ]到词库失败！"};
}

void TstMergeWordlib::mergeStopsOnEmptyOrUnstorableSource()
{
    QFETCH(QByteArray, second);
    QFETCH(QStringList, messages);
    WriteFile(path("a.uwl"), BuildLibrary({MakeWord("银行", "yin'hang", 1)}));
    WriteFile(path("b.uwl"), second);
    Wordlib w;
    w.SetDestFilePath(spath("out.uwl"));
    MessageCapture seen;
    QCOMPARE(w.MergeWordlib({spath("a.uwl"), spath("b.uwl")}), 0);
    QCOMPARE(seen.texts(), messages);
    // When the merge stops, no output file is written at all.
    QVERIFY(!QFileInfo::exists(path("out.uwl")));
}

void TstMergeWordlib::mergeSkipsWordsOfEarlierSources()
{
    WriteFile(path("a.uwl"), BuildLibrary({MakeWord("银行", "yin'hang", 1)}));
    WriteFile(path("b.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 5)}));
    WriteFile(path("c.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 80)}));
    Wordlib w;
    w.SetDestFilePath(spath("out.uwl"));
    // Three sources: the word in b and c is added from b first.
    w.MergeWordlib({spath("a.uwl"), spath("b.uwl"), spath("c.uwl")});
    // The word of c was handled with b: its higher frequency never arrives.
    QCOMPARE(Words(ReadFile(path("out.uwl"))), QStringList({"银行:1", "你好:5"}));
}

void TstMergeWordlib::incrementWritesWordsOldLacks()
{
    WriteFile(path("old.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 10), MakeWord("中国", "zhong'guo", 10)}));
    // The new library repeats both old words (one with other tones), and holds a word absent from
    // old twice: first cleared at 3, then valid at 30.
    WriteFile(path("new.uwl"),
              BuildLibrary({MakeWord("中国", "zhong'guo", 99), MakeWord("银行", "yin'hang", 3, false),
                            MakeWord("你好", "ni'hao", 1), MakeWord("银行", "yin'hang", 30),
                            Word{"你好", {Syllable("ni", 3), Syllable("hao", 3)}, 4, true}}));
    Wordlib w;
    QCOMPARE(w.GetIncrementWordlib(spath("old.uwl"), spath("new.uwl"), spath("inc.uwl")), 0);
    const QByteArray inc = ReadFile(path("inc.uwl"));
    // Old words are skipped even with other tones, because the handled-word set ignores tones. The
    // new word is written once, valid, with its first frequency.
    QCOMPARE(Words(inc), QStringList({"银行:3"}));  // added valid, once, first frequency
    QCOMPARE(reinterpret_cast<const tagWORDLIB*>(inc.constData())->word_count, 1);
    // The first 68 header bytes are taken from the old library.
    QCOMPARE(inc.left(68), ReadFile(path("old.uwl")).left(68));
}

void TstMergeWordlib::incrementOfEmptyOldWritesHeaderOnly()
{
    WriteFile(path("old.uwl"), BuildLibrary({}, "旧"));
    WriteFile(path("new.uwl"), BuildLibrary({MakeWord("中国", "zhong'guo", 99)}));
    Wordlib w;
    QCOMPARE(w.GetIncrementWordlib(spath("old.uwl"), spath("new.uwl"), spath("inc.uwl")), 0);
    // With an empty old library, the output equals the old file byte for byte; the new library's
    // word is not written.
    QCOMPARE(ReadFile(path("inc.uwl")), BuildLibrary({}, "旧"));

    Wordlib missing;
    // A missing new library still returns 0 but writes no file.
    QCOMPARE(missing.GetIncrementWordlib(spath("old.uwl"), spath("none.uwl"), spath("inc2.uwl")), 0);
    QVERIFY(!QFileInfo::exists(path("inc2.uwl")));
}

void TstMergeWordlib::dedupKeepsFirstFrequency()
{
    WriteFile(path("a.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 10), MakeWord("中国", "zhong'guo", 1, false),
                                           MakeWord("你好", "ni'hao", 50), MakeWord("中国", "zhong'guo", 7)}));
    Wordlib w;
    w.SetDestFilePath(spath("out.uwl"));
    // The first copy of each word wins: the first word keeps 10 over the later 50. The second word
    // keeps its first frequency 1 and is written valid, dropping the later 7.
    QCOMPARE(w.RemoveDuplicateWordFromUwl(spath("a.uwl")), 1);
    QCOMPARE(Words(ReadFile(path("out.uwl"))), QStringList({"你好:10", "中国:1"}));
}

// yin'hang and yin'heng are two words for the handled-word set but one for
// the lookup, so the second is folded into the first with the higher
// frequency.
void TstMergeWordlib::dedupFoldsLookupEqualWordsToHigherFrequency()
{
    WriteFile(path("a.uwl"), BuildLibrary({MakeWord("银行", "yin'hang", 10), MakeWord("银行", "yin'heng", 50)}));
    Wordlib w;
    w.SetDestFilePath(spath("out.uwl"));
    QCOMPARE(w.RemoveDuplicateWordFromUwl(spath("a.uwl")), 1);
    // The folded result keeps 50, the higher of the two frequencies.
    QCOMPARE(Words(ReadFile(path("out.uwl"))), QStringList({"银行:50"}));
}

void TstMergeWordlib::dedupRefusesShortLibraries_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("3072") << 3072;
    QTest::newRow("4095") << 4095;
}

void TstMergeWordlib::dedupRefusesShortLibraries()
{
    QFETCH(int, size);
    QByteArray bytes = BuildLibrary({});
    // Both sizes are cut short of the 4096 bytes of a full header and page.
    bytes.resize(size);
    WriteFile(path("a.uwl"), bytes);
    Wordlib w;
    w.SetDestFilePath(spath("out.uwl"));
    // 0 and no output for a library shorter than that.
    QCOMPARE(w.RemoveDuplicateWordFromUwl(spath("a.uwl")), 0);
    QVERIFY(!QFileInfo::exists(path("out.uwl")));
}

// Runs the tests under a non-GUI application object.
QTEST_GUILESS_MAIN(TstMergeWordlib)
#include "tst_mergewordlib.moc"
