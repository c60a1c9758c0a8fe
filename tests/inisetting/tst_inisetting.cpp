/*
 * Tests IniSetting, which loads an INI-style file, takes set() calls for "Group/Key" names with
 * their values, and writes the result back on save(). init() gives each test function and data row
 * a fresh path inside one temporary directory, writeFixture puts the starting bytes there, and
 * each test then compares the bytes on disk after the edit. The rows of edits_data fix the
 * rewriting rules: commented-out defaults become real settings in place, unknown keys join their
 * group, and blank or unkept lines are dropped. The other tests fix what happens with missing,
 * non-regular, read-only, size-limited and linked files, and with the static self-check test().
 */
#include "inisetting.h"

#include "filesizelimit.h"
#include "notafile.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Changes = QList<QPair<QString, QString>>;
// Registering Changes lets QTest::addColumn<Changes> and QFETCH carry the list of (name, value)
// pairs through the data table.
Q_DECLARE_METATYPE(Changes)

namespace {

// A framework configuration file as it stands on a user's disk: a
// description and the commented-out default above every key.
const QByteArray kFcitxConfig =
    "[Hotkey]\n"
    "# Trigger Input Method\n"
    "TriggerKey=CTRL_SPACE\n"
    "# Scroll between input methods\n"
    "#IMSwitchKey=True\n"
    "\n"
    "[Program]\n"
    "# Seconds to sleep before the real start\n"
    "#DelayStart=0\n"
    "\n"
    "[Output]\n"
    "# Half width punctuation after a number\n"
    "#HalfPuncAfterNumber=True\n"
    "# Candidate Word Number\n"
    "#CandidateWordNumber=5\n"
    "# Give the tips of phrase\n"
    "#PhraseTips=True\n"
    "\n"
    "[Appearance]\n"
    "# Show the input window after triggering\n"
    "#ShowInputWindowAfterTriggering=True\n";

// The expected text after editing kFcitxConfig: the blank lines between groups are gone, and only
// the two Output lines passed in, each without its line feed, can differ; passing
// "CandidateWordNumber=7" and "#HalfPuncAfterNumber=True" gives the text after setting only that
// one key.
QByteArray fcitxConfigAfter(const QByteArray& candidateLine, const QByteArray& halfPuncLine)
{
    return "[Hotkey]\n"
           "# Trigger Input Method\n"
           "TriggerKey=CTRL_SPACE\n"
           "# Scroll between input methods\n"
           "#IMSwitchKey=True\n"
           "[Program]\n"
           "# Seconds to sleep before the real start\n"
           "#DelayStart=0\n"
           "[Output]\n"
           "# Half width punctuation after a number\n"
           + halfPuncLine + "\n"
           "# Candidate Word Number\n"
           + candidateLine + "\n"
           "# Give the tips of phrase\n"
           "#PhraseTips=True\n"
           "[Appearance]\n"
           "# Show the input window after triggering\n"
           "#ShowInputWindowAfterTriggering=True\n";
}

} // namespace

class IniSettingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void edits_data();
    void edits();
    void savesOnceOnly();
    void missingFileIsNeverCreated_data();
    void missingFileIsNeverCreated();
    void fileGoneBeforeSave();
    void failedWriteKeepsTheFile();
    void readOnlyFileIsLeftAlone();
    void notAFileIsNeverReadNorReplaced_data();
    void notAFileIsNeverReadNorReplaced();
    void refusesLineBreaks();
    void keepsModeAndSymlink();
    void selfCheckEditsTheGivenFile();
    void selfCheckOnItsOwnFile_data();
    void selfCheckOnItsOwnFile();

private:
    // Writes the starting bytes at m_path and returns that path; a failed write only warns, so the
    // test's later content checks are what fail.
    QString writeFixture(const QByteArray& content);

    // One directory for the whole run; every per-test path below is built inside it.
    QTemporaryDir m_dir;
    // Set anew by init() before each test function and data row.
    QString m_path;
};

void IniSettingTest::initTestCase()
{
    TestEnv::requireIsolation();
    // Every fixture path lives in m_dir, so a directory that could not be made stops the whole run
    // here.
    QVERIFY(m_dir.isValid());
}

void IniSettingTest::init()
{
    // The data tag is hashed to a number, so the row's free text, with its blanks and punctuation,
    // never becomes part of the file name, e.g. "config-edits-" followed by the tag's hash.
    m_path = m_dir.filePath(QStringLiteral("config-%1").arg(QTest::currentTestFunction()));
    if (QTest::currentDataTag())
        m_path += QLatin1Char('-') + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
    // Removing whatever stands at the name means each test starts with nothing at its path.
    QFile::remove(m_path);
}

QString IniSettingTest::writeFixture(const QByteArray& content)
{
    if (!TestEnv::writeFile(m_path, content))
        qWarning("cannot write the fixture %s", qPrintable(m_path));
    return m_path;
}

void IniSettingTest::edits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QByteArray>("after");

    // The description line above stays, and the commented default line itself turns into the real
    // setting.
    QTest::newRow("commented-out default becomes the setting in place")
        << kFcitxConfig << Changes{{"Output/CandidateWordNumber", "7"}}
        << fcitxConfigAfter("CandidateWordNumber=7", "#HalfPuncAfterNumber=True");
    QTest::newRow("two keys of one group")
        << kFcitxConfig << Changes{{"Output/CandidateWordNumber", "9"}, {"Output/HalfPuncAfterNumber", "False"}}
        << fcitxConfigAfter("CandidateWordNumber=9", "HalfPuncAfterNumber=False");
    QTest::newRow("an existing setting changes its value only")
        << QByteArray("[Output]\nCandidateWordNumber=5\n# note\nOther=1\n")
        << Changes{{"Output/CandidateWordNumber", "6"}}
        << QByteArray("[Output]\nCandidateWordNumber=6\n# note\nOther=1\n");
    QTest::newRow("unknown key is appended to its group")
        << QByteArray("[Output]\nA=1\n[Next]\nB=2\n") << Changes{{"Output/C", "3"}}
        << QByteArray("[Output]\nA=1\nC=3\n[Next]\nB=2\n");
    // Although "z" is set before "a", the new group lists its keys sorted by name.
    QTest::newRow("unknown group is appended with its keys in key order")
        << QByteArray("[Output]\nA=1\n") << Changes{{"New/z", "1"}, {"New/a", "2"}}
        << QByteArray("[Output]\nA=1\n[New]\na=2\nz=1\n");
    // "CandidateWordNumber " with its trailing blank is a different key, so the old line stays and
    // a new line is appended.
    QTest::newRow("blanks around the equals sign are part of the key")
        << QByteArray("[Output]\nCandidateWordNumber = 5\n") << Changes{{"Output/CandidateWordNumber", "7"}}
        << QByteArray("[Output]\nCandidateWordNumber = 5\nCandidateWordNumber=7\n");
    // After the hashes and the blank, the first comment begins with the key's name and so is the
    // line taken and replaced; the commented default below is left as it was.
    QTest::newRow("description beginning with the key is taken for it")
        << QByteArray("[Output]\n## CandidateWordNumber is the count\n#CandidateWordNumber=5\n")
        << Changes{{"Output/CandidateWordNumber", "7"}}
        << QByteArray("[Output]\nCandidateWordNumber=7\n#CandidateWordNumber=5\n");
    // A name without a slash has no group: set still returns true, yet the only change in the file
    // is the dropped blank line.
    QTest::newRow("key without a group changes nothing")
        << QByteArray("[Output]\n\n#c\nA=1\n") << Changes{{"A", "2"}} << QByteArray("[Output]\n#c\nA=1\n");
    // Blank, whitespace-only and other lines that are neither headers, comments nor settings are
    // dropped, while the comment keeps its inner blanks and its trailing tab.
    QTest::newRow("blank and unkept lines are dropped, comments kept byte for byte")
        << QByteArray("[G]\n\n   \n\tjunk\n#  spaced  comment \t\nk=v\n") << Changes{{"G/k", "w"}}
        << QByteArray("[G]\n#  spaced  comment \t\nk=w\n");
    // The rewritten last line gains the line feed it lacked.
    QTest::newRow("last line without a line feed")
        << QByteArray("[G]\nA=1\nB=2") << Changes{{"G/A", "3"}} << QByteArray("[G]\nA=3\nB=2\n");
    // "[Output] " is not a header and is dropped, so B=2 falls into First and a new Output group
    // is appended for the change.
    QTest::newRow("header with a trailing blank is not a header")
        << QByteArray("[First]\nA=1\n[Output] \nB=2\n") << Changes{{"Output/B", "3"}}
        << QByteArray("[First]\nA=1\nB=2\n[Output]\nB=3\n");
    QTest::newRow("two groups of one name: the first takes the change")
        << QByteArray("[G]\nA=1\n[H]\n[G]\nA=2\n") << Changes{{"G/A", "9"}}
        << QByteArray("[G]\nA=9\n[H]\n[G]\nA=2\n");
    // A comment that is empty after its hashes and blanks is kept but matches no key, so A is
    // appended.
    QTest::newRow("a comment of only hashes and blanks stands for no key")
        << QByteArray("[G]\n#\n#  \n") << Changes{{"G/A", "1"}} << QByteArray("[G]\n#\n#  \nA=1\n");
    // Only blanks after the hash are skipped; with the tab, the rest reads "\tA", not "A".
    QTest::newRow("tabs after the hash are not skipped")
        << QByteArray("[G]\n#\tA=0\n") << Changes{{"G/A", "1"}} << QByteArray("[G]\n#\tA=0\nA=1\n");
    // "[odd=1" lacks a closing bracket and ";x=2" starts with a semicolon, yet both hold an equals
    // sign and are kept as settings; ";plain" has none and is dropped.
    QTest::newRow("lines with equals but no closing bracket or a semicolon are settings")
        << QByteArray("[G]\n[odd=1\n;x=2\n;plain\n") << Changes{{"G/;x", "3"}}
        << QByteArray("[G]\n[odd=1\n;x=3\n");
    // The key ends at the first equals sign; everything after it is the value.
    QTest::newRow("values hold further equals signs")
        << QByteArray("[G]\nK=a=b\n") << Changes{{"G/L", "c=d"}} << QByteArray("[G]\nK=a=b\nL=c=d\n");
    // New lines and the new group take CR LF as the file does, and the blank CR LF line is dropped
    // like a blank line.
    QTest::newRow("CR LF file keeps its groups and line ends")
        << QByteArray("[Hotkey]\r\nTriggerKey=CTRL_SPACE\r\n\r\n[Output]\r\n# Candidate Word Number\r\n"
                      "#CandidateWordNumber=5\r\n")
        << Changes{{"Output/CandidateWordNumber", "7"}, {"Output/PhraseTips", "False"}, {"Zed/k", "v"}}
        << QByteArray("[Hotkey]\r\nTriggerKey=CTRL_SPACE\r\n[Output]\r\n# Candidate Word Number\r\n"
                      "CandidateWordNumber=7\r\nPhraseTips=False\r\n[Zed]\r\nk=v\r\n");
    const QByteArray longValue(5000, 'x');
    // Both the 3000-byte comment and the 5000-byte value must come out unbroken while only Short
    // changes.
    QTest::newRow("lines longer than a read buffer stay whole")
        << QByteArray("[G]\n# " + QByteArray(3000, 'c') + "\nLong=" + longValue + "\nShort=1\n")
        << Changes{{"G/Short", "2"}}
        << QByteArray("[G]\n# " + QByteArray(3000, 'c') + "\nLong=" + longValue + "\nShort=2\n");
    QTest::newRow("a long value can be set")
        << QByteArray("[G]\nLong=1\n") << Changes{{"G/Long", QString(2000, QLatin1Char('y'))}}
        << QByteArray("[G]\nLong=" + QByteArray(2000, 'y') + "\n");
    // Lines above the first header stay above it; the "loose" there belongs to no group, so
    // G/loose is appended to G.
    QTest::newRow("lines before the first group stay above it")
        << QByteArray("# written by hand\nloose=1\n\n[G]\nA=1\n") << Changes{{"G/A", "2"}, {"G/loose", "5"}}
        << QByteArray("# written by hand\nloose=1\n[G]\nA=2\nloose=5\n");
    QTest::newRow("non-ASCII names and values as UTF-8")
        << QByteArray("[输出]\n#候选=5\n") << Changes{{QString::fromUtf8("输出/候选"), QString::fromUtf8("七")}}
        << QByteArray("[输出]\n候选=七\n");
    // An empty file has no groups, so the change creates the group with its one key.
    QTest::newRow("empty file gets the new group")
        << QByteArray() << Changes{{"Output/CandidateWordNumber", "7"}}
        << QByteArray("[Output]\nCandidateWordNumber=7\n");
}

// Every change must be accepted, and one save writes them all before the bytes on disk are
// compared.
void IniSettingTest::edits()
{
    QFETCH(QByteArray, before);
    QFETCH(Changes, changes);
    QFETCH(QByteArray, after);

    IniSetting setting(writeFixture(before));
    for (const auto& change : changes)
        QVERIFY(setting.set(change.first, change.second));
    QVERIFY(setting.save());
    QCOMPARE(TestEnv::readFile(m_path), after);
}

// After one successful save, a further save fails even with a new pending change, and the content
// written meanwhile by someone else is left as it is.
void IniSettingTest::savesOnceOnly()
{
    IniSetting setting(writeFixture("[G]\nA=1\n"));
    setting.set("G/A", "2");
    QVERIFY(setting.save());
    QVERIFY(TestEnv::writeFile(m_path, "[G]\nA=changed elsewhere\n"));
    setting.set("G/A", "3");
    QVERIFY(!setting.save());
    QCOMPARE(TestEnv::readFile(m_path), QByteArray("[G]\nA=changed elsewhere\n"));
}

void IniSettingTest::missingFileIsNeverCreated_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing file") << "absent/config";
    QTest::newRow("parent is a regular file") << "plainfile/config";
}

void IniSettingTest::missingFileIsNeverCreated()
{
    QFETCH(QString, relative);
    // Each row gets its own root, named by the hash of its relative path, so "plainfile" is made
    // fresh for both rows.
    const QString root = m_dir.filePath(QStringLiteral("missing-%1").arg(QString::number(qHash(relative))));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(TestEnv::writeFile(root + "/plainfile", "not a directory"));
    const QString path = root + QLatin1Char('/') + relative;

    IniSetting setting(path);
    QVERIFY(!setting.load());
    setting.set("Output/CandidateWordNumber", "7");
    QVERIFY(!setting.save());
    // Nothing to write to is no failure to tell the user of.
    QCOMPARE(setting.reason(), AtomicFile::Reason::None);
    QVERIFY(!QFileInfo::exists(path));
    // Only "plainfile" may remain under root: no directory, no file and no temporary file was made
    // for the save.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"plainfile"});
}

// The file disappears after the editor is made; the failing save must not bring it back.
void IniSettingTest::fileGoneBeforeSave()
{
    IniSetting setting(writeFixture("[G]\nA=1\n"));
    QVERIFY(QFile::remove(m_path));
    setting.set("G/A", "2");
    QVERIFY(!setting.save());
    QVERIFY(!QFileInfo::exists(m_path));
}

void IniSettingTest::failedWriteKeepsTheFile()
{
    // The file system refusing the new content (here: a file-size limit, which
    // binds root too) must leave the old file whole and be reported.
    const QByteArray before = "[G]\n# " + QByteArray(200, 'c') + "\nA=1\n";
    IniSetting setting(writeFixture(before));
    QVERIFY(setting.set("G/A", QString(8192, QLatin1Char('v'))));
    // Compared after the failure, so no temporary file may be left behind in the directory.
    const QStringList entriesBefore = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    {
        // The limit object lives only inside the braces; the later save is expected to succeed
        // once it is gone.
        FileSizeLimit limit(1024);
        QVERIFY(!setting.save());
    }
    QCOMPARE(TestEnv::readFile(m_path), before);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entriesBefore);

    // Model and pending changes survive the failure: the same editor succeeds later.
    QVERIFY(setting.save());
    QCOMPARE(TestEnv::readFile(m_path), "[G]\n# " + QByteArray(200, 'c') + "\nA=" + QByteArray(8192, 'v') + "\n");
}

void IniSettingTest::readOnlyFileIsLeftAlone()
{
    // The test relies on the missing write bit refusing the write, so it is skipped when running
    // with an effective user id of 0.
    if (::geteuid() == 0)
        QSKIP("root may write to a read-only file");
    const QByteArray before = "[Output]\nCandidateWordNumber=5\n";
    IniSetting setting(writeFixture(before));
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    setting.set("Output/CandidateWordNumber", "7");
    QVERIFY(!setting.save());
    // Said as what it is: a file that may not be replaced.
    QCOMPARE(setting.reason(), AtomicFile::Reason::CannotReplace);
    QCOMPARE(setting.reasonPath(), m_path);
    QCOMPARE(TestEnv::readFile(m_path), before);
    // The save must not have added a write bit to get past the refusal.
    QCOMPARE(QFileInfo(m_path).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
}

void IniSettingTest::notAFileIsNeverReadNorReplaced_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"FIFO", "socket", "device", "folder"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Something that is no regular file in the framework's file's place (a
// FIFO nobody writes into, a socket, a device that never ends, a folder):
// the editor loads nothing at once, and its save says what stands there and
// leaves it.
void IniSettingTest::notAFileIsNeverReadNorReplaced()
{
    QFETCH(QString, kind);
    const QString path = m_dir.filePath(QStringLiteral("standing-") + kind);
    // Makes a non-regular entry of the given kind at the path.
    QVERIFY(notafile::Make(path, kind));
    IniSetting setting(path);
    QVERIFY(!setting.load());
    setting.set("Output/CandidateWordNumber", "7");
    QVERIFY(!setting.save());
    QCOMPARE(setting.reason(), AtomicFile::Reason::NotRegularFile);
    QCOMPARE(setting.reasonPath(), path);
    // The same kind still stands at the path afterwards, so it was neither read to its end nor
    // replaced by a file.
    QCOMPARE(notafile::What(path), kind);
}

void IniSettingTest::refusesLineBreaks()
{
    IniSetting setting(writeFixture("[Output]\nCandidateWordNumber=5\n"));
    // A value holding a line feed could add a new group to the file, so set refuses it; the
    // refused calls leave the model as it was.
    QVERIFY(!setting.set("Output/CandidateWordNumber", "7\n[Evil]\nx=1"));
    QVERIFY(!setting.set("Output/Candidate\rWordNumber", "7"));
    QVERIFY(!setting.set("Output/CandidateWordNumber", "7\r"));
    // After the refused changes, a valid set and save still work and write only that change.
    QVERIFY(setting.set("Output/Other", "1"));
    QVERIFY(setting.save());
    QCOMPARE(TestEnv::readFile(m_path), QByteArray("[Output]\nCandidateWordNumber=5\nOther=1\n"));
}

void IniSettingTest::keepsModeAndSymlink()
{
    // A dotfile manager links the file to its own tree: the link must survive.
    const QString target = m_dir.filePath("dotfiles-config");
    QVERIFY(TestEnv::writeFile(target, "[Output]\n#CandidateWordNumber=5\n"));
    // 0640: owner read and write, group read; checked again after the save.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QVERIFY(QFile::link(target, m_path));

    IniSetting setting(m_path);
    setting.set("Output/CandidateWordNumber", "8");
    QVERIFY(setting.save());
    // The save writes through the link, so the link itself remains and the target holds the new
    // content.
    QVERIFY(QFileInfo(m_path).isSymLink());
    QCOMPARE(TestEnv::readFile(target), QByteArray("[Output]\nCandidateWordNumber=8\n"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The 07777 mask drops the file-type bits from st_mode, leaving the permission and special
    // bits.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void IniSettingTest::selfCheckEditsTheGivenFile()
{
    writeFixture(kFcitxConfig);
    QVERIFY(IniSetting::test(m_path));
    // test(path) changes only Output/HalfPuncAfterNumber to False; CandidateWordNumber stays
    // commented out.
    QCOMPARE(TestEnv::readFile(m_path), fcitxConfigAfter("#CandidateWordNumber=5", "HalfPuncAfterNumber=False"));
}

void IniSettingTest::selfCheckOnItsOwnFile_data()
{
    QTest::addColumn<QString>("planted");   // what stands at the self-check's path beforehand
    QTest::addColumn<bool>("edited");
    // An empty planted value plants nothing, so the check makes its own file.
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("its own file") << "own" << true;
    QTest::newRow("a link to the framework's file") << "symlink" << false;
    QTest::newRow("a second name of the framework's file") << "hardlink" << false;
}

// The self-check's fixed path lies where anyone can make names: what was
// planted there never leads it to the framework's real configuration.
void IniSettingTest::selfCheckOnItsOwnFile()
{
    QFETCH(QString, planted);
    QFETCH(bool, edited);
    // The fixed path is shared by every row, so it is cleared here and removed again at the end.
    const QString path = IniSetting::SelfCheckPath();
    QVERIFY(QFileInfo(path).isAbsolute());
    QVERIFY(!path.contains(QStringLiteral("fcitx")));
    QFile::remove(path);
    // The framework's own file, which must stay as it is.
    const QString framework = m_dir.filePath(QStringLiteral("fcitx-config"));
    QVERIFY(TestEnv::writeFile(framework, kFcitxConfig));
    if (planted == "own")
        QVERIFY(TestEnv::writeFile(path, "[Output]\nHalfPuncAfterNumber=True\n"));
    else if (planted == "symlink")
        QVERIFY(QFile::link(framework, path));
    else if (planted == "hardlink")
        QCOMPARE(::link(QFile::encodeName(framework).constData(), QFile::encodeName(path).constData()), 0);

    // test() must refuse a path that is a link or a second name of another file, and the
    // framework's file must stay unchanged in every row.
    QCOMPARE(IniSetting::test(), edited);
    QCOMPARE(TestEnv::readFile(framework), kFcitxConfig);
    if (edited) {
        QCOMPARE(TestEnv::readFile(path), QByteArray("[Output]\nHalfPuncAfterNumber=False\n"));
        struct stat st;
        // lstat looks at the path itself, so a link at the path would not pass S_ISREG.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        // Made by the check: for this user only.
        if (planted.isEmpty())
            QCOMPARE(st.st_mode & 077, mode_t(0));
    } else {
        // A planted link is left as a link, and a planted second name is not turned into one.
        QCOMPARE(QFileInfo(path).isSymLink(), planted == "symlink");
    }
    QVERIFY(QFile::remove(path));
}

// Makes main() with a QCoreApplication and no GUI; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(IniSettingTest)
#include "tst_inisetting.moc"
