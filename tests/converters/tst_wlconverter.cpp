// Converters of other input methods' dictionary exports: recognition by the
// first line, each importer on a small fixture, the exporter's text form, the
// UTF-16LE re-encoding, and refusal of truncated or malformed binary and XML
// files.

#include "bytereader.h"
#include "convertererror.h"
#include "pinyinbaidutxt.h"
#include "pinyingoogletxt.h"
#include "pinyinmicrosoftxml.h"
#include "pinyinqqqpyd.h"
#include "pinyinqqtxt.h"
#include "pinyinsougoutxt.h"
#include "pinyinsougouscel.h"
#include "pinyintesseltxt.h"
#include "utilsstring.h"
#include "wordlibraryconverter.h"
#include "workdir.h"

#include "programrun.h"
#include "testenv.h"
#include "wltestutil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <iostream>
#include <sstream>
#include <stdexcept>

using namespace wlconverter;
using wltest::Bom;
using wltest::Utf16Le;

namespace {

// Every converted text list starts with this header, whose lines end in CR LF and which is
// followed by an empty line. convertsEachTextForm expects it before the word lines.
QByteArray Header()
{
    return QByteArray("名称=用户词库\r\n作者=Tessel输入法导库工具\r\n编辑=1\r\n\r\n");
}

// Runs `call` and returns the text of the runtime_error it throws ("" when
// it does not throw).
template <typename Call>
QString Thrown(Call call)
{
    // Only std::runtime_error is caught here. Any other exception escapes and fails the test
    // function.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    // An empty string means nothing was thrown, so cases that must succeed compare against
    // QString().
    return QString();
}

// Keeps the cell reader's printed header and "error occur" lines out of the
// test log while many files are read.
class QuietStreams {
public:
    // Both standard streams are pointed at one string stream held by the object, and their old
    // buffers are kept so they can be put back.
    QuietStreams() : m_out(std::cout.rdbuf(m_sink.rdbuf())), m_err(std::cerr.rdbuf(m_sink.rdbuf())) {}
    // Restoring the buffers on destruction limits the silence to exactly the scope of a
    // QuietStreams variable.
    ~QuietStreams()
    {
        std::cout.rdbuf(m_out);
        std::cerr.rdbuf(m_err);
    }

private:
    // m_sink is declared before m_out and m_err, so it is already constructed when their
    // initialisers take its buffer.
    std::ostringstream m_sink;
    std::streambuf* m_out;
    std::streambuf* m_err;
};

// Maps the importer object chosen for a first line to the short names the recognition rows use. A
// null pointer gives "none", and an unlisted type gives "other".
QString ImporterName(const std::shared_ptr<WordLibraryImporter>& importer)
{
    if (!importer)
        return QStringLiteral("none");
    if (std::dynamic_pointer_cast<PinyinBaiduTxt>(importer))
        return QStringLiteral("baidu");
    if (std::dynamic_pointer_cast<PinyinGoogleTxt>(importer))
        return QStringLiteral("google");
    if (std::dynamic_pointer_cast<PinyinSougouTxt>(importer))
        return QStringLiteral("sogou");
    if (std::dynamic_pointer_cast<PinyinMicrosoftXML>(importer))
        return QStringLiteral("xml");
    if (std::dynamic_pointer_cast<PinyinQQTxt>(importer))
        return QStringLiteral("qq");
    return QStringLiteral("other");
}

// Formats each item as word, pinyin and frequency separated by single spaces, for example 中国
// zhong'guo 100000. A null list gives an empty result, so comparisons still work when an importer
// returns nothing.
QStringList Lines(const WordList& words)
{
    QStringList lines;
    if (!words)
        return lines;
    for (const WordItemPtr& item : *words)
        lines << QString::fromStdString(item->word + ' ' + item->pinyin + ' ' + std::to_string(item->frequency));
    return lines;
}

const char* const kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ns1:UserDictionary xmlns:ns1=\"http://www.example.com/ime/dctx\">\n";

// A null argument leaves that element out entirely, so a fixture can lack its input, output or
// exist element. An empty string still writes the element with empty content.
QByteArray XmlEntry(const char* input, const char* output, const char* exist = "1")
{
    QByteArray entry("<ns1:DictionaryEntry>");
    if (input)
        entry += QByteArray("<ns1:InputString>") + input + "</ns1:InputString>";
    if (output)
        entry += QByteArray("<ns1:OutputString>") + output + "</ns1:OutputString>";
    if (exist)
        entry += QByteArray("<ns1:Exist>") + exist + "</ns1:Exist>";
    return entry + "</ns1:DictionaryEntry>\n";
}

// Only 中国, 北京 and 华人 are complete entries, and 北京's double space still gives plain bei'jing. The
// entries lacking output, input or exist, the one with empty input and the unrelated element are
// all skipped.
QByteArray XmlFixture()
{
    return QByteArray(kXmlHead) + XmlEntry("zhong1 guo2", "中国") + XmlEntry("bei3  jing1", "北京") +
           XmlEntry("ren2", nullptr) + XmlEntry(nullptr, "人民") + XmlEntry("min2 zu2", "民族", nullptr) +
           XmlEntry("", "空的") + "<ns1:Other/>\n" + XmlEntry("hua2 ren2", "华人") + "</ns1:UserDictionary>\n";
}

}  // namespace

class TestWlConverter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recognisesFirstLine_data();
    void recognisesFirstLine();
    void convertsEachTextForm_data();
    void convertsEachTextForm();
    void refusesUnknownOrUnmarkedFiles_data();
    void refusesUnknownOrUnmarkedFiles();
    void writesHeaderAndCrLfWithoutBom();
    void readsXmlEntries();
    void refusesBrokenXml_data();
    void refusesBrokenXml();
    void reencodesOwnTextListToUtf16();
    void neverWritesOverTheSource();
    void formsWithARunDirectoryOfTheirOwn_data();
    void formsWithARunDirectoryOfTheirOwn();
    void exporterFailures();
    void qpydGivesNoList();

    void readsCellLibrary_data();
    void readsCellLibrary();
    void skipsGroupWithUnknownSyllable();
    void refusesEveryTruncation();
    void refusesMalformedCellLibrary_data();
    void refusesMalformedCellLibrary();
    void byteReaderStaysInside();
    void survivesDamagedCellLibraries();

    void wordItemText();
    void wideTextRoundTrip();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QByteArray buildCell(const QJsonObject& spec);
    QByteArray readFile(const QString& path);

    // Keeping the two directories apart means a result can never be mistaken for a fixture, and
    // the output directory can be checked for emptiness after a refusal.
    std::unique_ptr<QTemporaryDir> m_dir;  // fixtures
    std::unique_ptr<QTemporaryDir> m_out;  // conversion results
};

// QtTest calls init before every test function and every data row, so each row gets two fresh
// directories.
void TestWlConverter::init()
{
    TestEnv::requireIsolation();
    m_dir.reset(new QTemporaryDir);
    m_out.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(m_out->isValid());
}

void TestWlConverter::cleanup()
{
    m_dir.reset();
    m_out.reset();
}

QString TestWlConverter::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // A short write aborts the whole run, because later checks would otherwise test other bytes
    // than the fixture meant.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

QByteArray TestWlConverter::readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty. No expected content is empty, so the comparing
    // check fails instead of the test crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestWlConverter::buildCell(const QJsonObject& spec)
{
    // The specification is handed to scelwriter.py as JSON, and the script's output file is read
    // back as bytes.
    const QString specPath = write(QStringLiteral("cell.json"), QJsonDocument(spec).toJson());
    const QString out = m_dir->filePath(QStringLiteral("built.scel"));
    const ProgramRun run =
        runProgram(QStringLiteral(QUILLON_TEST_PYTHON),
                   {TestEnv::sourceDir() + QStringLiteral("/converters/scelwriter.py"), specPath, out}, 60000);
    // A failed build only warns. Its output file is then missing and reads as empty, so the
    // caller's own size or content checks fail.
    if (!run.finishedNormally() || run.exitCode != 0)
        qWarning("scelwriter.py: %s", run.err.constData());
    return readFile(out);
}

// ------------------------------------------------------------ recognition

void TestWlConverter::recognisesFirstLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("importer");
    QTest::addColumn<bool>("own");

    // Adds one row. own is true only for lines that the own-list test accepts, which here are just
    // the two header lines that start with the name field.
    const auto row = [](const char* tag, const char* line, const char* importer, bool own = false) {
        QTest::newRow(tag) << QString::fromUtf8(line) << QString::fromUtf8(importer) << own;
    };
    row("baidu", "中国 zhong'guo' 100", "baidu");
    row("baidu tabs", "中国\tzhong'guo'\t\t3", "baidu");
    row("google", "中国 100 zhong guo", "google");
    row("sogou", "'zhong'guo 中国", "sogou");
    // An XML declaration alone on the line selects the XML reader, but the same declaration
    // followed by content on that line selects none.
    row("xml declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "xml");
    row("xml with content on the line", "<?xml version=\"1.0\"?><a/>", "none");
    row("qq", "zhong'guo 中国 100", "qq");
    row("qq one syllable", "zhong 中 1", "qq");
    // A line in the program's own word form is not another method's export, so no importer is
    // chosen for it.
    row("own word line", "中国 zhong'guo 100", "none");
    // Recognition is strict: upper-case pinyin, full-width digits or a first character outside the
    // accepted range each rule out the whole line.
    row("upper-case pinyin", "中国 Zhong'guo' 100", "none");
    row("full-width digits", "中国 zhong'guo' １００", "none");
    row("hanzi outside the range", "㐀国 zhong'guo' 100", "none");
    row("empty", "", "none");
    row("own header", "名称=用户词库", "none", true);
    row("own header empty name", "名称=", "none", true);
    // The own header must begin at the very first character of the line.
    row("header not at the start", " 名称=x", "none");
}

void TestWlConverter::recognisesFirstLine()
{
    QFETCH(QString, line);
    QFETCH(QString, importer);
    QFETCH(bool, own);
    // Both questions are asked of the same line. The own header lines choose no importer, and
    // export lines are never taken for an own list.
    QCOMPARE(ImporterName(WordLibraryConverter::getWordLibraryImporter(line)), importer);
    QCOMPARE(WordLibraryConverter::isPinyinTessel(line), own);
}

// ------------------------------------------------------------ text forms

void TestWlConverter::convertsEachTextForm_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("words");

    // The blank line, the line with a lone apostrophe and the line with only a word are all
    // dropped, leaving two words. Every frequency becomes 100000, and the trailing apostrophes are
    // removed.
    const QString baidu = QStringLiteral("中国 zhong'guo' 100\r\n\r\n北京 bei'jing' 5\r\n孤 ' 1\r\n单\r\n");
    const QStringList baiduWords{QStringLiteral("中国 zhong'guo 100000"), QStringLiteral("北京 bei'jing 100000")};
    QTest::newRow("baidu utf-8 with mark") << Bom() + baidu.toUtf8() << baiduWords;
    QTest::newRow("baidu utf-16le") << Utf16Le(baidu) << baiduWords;

    // 单 5 has no pinyin and is dropped, and the spaces between syllables become apostrophes.
    const QString google = QStringLiteral("中国 100 zhong guo\n人民 3 ren min\n单 5\n");
    const QStringList googleWords{QStringLiteral("中国 zhong'guo 100000"), QStringLiteral("人民 ren'min 100000")};
    QTest::newRow("google without mark") << google.toUtf8() << googleWords;
    QTest::newRow("google utf-8 with mark") << Bom() + google.toUtf8() << googleWords;
    QTest::newRow("google utf-16le") << Utf16Le(google) << googleWords;

    // The word may follow the pinyin after a space or a tab. The line whose pinyin is a lone
    // apostrophe and the line without a word are dropped.
    const QString sogou = QStringLiteral("'zhong'guo 中国\r\n'bei'jing\t北京\r\n' 空\r\n'ren'min\r\n");
    const QStringList sogouWords{QStringLiteral("中国 zhong'guo 100000"), QStringLiteral("北京 bei'jing 100000")};
    QTest::newRow("sogou without mark") << sogou.toUtf8() << sogouWords;
    QTest::newRow("sogou utf-16le") << Utf16Le(sogou) << sogouWords;

    const QString qq = QStringLiteral("zhong'guo 中国 100\nbei'jing' 北京 2\nren'min\n");
    // Unlike the other forms, this reader keeps the trailing apostrophe of bei'jing'.
    const QStringList qqWords{QStringLiteral("中国 zhong'guo 100000"), QStringLiteral("北京 bei'jing' 100000")};
    QTest::newRow("qq utf-8 with mark") << Bom() + qq.toUtf8() << qqWords;
    QTest::newRow("qq utf-16le") << Utf16Le(qq) << qqWords;

    QTest::newRow("xml") << XmlFixture()
                         << QStringList{QStringLiteral("中国 zhong'guo 100000"), QStringLiteral("北京 bei'jing 100000"),
                                        QStringLiteral("华人 hua'ren 100000")};
}

void TestWlConverter::convertsEachTextForm()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, words);

    const QString source = write(QStringLiteral("export.txt"), content);
    std::string output;
    // Given an output directory, convert writes the result there under the source's file name and
    // returns that path.
    QCOMPARE(Thrown([&] { output = WordLibraryConverter::convert(source.toStdString(), false, m_out->path().toStdString()); }),
             QString());
    QCOMPARE(QString::fromStdString(output), m_out->filePath(QStringLiteral("export.txt")));

    QByteArray expected = Header();
    for (const QString& word : words)
        expected += word.toUtf8() + "\r\n";
    QCOMPARE(readFile(QString::fromStdString(output)), expected);
    // The source still holds its original bytes, so conversion worked on a copy.
    QCOMPARE(readFile(source), content);
}

void TestWlConverter::refusesUnknownOrUnmarkedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    // Marked export forms without a mark are recognised by their first line but refused as
    // invalid. Own word lines, empty and binary files get the generic failure, and an own list
    // without a mark gets the encoding error.
    QTest::newRow("baidu without mark") << QByteArray("中国 zhong'guo' 100\n") << QString::fromUtf8(error::kInvalidFile);
    QTest::newRow("qq without mark") << QByteArray("zhong'guo 中国 100\n") << QString::fromUtf8(error::kInvalidFile);
    QTest::newRow("own word line") << QByteArray("中国 zhong'guo 100\n") << QString::fromUtf8(error::kConvertFailed);
    QTest::newRow("own word line with mark")
        << Bom() + QByteArray("中国 zhong'guo 100\n") << QString::fromUtf8(error::kConvertFailed);
    QTest::newRow("own list without mark")
        << QByteArray("名称=我的\n作者=我\n编辑=1\n\n中国 zhong'guo 1\n") << QString::fromUtf8(error::kBadEncoding);
    QTest::newRow("empty file") << QByteArray() << QString::fromUtf8(error::kConvertFailed);
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\x00\x05", 5) << QString::fromUtf8(error::kConvertFailed);
}

void TestWlConverter::refusesUnknownOrUnmarkedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString source = write(QStringLiteral("export.txt"), content);
    QCOMPARE(Thrown([&] { WordLibraryConverter::convert(source.toStdString(), false, m_out->path().toStdString()); }),
             error);
    // After any refusal, not even a hidden file may remain in the output directory.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A missing source reports the same generic failure as an unrecognised form.
    QCOMPARE(Thrown([&] { WordLibraryConverter::convert(m_dir->filePath(QStringLiteral("missing.txt")).toStdString(),
                                                        false, m_out->path().toStdString()); }),
             QString::fromUtf8(error::kConvertFailed));
}

void TestWlConverter::writesHeaderAndCrLfWithoutBom()
{
    const QString source = write(QStringLiteral("g.txt"), QByteArray("中国 7 zhong guo\n"));
    PinyinGoogleTxt importer;
    const WordList words = importer.loadFromFile(source.toStdString());
    QVERIFY(words);
    QCOMPARE(words->size(), size_t(1));
    // The file's frequency, 7 here, is replaced with 100000, and the flag starts false.
    QCOMPARE(words->at(0)->frequency, 100000);
    QCOMPARE(words->at(0)->flag, false);

    const QString out = m_out->filePath(QStringLiteral("o.txt"));
    PinyinTesselTxt exporter;
    // With the third argument true the header comes first; with false only the word lines are
    // written. Both end lines in CR LF and write no byte-order mark.
    exporter.saveToFile(words, out.toStdString(), true);
    QCOMPARE(readFile(out), Header() + "中国 zhong'guo 100000\r\n");
    exporter.saveToFile(words, out.toStdString(), false);
    QCOMPARE(readFile(out), QByteArray("中国 zhong'guo 100000\r\n"));
}

// ------------------------------------------------------------ XML

void TestWlConverter::readsXmlEntries()
{
    // Tone digits are dropped, and spaces inside, before or after the syllables collapse into
    // single apostrophes. A syllable without a digit is kept as it is, and empty input gives empty
    // pinyin.
    QCOMPARE(PinyinMicrosoftXML::pinyinFromInputString("zhong1 guo2"), std::string("zhong'guo"));
    QCOMPARE(PinyinMicrosoftXML::pinyinFromInputString(" xi1  an1 "), std::string("xi'an"));
    QCOMPARE(PinyinMicrosoftXML::pinyinFromInputString("ni hao3"), std::string("ni'hao"));
    QCOMPARE(PinyinMicrosoftXML::pinyinFromInputString(""), std::string());

    // Entities are decoded and white space inside the word is kept.
    const QString source = write(QStringLiteral("d.xml"), QByteArray(kXmlHead) + XmlEntry("a1 b2", "中&amp;国") +
                                                              XmlEntry("c1", " 人 ") + "</ns1:UserDictionary>");
    PinyinMicrosoftXML importer;
    // The entity decodes to 中&国. The spaces around 人 are kept, which puts two spaces before the
    // pinyin in the formatted line.
    QCOMPARE(Lines(importer.loadFromFile(source.toStdString())),
             (QStringList{QStringLiteral("中&国 a'b 100000"), QStringLiteral(" 人  c 100000")}));

    // Declared entities are not expanded, so no other file's content can be
    // pulled in.
    const QString external = write(QStringLiteral("e.xml"),
                                   "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY x SYSTEM \"" +
                                       source.toUtf8() + "\">]>\n<d>" + XmlEntry("a1 b2", "&x;") + "</d>");
    // The reference stays in the word as the literal text &x;, whatever the entity declares.
    QCOMPARE(Lines(importer.loadFromFile(external.toStdString())), QStringList{QStringLiteral("&x; a'b 100000")});
}

void TestWlConverter::refusesBrokenXml_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    const QByteArray whole = XmlFixture();
    // Cut documents and mismatched tags fail to open as XML, while a declaration with no element
    // after it is reported as an invalid file.
    QTest::newRow("cut in an entry") << whole.left(whole.size() / 2) << QString::fromUtf8(error::kCannotOpen);
    QTest::newRow("cut before the end tag") << whole.left(whole.lastIndexOf("</")) << QString::fromUtf8(error::kCannotOpen);
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>\n") << QString::fromUtf8(error::kInvalidFile);
    QTest::newRow("mismatched tags") << QByteArray("<?xml version=\"1.0\"?>\n<a><b></a></b>")
                                     << QString::fromUtf8(error::kCannotOpen);
}

void TestWlConverter::refusesBrokenXml()
{
    // Only the two rows that start with the short declaration are also run through convert. The
    // fixture rows begin with the longer declaration that carries an encoding.
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString source = write(QStringLiteral("broken.xml"), content);
    PinyinMicrosoftXML importer;
    QCOMPARE(Thrown([&] { importer.loadFromFile(source.toStdString()); }), error);
    // A directory path given as the file also fails with the cannot-open error.
    QCOMPARE(Thrown([&] { importer.loadFromFile(m_dir->path().toStdString()); }), QString::fromUtf8(error::kCannotOpen));
    // Through the converter: the first line chooses the XML reader, whose
    // failure is passed on.
    if (content.startsWith("<?xml version=\"1.0\"?>\n"))
        QCOMPARE(Thrown([&] { WordLibraryConverter::convert(source.toStdString(), false, m_out->path().toStdString()); }),
                 error);
}

// ------------------------------------------------------------ own form

void TestWlConverter::reencodesOwnTextListToUtf16()
{
    // 𠀀 lies outside the Basic Multilingual Plane, so the re-encoding must write it as a surrogate
    // pair.
    const QString text = QStringLiteral("名称=我的词库\n作者=我\n编辑=1\n\n中国 zhong'guo 1\n𠀀字 a'zi 2\n");
    const QString source = write(QStringLiteral("own.txt"), Bom() + text.toUtf8());
    std::string output;
    QCOMPARE(Thrown([&] { output = WordLibraryConverter::convert(source.toStdString(), false, m_out->path().toStdString()); }),
             QString());
    QCOMPARE(QString::fromStdString(output), m_out->filePath(QStringLiteral("own.txt")));
    const QByteArray bytes = readFile(QString::fromStdString(output));
    // The result starts with a two-byte mark, which is why it is decoded from its third byte
    // onward.
    QCOMPARE(bytes, Utf16Le(text));
    QCOMPARE(QTextCodec::codecForName("UTF-16LE")->toUnicode(bytes.mid(2)), text);

    // Already UTF-16LE: the file itself is the result, nothing is written.
    const QString utf16 = write(QStringLiteral("own16.txt"), Utf16Le(text));
    // A source that is already UTF-16LE is returned as its own path, and the output directory
    // still holds only the first result.
    QCOMPARE(QString::fromStdString(WordLibraryConverter::convert(utf16.toStdString(), false, m_out->path().toStdString())),
             utf16);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files), QStringList{QStringLiteral("own.txt")});

    // The re-encoder has three distinct errors: a missing input, an output directory that does not
    // exist, and a file too short to hold the full UTF-8 mark.
    QCOMPARE(Thrown([&] { PinyinTesselTxt::changeFileEncodingToUtf16LE(m_dir->filePath(QStringLiteral("none")).toStdString(),
                                                                       m_out->path().toStdString()); }),
             QString::fromUtf8(error::kCannotOpenInput));
    QCOMPARE(Thrown([&] { PinyinTesselTxt::changeFileEncodingToUtf16LE(source.toStdString(),
                                                                       m_dir->filePath(QStringLiteral("no/such")).toStdString()); }),
             QString::fromUtf8(error::kCannotOpenOutput));
    const QString shortFile = write(QStringLiteral("short.txt"), QByteArray("\xEF\xBB"));
    QCOMPARE(Thrown([&] { PinyinTesselTxt::changeFileEncodingToUtf16LE(shortFile.toStdString(), m_out->path().toStdString()); }),
             QString::fromUtf8(error::kBadEncoding));
}

// A source lying in the system's temporary directory keeps its content; the
// result goes to the caller's private directory.
void TestWlConverter::neverWritesOverTheSource()
{
    // The own list here is a header with no words. Both contents are written to the same name in
    // the system temporary directory, one after the other.
    const QByteArray baidu = Bom() + QByteArray("中国 zhong'guo' 100\n");
    const QByteArray own = Bom() + QByteArray("名称=x\n作者=y\n编辑=1\n");
    for (const QByteArray& content : {baidu, own}) {
        const QString source = QDir::tempPath() + QStringLiteral("/baidu.txt");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        const std::string output = WordLibraryConverter::convert(source.toStdString(), false, m_out->path().toStdString());
        // The result must lie inside m_out and must never be the source path, even though the
        // source sits in a temporary directory.
        QVERIFY(QString::fromStdString(output) != source);
        QVERIFY(QString::fromStdString(output).startsWith(m_out->path() + QLatin1Char('/')));
        QCOMPARE(readFile(source), content);
        QVERIFY(QFile::remove(source));
    }
}

void TestWlConverter::formsWithARunDirectoryOfTheirOwn_data()
{
    QTest::addColumn<bool>("reencode");     // changeFileEncodingToUtf16LE(path), else convert(path, flag)
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("result");    // "run": in a run directory of its own; "source"; "thrown"
    const QByteArray own = Bom() + QByteArray("名称=x\n作者=y\n编辑=1\n\n中国 zhong'guo 1\n");
    QTest::newRow("export") << false << Bom() + QByteArray("中国 zhong'guo' 100\n") << "run";
    QTest::newRow("own list") << false << own << "run";
    // mid(3) strips the three-byte UTF-8 mark before re-encoding, so this row holds the same list
    // already in UTF-16LE.
    QTest::newRow("own list in UTF-16LE") << false << Utf16Le(QString::fromUtf8(own.mid(3))) << "source";
    QTest::newRow("unknown form") << false << QByteArray("no list at all\n") << "thrown";
    QTest::newRow("re-encoded") << true << own << "run";
    QTest::newRow("re-encoded, already UTF-16LE") << true << Utf16Le(QString::fromUtf8(own.mid(3))) << "source";
    // Without a mark, UTF-8 text is refused by the re-encoder.
    QTest::newRow("re-encoded, UTF-8 without mark") << true << own.mid(3) << "thrown";
}

// The forms without an output directory write into a private run directory
// of the work directory, the same as the caller's directory gets; one that
// gives no file of its own leaves no directory behind.
void TestWlConverter::formsWithARunDirectoryOfTheirOwn()
{
    QFETCH(bool, reencode);
    QFETCH(QByteArray, content);
    QFETCH(QString, result);
    const QString source = write(QStringLiteral("list.txt"), content);
    const std::string path = source.toStdString();
    WorkDir work;
    // Only directories matching convert-* count as run directories here.
    const auto runDirs = [&work] { return QDir(work.path()).entryList({QStringLiteral("convert-*")}, QDir::Dirs); };
    // Directories existing before the call are ignored, so those left by other rows or tests are
    // not counted as made by this call.
    const QStringList before = runDirs();

    std::string output;
    const QString thrown = Thrown([&] {
        output = reencode ? PinyinTesselTxt::changeFileEncodingToUtf16LE(path) : WordLibraryConverter::convert(path, false);
    });
    QCOMPARE(thrown.isEmpty(), result != "thrown");
    QStringList made = runDirs();
    for (const QString& old : before)
        made.removeAll(old);
    QCOMPARE(made.size(), result == "run" ? 1 : 0);
    if (result == "source")
        QCOMPARE(QString::fromStdString(output), source);
    if (result != "run")
        return;
    const QString runDir = work.filePath(made.first()) + QLatin1Char('/');
    QCOMPARE(QString::fromStdString(output), runDir + QStringLiteral("list.txt"));
    // Converting the same source into m_out gives the reference bytes, which the run-directory
    // result must equal.
    const std::string expected = reencode ? PinyinTesselTxt::changeFileEncodingToUtf16LE(path, m_out->path().toStdString())
                                          : WordLibraryConverter::convert(path, false, m_out->path().toStdString());
    QCOMPARE(readFile(QString::fromStdString(output)), readFile(QString::fromStdString(expected)));
    // The run directory is removed through WorkDir itself, so rows do not pile up directories in
    // the work directory.
    QVERIFY(work.removeRunDir(runDir));
}

void TestWlConverter::exporterFailures()
{
    PinyinTesselTxt exporter;
    const QString out = m_out->filePath(QStringLiteral("o.txt"));
    // A null list neither throws nor creates the output file.
    exporter.saveToFile(nullptr, out.toStdString(), true);
    QVERIFY(!QFile::exists(out));

    auto words = std::make_shared<std::vector<WordItemPtr>>();
    words->push_back(std::make_shared<WordItem>("中国", "zhong'guo", 1, false));
    // A null item inside the list makes saveToFile throw kEmptyItem.
    words->push_back(nullptr);
    QCOMPARE(Thrown([&] { exporter.saveToFile(words, out.toStdString(), true); }), QString::fromUtf8(error::kEmptyItem));
    QCOMPARE(Thrown([&] { exporter.saveToFile(words, m_out->filePath(QStringLiteral("no/such/o.txt")).toStdString(), true); }),
             QString::fromUtf8(error::kCannotOpen));
    // /dev/full opens but fails every write, so a failed write is reported as kCannotOpen. The
    // check runs only where the device exists, and the null item is dropped first so that writing
    // is reached.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        words->pop_back();
        QCOMPARE(Thrown([&] { exporter.saveToFile(words, "/dev/full", true); }), QString::fromUtf8(error::kCannotOpen));
    }
}

void TestWlConverter::qpydGivesNoList()
{
    // For this input loadFromFile gives a null list, and convert with this importer then writes no
    // output file and throws nothing.
    const QString source = write(QStringLiteral("a.qpyd"), QByteArray(100, 'x'));
    const auto importer = std::make_shared<PinyinQQQpyd>();
    QVERIFY(!importer->loadFromFile(source.toStdString()));
    const QString out = m_out->filePath(QStringLiteral("a.txt"));
    WordLibraryConverter::convert(importer, source.toStdString(), std::make_shared<PinyinTesselTxt>(), out.toStdString(),
                                  false);
    QVERIFY(!QFile::exists(out));
}

// ------------------------------------------------------------ cell library

void TestWlConverter::readsCellLibrary_data()
{
    QTest::addColumn<QString>("variant");
    QTest::newRow("D") << QStringLiteral("D");
    QTest::newRow("E") << QStringLiteral("E");
}

void TestWlConverter::readsCellLibrary()
{
    QFETCH(QString, variant);
    // The name, category, description and sample fill the header, while each group gives syllable
    // indices and the words that share them.
    QJsonObject spec{{"variant", variant}, {"name", QStringLiteral("城市")}, {"category", QStringLiteral("地名")},
                     {"description", QStringLiteral("测试")}, {"sample", QStringLiteral("北京")}};
    // The empty third group yields no line, and the fourth group gives a three-syllable word
    // joined with apostrophes.
    spec["groups"] = QJsonArray{QJsonObject{{"indices", QJsonArray{4, 2}}, {"words", QJsonArray{QStringLiteral("中国")}}},
                                QJsonObject{{"indices", QJsonArray{1, 3}},
                                            {"words", QJsonArray{QStringLiteral("北京"), QStringLiteral("背景")}}},
                                QJsonObject{{"indices", QJsonArray{}}, {"words", QJsonArray{}}},
                                QJsonObject{{"indices", QJsonArray{5, 6, 8}},
                                            {"words", QJsonArray{QStringLiteral("华人坐")}}}};
    const QByteArray bytes = buildCell(spec);
    // The built file carries the variant letter, D or E, at byte 4.
    QCOMPARE(bytes.at(4), variant.toLatin1().at(0));
    const QString source = write(QStringLiteral("city.scel"), bytes);

    PinyinSougouScel importer;
    WordList words;
    QCOMPARE(Thrown([&] { words = importer.loadFromFile(source.toStdString()); }), QString());
    // Cell words come back with frequency 0, and both words of the 1, 3 group share the pinyin
    // bei'jing.
    QCOMPARE(Lines(words), (QStringList{QStringLiteral("中国 zhong'guo 0"), QStringLiteral("北京 bei'jing 0"),
                                        QStringLiteral("背景 bei'jing 0"), QStringLiteral("华人坐 hua'ren'zuo 0")}));

    // The cell format is never chosen by the first line.
    QCOMPARE(Thrown([&] { WordLibraryConverter::convert(source.toStdString(), false, m_out->path().toStdString()); }),
             QString::fromUtf8(error::kConvertFailed));
}

void TestWlConverter::skipsGroupWithUnknownSyllable()
{
    QJsonObject spec{{"variant", "D"}};
    // Index 77 has no syllable in the table, so the whole group, both of its words, is skipped.
    // The groups before and after it are still read.
    spec["groups"] = QJsonArray{QJsonObject{{"indices", QJsonArray{4, 2}}, {"words", QJsonArray{QStringLiteral("中国")}}},
                                QJsonObject{{"indices", QJsonArray{4, 77}},
                                            {"words", QJsonArray{QStringLiteral("坏的"), QStringLiteral("坏了")}}},
                                QJsonObject{{"indices", QJsonArray{6, 7}}, {"words", QJsonArray{QStringLiteral("人民")}}}};
    const QString source = write(QStringLiteral("bad.scel"), buildCell(spec));
    PinyinSougouScel importer;
    QCOMPARE(Lines(importer.loadFromFile(source.toStdString())),
             (QStringList{QStringLiteral("中国 zhong'guo 0"), QStringLiteral("人民 ren'min 0")}));
}

// Every cut of a well-formed file, from its signature to its last byte, is
// refused with the parse failure and never read past its end.
void TestWlConverter::refusesEveryTruncation()
{
    QJsonObject spec{{"variant", "E"}};
    spec["groups"] = QJsonArray{QJsonObject{{"indices", QJsonArray{4, 2}}, {"words", QJsonArray{QStringLiteral("中国")}}},
                                QJsonObject{{"indices", QJsonArray{6, 7, 0}},
                                            {"words", QJsonArray{QStringLiteral("人民啊"), QStringLiteral("任命啊")}}}};
    const QByteArray whole = buildCell(spec);
    // The word data must exist beyond its start offset, or the loop below would add no cuts.
    QVERIFY(whole.size() > int(PinyinSougouScel::kWordDataOffsetE));
    // These fixed cuts cover the empty file, points around the signature, and places within the
    // header and tables up to one byte before the word data.
    QList<int> cuts{0, 1, 4, 5, 304, 5440, 5443, 5444, 5447, 5449, 5500, int(PinyinSougouScel::kWordDataOffsetE) - 1};
    // 2 + 2 + 4 bytes of count, index length and indices, 2 + 4 of the word,
    // 2 + 10 of the extension.
    const int firstGroupEnd = int(PinyinSougouScel::kWordDataOffsetE) + 26;
    // Every length from one byte into the word data to one byte short of the whole file is added,
    // except firstGroupEnd, where the cut leaves a complete file.
    for (int cut = int(PinyinSougouScel::kWordDataOffsetE) + 1; cut < whole.size(); ++cut) {
        if (cut != firstGroupEnd)
            cuts << cut;
    }
    // Reading truncated files makes the reader print, so both streams stay silenced for the whole
    // loop.
    QuietStreams quiet;
    for (int cut : cuts) {
        const QString source = write(QStringLiteral("cut.scel"), whole.left(cut));
        PinyinSougouScel importer;
        QCOMPARE(Thrown([&] { importer.loadFromFile(source.toStdString()); }),
                 QString::fromUtf8(error::kParseFailed));
    }
    // A cut between two groups leaves a well-formed file of the first group.
    const QString first = write(QStringLiteral("first.scel"), whole.left(firstGroupEnd));
    PinyinSougouScel firstImporter;
    // Each read uses a fresh importer, so nothing carries over from the failed reads above.
    QCOMPARE(Lines(firstImporter.loadFromFile(first.toStdString())), QStringList{QStringLiteral("中国 zhong'guo 0")});
    // The word data may be empty: the cut exactly at its start is a file
    // without words.
    const QString empty = write(QStringLiteral("empty.scel"), whole.left(int(PinyinSougouScel::kWordDataOffsetE)));
    PinyinSougouScel importer;
    const WordList words = importer.loadFromFile(empty.toStdString());
    QVERIFY(words && words->empty());
}

void TestWlConverter::refusesMalformedCellLibrary_data()
{
    QTest::addColumn<QJsonObject>("spec");
    QTest::addColumn<QByteArray>("patchAt4");  // replaces byte 4 when not empty

    QJsonObject good{{"variant", "D"}};
    good["groups"] = QJsonArray{QJsonObject{{"indices", QJsonArray{4, 2}}, {"words", QJsonArray{QStringLiteral("中国")}}}};
    // Overwriting byte 4 with X leaves a signature that matches neither variant.
    QTest::newRow("unknown signature") << good << QByteArray("X");

    QJsonObject noZuo = good;
    noZuo["syllables"] = QJsonArray{QJsonArray{0, "a"}, QJsonArray{2, "guo"}, QJsonArray{4, "zhong"}};
    QTest::newRow("syllable table without its last entry") << noZuo << QByteArray();

    QJsonObject overlong = good;
    // Each tail is raw hex that the writer appends after the given groups. The row names say which
    // field is made to reach past the end of the file.
    overlong["tail"] = QStringLiteral("0100" "0400" "04000200" "ffff" "4e2d");
    QTest::newRow("word length past the end") << overlong << QByteArray();
    QJsonObject indexOverrun = good;
    indexOverrun["tail"] = QStringLiteral("0100" "f0ff" "0400");
    QTest::newRow("index list past the end") << indexOverrun << QByteArray();
    QJsonObject extensionOverrun = good;
    extensionOverrun["tail"] = QStringLiteral("0100" "0400" "04000200" "0400" "2d4efd56" "0a00" "0000");
    QTest::newRow("extension past the end") << extensionOverrun << QByteArray();
    QJsonObject manyWords = good;
    manyWords["tail"] = QStringLiteral("ffff" "0400" "04000200" "0400" "2d4efd56" "0000");
    QTest::newRow("word count past the end") << manyWords << QByteArray();
    QJsonObject stray = good;
    stray["tail"] = QStringLiteral("01");
    // Even a single leftover byte after the groups fails the whole file rather than being ignored.
    QTest::newRow("one stray byte") << stray << QByteArray();
}

void TestWlConverter::refusesMalformedCellLibrary()
{
    QFETCH(QJsonObject, spec);
    QFETCH(QByteArray, patchAt4);
    QByteArray bytes = buildCell(spec);
    QVERIFY(bytes.size() > 9768);
    if (!patchAt4.isEmpty())
        bytes[4] = patchAt4.at(0);
    const QString source = write(QStringLiteral("malformed.scel"), bytes);
    PinyinSougouScel importer;
    QCOMPARE(Thrown([&] { importer.loadFromFile(source.toStdString()); }), QString::fromUtf8(error::kParseFailed));
}

// A syllable entry whose length reaches into the word data is refused; the
// writer cannot make one, so the bytes are patched.
void TestWlConverter::byteReaderStaysInside()
{
    QJsonObject spec{{"variant", "D"}};
    QByteArray bytes = buildCell(spec);
    // Setting both bytes to 0xFF gives 65535 in either byte order, the largest value two bytes can
    // hold.
    bytes[5444 + 2] = char(0xFF);
    bytes[5444 + 3] = char(0xFF);
    const QString source = write(QStringLiteral("table.scel"), bytes);
    PinyinSougouScel importer;
    QCOMPARE(Thrown([&] { importer.loadFromFile(source.toStdString()); }), QString::fromUtf8(error::kParseFailed));

    const std::string data("\x01\x02\x03", 3);
    ByteReader reader(data);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    const char* p = nullptr;
    // On a three-byte buffer, a four-byte read fails and leaves the position at 0. The first two
    // bytes then read little-endian as 0x0201, and a second two-byte read fails with only one byte
    // left, keeping the position at 2.
    QVERIFY(!reader.readU32(u32));
    QVERIFY(reader.readU16(u16));
    QCOMPARE(u16, uint16_t(0x0201));
    QVERIFY(!reader.readU16(u16));
    QCOMPARE(reader.pos(), size_t(2));
    // Taking two bytes fails and taking one reaches the end. Seeking to 4, past the size of 3,
    // fails, and text reaching past the end comes back empty.
    QVERIFY(!reader.take(2, p));
    QVERIFY(reader.take(1, p));
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.seek(4));
    QVERIFY(reader.textAt(2, 2).empty());
}

// Seeded random damage to the syllable table and the word data: each file is
// either read or refused with the parse failure, never read out of bounds
// (the sanitizer build checks the latter).
void TestWlConverter::survivesDamagedCellLibraries()
{
    QJsonObject spec{{"variant", "D"}};
    spec["groups"] = QJsonArray{QJsonObject{{"indices", QJsonArray{4, 2}}, {"words", QJsonArray{QStringLiteral("中国")}}},
                                QJsonObject{{"indices", QJsonArray{6, 7}},
                                            {"words", QJsonArray{QStringLiteral("人民"), QStringLiteral("任命")}}},
                                QJsonObject{{"indices", QJsonArray{1, 3}}, {"words", QJsonArray{QStringLiteral("北京")}}}};
    const QByteArray whole = buildCell(spec);
    const int table = int(PinyinSougouScel::kPinyinTableOffset);
    // This is table + 100. Damage lands inside this range a quarter of the time and anywhere in
    // the word data otherwise.
    const int tableEnd = table + 4 + 9 * 4 + 2 * 30;  // 9 entries of short syllables
    const int data = int(PinyinSougouScel::kWordDataOffsetD);
    QVERIFY(whole.size() > data);
    QuietStreams quiet;
    // A fixed seed damages the same bytes on every run, so any failure repeats.
    QRandomGenerator random(20240611);
    int read = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray damaged = whole;
        // Each round changes one to four bytes.
        const int changes = 1 + random.bounded(4);
        for (int i = 0; i < changes; ++i) {
            const bool inTable = random.bounded(4) == 0;
            const int at = inTable ? table + random.bounded(tableEnd - table)
                                   : data + random.bounded(whole.size() - data);
            damaged[at] = char(random.bounded(256));
        }
        // In about a third of the rounds the file is also shortened, always by fewer bytes than
        // the word data holds, so the header and tables stay whole.
        if (random.bounded(3) == 0)
            damaged.chop(random.bounded(whole.size() - data));
        const QString source = write(QStringLiteral("damaged.scel"), damaged);
        PinyinSougouScel importer;
        WordList words;
        const QString error = Thrown([&] { words = importer.loadFromFile(source.toStdString()); });
        // A successful read must come with a non-null list. A failure must be the parse failure
        // and never another error.
        if (error.isEmpty()) {
            QVERIFY(words);
            ++read;
        } else {
            QCOMPARE(error, QString::fromUtf8(error::kParseFailed));
        }
    }
    // At least one damaged file must still read, which shows the reader does not simply refuse
    // every change.
    QVERIFY(read > 0);
}

// ------------------------------------------------------------ small parts

void TestWlConverter::wordItemText()
{
    // toString joins word, pinyin, frequency and flag with tabs. The flag prints as 0 or 1, and a
    // negative frequency keeps its sign.
    QCOMPARE(WordItem("中国", "zhong'guo", 100000, false).toString(), std::string("中国\tzhong'guo\t100000\t0"));
    QCOMPARE(WordItem("a", "b", -1, true).toString(), std::string("a\tb\t-1\t1"));
}

void TestWlConverter::wideTextRoundTrip()
{
    const std::string text = "中a𠀀";
    const std::u16string wide = utils::String::UTF82WC(text);
    // 中 and a are one unit each, while 𠀀 becomes the surrogate pair 0xD840 0xDC00.
    QCOMPARE(wide, (std::u16string{u'中', u'a', char16_t(0xD840), char16_t(0xDC00)}));
    QCOMPARE(utils::String::WC2UTF8(wide), text);
    // MB2UTF8 returns UTF-8 input unchanged.
    QCOMPARE(utils::String::MB2UTF8(text), text);
    // Given three bytes, FromUTF16LE decodes the first two as 中 and drops the odd trailing byte.
    QCOMPARE(utils::String::FromUTF16LE("\x2d\x4e\x61", 3), std::u16string(u"中"));
}

QTEST_GUILESS_MAIN(TestWlConverter)
#include "tst_wlconverter.moc"
