/*
 * Tests the phrase model singleton against files on disk. Each test starts from init, prepares
 * bytes with the support helpers, then loads, lists, saves and compares the resulting bytes. The
 * parsed map is taken by reference and edited in place, so a following SavePhraseToFile or
 * SavePhraseToRealFile writes those edits. Failures are checked both through the boolean results
 * and through LastError. Every save case compares the bytes left on disk, including the .bak
 * beside the working file.
 */
#include "tst_phrasemodel.h"

#include "fileviewerdialog.h"
#include "filesizelimit.h"
#include "notafile.h"
#include "phrasemodel.h"
#include "phrasetestsupport.h"
#include "phrasevalidator.h"
#include "utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

using namespace PhraseTest;

// Runs before every test. It calls the support helper RemovePhraseFiles and then reloads the
// singleton, so no test starts from another test's edits.
void TestPhraseModel::init()
{
    RemovePhraseFiles();
    PhraseModel::Instance()->LoadPhraseFromFile();
}

void TestPhraseModel::readAndSave_data()
{
    // Each row gives the working file's bytes, the expected Listing and the bytes both saved files
    // must hold after kBom. As the rows show, Listing separates entries with "; " and shows each
    // as key, abbreviation, position, state and content, with line ends in content shown as \n.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QByteArray>("saved");  // after the byte-order mark

    const QString hundred(100, QLatin1Char('x'));
    QTest::newRow("byte-order mark only") << kBom << "" << QByteArray();
    QTest::newRow("empty lines only") << QByteArray("\n\n\n") << "" << QByteArray();
    QTest::newRow("entries and positions")
        << QByteArray("a=x\nb[3]=y\n") << "0 a 0 0 x; 1 b 3 0 y" << QByteArray("a=x\nb[3]=y\n");
    QTest::newRow("CR LF") << QByteArray("a=x\r\nb[9]=y\r\n") << "0 a 0 0 x; 1 b 9 0 y"
                           << QByteArray("a=x\nb[9]=y\n");
    QTest::newRow("no final line end") << QByteArray("a=x\nb=y") << "0 a 0 0 x; 1 b 0 0 y"
                                       << QByteArray("a=x\nb=y\n");
    QTest::newRow("content of several lines") << QByteArray("a=one\ntwo\nthree\n")
                                              << "0 a 0 0 one\\ntwo\\nthree" << QByteArray("a=one\ntwo\nthree\n");
    // b=c=d is dropped, yet the plain line after it still joins the previous entry, so a keeps
    // x\nmore.
    QTest::newRow("line with two = is skipped") << QByteArray("a=x\nb=c=d\nmore\n") << "0 a 0 0 x\\nmore"
                                                << QByteArray("a=x\nmore\n");
    // Lines before the first entry cost that entry. note and a=x yield nothing, and b=y still gets
    // key 1, not 0.
    QTest::newRow("stray lines swallow the first entry")
        << QByteArray("note\na=x\nb=y\n") << "1 b 0 0 y" << QByteArray("b=y\n");
    QTest::newRow("one empty line between entries") << QByteArray("a=x\n\nb=y\n") << "0 a 0 0 x; 1 b 0 0 y"
                                                    << QByteArray("a=x\nb=y\n");
    // One empty line between entries is dropped. With two, one stays in a's content as a trailing
    // line end, giving x\n and a blank line in the saved file.
    QTest::newRow("two empty lines between entries") << QByteArray("a=x\n\n\nb=y\n") << "0 a 0 0 x\\n; 1 b 0 0 y"
                                                     << QByteArray("a=x\n\nb=y\n");
    // Positions 12 and -1 come through in the listing, while d[x] and the unclosed e[3 read as
    // abbreviations d and e at position 0. All five entries are saved without brackets, since only
    // positions 1 to 9 are written.
    QTest::newRow("positions outside 1 to 9 are held, not written")
        << QByteArray("a[0]=p\nb[12]=q\nc[-1]=r\nd[x]=s\ne[3=t\n")
        << "0 a 0 0 p; 1 b 12 0 q; 2 c -1 0 r; 3 d 0 0 s; 4 e 0 0 t"
        << QByteArray("a=p\nb=q\nc=r\nd=s\ne=t\n");
    // With 101 characters, the content is cut to the first 100, the entry's state becomes 1, and
    // the trailing y is lost on save.
    QTest::newRow("content over 100 characters is cut")
        << ("a=" + hundred.toUtf8() + "y\n") << ("0 a 0 1 " + hundred) << ("a=" + hundred.toUtf8() + "\n");
    // The second a=x stays in the map with state 2 and is therefore not written. a=y differs in
    // content and is kept.
    QTest::newRow("repeats are hidden and dropped")
        << QByteArray("a=x\na=x\na=y\n") << "0 a 0 0 x; 1 a 0 2 x; 2 a 0 0 y" << QByteArray("a=x\na=y\n");
    // Keys follow line order, not accepted entries. 1a (bad start), b with empty content and d1
    // (bad end) are rejected, so c keeps key 2.
    QTest::newRow("rejected entries leave gaps in the keys")
        << QByteArray("1a=x\nb=\nc=z\nd1=w\n") << "2 c 0 0 z" << QByteArray("c=z\n");
    QTest::newRow("UTF-8 without byte-order mark")
        << QByteArray("nh=你好\n") << "0 nh 0 0 你好" << QByteArray("nh=你好\n");
    // This input is read as UTF-16 because of its byte-order mark. The expected save has the same
    // form as the UTF-8 row, so the writer does not keep the source encoding.
    QTextCodec* utf16 = QTextCodec::codecForName("UTF-16LE");
    QTest::newRow("UTF-16 with byte-order mark")
        << (QByteArray("\xFF\xFE") + utf16->fromUnicode(QStringLiteral("nh[2]=你好\n")))
        << "0 nh 2 0 你好" << QByteArray("nh[2]=你好\n");
}

void TestPhraseModel::readAndSave()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, listing);
    QFETCH(QByteArray, saved);
    QVERIFY(LoadWorkingFile(file));
    QCOMPARE(Listing(), listing);
    // Both files are written from the same map, so they must match byte for byte. Each gets kBom
    // in front, even when the input had none.
    QVERIFY(PhraseModel::Instance()->SavePhraseToFile());
    QVERIFY(PhraseModel::Instance()->SavePhraseToRealFile());
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), kBom + saved);
    QCOMPARE(ReadBytes(Utils::GetRealPhraseFilePath()), kBom + saved);
}

void TestPhraseModel::bytesThatAreNotUtf8AreRefusedAndKept()
{
    // The byte after caf is not valid UTF-8, so the load fails. The message must name both the
    // encoding and the working path, and the model stays empty.
    const QByteArray latin1("a=caf\xE9\nb=y\n");
    QVERIFY(!LoadWorkingFile(latin1));
    PhraseModel* model = PhraseModel::Instance();
    QVERIFY2(model->LastError().contains(QLatin1String("UTF-8")), qPrintable(model->LastError()));
    QVERIFY(model->LastError().contains(Utils::GetPhraseFilePath()));
    QVERIFY(model->GetParsedPhrase().isEmpty());
    // The empty model must not replace the file it could not read.
    QVERIFY(!model->SavePhraseToFile());
    QVERIFY(!model->SavePhraseToRealFile());
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), latin1);
    // Because the saves are refused, no real file and no backup come into being.
    QVERIFY(!QFileInfo::exists(Utils::GetRealPhraseFilePath()));
    QVERIFY(!QFileInfo::exists(Utils::GetPhraseFilePath() + ".bak"));
}

void TestPhraseModel::writerBytesAndBackup()
{
    PhraseModel* model = PhraseModel::Instance();
    QMap<int, PHRASE>& phrases = model->GetParsedPhrase();
    // Keys 0, 3, 5 and 7 leave gaps. The expected bytes show that keys are not written and that
    // position 9 becomes [9] while -1 is written bare. State 2 (key 5) is left out, other states
    // are written, and content with a line end is written as is.
    phrases.insert(0, PHRASE{QStringLiteral("a"), QStringLiteral("x"), 0, 0});
    phrases.insert(3, PHRASE{QStringLiteral("b"), QStringLiteral("two\nlines"), 9, 3});
    phrases.insert(5, PHRASE{QStringLiteral("c"), QStringLiteral("gone"), 1, 2});
    phrases.insert(7, PHRASE{QStringLiteral("d"), QStringLiteral("z"), -1, 1});
    const QByteArray first = kBom + "a=x\nb[9]=two\nlines\nd=z\n";
    QVERIFY(model->SavePhraseToFile());
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), first);
    // No .bak exists after this save; only the second save below creates one.
    QVERIFY(!QFileInfo::exists(Utils::GetPhraseFilePath() + ".bak"));

    // Hiding key 0 drops a=x from the file, and the backup now holds the bytes of the previous
    // save.
    phrases[0].state = 2;
    QVERIFY(model->SavePhraseToFile());
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), kBom + "b[9]=two\nlines\nd=z\n");
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath() + ".bak"), first);

    // With every entry hidden, both files shrink to kBom alone rather than being left as they
    // were.
    for (PHRASE& phrase : phrases)
        phrase.state = 2;
    QVERIFY(model->SavePhraseToFile());
    QVERIFY(model->SavePhraseToRealFile());
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), kBom);
    QCOMPARE(ReadBytes(Utils::GetRealPhraseFilePath()), kBom);
}

void TestPhraseModel::abbreviationMessages_data()
{
    // An empty message means the abbreviation is valid. The rows fix the order of checks: a length
    // over 15 is reported before a bad first character, and an empty string counts as a bad start.
    QTest::addColumn<QString>("abbr");
    QTest::addColumn<QString>("message");  // empty: valid
    const QString tooLong = QStringLiteral("短语名称长度超过15个字符！");
    const QString badStart = QStringLiteral("短语名称未以英文字母开头！");
    const QString badMiddle = QStringLiteral("短语名称中含有非法字符！");
    const QString badEnd = QStringLiteral("短语名称最后一个字符不合法！");
    QTest::newRow("single letter") << "a" << "";
    QTest::newRow("letter _ digit") << "a_1" << "";
    // Digits pass only where an underscore comes earlier in the abbreviation, full-width digits
    // included. Otherwise a digit is reported as a bad end or bad middle, depending on where it
    // stands.
    QTest::newRow("letter digit") << "a1" << badEnd;
    QTest::newRow("digit before _") << "a1_" << badMiddle;
    // A colon is accepted only as the last character.
    QTest::newRow("colon at the end") << "a:" << "";
    QTest::newRow("colon in the middle") << "a:b" << badMiddle;
    QTest::newRow("underscores anywhere after the first") << "A__b_" << "";
    QTest::newRow("case kept") << "AbC" << "";
    QTest::newRow("15 characters") << "abcdefghijklmno" << "";
    QTest::newRow("16 characters") << "abcdefghijklmnop" << tooLong;
    QTest::newRow("16 characters, bad start too") << "1bcdefghijklmnop" << tooLong;
    QTest::newRow("full-width digit after _") << QStringLiteral("a_１b") << "";
    QTest::newRow("full-width digit without _") << QStringLiteral("a１b") << badMiddle;
    QTest::newRow("empty") << "" << badStart;
    QTest::newRow("digit first") << "1a" << badStart;
    QTest::newRow("hanzi first") << QStringLiteral("你a") << badStart;
    QTest::newRow("space in the middle") << "a b" << badMiddle;
    QTest::newRow("ends in a hyphen") << "ab-" << badEnd;
}

void TestPhraseModel::abbreviationMessages()
{
    QFETCH(QString, abbr);
    QFETCH(QString, message);
    QString got;
    // The validator's return value, its message output and PhraseModel::VerifyAbbr must all agree
    // on every row.
    QCOMPARE(PhraseValidator::IsValidAbbr(abbr, got), message.isEmpty());
    QCOMPARE(got, message);
    QCOMPARE(PhraseModel::VerifyAbbr(abbr), message.isEmpty());
}

void TestPhraseModel::failedSaveKeepsTheFiles_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("disk full") << "disk full";
    QTest::newRow("backup name taken by a directory") << "backup blocked";
    QTest::newRow("read-only directory") << "read-only";
}

void TestPhraseModel::failedSaveKeepsTheFiles()
{
    QFETCH(QString, fault);
    // Root is not stopped by the directory's missing write permission, so the read-only row cannot
    // fail there and is skipped.
    if (fault == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root writes into read-only directories");
    // The working file is loaded without a byte-order mark. Any rewrite, even of the same phrases,
    // would add kBom and change its bytes.
    const QByteArray before("old=kept\nzz=也留着\n");
    const QByteArray backup = kBom + "older=one\n";
    const QString working = Utils::GetPhraseFilePath();
    const QString real = Utils::GetRealPhraseFilePath();
    QVERIFY(LoadWorkingFile(before));
    // The backup and real file hold known bytes before the save, so any change to them shows in
    // the comparisons below.
    WriteBytes(working + ".bak", backup);
    WriteBytes(real, before);
    PhraseModel* model = PhraseModel::Instance();
    // Enough new text that no partial write can pass for the whole.
    for (int i = 0; i < 200; ++i)
        model->GetParsedPhrase().insert(10 + i, PHRASE{QStringLiteral("n_%1").arg(i), QString(50, QChar(0x4E00)), 0, 3});

    bool savedWorking = true;
    bool savedReal = true;
    if (fault == QLatin1String("disk full")) {
        // The limit lives only inside this block, so it covers both saves and is gone before the
        // checks. 200 entries of 50 characters each, 10000 characters of new content, far exceed
        // 4096 bytes.
        FileSizeLimit limit(4096);
        savedWorking = model->SavePhraseToFile();
        savedReal = model->SavePhraseToRealFile();
    } else if (fault == QLatin1String("backup blocked")) {
        QFile::remove(working + ".bak");
        // A non-empty directory now stands under the backup's name, in the way of the backup step.
        QDir().mkpath(working + ".bak/keep");
        savedWorking = model->SavePhraseToFile();
        savedReal = false;  // not concerned
    } else {
        const QString dir = QFileInfo(working).absolutePath();
        // Write permission is taken from the directory only around this save and given back right
        // after, so the checks below and later tests can still write there.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        savedWorking = model->SavePhraseToFile();
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set to false so that the shared check below holds; only the working save is tested in
        // this row.
        savedReal = false;
    }
    QVERIFY(!savedWorking);
    QVERIFY(!savedReal);
    QVERIFY2(model->LastError().contains(QStringLiteral("原文件未改动")), qPrintable(model->LastError()));
    // The reason in the tool's own words: only the path it names may be English.
    QString words = model->LastError();
    // Text inside “ and ”, the quoted path, is removed first. Any run of three ASCII letters left
    // over then fails the check.
    words.remove(QRegularExpression(QStringLiteral("“[^”]*”")));
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(model->LastError()));
    QCOMPARE(ReadBytes(working), before);
    QCOMPARE(ReadBytes(real), before);
    // In the blocked row the backup name is a directory, so there are no backup bytes to compare.
    if (fault != QLatin1String("backup blocked"))
        QCOMPARE(ReadBytes(working + ".bak"), backup);
    // Nothing half-written is left beside the files.
    const QStringList left = QDir(QFileInfo(working).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    // QDir::Files leaves out the directory from the blocked row, so the list there is the working
    // file alone. Any leftover temporary file would appear as an extra entry.
    QCOMPARE(left, QStringList({QStringLiteral("user_phrase.txt")}) + (fault == "backup blocked" ? QStringList() : QStringList({"user_phrase.txt.bak"})));
}

// The instructions that 编辑短语文件 shows end with examples a user may copy
// into the phrase file: as installed, they read back as the phrases they
// show and are written back unchanged.
void TestPhraseModel::installedInstructionExamplesParse()
{
    const QString path = Utils::GetQuillONInstallDirPath() + QStringLiteral("phrase/instruction.txt");
    const QByteArray text = ReadBytes(path);
    QVERIFY2(!text.isEmpty(), qPrintable(path + QStringLiteral(" is missing or empty")));
    // The search includes the line end, so the heading must begin a line other than the first.
    const int heading = text.indexOf("\n例子");
    QVERIFY2(heading >= 0, "no line starting with 例子");
    // Examples begin on the line after the heading. If the heading line has no line end, indexOf
    // gives -1 and examplesStart becomes 0, which the next check rejects.
    const int examplesStart = text.indexOf('\n', heading + 1) + 1;
    QVERIFY(examplesStart > 0);
    const QByteArray examples = text.mid(examplesStart);
    QVERIFY(LoadWorkingFile(examples));
    // Three examples are expected: dz at position 1, yx with no position, and qm at position 3,
    // whose content spans two lines.
    QCOMPARE(Listing(), QStringLiteral("0 dz 1 0 北京市海淀区中关村大街1号; 1 yx 0 0 someone@example.com; "
                                       "2 qm 3 0 此致\\n敬礼"));
    for (const PHRASE& phrase : PhraseModel::Instance()->GetParsedPhrase()) {
        QString message;
        // Each abbreviation the parser accepted must also pass the validator; on failure its
        // message is shown.
        QVERIFY2(PhraseValidator::IsValidAbbr(phrase.abbr, message), qPrintable(phrase.abbr + ": " + message));
    }
    QVERIFY(PhraseModel::Instance()->SavePhraseToFile());
    // Equality with kBom plus the examples means the installed text is already in the writer's
    // form: LF line ends, a final line end and nothing the parser drops.
    QCOMPARE(ReadBytes(Utils::GetPhraseFilePath()), kBom + examples);
}

void TestPhraseModel::phraseFileNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"FIFO", "link to a FIFO", "device"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Something that is no regular file stands in the phrase file's place (a
// FIFO nobody writes into, a link to one, a device that never ends): the
// list reads nothing, never waiting on it, says what stands there, and
// replaces nothing; the editing dialog's text is empty, read without
// waiting too.
void TestPhraseModel::phraseFileNotAFile()
{
    QFETCH(QString, kind);
    const QString working = Utils::GetPhraseFilePath();
    QVERIFY(LoadWorkingFile("a=x\n"));
    // standing puts the given kind in the working file's place and stays in scope until the test
    // ends. made() reports whether that worked.
    const notafile::InPlace standing(working, kind);
    QVERIFY(standing.made());
    PhraseModel* model = PhraseModel::Instance();
    // Loading fails, and the message quotes the path and says something else occupies it that is
    // not a regular file.
    QVERIFY(!model->LoadPhraseFromFile());
    QVERIFY2(model->LastError().contains(QStringLiteral("“%1”已被其他东西占用，不是普通文件").arg(working)),
             qPrintable(model->LastError()));
    // The earlier a=x is gone from the model and saving is refused. What still reports the same
    // kind and no backup appears, so nothing was written over it.
    QVERIFY(model->GetParsedPhrase().isEmpty());
    QVERIFY(!model->SavePhraseToFile());
    // The viewer reads the same path as empty text.
    QCOMPARE(FileViewerDialog::ReadFileText(working), QString());
    QCOMPARE(notafile::What(working), kind);
    QVERIFY(!QFileInfo::exists(working + ".bak"));
}
